/*
 * Turns a page name typed by the user into the navigation change that shows that page, and writes
 * the help text listing those names. Tables of identifiers run parallel to the application's own
 * page lists, and caseNamed links the two by index. pageshotRoute first settles which section is
 * meant, then pageOf or sectionStart fills in the page within it. A name that matches nothing
 * comes back as no change.
 */
#include "PageshotRoute.hpp"

#include <QStringList>

#include <array>

namespace veltrana::pageshot {
namespace {

using namespace veltrana::app;

// The identifiers, in the order of each enumeration's cases.
constexpr std::array<const char*, 6> kSectionNames{"home", "telemetry", "fileTransfer",
                                                   "radioSetup", "advanced", "settings"};
// "home" stands in this table, in the radio setup table and among the sections, so on its own it
// is ambiguous; pageshotRoute settles it by the order of its lookups.
constexpr std::array<const char*, 6> kTelemetryNames{"home", "grid", "graph", "map", "dataSummary", "names"};
constexpr std::array<const char*, 1> kFileTransferNames{"txAccess"};
constexpr std::array<const char*, 6> kRadioSetupNames{"home", "audio", "timers", "channels", "mixes", "rates"};
constexpr std::array<const char*, 1> kAdvancedNames{"console"};
constexpr std::array<const char*, 11> kSettingsNames{"grid",        "graph",    "map",     "frSky",
                                                     "logging",     "flightDetection", "modelParams",
                                                     "txAccess",    "program",  "session", "channels"};
// These checks compare lengths only. A page added to a list without a name stops the build, but
// two names in the wrong order would compile and lead to each other's pages.
static_assert(kSectionNames.size() == allNavigationPages.size());
static_assert(kTelemetryNames.size() == allTelemetryPages.size());
static_assert(kFileTransferNames.size() == allFileTransferPages.size());
static_assert(kRadioSetupNames.size() == allRadioSetupPages.size());
static_assert(kAdvancedNames.size() == allAdvancedPages.size());
static_assert(kSettingsNames.size() == allSettingsPages.size());

// The position of the name gives the page. Both arrays share N, so tables of different length do
// not compile together. The match is exact, upper and lower case included.
template <typename Page, std::size_t N>
std::optional<Page> caseNamed(const std::array<Page, N>& cases, const std::array<const char*, N>& names,
                              const QString& name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i])) return cases[i];
    }
    return std::nullopt;
}

// The change with the page of that name in its slot; nothing for a name
// the section does not have.
template <typename Page, std::size_t N>
std::optional<NavigationChange> withPageNamed(NavigationChange change, std::optional<Page> NavigationChange::*slot,
                                              const std::array<Page, N>& cases,
                                              const std::array<const char*, N>& names, const QString& page)
{
    // `slot` says which of the change's optional page fields to fill, so one function serves every
    // section that has pages of its own. `change` is a copy, and the caller's stays as it was.
    change.*slot = caseNamed(cases, names, page);
    if (!(change.*slot)) return std::nullopt;
    return change;
}

// A page of the section, by its own identifier.
std::optional<NavigationChange> pageOf(NavigationPage section, const QString& page)
{
    NavigationChange change;
    change.page = section;
    switch (section) {
    // The home section has no page field to fill; "home/home" is accepted as the section itself
    // and any other page is refused.
    case NavigationPage::home: return page == QLatin1String("home") ? std::optional(change) : std::nullopt;
    case NavigationPage::telemetry:
        return withPageNamed(change, &NavigationChange::telemetryPage, allTelemetryPages, kTelemetryNames, page);
    case NavigationPage::fileTransfer:
        return withPageNamed(change, &NavigationChange::fileTransferPage, allFileTransferPages, kFileTransferNames,
                             page);
    case NavigationPage::radioSetup:
        return withPageNamed(change, &NavigationChange::radioSetupPage, allRadioSetupPages, kRadioSetupNames, page);
    case NavigationPage::advanced:
        return withPageNamed(change, &NavigationChange::advancedPage, allAdvancedPages, kAdvancedNames, page);
    case NavigationPage::settings:
        return withPageNamed(change, &NavigationChange::settingsPage, allSettingsPages, kSettingsNames, page);
    }
    return std::nullopt;
}

