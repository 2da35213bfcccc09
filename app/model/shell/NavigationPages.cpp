/*
 * Translates the page enumerations to their sidebar texts and symbols, and translates texts back
 * to pages. Each enumeration has one table holding both strings: entryOf reads the row at the
 * enumerator's number, while fromText searches the rows and returns the case at the same index of
 * the header's array. Enumeration, array and table must therefore keep one order; a row moved in
 * only one of them pairs a page with another page's text.
 */
#include "model/shell/NavigationPages.hpp"

namespace veltrana::app {
namespace {

// Both pointers refer to string literals, which live as long as the program, so rows can be handed
// out by reference.
struct PageEntry {
    const char* text;
    const char* symbol;
};

// One row per case, in declaration order.
constexpr PageEntry kNavigationEntries[] = {
    {"Home", "house.fill"},
    {"Telemetry", "antenna.radiowaves.left.and.right"},
    {"File Transfer", "cable.connector"},
    {"Spektrum Setup", "radio"},
    {"Advanced", "gearshape.2"},
    {"Settings", "gearshape.2.fill"},
};
// The first row belongs to TelemetryPage::home but reads "Telemetry", so telemetryPageFromText
// accepts "Telemetry" and gives nullopt for "Home".
constexpr PageEntry kTelemetryEntries[] = {
    {"Telemetry", "house.fill"},           {"Grid", "tablecells"},
    {"Graph", "chart.line.uptrend.xyaxis"}, {"Map", "map.fill"},
    {"Data Summary", "chart.bar.doc.horizontal"}, {"Names", "textformat.abc"},
};
constexpr PageEntry kFileTransferEntries[] = {{"TX Access", "cable.connector"}};
constexpr PageEntry kRadioSetupEntries[] = {
    {"Home", "house.fill"},           {"Audio", "speaker.wave.2.fill"}, {"Timers", "timer"},
    {"Channels", "dial.medium.fill"}, {"Mixes", "arrow.triangle.branch"}, {"Rates & Expo", "slider.horizontal.3"},
};
constexpr PageEntry kAdvancedEntries[] = {{"Console", "terminal.fill"}};
// Some texts differ from their enumerator: "Model" is row 6, modelParams, and "Library" is row 8,
// program. Match rows by position, not by name.
constexpr PageEntry kSettingsEntries[] = {
    {"Grid", "tablecells"},
    {"Graph", "chart.line.uptrend.xyaxis"},
    {"Map", "map"},
    {"FrSky", "antenna.radiowaves.left.and.right"},
    {"Logging", "doc.text"},
    {"Flight Detection", "airplane"},
    {"Model", "wrench.and.screwdriver"},
    {"TX Access", "cable.connector"},
    {"Library", "gearshape.fill"},
    {"Session", "slider.horizontal.3"},
    {"Channels", "dial.medium.fill"},
};

// N is deduced from both the array and the table, so a table with a row more or less than its
// array does not compile. A different order of the same length does compile.
template <typename Page, std::size_t N>
std::optional<Page> fromText(const std::array<Page, N>& cases, const PageEntry (&entries)[N], const QString& text)
{
    for (std::size_t i = 0; i < N; ++i) {
        // The comparison is exact, letter case included. It reads the table as Latin-1 while
        // pageText reads it as UTF-8; the two agree only while the texts stay plain ASCII.
        if (text == QLatin1String(entries[i].text)) return cases[i];
    }
    return std::nullopt;
}

// Needs enumerators that count up from 0 without gaps, and a page that is one of them, since the
// number is used directly as the index: SettingsPage::program is 8 and gives the "Library" row.
template <typename Page, std::size_t N>
const PageEntry& entryOf(Page page, const PageEntry (&entries)[N])
{
    return entries[static_cast<std::size_t>(page)];
}

}  // namespace

// The argument's type picks the table, so pages of different enumerations may share a text, as the
// telemetry and settings "Grid" do.
QString pageText(NavigationPage page) { return QString::fromUtf8(entryOf(page, kNavigationEntries).text); }
QString pageText(TelemetryPage page) { return QString::fromUtf8(entryOf(page, kTelemetryEntries).text); }
QString pageText(FileTransferPage page) { return QString::fromUtf8(entryOf(page, kFileTransferEntries).text); }
QString pageText(RadioSetupPage page) { return QString::fromUtf8(entryOf(page, kRadioSetupEntries).text); }
QString pageText(AdvancedPage page) { return QString::fromUtf8(entryOf(page, kAdvancedEntries).text); }
QString pageText(SettingsPage page) { return QString::fromUtf8(entryOf(page, kSettingsEntries).text); }

QString pageSymbol(NavigationPage page) { return QString::fromUtf8(entryOf(page, kNavigationEntries).symbol); }
QString pageSymbol(TelemetryPage page) { return QString::fromUtf8(entryOf(page, kTelemetryEntries).symbol); }
QString pageSymbol(FileTransferPage page) { return QString::fromUtf8(entryOf(page, kFileTransferEntries).symbol); }
QString pageSymbol(RadioSetupPage page) { return QString::fromUtf8(entryOf(page, kRadioSetupEntries).symbol); }
QString pageSymbol(AdvancedPage page) { return QString::fromUtf8(entryOf(page, kAdvancedEntries).symbol); }
QString pageSymbol(SettingsPage page) { return QString::fromUtf8(entryOf(page, kSettingsEntries).symbol); }

// "File Transfer" matches row 2 and gives allNavigationPages[2], fileTransfer; an empty or unknown
// text gives nullopt.
std::optional<NavigationPage> navigationPageFromText(const QString& text)
{
    return fromText(allNavigationPages, kNavigationEntries, text);
}
std::optional<TelemetryPage> telemetryPageFromText(const QString& text)
{
    return fromText(allTelemetryPages, kTelemetryEntries, text);
}
std::optional<FileTransferPage> fileTransferPageFromText(const QString& text)
{
    return fromText(allFileTransferPages, kFileTransferEntries, text);
}
std::optional<RadioSetupPage> radioSetupPageFromText(const QString& text)
{
    return fromText(allRadioSetupPages, kRadioSetupEntries, text);
}
std::optional<AdvancedPage> advancedPageFromText(const QString& text)
{
    return fromText(allAdvancedPages, kAdvancedEntries, text);
}
std::optional<SettingsPage> settingsPageFromText(const QString& text)
{
    return fromText(allSettingsPages, kSettingsEntries, text);
}

}  // namespace veltrana::app
