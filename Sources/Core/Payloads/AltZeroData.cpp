#include "Core/Payloads/AltZeroData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {

std::optional<AltZeroData> AltZeroData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    AltZeroData d;
    d.offsetValue = payload::u32(b, 2);
    d.rawData = payload::rawBytes(b);
    return d;
}

void AltZeroData::appendDescription(std::string& out) const {
    cformatAppend(out, "Altitude Zero - Offset: %u, Raw: ", offsetValue);
    payload::appendHexBytes(out, rawData.span());
}

}  // namespace veltrana
