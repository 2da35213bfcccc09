#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Smart battery: pack voltage and current, capacity used, charge left, cells.
struct SmartBatteryData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::smartBattery;

    std::uint16_t voltage = 0;         // hundredths of a volt
    std::int16_t current = 0;          // tenths of an ampere
    std::uint16_t capacity = 0;        // mAh used
    std::uint8_t remainingCapacity = 0;  // percent
    std::uint8_t cellCount = 0;

    static std::optional<SmartBatteryData> from(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const SmartBatteryData&) const = default;
};

}  // namespace veltrana
