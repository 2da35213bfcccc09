/*
 * Copies the parameters each family of detection methods reads out of the full set, narrowing the
 * 64-bit rolling sizes to int on the way.
 */
#include "Core/Configuration/FlightDetectionSettings.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace veltrana {
namespace {

// A plain cast would keep only the low bits: with a 32-bit int, 4294967297 would turn into 1, a
// plausible size, where clamping gives 2147483647.
int clampedToInt(std::int64_t value) {
    // The explicit template argument is needed because the bounds are int and the value is not,
    // and std::clamp takes a single type.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

ESCDetectionSettings escDetectionSettings(const FlightDetectionParameters& parameters) {
    ESCDetectionSettings settings;
    settings.escCurrentThresholdPercent = parameters.escCurrentThresholdPercent;
    settings.escMinDurationSeconds = parameters.escMinDurationSeconds;
    settings.escUpperThresholdPercent = parameters.escUpperThresholdPercent;
    settings.escUpperMinDurationSeconds = parameters.escUpperMinDurationSeconds;
    settings.escRollingAverageSamples = clampedToInt(parameters.escRollingAverageSamples);
    settings.escGapToleranceSeconds = parameters.escGapToleranceSeconds;
    return settings;
}

AltitudeDetectionSettings altitudeDetectionSettings(const FlightDetectionParameters& parameters) {
    AltitudeDetectionSettings settings;
    settings.altitudeTakeoffThresholdFeet = parameters.altitudeTakeoffThresholdFeet;
    settings.altitudeRollingAverageSamples = clampedToInt(parameters.altitudeRollingAverageSamples);
    settings.altitudeLandingSigmaMultiplier = parameters.altitudeLandingSigmaMultiplier;
    return settings;
}

}  // namespace veltrana
