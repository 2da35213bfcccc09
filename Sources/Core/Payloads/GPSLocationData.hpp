#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Core/Payloads/GPSAltitude.hpp"
#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"
#include "Core/Support/DiagnosticHook.hpp"

namespace veltrana {

// GPS location: position, the low part of the altitude, course, precision
// and the hemisphere flags, sent as BCD digits. The thousands of metres of
// the altitude come with the status record (see TLMParser::parseGPSLocationData).
struct GPSLocationData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::gpsLocation;
    static constexpr std::uint8_t kNorth = 0x01;
    static constexpr std::uint8_t kEast = 0x02;
    static constexpr std::uint8_t kLongitudeAbove99 = 0x04;

    double altitudeLow = 0.0;  // metres, 0.0 to 999.9
    std::uint8_t altitudeHigh = 0;
    double latitude = 0.0;     // degrees, north positive
    double longitude = 0.0;    // degrees, east positive
    double course = 0.0;       // degrees
    double HDOP = 0.0;
    std::uint8_t flags = 0;

    // Where the text renderer may send its diagnostics about GPS records;
    // decoding never writes to it. Safe to replace and to call from any
    // thread, also while background work decodes.
    static inline DiagnosticHook debugOutput;

    static std::optional<GPSLocationData> from(std::span<const std::uint8_t> payload);
    // Sets every field from a complete payload (at least 14 bytes), as
    // from() does: lets a payload be decoded where it is kept.
    void readFrom(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    // Full altitude in metres.
    double altitude() const { return composeGPSAltitude(altitudeLow, altitudeHigh); }
    // A fix whose position and precision can be believed.
    bool hasValidFix() const;

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const GPSLocationData&) const = default;
};

}  // namespace veltrana
