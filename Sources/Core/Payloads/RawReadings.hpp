#pragma once

#include <cstdint>
#include <optional>

namespace veltrana {

// Feet are always derived from stored metres with this factor.
inline constexpr double kFeetPerMetre = 3.28084;
// The receivers report GPS speed in knots.
inline constexpr double kKnotsToMetresPerSecond = 0.514444;

// A raw payload field with every bit set carries no reading.
inline constexpr std::uint16_t kNoValue16 = 0xFFFF;
inline constexpr std::uint8_t kNoValue8 = 0xFF;
// Sensors that send a signed field mark it with every bit but the sign's.
inline constexpr std::uint16_t kNoSignedValue16 = 0x7FFF;

// Whether a raw temperature or voltage (tenths of a degree, hundredths of a
// volt) is a reading: 3276.7 degrees and 327.67 V are the two markers.
constexpr bool isMeasured16(std::uint16_t raw) { return raw != kNoValue16 && raw != kNoSignedValue16; }

// An integer reading as the 64-bit integer the state columns hold.
template <class T>
std::optional<std::int64_t> widened(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

}  // namespace veltrana
