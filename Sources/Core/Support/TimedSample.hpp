#pragma once

#include <vector>

namespace veltrana {

// One reading of one quantity on the record clock: seconds (record ticks / 100)
// and the value in the unit the caller states (amperes, metres, feet).
struct TimedSample {
    double time = 0.0;
    double value = 0.0;

    bool operator==(const TimedSample&) const = default;
};

using TimedSamples = std::vector<TimedSample>;

}  // namespace veltrana
