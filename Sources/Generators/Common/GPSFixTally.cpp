#include "Generators/Common/GPSFixTally.hpp"

namespace veltrana {

void GPSFixTally::see(SensorType type, RecordView record, std::uint32_t ticks) {
    if (!inOrder_) return;
    auto& last = type == SensorType::gpsLocation ? lastLocation_ : lastStatus_;
    const std::pair<std::uint32_t, std::int64_t> key{ticks, record ? record->fileOffset() : 0};
    if (!record || (last && key < *last)) inOrder_ = false;
    last = key;
}

void GPSFixTally::add(const GPSFixFeed::Fix& fix) {
    ++locations_;
    if (fix.isFix && fix.altitude) altitudes_.add(*fix.altitude);
}

}  // namespace veltrana
