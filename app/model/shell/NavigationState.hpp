#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "model/shell/NavigationPages.hpp"

namespace veltrana::app {

// Every navigation choice of the main window: the section shown, the page
// last shown in each section and the section Settings returns to.
struct NavigationSelection {
    NavigationPage page = NavigationPage::home;
    TelemetryPage telemetryPage = TelemetryPage::home;
    FileTransferPage fileTransferPage = FileTransferPage::txAccess;
    RadioSetupPage radioSetupPage = RadioSetupPage::home;
    AdvancedPage advancedPage = AdvancedPage::console;
    SettingsPage settingsPage = SettingsPage::grid;
    NavigationPage settingsReturnPage = NavigationPage::telemetry;

    bool operator==(const NavigationSelection&) const = default;
};

// Assignments to make together; absent members stay as they are (the braced
// defaults let a change name only what it sets without a g++ warning).
struct NavigationChange {
    std::optional<NavigationPage> page{};
    std::optional<TelemetryPage> telemetryPage{};
    std::optional<FileTransferPage> fileTransferPage{};
    std::optional<RadioSetupPage> radioSetupPage{};
    std::optional<AdvancedPage> advancedPage{};
    std::optional<SettingsPage> settingsPage{};
    std::optional<NavigationPage> settingsReturnPage{};
};

// The main window's navigation, without widgets: the selections, the texts
// derived from them (window title, Back label), the lists the sidebar shows
// and the rules that run when a selection changes.
//
// Pages and the sidebar change the selection only through navigate(): it
// applies every assignment first and runs the change rules afterwards with
// the old and new selection, so a settings link that sets the settings page
// and the section at once sees the section already at Settings, the way
// the save-on-leave rule expects. Main thread only.
class NavigationState : public QObject {
    Q_OBJECT

public:
    explicit NavigationState(QObject* parent = nullptr);

    const NavigationSelection& selection() const { return selection_; }
    void navigate(const NavigationChange& change);
    // Back: a section returns to its first page, then to Home; Settings
    // saves its page and returns to the section that opened it.
    void navigateBack();

    // What leaving a settings page writes (set by the main view; may stay
    // empty in tests that only watch navigation).
    std::function<void(SettingsPage)> saveSettingsForPage;
    // Quitting (File → Quit, closing the window) leaves the page shown, as
    // going elsewhere would: a settings page's settings are saved, then
    // `quitting` lets the page do its own leave work. An edit made just
    // before quitting is kept. The selection does not change.
    void quit();

    QString windowTitle() const;
    QString backDestinationLabel() const;

    // The telemetry pages offered: the value pages need a read log with a
    // session (the map one with GPS); a log read without any offers none.
    static std::vector<TelemetryPage> availableTelemetryPages(bool isParsed,
                                                              const std::map<int, bool>& sessionGPSValidity,
                                                              bool hasSessions = true);
    static std::vector<SettingsPage> availableSettingsPages(bool hasFrSkyColumns);
    // The Home list: every section but Settings, which only page links open.
    static std::vector<NavigationPage> homeSidebarSections();

    // The Telemetry pages available now; when the list changes and no
    // longer holds the selected page, Telemetry returns to its Home page.
    const std::vector<TelemetryPage>& telemetryPages() const { return telemetryPages_; }
    void setTelemetryPages(const std::vector<TelemetryPage>& pages);

    // View state the main view keeps for the application Home page.
    std::optional<QString> selectedModelName() const { return selectedModelName_; }
    void setSelectedModelName(const std::optional<QString>& name);
    bool showAllModels() const { return showAllModels_; }
    void setShowAllModels(bool show);

signals:
    // After every real change, once per navigate(), with both selections.
    void selectionChanged(const veltrana::app::NavigationSelection& previous,
                          const veltrana::app::NavigationSelection& current);
    void telemetryPagesChanged();
    // Once per quit(), after the shown settings page's save.
    void quitting();
    void selectedModelNameChanged();
    void showAllModelsChanged();

private:
    void save(SettingsPage page);

    NavigationSelection selection_;
    std::vector<TelemetryPage> telemetryPages_;
    std::optional<QString> selectedModelName_;
    bool showAllModels_ = false;
};

}  // namespace veltrana::app
