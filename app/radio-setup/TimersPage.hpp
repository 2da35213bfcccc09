#pragma once

#include <QWidget>

namespace veltrana::app {

class CenteredNotice;
class ISPMFileLabel;
class ISPMManager;

// The "Timers" sub-page: the status bar with the file label and a fixed
// notice that the page has no content yet.
class TimersPage : public QWidget {
    Q_OBJECT

public:
    explicit TimersPage(ISPMManager& manager, QWidget* parent = nullptr);

    ISPMFileLabel* fileLabel() const { return fileLabel_; }
    CenteredNotice* notice() const { return notice_; }

private:
    void refresh();

    ISPMManager& manager_;
    ISPMFileLabel* fileLabel_;
    CenteredNotice* notice_;
};

}  // namespace veltrana::app
