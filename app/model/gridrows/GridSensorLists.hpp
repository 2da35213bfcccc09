#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Generators/Common/ReadingTimeline.hpp"
#include "model/session/SessionDataIndex.hpp"

namespace veltrana::app {

// A session's sensor lists made searchable for the reading that stood at an
// instant (a cell's value) and for "the first record at or after an
// instant" (the record a GPS location is paired with). For the latter each
// list keeps its running maximum of `timestamp`: that maximum first reaches
// an instant exactly where the first record at or after it lies, so a binary
// search over it gives the same record as a scan from the start, also for
// lists that are not in time order.
class GridSensorLists {
public:
    GridSensorLists() = default;
    explicit GridSensorLists(const SessionSensorIndex& sensors);

    bool contains(std::uint8_t sensorID) const { return lists_.count(sensorID) != 0; }
    // The first record of the sensor's list, in list order, whose timestamp
    // is at least `ticks`; nullptr when there is none or no such sensor.
    RecordView firstAtOrAfter(std::uint8_t sensorID, std::uint32_t ticks) const;
    // The sensor's reading as it stood at `ticks`: its last record at or
    // before that instant (ReadingTimeline); nullptr before its first one.
    RecordView standingAt(std::uint8_t sensorID, std::uint32_t ticks) const;

    const SessionSensorIndex& sensors() const { return sensors_; }

private:
    struct Searchable {
        const SessionRecords* records = nullptr;
        std::vector<std::uint32_t> runningMax;
        ReadingTimeline timeline;
    };
    SessionSensorIndex sensors_;
    std::map<std::uint8_t, Searchable> lists_;
};

}  // namespace veltrana::app
