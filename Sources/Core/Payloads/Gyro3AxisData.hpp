/*
 * Holds one gyro payload as six plain signed counts, filled by the static decoder and turned into
 * text through the overrides of the common record base.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Three-axis gyro: current and maximum rates, raw sensor units.
struct Gyro3AxisData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::gyro3Axis;

    std::int16_t gyroX = 0;
    std::int16_t gyroY = 0;
    std::int16_t gyroZ = 0;
    std::int16_t maxGyroX = 0;
    std::int16_t maxGyroY = 0;
    std::int16_t maxGyroZ = 0;

    // Empty for an incomplete payload, so a record of zeros is not how a failed decode shows.
    static std::optional<Gyro3AxisData> from(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const Gyro3AxisData&) const = default;
};

}  // namespace veltrana
