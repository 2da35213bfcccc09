#pragma once

namespace veltrana {

// The fastest a model aircraft moves, in metres per second. None flies at
// 300 m/s; the fastest dives and climbs of jets and dynamic-soaring gliders
// stay well under it, and its altitude changes no faster than it flies. So
// one figure bounds both a position reached from its neighbours (a GPS jump)
// and an altitude reached from the readings around it (a glitch): a reading
// that asks more was never where the model was.
inline constexpr double kFastestModelMetresPerSecond = 300.0;

}  // namespace veltrana
