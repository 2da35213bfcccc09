#pragma once

#include <array>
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
    static constexpr std::size_t kMaxCells = 8;
    // Markers of a quantity the sender does not measure: a cell-voltage
    // sensor knows neither the current nor the charge drawn.
    static constexpr std::int16_t kNoCurrent = 0x7FFF;
    static constexpr std::uint16_t kNoCapacity = 0xFFFF;
    static constexpr std::uint8_t kNoRemaining = 0xFF;

    std::uint16_t voltage = 0;         // hundredths of a volt
    std::int16_t current = 0;          // tenths of an ampere
    std::uint16_t capacity = 0;        // mAh used
    std::uint8_t remainingCapacity = 0;  // percent
    std::uint8_t cellCount = 0;
    // Each cell's voltage in hundredths of a volt, cell 1 first; absent for
    // a cell the sender does not report (the smart battery's own payload
    // carries none).
    std::optional<std::uint16_t> cell1, cell2, cell3, cell4, cell5, cell6, cell7, cell8;

    std::optional<std::uint16_t>& cell(std::size_t index);  // index 0 is cell 1
    const std::optional<std::uint16_t>& cell(std::size_t index) const;

    static std::optional<SmartBatteryData> from(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const SmartBatteryData&) const = default;
};

}  // namespace veltrana
