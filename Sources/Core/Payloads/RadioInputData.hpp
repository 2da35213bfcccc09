#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/InlineList.hpp"
#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Seven stick/channel values. A reading spans two records told apart by the
// TLM record number (0 and 1); both decode alike and the number is not kept.
struct RadioInputData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::radioInput;
    static constexpr std::size_t kChannelCount = 7;

    WordList channels;

    static std::optional<RadioInputData> fromRecord1(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const RadioInputData&) const = default;
};

}  // namespace veltrana
