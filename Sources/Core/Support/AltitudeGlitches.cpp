#include "Core/Support/AltitudeGlitches.hpp"

#include <cmath>
#include <cstddef>

namespace veltrana {

bool altitudeReachable(const TimedSample& from, const TimedSample& to) {
    const double seconds = std::fabs(to.time - from.time) + kReadingTimeSlackSeconds;
    return std::fabs(to.value - from.value) <= kFastestModelMetresPerSecond * seconds;
}

namespace {

// The first reading after `start` within reach of `good`, looked for no
// further than kLongestGlitchSeconds; `readings.size()` when there is none.
std::size_t comesBackAt(std::span<const TimedSample> readings, std::size_t good, std::size_t start) {
    for (std::size_t q = start + 1; q < readings.size(); ++q) {
        if (readings[q].time - readings[start].time > kLongestGlitchSeconds) break;
        if (altitudeReachable(readings[good], readings[q])) return q;
    }
    return readings.size();
}

}  // namespace

std::vector<bool> altitudeGlitches(std::span<const TimedSample> readings) {
    std::vector<bool> glitch(readings.size(), false);
    std::size_t good = 0;
    std::size_t i = 1;
    while (i < readings.size()) {
        if (altitudeReachable(readings[good], readings[i])) {
            good = i++;
            continue;
        }
        // Out of reach of the last good reading: a glitch only when the
        // altitude comes back to it, and the run is out of reach of where it
        // came back to as well (else the run was the way there).
        const std::size_t back = comesBackAt(readings, good, i);
        bool run = back < readings.size();
        for (std::size_t k = i; run && k < back; ++k) run = !altitudeReachable(readings[k], readings[back]);
        if (!run) {
            good = i++;
            continue;
        }
        for (std::size_t k = i; k < back; ++k) glitch[k] = true;
        good = back;
        i = back + 1;
    }
    return glitch;
}

}  // namespace veltrana
