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
// ...or with the sign's alone (3276.8 degrees below zero, 327.68 V).
inline constexpr std::uint16_t kNoSignedValueLow16 = 0x8000;
// A signed byte (a signal level, a signal-to-noise ratio) with the sign's
// bit alone: -128 dBm lies below every receiver's floor.
inline constexpr std::int8_t kNoSignedValue8 = -128;

// Whether a raw 16-bit field is a reading: 0xFFFF, 0x7FFF and 0x8000 are
// the markers sensors send for "no reading" (655.35 V, 3276.7 degrees,
// -3276.8 degrees, 327.68 V). A counter that passes one of them loses that
// one record; a measurement never sits there. -1 of a signed field is a
// reading (a sink of a tenth of a metre).
constexpr bool isMeasured(std::uint16_t raw) {
    return raw != kNoValue16 && raw != kNoSignedValue16 && raw != kNoSignedValueLow16;
}
constexpr bool isMeasured(std::int16_t raw) { return isMeasured(static_cast<std::uint16_t>(raw)) || raw == -1; }
constexpr bool isMeasured(std::uint8_t raw) { return raw != kNoValue8; }
// 0x80 of a signed byte is no reading: a lone record of the joined header
// and sensor files of one radio holds it beside fields that are all
// markers, never a signal among readings.
constexpr bool isMeasured(std::int8_t raw) { return raw != kNoSignedValue8; }
constexpr bool isMeasured(std::uint32_t raw) { return raw != 0xFFFFFFFFu && raw != 0x7FFFFFFFu; }
// The 16-bit test by its older name, which the temperature and voltage checks use.
constexpr bool isMeasured16(std::uint16_t raw) { return isMeasured(raw); }

// A raw field times its scale, or nothing when it is a marker.
template <class Raw>
std::optional<double> scaledReading(Raw raw, double scale) {
    if (!isMeasured(raw)) return std::nullopt;
    return raw * scale;
}

// Sets `field` to the raw field times its scale when it is a reading; a
// marker leaves the last reading in place, as a record without the field would.
template <class Raw>
void keepReading(std::optional<double>& field, Raw raw, double scale) {
    if (auto value = scaledReading(raw, scale)) field = *value;
}

// An integer reading as the 64-bit integer the state columns hold.
template <class T>
std::optional<std::int64_t> widened(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

}  // namespace veltrana
