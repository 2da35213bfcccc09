#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Variometer: altitude in tenths of a metre and the vertical rates over the
// last 0.25 to 3 seconds in tenths of a metre per second.
struct VariometerData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::variometer;

    std::int16_t altitude = 0;
    std::int16_t deltaAltitude_0250ms = 0;
    std::int16_t deltaAltitude_0500ms = 0;
    std::int16_t deltaAltitude_1000ms = 0;
    std::int16_t deltaAltitude_1500ms = 0;
    std::int16_t deltaAltitude_2000ms = 0;
    std::int16_t deltaAltitude_3000ms = 0;

    static std::optional<VariometerData> from(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const VariometerData&) const = default;
};

}  // namespace veltrana
