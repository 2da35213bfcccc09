#pragma once

#include <QWidget>

namespace veltrana::app {

class OrderedRowsList;
class ServoRowConfig;

// Settings → Channels: which rows the channel table shows and in what order.
// Every click and drop goes straight to the shared row configuration, which
// stores it; the page redraws from the configuration's change signal.
class ServoSettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit ServoSettingsPage(ServoRowConfig& config, QWidget* parent = nullptr);
    OrderedRowsList* rowsList() const { return list_; }

private:
    void refresh();

    ServoRowConfig& config_;
    OrderedRowsList* list_;
};

}  // namespace veltrana::app
