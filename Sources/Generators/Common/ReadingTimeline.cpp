#include "Generators/Common/ReadingTimeline.hpp"

#include <algorithm>
#include <numeric>

namespace veltrana {

ReadingTimeline::ReadingTimeline(const SessionRecords& records) {
    times_.reserve(records.size());
    for (RecordView record : records) times_.push_back(record ? record->timestamp() : 0u);
    if (std::is_sorted(times_.begin(), times_.end())) return;
    // A stable order keeps records of one time in list order, so the last of
    // them is the one standing, as in a walk of the list in time order.
    positions_.resize(times_.size());
    std::iota(positions_.begin(), positions_.end(), std::size_t{0});
    std::stable_sort(positions_.begin(), positions_.end(),
                     [this](std::size_t a, std::size_t b) { return times_[a] < times_[b]; });
    std::vector<std::uint32_t> sorted;
    sorted.reserve(times_.size());
    for (std::size_t position : positions_) sorted.push_back(times_[position]);
    times_ = std::move(sorted);
}

std::optional<std::size_t> ReadingTimeline::standingAt(std::uint32_t ticks) const {
    const auto after = std::upper_bound(times_.begin(), times_.end(), ticks);
    if (after == times_.begin()) return std::nullopt;
    const auto index = static_cast<std::size_t>(after - times_.begin()) - 1;
    return positions_.empty() ? index : positions_[index];
}

}  // namespace veltrana
