#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/InlineList.hpp"
#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Flight controller status: the flight mode byte, with the payload kept whole.
struct FlightCtrlStatusData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::flightCtrlStatus;

    ByteList rawData;
    std::uint8_t flightMode = 0;

    static std::optional<FlightCtrlStatusData> from(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    // "FM0".."FM4", "PANIC", "MASK" or "UNKNOWN(0xNN)".
    std::string flightModeString() const;

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const FlightCtrlStatusData&) const = default;
};

}  // namespace veltrana
