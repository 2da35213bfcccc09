#pragma once

#include <algorithm>
#include <array>
#include <string_view>
#include <variant>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Generators/Common/GPSFixReading.hpp"

namespace veltrana::app {

// Whether a GPS location's field is no reading when the location is no fix:
// a receiver without a fix fills its position, altitude and course with
// zeros, which the exports and the map skip, so every page that shows them
// leaves them out too. HDOP stays: the receiver reports its precision
// whether or not it has a fix.
inline bool isZeroedWithoutFix(std::string_view field)
{
    static constexpr std::array<std::string_view, 6> kZeroedWithoutFix{
        "latitude", "longitude", "altitude", "altitudelow", "altitudehigh", "course"};
    return std::any_of(kZeroedWithoutFix.begin(), kZeroedWithoutFix.end(),
                       [&](std::string_view name) { return equalsIgnoringCase(name, field); });
}

// Whether a decoded record is a reading as a whole: an accelerometer record
// that cannot be an acceleration is none, on every page as in the exports.
inline bool isReadingPayload(const SensorPayload& payload)
{
    const auto* accel = std::get_if<AccelerometerData>(&payload);
    return !accel || accel->isReading();
}

}  // namespace veltrana::app
