#pragma once

#include <span>
#include <vector>

#include "Core/Support/FastestModel.hpp"
#include "Core/Support/TimedSample.hpp"

namespace veltrana {

// Which readings of an altitude are no reading: a reading the model could
// only have reached from the reading before it, and left again for the
// reading after it, faster than any model climbs or sinks. A barometric
// sensor whose frames are corrupted on the link reads 2,509 m, then
// -3,251 m, within a tenth of a second of 55 m in a flight that stays
// under 130 m; every page, export, summary and flight detection leaves
// such readings out through this one rule.

// How far apart in time a record's time stamp may put two readings taken
// at the same moment, in seconds: sensors share the telemetry link in turns,
// so a reading reaches the log up to a few frames after it was taken, and
// some logs hold every record twice at the next tick. Two readings closer
// than this may differ by what the fastest model covers in it (60 m).
inline constexpr double kReadingTimeSlackSeconds = 0.2;

// The longest run of glitch readings looked for, in seconds: over a longer
// run the readings would have to lie more than 9 km from the model's
// altitude to stay out of reach, beyond any altimeter's range.
inline constexpr double kLongestGlitchSeconds = 30.0;

// Whether the model can go from one reading to the other.
bool altitudeReachable(const TimedSample& from, const TimedSample& to);

// For each reading (time in seconds, altitude in metres, in time order),
// whether it is a glitch: one of a run of readings, each out of reach of the
// last good reading before the run and of the first after it, while those
// two are within reach of each other (the altitude comes back). A reading
// out of reach that the altitude does not come back from within
// kLongestGlitchSeconds (a real step, however fast) is kept, as are the
// readings before the first one the next reaches: with nothing before
// them, a glitch cannot be told from the model's first altitude.
std::vector<bool> altitudeGlitches(std::span<const TimedSample> readings);

}  // namespace veltrana
