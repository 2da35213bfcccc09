#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// One line of a text generator screen. A line from a payload is at most 13
// characters, short enough for the string's inline buffer.
struct TextGenData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::textGen;

    std::uint8_t lineNumber = 0;
    std::string text;

    static std::optional<TextGenData> from(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const TextGenData&) const = default;
};

}  // namespace veltrana
