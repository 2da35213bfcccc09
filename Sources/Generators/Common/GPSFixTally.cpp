#include "Generators/Common/GPSFixTally.hpp"

namespace veltrana {

void GPSFixTally::see(SensorType type, RecordView record, std::uint32_t ticks) {
    if (!inOrder_) return;
    Latest& last = type == SensorType::gpsLocation ? lastLocation_ : lastStatus_;
    if (!record) {
        inOrder_ = false;
        return;
    }
    if (last.record && (ticks < last.ticks || (ticks == last.ticks && record->fileOffset() < last.record->fileOffset()))) {
        inOrder_ = false;
    }
    last = {ticks, record};
}

void GPSFixTally::add(const GPSFixFeed::Fix& fix) {
    ++locations_;
    if (fix.isFix && fix.altitude) altitudes_.add(*fix.altitude);
}

}  // namespace veltrana
