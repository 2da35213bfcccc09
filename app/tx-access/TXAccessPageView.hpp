#pragma once

#include "ADBDeviceManager.hpp"
#include "ADBFileSync.hpp"
#include "ADBService.hpp"
#include "FileListEntry.hpp"
#include "TransmitterProfile.hpp"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTimer;

namespace veltrana::app {

// The no-device view's steps: USB debugging and its prompt, USB permissions
// on Linux, and checking with `adb devices`.
QString txNoDeviceSteps();

class ApplicationServices;
class ElidedLabel;
class ExportMenuButton;
class FileListSortProxy;
class FileListTableModel;
class ISPMManager;
class ModelLibraryManager;
class NavigationState;
class TelemetryViewModel;
class ToolbarIconButton;

// What the main view hands the page besides its shared objects.
struct TXAccessPageHooks {
    // Reads the log named by the view model's selectedFileURL.
    std::function<void()> parseFile;
    // Whether an application of this id is there to open the file list;
    // none is offered while it is empty.
    std::function<bool(const QString& applicationId)> applicationInstalled;
    ADBServiceOptions serviceOptions = ADBServiceOptions::standard();
    std::chrono::milliseconds pollInterval{3000};
    // When the polls are scheduled (empty: real timers); tests fire them by hand.
    ADBSchedule pollSchedule;
    // A file sync that outlives the page (the window's): a transfer's
    // progress and the last result show again on every visit. Without one
    // the page makes its own, which ends with the page or its last run.
    ADBFileSync* fileSync = nullptr;
};

// File Transfer → TX Access: the connection to a transmitter, its transfers
// and the local copies of its files. The main view builds the page anew on
// every visit, so each visit has a new device manager and file sync, each
// on a runner of its own. Polling runs while the page is shown.
class TXAccessPageView : public QWidget {
    Q_OBJECT

public:
    TXAccessPageView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager, ISPMManager& ispmManager,
                     NavigationState& navigation, ApplicationServices& services, TXAccessPageHooks hooks = {},
                     QWidget* parent = nullptr);
    ~TXAccessPageView() override;

    ADBDeviceManager& deviceManager() const { return *deviceManager_; }
    ADBFileSync& fileSync() const { return *fileSync_; }
    TXFileListMode fileListMode() const { return fileListMode_; }
    void setFileListMode(TXFileListMode mode);
    const TransmitterProfile& selectedProfile() const { return selectedProfile_; }

    // The transfers; each returns at once when no device is ready or a
    // transfer runs.
    void pullTelemetry(bool incrementalOnly);
    void pullSetups();
    void pushSetupFile(const QString& localFilePath);
    // The push button: the open setup document, or a picker.
    void pushPressed();
    void openEntry(const QString& path);
    // A pulled setup opens as the library opens one, on the Setup page.
    void openSetupEntry(const QString& path);

    void exportFileListCSV();
    void exportFileListToApp(const QString& applicationId);
    std::vector<QString> exportMenuTitles() const;

