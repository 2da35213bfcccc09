/*
 * Decodes an altitude zero payload into its offset and a copy of its bytes, and prints both.
 */
#include "Core/Payloads/AltZeroData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/ReadingText.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<AltZeroData> AltZeroData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    AltZeroData d;
    // The offset starts at byte 2; the two bytes before it get no field and are seen only through
    // rawData.
    d.offsetValue = payload::u32(b, 2);
    d.rawData = payload::rawBytes(b);
    return d;
}

void AltZeroData::writeDescription(TextTail& tail) const {
    tail.text("Altitude Zero - Offset: ");
    writeCount(tail, offsetValue);
    tail.text(", Raw: ");
    const std::span<const std::uint8_t> raw = rawData.span();
    tail.hexBytes(raw.data(), raw.size());
}

}  // namespace veltrana
