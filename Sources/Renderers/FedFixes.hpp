#pragma once

#include <cstdint>
#include <variant>

#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/Common/GPSFixTally.hpp"
#include "Renderers/SessionStatistics.hpp"

namespace veltrana::report {

// The fixed summary's GPS fixes, read from the locations and statuses a
// pass over the session decodes anyway rather than decoded again. The feed
// needs each kind in time order; once a record breaks it, the fixes are
// left to be read as lists (inOrder() turns false).
class FedFixes {
public:
    // The tally takes the fixes only at the end: they need not come promptly.
    FedFixes() : feed_([this](const GPSFixFeed::Fix& fix) { tally_.add(fix); }, false) {}
    FedFixes(const FedFixes&) = delete;
    FedFixes& operator=(const FedFixes&) = delete;

    // Every record of either kind counts for the order, decoded or not.
    void see(SensorType type, RecordView record, std::uint32_t ticks) { tally_.see(type, record, ticks); }
    void add(std::uint32_t ticks, const SensorPayload& payload) {
        if (!tally_.inOrder()) return;
        if (const auto* location = std::get_if<GPSLocationData>(&payload)) {
            feed_.addLocation(ticks, *location);
        } else if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
            feed_.addStatus(ticks, *status);
        }
    }
    // As add() of a status, with whether it is a reading known.
    void addStatus(std::uint32_t ticks, const GPSStatusData& status, bool reading) {
        if (tally_.inOrder()) feed_.addStatus(ticks, status, reading);
    }
    // The fixes read into `stats`, when they could be read in order.
    bool finishInto(SessionStatistics& stats) {
        if (!tally_.inOrder()) return false;
        feed_.finish();
        stats.takeGPSFixesOf(tally_);
        return true;
    }

private:
    GPSFixTally tally_;
    GPSFixFeed feed_;
};

}  // namespace veltrana::report
