/*
 * Settles order between records sharing a timestamp by file offset, equal offsets included.
 */
#include "Generators/Common/GPSFixTally.hpp"

namespace veltrana {

bool GPSFixTally::followsOnItsTick(const Latest& last, RecordView record, std::uint32_t ticks) {
    return ticks == last.ticks && record->fileOffset() >= last.record->fileOffset();
}

}  // namespace veltrana
