/*
 * Checks NavigationState, which holds the selected section together with the page of each section
 * and derives the window title, the back label and the offered pages from them. A NavigationChange
 * sets only the fields it names, and navigate applies them as one step before the save hook and
 * the selectionChanged signal run. The tests therefore look at both the final selection and the
 * order and number of those calls. The first test covers the page texts and symbols.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

#include "model/shell/NavigationState.hpp"

namespace veltrana::app {
namespace {

TEST(NavigationPagesTest, RawTextsBuildTheirCasesOnly)
{
    EXPECT_EQ(radioSetupPageFromText(QStringLiteral("Rates & Expo")), RadioSetupPage::rates);
    // Matching is by the full displayed text, so neither another case nor the name used in code
    // will do: SettingsPage::program answers to "Library" and not to "Program".
    EXPECT_FALSE(radioSetupPageFromText(QStringLiteral("rates")));
    EXPECT_EQ(settingsPageFromText(QStringLiteral("Library")), SettingsPage::program);
    EXPECT_FALSE(settingsPageFromText(QStringLiteral("Program")));
    EXPECT_EQ(navigationPageFromText(QStringLiteral("Spektrum Setup")), NavigationPage::radioSetup);
    EXPECT_EQ(telemetryPageFromText(QStringLiteral("Telemetry")), TelemetryPage::home);
    EXPECT_EQ(allSettingsPages.front(), SettingsPage::grid);
    EXPECT_EQ(allSettingsPages.back(), SettingsPage::channels);
    // Each page's text must lead back to the same page, so two pages of one kind cannot share a
    // text.
    for (SettingsPage page : allSettingsPages) EXPECT_EQ(settingsPageFromText(pageText(page)), page);
    for (TelemetryPage page : allTelemetryPages) EXPECT_EQ(telemetryPageFromText(pageText(page)), page);
    // The map page has a different symbol in each section, which is why pageSymbol is called with
    // the page type of that section.
    EXPECT_EQ(pageSymbol(TelemetryPage::map), QStringLiteral("map.fill"));
    EXPECT_EQ(pageSymbol(SettingsPage::map), QStringLiteral("map"));
}

TEST(NavigationStateTest, StartsAtHomeWithFirstPages)
{
    NavigationState state;
    EXPECT_EQ(state.selection(), NavigationSelection{});
    EXPECT_EQ(state.windowTitle(), QStringLiteral("Veltrana \u2014 Home"));
    EXPECT_EQ(state.backDestinationLabel(), QString());
    const std::vector<NavigationPage> home = NavigationState::homeSidebarSections();
    // Settings is a section too but has no place in this list.
    EXPECT_EQ(home, (std::vector<NavigationPage>{NavigationPage::home, NavigationPage::telemetry,
                                                 NavigationPage::fileTransfer, NavigationPage::radioSetup,
                                                 NavigationPage::advanced}));
}

struct ShellTitleCase {
    NavigationChange change;
    const char* title;
    const char* back;
};

TEST(NavigationStateTest, TitleAndBackLabelFollowTheSelection)
{
    // A section's first page leads back to "Home" and a deeper page to its section, shortened to
    // "Setup" for Spektrum Setup. Settings says "Back", since it returns to wherever it was opened
    // from. Its title also puts the page before the section.
    const ShellTitleCase cases[] = {
        {{.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::home}, "Veltrana \u2014 Telemetry", "Home"},
        {{.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::dataSummary},
         "Veltrana \u2014 Telemetry Data Summary", "Telemetry"},
        {{.page = NavigationPage::fileTransfer}, "Veltrana \u2014 TX Access", "Home"},
        {{.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::home}, "Veltrana \u2014 Spektrum Setup", "Home"},
        {{.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::rates},
         "Veltrana \u2014 Spektrum Setup Rates & Expo", "Setup"},
        {{.page = NavigationPage::advanced}, "Veltrana \u2014 Console", "Home"},
        {{.page = NavigationPage::settings, .settingsPage = SettingsPage::flightDetection},
         "Veltrana \u2014 Flight Detection Settings", "Back"},
    };
    for (const ShellTitleCase& c : cases) {
        // A fresh state for each case keeps the pages chosen by one from showing up in the next.
        NavigationState state;
        state.navigate(c.change);
        EXPECT_EQ(state.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(state.backDestinationLabel(), QString::fromUtf8(c.back));
    }
}

TEST(NavigationStateTest, BackClimbsToTheFirstPageThenHome)
{
    NavigationState state;
    state.navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::grid});
    // Back takes one level at a time: from Grid to Telemetry's first page, and only then to the
    // Home section.
    state.navigateBack();
    EXPECT_EQ(state.selection().page, NavigationPage::telemetry);
    EXPECT_EQ(state.selection().telemetryPage, TelemetryPage::home);
    state.navigateBack();
    EXPECT_EQ(state.selection().page, NavigationPage::home);

    state.navigate({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::mixes});
    EXPECT_EQ(state.backDestinationLabel(), QStringLiteral("Setup"));
    state.navigateBack();
    EXPECT_EQ(state.selection().radioSetupPage, RadioSetupPage::home);

    // These sections have no inner pages, so a single Back reaches Home.
    for (NavigationPage section : {NavigationPage::fileTransfer, NavigationPage::advanced}) {
        state.navigate({.page = section});
        state.navigateBack();
        EXPECT_EQ(state.selection().page, NavigationPage::home);
    }
    // Sections keep their page: entering Spektrum Setup again shows Home
    // (set by Back above), Telemetry its Home page.
    EXPECT_EQ(state.selection().telemetryPage, TelemetryPage::home);
}

TEST(NavigationStateTest, SettingsLinkSavesThePreviousPageAndBackReturnsWhereItCameFrom)
{
    NavigationState state;
    std::vector<SettingsPage> saved;
    state.saveSettingsForPage = [&saved](SettingsPage page) { saved.push_back(page); };
    state.navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::graph});

    // The graph page's link: return section, settings page, section last.
    state.navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::graph,
                    .settingsReturnPage = NavigationPage::telemetry});
    // The rules run after the whole change: the section is already
    // Settings, so the page that was selected before (Grid) is saved.
    EXPECT_EQ(saved, std::vector<SettingsPage>{SettingsPage::grid});

    saved.clear();
    // Only the page is named here, so the section stays Settings and the page being left, Graph,
    // is saved.
    state.navigate({.settingsPage = SettingsPage::map});
    EXPECT_EQ(saved, std::vector<SettingsPage>{SettingsPage::graph});

    saved.clear();
    state.navigateBack();
    // Going back calls the hook twice for the page being left, so saving the same page again has
    // to be harmless.
    EXPECT_EQ(saved, (std::vector<SettingsPage>{SettingsPage::map, SettingsPage::map}));
    EXPECT_EQ(state.selection().page, NavigationPage::telemetry);
    // Telemetry kept its Graph page during the visit to Settings, so the user lands where the link
    // was followed.
    EXPECT_EQ(state.selection().telemetryPage, TelemetryPage::graph);
    EXPECT_EQ(state.selection().settingsReturnPage, NavigationPage::telemetry);
}

TEST(NavigationStateTest, LinkFromInsideSettingsSavesTheLeftPage)
{
    NavigationState state;
    std::vector<SettingsPage> saved;
    state.saveSettingsForPage = [&saved](SettingsPage page) { saved.push_back(page); };
    state.navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::logging});
    // Entering Settings at another page already calls the hook; clearing leaves only the calls of
    // the next step.
    saved.clear();
    // Already in Settings: a link changing page and section together saves
    // the previous page since the section is Settings when handled.
    state.navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::grid,
                    .settingsReturnPage = NavigationPage::fileTransfer});
    EXPECT_EQ(saved, std::vector<SettingsPage>{SettingsPage::logging});
    saved.clear();
    state.navigateBack();
    EXPECT_EQ(state.selection().page, NavigationPage::fileTransfer);
    // Back uses up the return section: it goes to File Transfer once and then resets to Telemetry,
    // so a later visit does not inherit the old target.
    EXPECT_EQ(state.selection().settingsReturnPage, NavigationPage::telemetry);
    EXPECT_EQ(saved, (std::vector<SettingsPage>{SettingsPage::grid, SettingsPage::grid}));
}

// Quitting leaves the page shown: a settings page saves as leaving it would,
// another section's page has nothing to save; the selection stays.
TEST(NavigationStateTest, QuittingSavesTheSettingsPageShownAndOnlyThat)
{
    NavigationState state;
    QStringList events;
    // The hook and the signal write to the same list, which lets the test see that the save comes
    // before quitting is announced. Listeners to quitting can then count on the settings being
    // saved.
    state.saveSettingsForPage = [&events](SettingsPage page) { events << QStringLiteral("save ") + pageText(page); };
    QObject::connect(&state, &NavigationState::quitting, [&events] { events << QStringLiteral("quitting"); });
    state.navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::grid});
    state.quit();
    EXPECT_EQ(events, QStringList{QStringLiteral("quitting")});

    state.navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::map});
    // Entering Settings has already added a save, which would otherwise be taken for the one made
    // by quit.
    events.clear();
    const NavigationSelection before = state.selection();
    state.quit();
    EXPECT_EQ(events, (QStringList{QStringLiteral("save Map"), QStringLiteral("quitting")}));
    EXPECT_EQ(state.selection(), before);
}

TEST(NavigationStateTest, OneSignalPerNavigationWithBothSelections)
{
    NavigationState state;
    std::vector<std::pair<NavigationSelection, NavigationSelection>> seen;
    QObject::connect(&state, &NavigationState::selectionChanged,
                     [&seen](const NavigationSelection& before, const NavigationSelection& after) {
                         seen.emplace_back(before, after);
                     });
    // Two fields change here, section and page, and still only one signal is sent.
    state.navigate({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::audio});
    state.navigate({.page = NavigationPage::radioSetup});  // no change, no signal
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first.page, NavigationPage::home);
    EXPECT_EQ(seen[0].second.page, NavigationPage::radioSetup);
    EXPECT_EQ(seen[0].second.radioSetupPage, RadioSetupPage::audio);
}

TEST(NavigationStateTest, AvailablePagesFollowParsingGpsAndFrSkyColumns)
{
    using TP = TelemetryPage;
    // The first argument turns on Grid and Graph, and Map also needs a column whose flag is true;
    // one such column among several is enough. Data Summary and Names stay even without parsed
    // data.
    EXPECT_EQ(NavigationState::availableTelemetryPages(false, {}),
              (std::vector<TP>{TP::home, TP::dataSummary, TP::names}));
    EXPECT_EQ(NavigationState::availableTelemetryPages(true, {{1, false}, {2, false}}),
              (std::vector<TP>{TP::home, TP::grid, TP::graph, TP::dataSummary, TP::names}));
    EXPECT_EQ(NavigationState::availableTelemetryPages(true, {{1, false}, {2, true}}),
              (std::vector<TP>{TP::home, TP::grid, TP::graph, TP::map, TP::dataSummary, TP::names}));
    // A file read without a session (a sensor dump named .TLM) offers no page of values.
    EXPECT_EQ(NavigationState::availableTelemetryPages(true, {}, false), (std::vector<TP>{TP::home, TP::names}));
    EXPECT_EQ(NavigationState::availableSettingsPages(false).size(), 10u);
    const auto withFrSky = NavigationState::availableSettingsPages(true);
    ASSERT_EQ(withFrSky.size(), 11u);
    // The extra page goes in at index 3 and not at the end, so the pages after it move down by
    // one.
    EXPECT_EQ(withFrSky[3], SettingsPage::frSky);
}

TEST(NavigationStateTest, ALostTelemetryPageReturnsToHomeAndStaysThere)
{
    NavigationState state;
    state.setTelemetryPages(NavigationState::availableTelemetryPages(true, {{1, true}}));
    state.navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::grid});
    // Grid is no longer offered, so the selection falls back to the section's first page.
    state.setTelemetryPages(NavigationState::availableTelemetryPages(false, {}));
    EXPECT_EQ(state.selection().telemetryPage, TelemetryPage::home);
    // Grid is offered again, but the earlier choice is not remembered and Home stays selected.
    state.setTelemetryPages(NavigationState::availableTelemetryPages(true, {{1, true}}));
    EXPECT_EQ(state.selection().telemetryPage, TelemetryPage::home);

    state.navigate({.telemetryPage = TelemetryPage::map});
    // With the column's flag false only Map drops out of the list, and that alone is enough to
    // send the selection Home.
    state.setTelemetryPages(NavigationState::availableTelemetryPages(true, {{1, false}}));
    EXPECT_EQ(state.selection().telemetryPage, TelemetryPage::home);
}

}  // namespace
}  // namespace veltrana::app
