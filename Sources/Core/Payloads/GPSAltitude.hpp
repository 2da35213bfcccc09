#pragma once

#include <cstdint>

namespace veltrana {

// A GPS altitude arrives in two parts: the location record carries 0.0 to
// 999.9 m, the status record a count of whole thousands of metres above it.
// Every place that joins the two goes through here.
inline constexpr double kGPSAltitudeHighStep = 1000.0;

constexpr double composeGPSAltitude(double altitudeLow, std::uint8_t altitudeHigh) {
    return altitudeLow + kGPSAltitudeHighStep * altitudeHigh;
}

}  // namespace veltrana
