/*
 * Gathers a session's record counts and summary statistics while a writer passes over its records,
 * so that the report can do without a pass of its own. tapFor hands out a tap holding a snapshot
 * of the settings, see feeds it record by record, and takeTapped later copies its statistics into
 * the slots still empty. The map of taps is guarded by tapsMutex_; a tap is used once it is
 * finished and its snapshot agrees with the report's.
 */
#include "Renderers/SessionTap.hpp"

namespace veltrana {

bool TelemetryRenderer::Tap::decodes(SensorType type) const {
    return isCountedOnItsOwn(type) && snapshot_.sensorEnabled[rawValue(type)];
}

void TelemetryRenderer::Tap::see(SensorType type, RecordView record, const SensorPayload* payload) {
    // The test sees the count before the increment, so a kind enters seen_ at its first record and
    // not again.
    if (counts_[rawValue(type)]++ == 0) seen_.push_back(type);
    if (type == SensorType::gpsLocation || type == SensorType::gpsStatus) fixes_.see(type, record, record->timestamp());
    if (payload && decodes(type)) counted_.update(*payload);
}

SessionStatistics TelemetryRenderer::Tap::statistics() const {
    SessionStatistics statistics = counted_;
    const auto& enabled = snapshot_.sensorEnabled;
    if (!enabled[rawValue(SensorType::gpsLocation)]) {
        // Without locations taken there are no fixes to read.
        statistics.gpsFixesRead = true;
    } else if (enabled[rawValue(SensorType::gpsStatus)] && fixes_.inOrder()) {
        // The writer fed every location and status, as the summary's own pass would.
        statistics.takeGPSFixesOf(fixes_);
        // Fixes out of order, or fed without statuses, leave this false, and the summary then
        // reads them itself.
        statistics.gpsFixesRead = true;
    }
    return statistics;
}

}  // namespace veltrana

namespace veltrana {

SessionRecordTap* TelemetryRenderer::tapFor(int sessionNumber) {
    Snapshot snapshot = takeSnapshot();
    // Data lines read every record as they go, a configured summary needs none.
    if ((snapshot.config && snapshot.config->finalSummary) || output_->wants(LogCategory::data)) return nullptr;
    auto tap = std::make_unique<Tap>(std::move(snapshot));
    const std::lock_guard lock(tapsMutex_);
    std::unique_ptr<Tap>& kept = taps_[sessionNumber];
    // A second call for the same session destroys the earlier tap, so the pointer returned before
    // ends its life here.
    kept = std::move(tap);
    return kept.get();
}

const TelemetryRenderer::Tap* TelemetryRenderer::tapped(const Snapshot& snapshot, int sessionNumber) const {
    const std::lock_guard lock(tapsMutex_);
    const auto found = taps_.find(sessionNumber);
    if (found == taps_.end() || !found->second->finished()) return nullptr;
    const Snapshot& gathered = found->second->snapshot();
    if (gathered.config != snapshot.config || gathered.sensorEnabled != snapshot.sensorEnabled) return nullptr;
    return found->second.get();
}

void TelemetryRenderer::takeTapped(const Snapshot& snapshot, const std::vector<const TelemetrySessionProtocol*>& sessions,
                                   std::vector<SessionStatistics::Kept>& gathered) const {
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (gathered[i]) continue;
        if (const Tap* tap = tapped(snapshot, sessions[i]->sessionNumber())) {
            gathered[i] = SessionStatistics::keep(tap->statistics());
        }
    }
}

}  // namespace veltrana
