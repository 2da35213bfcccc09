#pragma once

#include <QWidget>

namespace veltrana::app {

class TelemetryViewModel;

// The Names page: a placeholder until the page is designed. It takes the
// view model like every telemetry page but reads nothing from it.
class NamesPageView : public QWidget {
    Q_OBJECT

public:
    explicit NamesPageView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

}  // namespace veltrana::app
