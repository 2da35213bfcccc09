/*
 * Decodes a complete payload into seven 16-bit channel values and prints them as text.
 */
#include "Core/Payloads/RadioInputData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<RadioInputData> RadioInputData::fromRecord1(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    RadioInputData d;
    // Channel i starts at byte 2 * i, so the seventh (i = 6) is read at offset 12.
    for (std::size_t i = 0; i < kChannelCount; ++i) d.channels.push_back(payload::u16(b, 2 * i));
    return d;
}

void RadioInputData::writeDescription(TextTail& tail) const {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i != 0) tail.text(", ");
        tail.text("Ch");
        // Labels count from 1: channels[0] prints as "Ch1".
        tail.unsignedInteger(i + 1);
        tail.character('=');
        tail.unsignedInteger(channels[i]);
    }
}

}  // namespace veltrana
