#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Speed controller: motor speed, pack voltage and current, temperatures,
// BEC values and throttle.
struct ESCData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::esc;
    // The pole count the plain description assumes.
    static constexpr int kDefaultPoles = 14;

    std::uint16_t RPM = 0;            // rpm ÷ 10 before the pole correction
    std::uint16_t voltage = 0;        // hundredths of a volt
    std::uint16_t temperatureFET = 0; // tenths of a degree Celsius
    std::uint16_t current = 0;        // hundredths of an ampere
    std::optional<std::uint16_t> temperatureBEC;  // tenths of a degree Celsius
    std::optional<std::uint8_t> currentBEC;       // tenths of an ampere
    std::optional<std::uint8_t> voltageBEC;
    std::uint8_t throttle = 0;        // half-percent steps
    std::uint8_t powerOut = 0;        // half-percent steps
    std::optional<std::uint8_t> fuelPercent;  // never in a TLM payload

    // The current's one "no reading" marker: every bit set. The field is
    // unsigned hundredths of an ampere, so the signed fields' markers
    // 0x7FFF and 0x8000 are 327.67 A and 327.68 A here, readings a large
    // motor can draw. Every consumer of the current asks through these two,
    // so that a view and the detection never differ on what was measured.
    static constexpr std::uint16_t kNoCurrent = 0xFFFF;
    static constexpr bool isCurrentReading(std::uint16_t raw) { return raw != kNoCurrent; }
    // The current in amperes; nothing when the controller measured none.
    std::optional<double> currentAmperes() const {
        if (!isCurrentReading(current)) return std::nullopt;
        return current / 100.0;
    }

    static std::optional<ESCData> from(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    // The description for a motor with that many poles. Below 2 poles there
    // is no pole-pair count to divide by, so the speed shows as "n/a".
    std::string formatWithPoles(int poles) const;
    void writeWithPoles(TextTail& tail, int poles) const;

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override { writeWithPoles(tail, kDefaultPoles); }
    bool operator==(const ESCData&) const = default;
};

}  // namespace veltrana
