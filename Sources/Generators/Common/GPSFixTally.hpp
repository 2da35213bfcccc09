#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/ReadingExtremes.hpp"
#include "Generators/Common/GPSFixReading.hpp"

namespace veltrana {

// What a session's summary takes of its GPS fixes: how many locations were
// read, and the altitudes of those that are fixes, counted from the
// readings a GPSFixFeed gives. The feed needs each kind of GPS record in
// time order; a session whose records break it has its fixes read as lists
// instead, and the tally says so. A pass that feeds a session's fixes for
// its own ends (a track's writer) keeps one as it goes, so that the
// session's summary need not decode the fixes a second time.
class GPSFixTally {
public:
    // Every record of either GPS kind, decoded or not, in record order.
    void see(SensorType type, RecordView record, std::uint32_t ticks) {
        if (!inOrder_) return;
        Latest& last = type == SensorType::gpsLocation ? lastLocation_ : lastStatus_;
        if (!record || (ticks <= last.ticks && !followsOnItsTick(last, record, ticks))) inOrder_ = false;
        last.ticks = ticks;
        last.record = record;
    }
    // Every reading the session's feed gives, in its order.
    void add(const GPSFixFeed::Fix& fix) {
        ++locations_;
        if (fix.isFix && fix.altitude) altitudes_.add(*fix.altitude);
    }

    // Whether each kind's records ascended by timestamp (file order within
    // a timestamp): only then do the counts hold.
    bool inOrder() const { return inOrder_; }
    std::int64_t locations() const { return locations_; }
    // The fixes' altitudes, metres.
    const ReadingExtremes& altitudes() const { return altitudes_; }

private:
    std::int64_t locations_ = 0;
    ReadingExtremes altitudes_;
    bool inOrder_ = true;
    // The latest record of a kind: its file offset is asked only when the
    // next one shares its ticks, which a log's records seldom do.
    struct Latest {
        std::int64_t ticks = -1;  // before any record, below every timestamp
        RecordView record;
    };
    Latest lastLocation_;
    Latest lastStatus_;
    // Whether `record`, at or before `last`'s ticks, still follows it: it
    // shares them and lies later in the file.
    static bool followsOnItsTick(const Latest& last, RecordView record, std::uint32_t ticks);
};

}  // namespace veltrana
