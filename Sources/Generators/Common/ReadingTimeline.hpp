#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana {

// One sensor's records of a session, searchable for the reading that stood
// at an instant: the last one at or before it (of records at the same time,
// the last in list order), never one taken after it. The rule the state
// providers' buckets follow, for callers that look up single instants (the
// grid's cells). A list in time order, as a log nearly always is, is searched
// in place; any other is searched through a time-ordered copy of positions.
class ReadingTimeline {
public:
    ReadingTimeline() = default;
    explicit ReadingTimeline(const SessionRecords& records);

    // Position in the list of the reading standing at `ticks` (10 ms ticks
    // on the record clock); none before the first reading.
    std::optional<std::size_t> standingAt(std::uint32_t ticks) const;

private:
    std::vector<std::uint32_t> times_;   // ascending
    std::vector<std::size_t> positions_; // list position of each time; empty when the list is in order
};

}  // namespace veltrana
