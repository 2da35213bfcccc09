#include "model/telemetry/TelemetryLog.hpp"

#include <QStandardPaths>
#include <QStringList>

#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

TelemetryLog::TelemetryLog(TelemetryViewModel& model)
    : model_(model), consoleLogger_(model.consoleLogger()), configManager_(model.configManager())
{
    // Where conversions write until a working folder is chosen.
    const QStringList downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty()) outputDirectoryURL_ = downloads.first();

    sessionSaveTimer_.setSingleShot(true);
    connect(&sessionSaveTimer_, &QTimer::timeout, this, &TelemetryLog::writePendingSessionSave);
    connect(&mapTrackLoader_, &MapTrackLoader::trackReady, this, &TelemetryLog::applyMapTrack);
}

void TelemetryLog::setParser(std::shared_ptr<TelemetryParserProtocol> parser)
{
    parser_ = std::move(parser);
    model_.keepShownSessionPayloads();
}

}  // namespace veltrana::app
