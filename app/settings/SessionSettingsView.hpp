#pragma once

#include <QWidget>

namespace veltrana::app {

class TelemetryViewModel;

// The Session entry's page: a placeholder for settings still to come. It
// is given the view model like its siblings but reads nothing of it.
class SessionSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SessionSettingsView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);
};

}  // namespace veltrana::app
