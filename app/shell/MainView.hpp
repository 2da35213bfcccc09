#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "TelemetryOperations.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/shell/ExportReportPlacement.hpp"
#include "model/shell/NavigationState.hpp"

class QLabel;
class QListWidget;
class QScrollArea;
class QToolButton;

namespace veltrana::app {

class ADBFileSync;
class ExportReportBar;
class ApplicationServices;
class ISPMManager;
class ModelLibraryManager;
class RecentDocuments;
class ServoRowConfig;
class TelemetryViewModel;

// The window's root: owns the telemetry view model, the model file manager,
// the library manager and the channel rows for the life of the window, keeps every
// navigation choice (NavigationState), shows the sidebar beside the routed
// page, runs the start-up work when first shown and answers the three
// application notifications.
//
// Every switch of the route destroys the page and builds it afresh, so a
// page's own view state starts over; what must outlive a page lives in the
// owned objects or here. Pages that are not built yet show a plain page
// naming themselves.
class MainView : public QWidget {
    Q_OBJECT

public:
    // Without operations the view binds the view model's own.
    MainView(ApplicationServices& services, std::optional<TelemetryOperations> operations = std::nullopt,
             QWidget* parent = nullptr);
    ~MainView() override;

    TelemetryViewModel& viewModel() const { return *viewModel_; }
    ISPMManager& ispmManager() const { return *ispmManager_; }
    ModelLibraryManager& libraryManager() const { return *libraryManager_; }
    NavigationState& navigation() const { return *navigation_; }
    // The channel table's rows, shared by the Channels page and its settings page.
    ServoRowConfig& servoRowConfig() const { return *servoRowConfig_; }

    // File → Open Recent: every log read and setup opened, however it was opened.
    RecentDocuments& recentDocuments() const { return *recentDocuments_; }

    // Opens a log on the Telemetry Home page or a setup on the Radio Setup
    // Home page, as the Open dialog's choice would be; a path that cannot be
    // opened gets an alert naming it. False when nothing was opened.
    bool openDocument(const QString& path);
    // An Open Recent item: a file that has gone is taken off the list.
    void openRecentDocument(const QString& path);

    // The start-up steps; run once, when the view is first shown.
    void start();
    bool showAboutFormatsAlert() const { return showAboutFormatsAlert_; }

    // For tests and screenshots.
    QListWidget* sidebarList() const { return sidebarList_; }
    QLabel* sidebarTitle() const { return sidebarTitle_; }
    QWidget* sidebar() const { return sidebar_; }
    QWidget* currentPage() const;
    QToolButton* backButton() const { return backButton_; }
    QToolButton* sidebarToggle() const { return sidebarToggle_; }
    // The report of the last export, shown on the page it was started from.
    ExportReportBar* exportReportBar() const { return exportReportBar_; }

signals:
    void windowTitleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void subscribe();
    void refreshSidebar();
    void refreshToolbar();
    void rebuildPage();
    void selectionChanged(const NavigationSelection& previous, const NavigationSelection& current);
    void sidebarRowChosen(int row);
    void refreshTelemetryPages();
    void saveSettingsForPage(SettingsPage page);
    void presentAboutFormats();
    void presentError();
    QWidget* makePage();
    void refreshExportReport();

    ApplicationServices& services_;
    // Created first: the model file manager writes here until start-up
    // hands it the view model's console.
    std::unique_ptr<ConsoleLogger> startupConsole_;
    std::unique_ptr<TelemetryViewModel> viewModel_;
    std::unique_ptr<ISPMManager> ispmManager_;
    ADBFileSync* txFileSync_ = nullptr;  // made on the first TX Access visit
    std::unique_ptr<ModelLibraryManager> libraryManager_;
    std::unique_ptr<NavigationState> navigation_;
    std::unique_ptr<ServoRowConfig> servoRowConfig_;
    std::unique_ptr<RecentDocuments> recentDocuments_;
    TelemetryOperations operations_;

    bool started_ = false;
    bool showAboutFormatsAlert_ = false;
    bool errorAlertQueued_ = false;

    QWidget* sidebar_ = nullptr;
    QLabel* sidebarTitle_ = nullptr;
    QWidget* sidebarDivider_ = nullptr;
    QListWidget* sidebarList_ = nullptr;
    int sidebarCurrentRow_ = -1;
    // The rows the list shows (text and symbol), in order.
    std::vector<std::pair<QString, QString>> sidebarRows_;
    QToolButton* sidebarToggle_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QScrollArea* pageArea_ = nullptr;
    // Pages left but not yet deleted (they go at the next turn of the loop).
    // They read the view model, so the window deletes them before it goes.
    std::vector<QPointer<QWidget>> leftPages_;
    ExportReportBar* exportReportBar_ = nullptr;

    // A page as the detail column's route: section and page within it.
    using PageRoute = ExportReportPlacement::Route;
    PageRoute currentRoute() const;
    // The last report, the page it belongs to and the log it was made for.
    ExportReportPlacement exportReports_;
};

// The text of the "Supported File Formats" alert.
QString supportedFormatsMessage();

}  // namespace veltrana::app
