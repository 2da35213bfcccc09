#include "Parsers/TLM/Session.hpp"

#include "Parsers/TLM/TLMRecord.hpp"

namespace veltrana {
namespace {

bool startsWithHeaderMark(std::span<const std::uint8_t> data, std::int64_t offset) {
    return data[offset] == 0xFF && data[offset + 1] == 0xFF && data[offset + 2] == 0xFF &&
           data[offset + 3] == 0xFF;
}

bool fits(std::span<const std::uint8_t> data, std::int64_t offset, std::size_t size) {
    return offset >= 0 && static_cast<std::uint64_t>(offset) + size <= data.size();
}

}  // namespace

std::optional<MainHeader> MainHeader::from(std::span<const std::uint8_t> data, std::int64_t offset) {
    if (!fits(data, offset, kSize) || !startsWithHeaderMark(data, offset)) return std::nullopt;
    const std::uint8_t* b = data.data() + offset;
    if (b[4] == b[5]) return std::nullopt;
    bool marker = false;
    for (int i = 9; i <= 21; ++i) marker = marker || b[i] == 0x27;
    if (!marker) return std::nullopt;

    MainHeader h;
    h.offset = offset;
    switch (b[4]) {
        case 1: h.modelType = ModelType::helicopter; break;
        case 2: h.modelType = ModelType::glider; break;
        case 3: h.modelType = ModelType::fixedWing; break;
        default: h.modelType = ModelType::unknown; break;
    }
    switch (b[6]) {
        case 0xB2: case 0: case 1: case 2: case 3: case 4: h.bindInfo = static_cast<BindInfo>(b[6]); break;
        default: h.bindInfo = BindInfo::unknown; break;
    }
    std::size_t start = b[6] == 0xB2 ? 12 : 10;
    std::size_t end = start;
    while (end < kSize && b[end] != 0) ++end;
    bool ascii = true;
    for (std::size_t i = start; i < end; ++i) ascii = ascii && b[i] < 0x80;
    h.modelName = ascii ? std::string(reinterpret_cast<const char*>(b + start), end - start) : "Unknown";
    return h;
}

std::optional<SupplementalHeader> SupplementalHeader::from(std::span<const std::uint8_t> data,
                                                           std::int64_t offset) {
    if (!fits(data, offset, MainHeader::kSize) || !startsWithHeaderMark(data, offset)) return std::nullopt;
    const std::uint8_t* b = data.data() + offset;
    SupplementalHeader h;
    h.offset = offset;
    h.byte4 = b[4];
    h.sensorType = sensorTypeFromRaw(b[5]).value_or(SensorType::nullSensor);
    h.isEndOfHeaders = b[5] == kEndOfHeadersByte;
    for (std::size_t i = 0; i < h.telemetrySetup.size(); ++i) h.telemetrySetup[i] = b[7 + i];
    return h;
}

std::string_view modelTypeText(MainHeader::ModelType type) {
    switch (type) {
        case MainHeader::ModelType::fixedWing: return "Fixed Wing";
        case MainHeader::ModelType::helicopter: return "Helicopter";
        case MainHeader::ModelType::glider: return "Glider";
        case MainHeader::ModelType::unknown: return "Unknown";
    }
    return "Unknown";
}

std::string_view bindInfoText(MainHeader::BindInfo info) {
    switch (info) {
        case MainHeader::BindInfo::dsmx22ms: return "DSMX 22ms";
        case MainHeader::BindInfo::ixxx: return "iXxx";
        case MainHeader::BindInfo::dsm26000: return "DSM2 6000";
        case MainHeader::BindInfo::dsm28000rx: return "DSM2 8000 RX";
        case MainHeader::BindInfo::dsmx8000rx: return "DSMX 8000 RX";
        case MainHeader::BindInfo::dsmx6000rx: return "DSMX 6000 RX";
        case MainHeader::BindInfo::unknown: return "Unknown";
    }
    return "Unknown";
}

std::string Session::formattedTime() const { return formatTimestamp(startTimestamp_); }

}  // namespace veltrana
