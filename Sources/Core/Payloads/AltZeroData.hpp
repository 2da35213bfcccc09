/*
 * Declares the altitude zero record, which from builds out of payload bytes and writeDescription
 * prints.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/InlineList.hpp"
#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Altitude zeroing: the offset, with the payload kept whole.
struct AltZeroData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::altZero;

    std::uint32_t offsetValue = 0;
    ByteList rawData;

    // Nothing when the payload is not complete; otherwise both members are filled.
    static std::optional<AltZeroData> from(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    // Compares rawData too, so equal offsets alone do not make two records equal.
    bool operator==(const AltZeroData&) const = default;
};

}  // namespace veltrana
