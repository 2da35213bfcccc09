/*
 * Checks the translation of page names into navigation changes. A name that is accepted yields a
 * change, which is applied to a new NavigationState; the test compares the selection this leads
 * to, not the change itself. Names that match no page, or that pair a page with the wrong section,
 * must yield no change at all.
 */
#include <gtest/gtest.h>

#include "PageshotRoute.hpp"

using namespace veltrana::app;
using veltrana::pageshot::pageshotRoute;

namespace {

TEST(PageshotRoute, NamesReachEveryKindOfPage)
{
    struct Case {
        const char* name;
        NavigationSelection expected;  // applied to the default selection
    };
    // Each call starts from a default-built state, so no case inherits the page of the one before
    // it.
    const auto with = [](NavigationChange change) {
        NavigationState state;
        state.navigate(change);
        return state.selection();
    };
    // A bare "channels" means the radio setup page; the settings page of that name needs its
    // "settings/" prefix. A section named alone opens its home page, or the grid in the case of
    // settings.
    const Case cases[] = {
        {"home", with({.page = NavigationPage::home})},
        {"telemetry", with({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::home})},
        {"dataSummary", with({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::dataSummary})},
        {"names", with({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::names})},
        {"telemetry/grid", with({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::grid})},
        {"console", with({.page = NavigationPage::advanced, .advancedPage = AdvancedPage::console})},
        {"txAccess", with({.page = NavigationPage::fileTransfer, .fileTransferPage = FileTransferPage::txAccess})},
        {"mixes", with({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::mixes})},
        {"channels", with({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::channels})},
        {"radioSetup", with({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::home})},
        {"settings/channels", with({.page = NavigationPage::settings, .settingsPage = SettingsPage::channels})},
        {"settings/flightDetection",
         with({.page = NavigationPage::settings, .settingsPage = SettingsPage::flightDetection})},
        {"settings", with({.page = NavigationPage::settings, .settingsPage = SettingsPage::grid})},
    };
    for (const Case& c : cases) {
        const std::optional<NavigationChange> route = pageshotRoute(QString::fromLatin1(c.name));
        // Stops here on a refused name, since the next line dereferences the optional.
        ASSERT_TRUE(route) << c.name;
        EXPECT_EQ(with(*route), c.expected) << c.name;
    }
}

TEST(PageshotRoute, UnknownOrMisplacedNamesAreRefused)
{
    // Pages count only under their own section: console belongs to advanced, so "settings/console"
    // fails, and flightDetection needs its "settings/" prefix. Stray slashes, a third level and
    // the spaced title "Data Summary" are refused too.
    for (const char* name : {"", "nowhere", "Data Summary", "settings/console", "telemetry/", "/grid",
                             "home/grid", "flightDetection", "telemetry/grid/extra"})
        EXPECT_FALSE(pageshotRoute(QString::fromLatin1(name))) << name;
}

}  // namespace
