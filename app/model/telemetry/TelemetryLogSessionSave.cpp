#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "model/support/LocalPath.hpp"

namespace veltrana::app {

// The file is taken now, not when the save runs: a selection belongs to the
// log it was made in, even when another log is open by then.
void TelemetryLog::saveLastSelectedSession(int session)
{
    sessionSaveTimer_.stop();
    pendingSessionSave_.reset();
    if (!levels_.tcfFileURL()) return;  // nothing to write into
    pendingSessionSave_ = PendingSessionSave{*levels_.tcfFileURL(), session};
    sessionSaveTimer_.start(sessionSaveDelay_);
}

void TelemetryLog::endSessionSaveDelayNow()
{
    if (!sessionSaveTimer_.isActive()) return;
    sessionSaveTimer_.stop();
    writePendingSessionSave();
}

// Quitting must not lose a selection still waiting to be written: it lands
// before the window goes. (A close or a reload only queues it.)
void TelemetryLog::flushPendingSessionSave()
{
    if (!pendingSessionSave_) return;
    sessionSaveTimer_.stop();
    const std::string path = localPath(pendingSessionSave_->tcfPath);
    writePendingSessionSave();
    levels_.perLogFileWrites().finishWrites(path);
}

// Written by the per-log file's worker after the edits asked before it: the
// file of a long log (an entry per session) took tens of milliseconds to
// read and write here. Failures are silent: a remembered selection is a
// convenience, and the file keeps its previous content when the write fails.
void TelemetryLog::writePendingSessionSave()
{
    if (!pendingSessionSave_) return;
    const PendingSessionSave save = *pendingSessionSave_;
    pendingSessionSave_.reset();

    const std::string path = localPath(save.tcfPath);
    ++sessionSavesWriting_;
    // The file as written, decoded for the manager on the worker: read back
    // and decoded here, the file of a long log (an entry per session) held
    // the window still for tens of milliseconds after every selection.
    auto written = std::make_shared<std::optional<ConfigurationManager::DecodedConfiguration>>();
    levels_.perLogFileWrites().edit(
        path,
        [session = save.session, written, path](JsonFileContent& content) -> std::optional<std::string> {
            written->reset();
            if (content.state != JsonFileState::object) return std::nullopt;
            content.root["lastSelectedSession"] = session;
            try {
                *written = ConfigurationManager::decodeConfigurationDocument(content.root, path);
            } catch (const std::exception&) {
                // Read back from the file once written, as the manager always did.
            }
            return AtomicFileWriter::jsonText(content.root);
        },
        [this, save, path, written](const JsonFileEditResult& result) {
            --sessionSavesWriting_;
            // Reloading another log's file would put its configuration in force.
            if (!result.written() || levels_.tcfFileURL() != save.tcfPath) return;
            if (*written) {
                configManager_->loadDecodedConfiguration(**written);
                return;
            }
            try {
                configManager_->loadConfiguration(path);
            } catch (const std::exception&) {
            }
        });
}

}  // namespace veltrana::app
