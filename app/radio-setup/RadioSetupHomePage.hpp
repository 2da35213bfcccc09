#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace veltrana::app {

class CenteredNotice;
class ISPMFileLabel;
class ISPMInfoView;
class ISPMManager;

// The "Home" sub-page of Spektrum Setup: the file commands (open, save,
// save as, close), then the loading indicator, the open setup's summary or
// an invitation to open one, and the manager's last error as a red banner.
// It keeps no state: everything follows RadioSetupHomeState of the manager.
class RadioSetupHomePage : public QWidget {
    Q_OBJECT

public:
    explicit RadioSetupHomePage(ISPMManager& manager, QWidget* parent = nullptr);

    QPushButton* openButton() const { return open_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* saveAsButton() const { return saveAs_; }
    QPushButton* closeButton() const { return close_; }
    ISPMFileLabel* fileLabel() const { return fileLabel_; }
    QWidget* loadingView() const { return loading_; }
    ISPMInfoView* infoView() const { return info_; }
    CenteredNotice* emptyState() const { return empty_; }
    QPushButton* emptyStateOpenButton() const { return emptyOpen_; }
    QWidget* errorBanner() const { return banner_; }
    QLabel* errorLabel() const { return bannerText_; }

private:
    void refresh();

    ISPMManager& manager_;
    QPushButton* open_;
    QPushButton* save_;
    QPushButton* saveAs_;
    QPushButton* close_;
    ISPMFileLabel* fileLabel_;
    QWidget* loading_;
    ISPMInfoView* info_;
    CenteredNotice* empty_;
    QPushButton* emptyOpen_;
    QWidget* banner_;
    QLabel* bannerText_;
};

}  // namespace veltrana::app
