#include "model/telemetry/TelemetryViewModel.hpp"

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"

namespace veltrana::app {

// The file is taken now, not when the save runs: a selection belongs to the
// log it was made in, even when another log is open by then.
void TelemetryLog::saveLastSelectedSession(int session)
{
    sessionSaveTimer_.stop();
    pendingSessionSave_.reset();
    if (!model_.settings().tcfFileURL()) return;  // nothing to write into
    pendingSessionSave_ = PendingSessionSave{*model_.settings().tcfFileURL(), session};
    sessionSaveTimer_.start(sessionSaveDelay_);
}

// Closing a log must not lose a selection still waiting to be written.
void TelemetryLog::flushPendingSessionSave()
{
    if (!pendingSessionSave_) return;
    sessionSaveTimer_.stop();
    writePendingSessionSave();
}

// Failures are silent: a remembered selection is a convenience, and the
// file keeps its previous content when the write fails.
void TelemetryLog::writePendingSessionSave()
{
    if (!pendingSessionSave_) return;
    const PendingSessionSave save = *pendingSessionSave_;
    pendingSessionSave_.reset();

    const std::string path = save.tcfPath.toStdString();
    const JsonFileEditResult result = editPerLogFile(path, [&](JsonFileContent& content) {
        if (content.state != JsonFileState::object) return false;
        content.root["lastSelectedSession"] = save.session;
        return true;
    });
    // Reloading another log's file would put its configuration in force.
    if (!result.written() || model_.settings().tcfFileURL() != save.tcfPath) return;
    try {
        configManager_->loadConfiguration(path);
    } catch (const std::exception&) {
    }
}

}  // namespace veltrana::app
