#pragma once

#include <cstdint>

namespace veltrana::app {

// What a reader left out of a log it could still read, in the reader's
// own measure: bytes skipped for a TLM log, data rows for a FrSky CSV,
// texts cut short for TLMX. An amount of 0 is an undamaged reading.
struct ReadDamage {
    enum class Kind { bytesSkipped, rowsLeftOut, textsCut };
    Kind kind = Kind::bytesSkipped;
    std::uint64_t amount = 0;

    bool any() const { return amount > 0; }
    bool operator==(const ReadDamage&) const = default;
};

}  // namespace veltrana::app