// A section alone shows its first page.
NavigationChange sectionStart(NavigationPage section)
{
    // The results are dereferenced unchecked, which holds only as long as "home" stays in the
    // telemetry and radio setup tables. Settings takes whatever name comes first in its table.
    switch (section) {
    case NavigationPage::telemetry: return *pageOf(section, QStringLiteral("home"));
    case NavigationPage::radioSetup: return *pageOf(section, QStringLiteral("home"));
    case NavigationPage::settings: return *pageOf(section, QLatin1String(kSettingsNames[0]));
    default: {
        // Home, file transfer and advanced name only the section and leave the page field unset.
        NavigationChange change;
        change.page = section;
        return change;
    }
    }
}

}  // namespace

std::optional<NavigationChange> pageshotRoute(const QString& name)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    // Split at the first slash, so "telemetry/grid" gives the section "telemetry" and the page
    // "grid". A further slash stays in the page name and matches nothing, as does an empty page
    // after the slash.
    if (slash >= 0) {
        const std::optional<NavigationPage> section =
            caseNamed(allNavigationPages, kSectionNames, name.left(slash));
        if (!section) return std::nullopt;
        return pageOf(*section, name.mid(slash + 1));
    }
    // Sections go before pages, so "home" alone is the application's Home; the others need
    // "telemetry/home" or "radioSetup/home".
    if (const std::optional<NavigationPage> section = caseNamed(allNavigationPages, kSectionNames, name))
        return sectionStart(*section);
    // Settings is left out because it shares names with other sections: "grid" alone means the
    // telemetry page and "channels" the radio setup page. Its pages need the long form, such as
    // "settings/logging".
    for (NavigationPage section : {NavigationPage::telemetry, NavigationPage::advanced, NavigationPage::fileTransfer,
                                   NavigationPage::radioSetup}) {
        if (std::optional<NavigationChange> change = pageOf(section, name)) return change;
    }
    return std::nullopt;
}

QString pageshotRouteHelp()
{
    QStringList lines;
    lines << QStringLiteral("  home                      the application Home page");
    lines << QStringLiteral("  telemetry                 the telemetry Home page (sessions and summary)");
    // Starts at 1 because the section's home page has its own line above. The negative width pads
    // the name on the right to 25 characters, which lines up the descriptions.
    for (std::size_t i = 1; i < kTelemetryNames.size(); ++i)
        lines << QStringLiteral("  %1 the Telemetry page \"%2\"")
                     .arg(QLatin1String(kTelemetryNames[i]), -25)
                     .arg(pageText(allTelemetryPages[i]));
    lines << QStringLiteral("  %1 the TX Access page").arg(QLatin1String("txAccess"), -25);
    lines << QStringLiteral("  %1 the console page").arg(QLatin1String("console"), -25);
    lines << QStringLiteral("  radioSetup                the Spektrum Setup Home page");
    // Name and title are taken from two tables at the same index, so the help relies on their
    // common order just as the lookup does.
    for (std::size_t i = 1; i < kRadioSetupNames.size(); ++i)
        lines << QStringLiteral("  %1 the Spektrum Setup page \"%2\"")
                     .arg(QLatin1String(kRadioSetupNames[i]), -25)
                     .arg(pageText(allRadioSetupPages[i]));
    QStringList settings;
    for (const char* name : kSettingsNames) settings << QLatin1String(name);
    lines << QStringLiteral("  settings/<page>           a settings page, <page> one of:");
    // The names are split over two lines, six on the first and the rest on the second, so a page
    // added to the table lengthens the second line.
    lines << QStringLiteral("                            ") + settings.mid(0, 6).join(QStringLiteral(", ")) + QLatin1Char(',');
    lines << QStringLiteral("                            ") + settings.mid(6).join(QStringLiteral(", "));
    lines << QStringLiteral("  fileTransfer, advanced,   a section's first page");
    lines << QStringLiteral("  settings");
    lines << QStringLiteral("  <section>/<page>          any page by section and page, e.g. telemetry/grid,");
    lines << QStringLiteral("                            radioSetup/home, advanced/console");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace veltrana::pageshot