    QStackedWidget* content() const { return content_; }
    QWidget* adbNotFoundView() const { return adbNotFoundView_; }
    QWidget* noDeviceView() const { return noDeviceView_; }
    QWidget* telemetryListView() const { return telemetryView_; }
    QWidget* setupListView() const { return setupView_; }
    QLabel* connectionLabel() const;
    // The connection error shown in full under the placeholder.
    QLabel* connectionDetailLabel() const { return noDeviceDetail_; }
    QLabel* noDeviceTitleLabel() const { return noDeviceTitle_; }
    QLabel* noDeviceStepsLabel() const { return noDeviceSteps_; }
    // The result strip's labels as shown ("2 pulled", "1 unchanged", ...).
    QStringList resultTexts() const;
    QLabel* localCountLabel() const { return localCount_; }
    QLabel* pushErrorLabel() const { return pushError_; }
    QLabel* progressLabel() const { return progressCount_; }
    QPushButton* pullNewButton() const { return pullNew_; }
    QPushButton* pullAllButton() const { return pullAll_; }
    QPushButton* pullSetupsButton() const { return pullSetups_; }
    QPushButton* pushButton() const { return push_; }
    QPushButton* configureButton() const { return configure_; }
    QPushButton* modeButton(TXFileListMode mode) const;
    QComboBox* profilePicker() const { return profilePicker_; }
    ToolbarIconButton* gearButton() const { return gear_; }
    ExportMenuButton* exportButton() const { return exportButton_; }
    QTableView* telemetryTable() const { return telemetryTable_; }
    QTableView* setupTable() const { return setupTable_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildStatusStrip();
    QHBoxLayout* buildStripTools(QWidget* strip);
    QHBoxLayout* buildConnectionIndicator(QWidget* strip);
    QWidget* buildProgressRow(QWidget* strip);
    QWidget* buildModeSwitch(QWidget* strip);
    QHBoxLayout* buildTransferButtons(QWidget* strip);
    QComboBox* buildProfilePicker(QWidget* strip);
    QWidget* buildAdbNotFoundView();
    QWidget* buildNoDeviceView();
    QWidget* buildTelemetryView();
    QWidget* buildSetupView();
    QTableView* buildTable(FileListTableModel* model, FileListSortProxy* proxy, int initialColumn);
    void openSettings();
    void refresh();
    void refreshLists();
    void refreshIndicator();
    void refreshActions();
    void refreshExportMenu();
    void refreshPushLabel();
    // One "Open" button per row of the list, each following its row
    // through later sorts.
    void placeOpenButtons(FileListTableModel* model, FileListSortProxy* proxy, QTableView* table,
                          void (TXAccessPageView::*open)(const QString&));
    // Writes the list's text through the project's atomic writer; a failure
    // is told in an alert and returns false.
    bool writeFileList(const QString& target, const QString& csv);
    QString serial() const;
    bool transferBlocked() const;
    void beginTransfer();
    template <typename T>
    void watchTransfer(const QFuture<T>& future, std::function<void(const QFuture<T>&)> done);

    TelemetryViewModel& viewModel_;
    ModelLibraryManager& libraryManager_;
    ISPMManager& ispmManager_;
    NavigationState& navigation_;
    ApplicationServices& services_;
    TXAccessPageHooks hooks_;

    ADBDeviceManager* deviceManager_;
    // Not a child: a transfer still running when the page goes keeps it.
    ADBFileSync* fileSync_;
    bool ownsFileSync_;
    QPointer<ADBFileSync> sharedFileSync_;  // the window's, when given
    int transfersInFlight_ = 0;
    bool shown_ = false;
    // Set once the first check of the adb tool has answered.
    bool adbChecked_ = false;
    TransmitterProfile selectedProfile_;
    TXFileListMode fileListMode_ = TXFileListMode::telemetry;
    QString pushErrorText_;
    std::vector<QString> exportMenuTitles_;
    QTimer* otherTransferWatch_;

    ToolbarIconButton* gear_ = nullptr;
    ExportMenuButton* exportButton_ = nullptr;
    QLabel* connectionDot_ = nullptr;
    ElidedLabel* connectionText_ = nullptr;
    QButtonGroup* modeGroup_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QLabel* progressCount_ = nullptr;
    QLabel* progressFile_ = nullptr;
    QLabel* pushError_ = nullptr;
    QPushButton* pullNew_ = nullptr;
    QPushButton* pullAll_ = nullptr;
    QPushButton* pullSetups_ = nullptr;
    QPushButton* push_ = nullptr;
    QPushButton* configure_ = nullptr;
    QComboBox* profilePicker_ = nullptr;

    QStackedWidget* content_ = nullptr;
    QWidget* adbNotFoundView_ = nullptr;
    QWidget* noDeviceView_ = nullptr;
    QProgressBar* noDeviceSpinner_ = nullptr;
    QLabel* noDeviceDetail_ = nullptr;
    QLabel* noDeviceTitle_ = nullptr;
    QLabel* noDeviceSteps_ = nullptr;
    QWidget* telemetryView_ = nullptr;
    QWidget* setupView_ = nullptr;
    QWidget* resultStrip_ = nullptr;
    QWidget* pulledRow_ = nullptr;
    QWidget* skippedRow_ = nullptr;
    QWidget* errorsRow_ = nullptr;
    QLabel* pulledText_ = nullptr;
    QLabel* skippedText_ = nullptr;
    QLabel* errorsText_ = nullptr;
    QLabel* localCount_ = nullptr;
    QStackedWidget* telemetryStack_ = nullptr;
    QStackedWidget* setupStack_ = nullptr;
    FileListTableModel* telemetryModel_ = nullptr;
    FileListTableModel* setupModel_ = nullptr;
    FileListSortProxy* telemetryProxy_ = nullptr;
    FileListSortProxy* setupProxy_ = nullptr;
    QTableView* telemetryTable_ = nullptr;
    QTableView* setupTable_ = nullptr;
};

}  // namespace veltrana::app
