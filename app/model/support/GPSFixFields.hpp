#pragma once

#include <algorithm>
#include <array>
#include <string_view>
#include <variant>

#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/GPSFixReading.hpp"

namespace veltrana::app {

// Whether a GPS location's field is no reading: a receiver without a fix
// fills its position, altitude and course with zeros, which the exports and
// the map skip, so every page that shows them leaves them out too. HDOP
// stays: the receiver reports its precision whether or not it has a fix.
inline bool isNoFixLocationField(const SensorPayload& payload, std::string_view field)
{
    const auto* location = std::get_if<GPSLocationData>(&payload);
    if (!location || isGPSFix(*location)) return false;
    static constexpr std::array<std::string_view, 6> kZeroedWithoutFix{
        "latitude", "longitude", "altitude", "altitudelow", "altitudehigh", "course"};
    return std::any_of(kZeroedWithoutFix.begin(), kZeroedWithoutFix.end(),
                       [&](std::string_view name) { return equalsIgnoringCase(name, field); });
}

}  // namespace veltrana::app
