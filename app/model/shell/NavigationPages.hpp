#pragma once

#include <QString>

#include <array>
#include <optional>

namespace veltrana::app {

// The places the main window can show. Each enumeration's raw text is the
// label of its sidebar row and the text the window title uses; the arrays
// list the cases in the order every list built from them keeps. Building a
// case from a text accepts exactly the raw texts.

// The six sections of the sidebar.
enum class NavigationPage { home, telemetry, fileTransfer, radioSetup, advanced, settings };
inline constexpr std::array<NavigationPage, 6> allNavigationPages{
    NavigationPage::home,       NavigationPage::telemetry, NavigationPage::fileTransfer,
    NavigationPage::radioSetup, NavigationPage::advanced,  NavigationPage::settings};

enum class TelemetryPage { home, grid, graph, map, dataSummary, names };
inline constexpr std::array<TelemetryPage, 6> allTelemetryPages{TelemetryPage::home,        TelemetryPage::grid,
                                                                TelemetryPage::graph,       TelemetryPage::map,
                                                                TelemetryPage::dataSummary, TelemetryPage::names};

enum class FileTransferPage { txAccess };
inline constexpr std::array<FileTransferPage, 1> allFileTransferPages{FileTransferPage::txAccess};

enum class RadioSetupPage { home, audio, timers, channels, mixes, rates };
inline constexpr std::array<RadioSetupPage, 6> allRadioSetupPages{RadioSetupPage::home,     RadioSetupPage::audio,
                                                                  RadioSetupPage::timers,   RadioSetupPage::channels,
                                                                  RadioSetupPage::mixes,    RadioSetupPage::rates};

enum class AdvancedPage { console };
inline constexpr std::array<AdvancedPage, 1> allAdvancedPages{AdvancedPage::console};

enum class SettingsPage {
    grid,
    graph,
    map,
    frSky,
    logging,
    flightDetection,
    modelParams,
    txAccess,
    program,
    session,
    channels
};
inline constexpr std::array<SettingsPage, 11> allSettingsPages{
    SettingsPage::grid,        SettingsPage::graph,    SettingsPage::map,     SettingsPage::frSky,
    SettingsPage::logging,     SettingsPage::flightDetection, SettingsPage::modelParams, SettingsPage::txAccess,
    SettingsPage::program,     SettingsPage::session,  SettingsPage::channels};

// Raw texts.
QString pageText(NavigationPage page);
QString pageText(TelemetryPage page);
QString pageText(FileTransferPage page);
QString pageText(RadioSetupPage page);
QString pageText(AdvancedPage page);
QString pageText(SettingsPage page);  // the settings page's id

// The symbol name of the sidebar row (an SF Symbols name; the widgets map
// it to an icon).
QString pageSymbol(NavigationPage page);
QString pageSymbol(TelemetryPage page);
QString pageSymbol(FileTransferPage page);
QString pageSymbol(RadioSetupPage page);
QString pageSymbol(AdvancedPage page);
QString pageSymbol(SettingsPage page);  // the settings page's icon

std::optional<NavigationPage> navigationPageFromText(const QString& text);
std::optional<TelemetryPage> telemetryPageFromText(const QString& text);
std::optional<FileTransferPage> fileTransferPageFromText(const QString& text);
std::optional<RadioSetupPage> radioSetupPageFromText(const QString& text);
std::optional<AdvancedPage> advancedPageFromText(const QString& text);
std::optional<SettingsPage> settingsPageFromText(const QString& text);

}  // namespace veltrana::app
