/*
 * Holds the main window's selection and runs the rules that follow from changing it. Sidebar,
 * links and Back all end in navigate(), which stores the new selection, saves a settings page
 * being left and then signals. The title and the Back label are worked out from the selection on
 * each call, so nothing has to be kept in step with them. The page lists come from static
 * functions; the telemetry list is also stored, and replacing it can move the selection.
 */
#include "model/shell/NavigationState.hpp"

#include <algorithm>

#include "model/support/PropertyChange.hpp"

namespace veltrana::app {

// Starts with the list for no log read: home, dataSummary and names.
NavigationState::NavigationState(QObject* parent)
    : QObject(parent), telemetryPages_(availableTelemetryPages(false, {}))
{
}

// Builds the whole new selection in a copy, so the rules and the slots never see a half-applied
// change.
void NavigationState::navigate(const NavigationChange& change)
{
    // Copied before the assignment below replaces selection_; the rules and the signal both need
    // the old values.
    const NavigationSelection previous = selection_;
    NavigationSelection next = selection_;
    if (change.page) next.page = *change.page;
    if (change.telemetryPage) next.telemetryPage = *change.telemetryPage;
    if (change.fileTransferPage) next.fileTransferPage = *change.fileTransferPage;
    if (change.radioSetupPage) next.radioSetupPage = *change.radioSetupPage;
    if (change.advancedPage) next.advancedPage = *change.advancedPage;
    if (change.settingsPage) next.settingsPage = *change.settingsPage;
    if (change.settingsReturnPage) next.settingsReturnPage = *change.settingsReturnPage;
    // A change that sets only what is already selected ends here, without a save or a signal.
    if (!assignIfChanged(selection_, next)) return;

    // Both rules look at the whole new selection: leaving a settings page
    // for another one saves it only while Settings is still the section.
    if (previous.settingsPage != selection_.settingsPage && selection_.page == NavigationPage::settings) {
        // Also reached when one change opens Settings on another page: coming from Telemetry with
        // grid remembered, a change to Settings and map saves grid.
        save(previous.settingsPage);
    }
    // Never runs together with the rule above, which needs the new section to be Settings where
    // this one needs it to be another. Both come before the signal, so slots run after the save
    // was asked for.
    if (previous.page != selection_.page && previous.page == NavigationPage::settings) save(selection_.settingsPage);
    emit selectionChanged(previous, selection_);
}

// Every step goes through navigate(), so Back triggers the same rules and signal as a sidebar
// choice. backDestinationLabel() names the destinations chosen here; change the two together.
void NavigationState::navigateBack()
{
    switch (selection_.page) {
    case NavigationPage::home: return;
    case NavigationPage::telemetry:
        if (selection_.telemetryPage != TelemetryPage::home) {
            navigate({.telemetryPage = TelemetryPage::home});
        } else {
            navigate({.page = NavigationPage::home});
        }
        return;
    case NavigationPage::radioSetup:
        if (selection_.radioSetupPage != RadioSetupPage::home) {
            navigate({.radioSetupPage = RadioSetupPage::home});
        } else {
            navigate({.page = NavigationPage::home});
        }
        return;
    case NavigationPage::fileTransfer:
    case NavigationPage::advanced: navigate({.page = NavigationPage::home}); return;
    case NavigationPage::settings: {
        // Saved here and once more by the section-change rule: leaving
        // Settings with Back writes the page twice.
        save(selection_.settingsPage);
        // The return page goes back to its default in the same change, so Settings opened from
        // Radio Setup returns there once, and a later opening that names no return page leads back
        // to Telemetry.
        const NavigationPage returnPage = selection_.settingsReturnPage;
        navigate({.page = returnPage, .settingsReturnPage = NavigationPage::telemetry});
        return;
    }
    }
}

void NavigationState::quit()
{
    // Quitting does not go through navigate(), so its save-on-leave rules do not run and the save
    // has to be made here.
    if (selection_.page == NavigationPage::settings) save(selection_.settingsPage);
    emit quitting();
}

void NavigationState::save(SettingsPage page)
{
    // Calling an empty std::function throws, hence the test.
    if (saveSettingsForPage) saveSettingsForPage(page);
}

QString NavigationState::windowTitle() const
{
    const QString prefix = QStringLiteral("Veltrana \u2014 ");
    switch (selection_.page) {
    case NavigationPage::home: return prefix + QStringLiteral("Home");
    case NavigationPage::telemetry:
        // The home page's own text is "Telemetry", so without this case the title would say the
        // word twice.
        if (selection_.telemetryPage == TelemetryPage::home) return prefix + QStringLiteral("Telemetry");
        return prefix + QStringLiteral("Telemetry ") + pageText(selection_.telemetryPage);
    // This section and Advanced have a single page each, whose name is written out here; a second
    // page in either would need its own title.
    case NavigationPage::fileTransfer: return prefix + QStringLiteral("TX Access");
    // The section's name as the sidebar says it, the page after it.
    case NavigationPage::radioSetup:
        if (selection_.radioSetupPage == RadioSetupPage::home) return prefix + pageText(NavigationPage::radioSetup);
        return prefix + pageText(NavigationPage::radioSetup) + QLatin1Char(' ') + pageText(selection_.radioSetupPage);
    case NavigationPage::advanced: return prefix + QStringLiteral("Console");
    // The page comes first here, as in "Graph Settings", unlike the Telemetry and Radio Setup
    // titles.
    case NavigationPage::settings: return prefix + pageText(selection_.settingsPage) + QStringLiteral(" Settings");
    }
    return prefix;
}

// Mirrors the branches of navigateBack(). Home gives an empty text, as Back does nothing there.
QString NavigationState::backDestinationLabel() const
{
    switch (selection_.page) {
    case NavigationPage::home: return {};
    case NavigationPage::telemetry:
        return selection_.telemetryPage != TelemetryPage::home ? QStringLiteral("Telemetry") : QStringLiteral("Home");
    case NavigationPage::radioSetup:
        return selection_.radioSetupPage != RadioSetupPage::home ? QStringLiteral("Setup") : QStringLiteral("Home");
    case NavigationPage::fileTransfer:
    case NavigationPage::advanced: return QStringLiteral("Home");
    // The section returned to varies, so the label names none.
    case NavigationPage::settings: return QStringLiteral("Back");
    }
    return {};
}

// Filters allTelemetryPages, which keeps the declared order. A parsed log with sessions but no GPS
// gives home, grid, graph, dataSummary and names; one without sessions gives only home and names.
std::vector<TelemetryPage> NavigationState::availableTelemetryPages(bool isParsed,
                                                                    const std::map<int, bool>& sessionGPSValidity,
                                                                    bool hasSessions)
{
    // A file read without a session has no values for the pages to show.
    const bool readWithoutSessions = isParsed && !hasSessions;
    // One session with valid GPS is enough; an empty map counts as none.
    const bool anyGPS = std::any_of(sessionGPSValidity.begin(), sessionGPSValidity.end(),
                                    [](const auto& entry) { return entry.second; });
    std::vector<TelemetryPage> pages;
    for (TelemetryPage page : allTelemetryPages) {
        // Grid and graph wait for a parsed log, whereas dataSummary is offered before one is read
        // and dropped only for a log without sessions. Home is always kept, which
        // setTelemetryPages() relies on for its fallback.
        const bool kept = page == TelemetryPage::grid || page == TelemetryPage::graph ? isParsed && hasSessions
                          : page == TelemetryPage::map                               ? anyGPS && hasSessions
                          : page == TelemetryPage::dataSummary                       ? !readWithoutSessions
                                                                                     : true;
        if (kept) pages.push_back(page);
    }
    return pages;
}

// Only the frSky page depends on the log's columns; the others are always listed.
std::vector<SettingsPage> NavigationState::availableSettingsPages(bool hasFrSkyColumns)
{
    std::vector<SettingsPage> pages;
    for (SettingsPage page : allSettingsPages) {
        if (page != SettingsPage::frSky || hasFrSkyColumns) pages.push_back(page);
    }
    return pages;
}

std::vector<NavigationPage> NavigationState::homeSidebarSections()
{
    std::vector<NavigationPage> sections(allNavigationPages.begin(), allNavigationPages.end());
    // Drops whatever stands last, so settings must remain the final case of allNavigationPages.
    sections.pop_back();
    return sections;
}

void NavigationState::setTelemetryPages(const std::vector<TelemetryPage>& pages)
{
    if (!assignIfChanged(telemetryPages_, pages)) return;
    emit telemetryPagesChanged();
    // Runs after the new list is stored and signalled, and also while another section is shown: a
    // remembered map page falls back to home when the new list lacks it, so Telemetry does not
    // reopen on a page no longer offered.
    if (std::find(pages.begin(), pages.end(), selection_.telemetryPage) == pages.end()) {
        navigate({.telemetryPage = TelemetryPage::home});
    }
}

void NavigationState::setSelectedModelName(const std::optional<QString>& name)
{
    if (assignIfChanged(selectedModelName_, name)) emit selectedModelNameChanged();
}

void NavigationState::setShowAllModels(bool show)
{
    if (assignIfChanged(showAllModels_, show)) emit showAllModelsChanged();
}

}  // namespace veltrana::app
