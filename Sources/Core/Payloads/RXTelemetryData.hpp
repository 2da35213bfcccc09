#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Whether a count is 0xFF00-0xFFFE (0xFFFF is the sensor's no-reading marker).
constexpr bool isWrappedCount(std::uint16_t value) { return value >= 0xFF00 && value != 0xFFFF; }

// Link quality: lost frames per receiver, holds and receiver voltage. Both
// RX telemetry sensor bytes decode into this record, always of kind rxTelemetry.
// The counts are counters (LinkCounterRuns): one just below 65536 is no
// reading, and is read as none.
struct RXTelemetryData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::rxTelemetry;
    static constexpr std::uint16_t kNoReceiver = 0xFFFF;

    std::uint16_t rx1_frameloss = 0;
    std::optional<std::uint16_t> rx2_frameloss;
    std::optional<std::uint16_t> rx3_frameloss;
    std::optional<std::uint16_t> rx4_frameloss;
    std::uint16_t rxCombined_frameloss = 0;
    std::uint16_t holds = 0;
    std::uint16_t rxVoltage = 0;  // hundredths of a volt
    // False when only the receiver voltage was read (every count holds its
    // no-reading marker): described as "n/a".
    bool linkCountsRead = true;

    static std::optional<RXTelemetryData> from(std::span<const std::uint8_t> payload);
    // Sets every field from a complete payload (at least 14 bytes), as
    // from() does: lets a payload be decoded where it is kept.
    void readFrom(std::span<const std::uint8_t> payload);
    // Sets the receiver voltage (bytes 12-13) alone, every count no reading:
    // for an older radio's link record whose other bytes repeat another
    // record instead of counting.
    void readReceiverVoltageOnly(std::span<const std::uint8_t> payload);
    // Every count no reading, the receiver voltage kept: for a record whose
    // counts are not its own.
    void dropCounts();
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const RXTelemetryData&) const = default;
};

}  // namespace veltrana
