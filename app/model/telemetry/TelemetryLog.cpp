/*
 * Sets up the open log's collaborators, its starting output folder and the two signals that later
 * drive it, and swaps in a reader.
 */
#include "model/telemetry/TelemetryLog.hpp"

#include <QStandardPaths>
#include <QStringList>

#include "model/telemetry/TelemetryPageState.hpp"

namespace veltrana::app {

// The two shared pointers are held by reference, so passing a temporary would leave them dangling.
TelemetryLog::TelemetryLog(TelemetryActivity& activity, TelemetryPageState& pageState, TelemetrySettingsLevels& levels,
                           TelemetrySettingsPages& pageSettings, TelemetrySettingsSaves& saves,
                           TelemetryDetection& detection, const std::shared_ptr<ConsoleLogger>& consoleLogger,
                           const std::shared_ptr<ConfigurationManager>& configManager)
    : activity_(activity),
      pageState_(pageState),
      levels_(levels),
      pageSettings_(pageSettings),
      saves_(saves),
      detection_(detection),
      consoleLogger_(consoleLogger),
      configManager_(configManager)
{
    // Where conversions write until a working folder is chosen.
    const QStringList downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    // Set directly, so no change signal fires; without a downloads location it stays empty.
    if (!downloads.isEmpty()) outputDirectoryURL_ = downloads.first();

    // Each start gives one timeout, so a waiting selection is not written repeatedly.
    sessionSaveTimer_.setSingleShot(true);
    connect(&sessionSaveTimer_, &QTimer::timeout, this, &TelemetryLog::writePendingSessionSave);
    connect(&mapTrackLoader_, &MapTrackLoader::trackReady, this, &TelemetryLog::applyMapTrack);
}

void TelemetryLog::setParser(std::shared_ptr<TelemetryParserProtocol> parser)
{
    // Must come first, so that the page state's call below runs with the new reader in place.
    parser_ = std::move(parser);
    pageState_.keepShownSessionPayloads();
}

}  // namespace veltrana::app
