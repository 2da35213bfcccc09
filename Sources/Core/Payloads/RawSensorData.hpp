#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Core/Payloads/InlineList.hpp"
#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// The field table shared by every raw-only record (sensorType, rawData).
std::span<const PayloadField> rawSensorDataFields();

// Description prefix of a raw-only kind ("Power Box - Raw: ", ...).
std::string_view rawSensorPrefix(SensorType kind);

// A payload kept as its 14 bytes, uninterpreted: the kinds whose layout we
// do not decode, and the null sensor, which also takes sensor bytes that
// name no kind.
template <SensorType Kind>
struct RawSensorData final : PayloadRecord {
    static constexpr SensorType kKind = Kind;

    ByteList rawData;

    static std::optional<RawSensorData> from(std::span<const std::uint8_t> payload);
    // Sets every field from a complete payload (at least 14 bytes), as
    // from() does: lets a payload be decoded where it is kept.
    void readFrom(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields() { return rawSensorDataFields(); }

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const RawSensorData&) const = default;
};

using NullSensorData = RawSensorData<SensorType::nullSensor>;
using TemperatureSensorData = RawSensorData<SensorType::temperature>;
using CurrentSensorData = RawSensorData<SensorType::current>;
using PowerBoxData = RawSensorData<SensorType::powerBox>;
using AirspeedSensorData = RawSensorData<SensorType::airspeed>;
using AltitudeSensorData = RawSensorData<SensorType::altitude>;
using JetCatSensorData = RawSensorData<SensorType::jetCat>;
using SkyIDGPSData = RawSensorData<SensorType::skyID>;

extern template struct RawSensorData<SensorType::nullSensor>;
extern template struct RawSensorData<SensorType::temperature>;
extern template struct RawSensorData<SensorType::current>;
extern template struct RawSensorData<SensorType::powerBox>;
extern template struct RawSensorData<SensorType::airspeed>;
extern template struct RawSensorData<SensorType::altitude>;
extern template struct RawSensorData<SensorType::jetCat>;
extern template struct RawSensorData<SensorType::skyID>;

}  // namespace veltrana
