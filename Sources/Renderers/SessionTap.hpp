#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "Generators/Common/GPSFixTally.hpp"
#include "Generators/Common/SessionRecordTap.hpp"
#include "Renderers/SessionStatistics.hpp"
#include "Renderers/TelemetryRenderer.hpp"

namespace veltrana {

// What a report reads of a session without data lines, gathered along a
// writer's pass over its records (TelemetryRenderer::tapFor): the records
// of each kind, and the fixed summary's statistics as one pass of the
// report's own would gather them.
class TelemetryRenderer::Tap final : public SessionRecordTap {
public:
    explicit Tap(Snapshot snapshot) : snapshot_(std::move(snapshot)) {}

    bool decodes(SensorType type) const override;
    void see(SensorType type, RecordView record, const SensorPayload* payload) override;
    void fix(const GPSFixFeed::Fix& fix) override { fixes_.add(fix); }
    void finish() override { finished_ = true; }

    bool finished() const { return finished_; }
    const Snapshot& snapshot() const { return snapshot_; }
    // Records of each kind, by raw value.
    const std::array<std::size_t, 256>& counts() const { return counts_; }
    // The kinds in order of their first record.
    const std::vector<SensorType>& seen() const { return seen_; }
    // The statistics; their GPS fixes are left to be read (gpsFixesRead
    // false) where the fixes as the writer fed them are not the summary's.
    SessionStatistics statistics() const;

private:
    Snapshot snapshot_;
    std::array<std::size_t, 256> counts_{};
    std::vector<SensorType> seen_;
    SessionStatistics counted_;  // all but the fixes
    GPSFixTally fixes_;
    bool finished_ = false;
};

}  // namespace veltrana
