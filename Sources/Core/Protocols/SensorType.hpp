#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrana {

// The closed set of sensor kinds. The raw value is the sensor byte a Spektrum
// log stores in every data record; the other readers stamp the same bytes on
// the records they build so that every consumer branches on one set of kinds.
enum class SensorType : std::uint8_t {
    accelerometer = 0x14,
    standardTelemetry = 0x7E,
    rxTelemetry = 0xFF,
    rxTelemetryAlt = 0x7F,
    esc = 0x20,
    gyro3Axis = 0x1A,
    smartBattery = 0x42,
    radioInput = 0x7A,
    variometer = 0x40,
    gpsStatus = 0x17,
    gpsLocation = 0x16,
    sessionStart = 0x7C,
    altZero = 0x7B,
    nullSensor = 0x00,
    temperature = 0x01,
    current = 0x02,
    powerBox = 0x03,
    flightCtrlStatus = 0x05,
    textGen = 0x0C,
    airspeed = 0x11,
    altitude = 0x12,
    jetCat = 0x15,
    skyID = 0x27,
};

// Every kind in declaration order.
inline constexpr std::array<SensorType, 23> allSensorTypes{
    SensorType::accelerometer, SensorType::standardTelemetry, SensorType::rxTelemetry,
    SensorType::rxTelemetryAlt, SensorType::esc, SensorType::gyro3Axis,
    SensorType::smartBattery, SensorType::radioInput, SensorType::variometer,
    SensorType::gpsStatus, SensorType::gpsLocation, SensorType::sessionStart,
    SensorType::altZero, SensorType::nullSensor, SensorType::temperature,
    SensorType::current, SensorType::powerBox, SensorType::flightCtrlStatus,
    SensorType::textGen, SensorType::airspeed, SensorType::altitude,
    SensorType::jetCat, SensorType::skyID,
};

constexpr std::uint8_t rawValue(SensorType type) { return static_cast<std::uint8_t>(type); }

// The kind whose raw value is the byte, or nothing for the 233 other bytes.
std::optional<SensorType> sensorTypeFromRaw(std::uint8_t raw);

// The sensor byte older radios write their receiver status under, beside
// 0x7E; it names no kind of its own.
inline constexpr std::uint8_t kOlderRadioStatusByte = 0xFE;

namespace detail {
inline constexpr std::array<SensorType, 256> kRecordKindOfByte = [] {
    std::array<SensorType, 256> kinds{};
    kinds.fill(SensorType::nullSensor);
    for (SensorType kind : allSensorTypes) kinds[rawValue(kind)] = kind;
    // Older radios' receiver status: the same readings as their 0x7E.
    kinds[kOlderRadioStatusByte] = SensorType::standardTelemetry;
    return kinds;
}();
}  // namespace detail

// The kind of a record whose sensor byte this is: the standard telemetry's
// for the older radios' status byte, the null sensor's for any other byte
// that names no kind. One load, for passes over millions of records.
constexpr SensorType recordSensorType(std::uint8_t raw) { return detail::kRecordKindOfByte[raw]; }

// Display name shown on pages and in text summaries.
std::string_view sensorTypeName(SensorType type);

// Sensor key of the per-log configuration, the summaries and the registry.
std::string_view sensorTypeConfigName(SensorType type);

// The kind's name as the enumeration spells it ("esc", "gpsLocation"), for
// diagnostic lines.
std::string_view sensorTypeCaseName(SensorType type);

}  // namespace veltrana
