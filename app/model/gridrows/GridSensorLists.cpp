/*
 * Copies a session's sensor lists and prepares each one for two kinds of binary search. The
 * constructor builds a running maximum and a timeline per sensor; both lookups find a position
 * there and return the record at that position in the copied list.
 */
#include "model/gridrows/GridSensorLists.hpp"

#include <algorithm>

namespace veltrana::app {

GridSensorLists::GridSensorLists(const SessionSensorIndex& sensors) : sensors_(sensors)
{
    // Walks the member copy, not the argument, because the stored record pointers must outlive the
    // constructor call.
    for (const auto& [id, records] : sensors_) {
        Searchable searchable;
        searchable.records = &records;
        searchable.runningMax.reserve(records.size());
        std::uint32_t highest = 0;
        for (RecordView record : records) {
            // A null record repeats the maximum so far, which keeps positions aligned with the
            // list. Timestamps 5, 3, 9 give 5, 5, 9, so a search for 6 returns the third record.
            if (record) highest = std::max(highest, record->timestamp());
            searchable.runningMax.push_back(highest);
        }
        searchable.timeline = ReadingTimeline(records);
        lists_.emplace(id, std::move(searchable));
    }
}

RecordView GridSensorLists::firstAtOrAfter(std::uint8_t sensorID, std::uint32_t ticks) const
{
    auto found = lists_.find(sensorID);
    if (found == lists_.end()) return nullptr;
    const Searchable& list = found->second;
    auto at = std::lower_bound(list.runningMax.begin(), list.runningMax.end(), ticks);
    if (at == list.runningMax.end()) return nullptr;
    return (*list.records)[static_cast<std::size_t>(at - list.runningMax.begin())];
}

RecordView GridSensorLists::standingAt(std::uint8_t sensorID, std::uint32_t ticks) const
{
    auto found = lists_.find(sensorID);
    if (found == lists_.end()) return nullptr;
    const std::optional<std::size_t> position = found->second.timeline.standingAt(ticks);
    return position ? (*found->second.records)[*position] : nullptr;
}

}  // namespace veltrana::app
