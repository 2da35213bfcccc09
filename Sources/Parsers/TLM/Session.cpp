#include "Parsers/TLM/Session.hpp"

#include "Parsers/TLM/FootingBounds.hpp"
#include "Parsers/TLM/TLMRecord.hpp"

#include <algorithm>
#include <bit>

namespace veltrana {
namespace {

// The byte newer radios write among bytes 9-21 of a main header, all of
// them in byte 9.
constexpr std::uint8_t kNewerRadioMark = 0x27;

bool startsWithHeaderMark(std::span<const std::uint8_t> data, std::int64_t offset, HeaderMark mark) {
    const std::uint8_t* block = data.data() + offset;
    return mark == HeaderMark::any || hasHeaderMark(block) || (mark == HeaderMark::wornToo && hasWornHeaderMark(block));
}

bool fits(std::span<const std::uint8_t> data, std::int64_t offset, std::size_t size) {
    return offset >= 0 && static_cast<std::uint64_t>(offset) + size <= data.size();
}

}  // namespace

std::size_t printableNameLength(const std::uint8_t* block, std::size_t start) {
    std::size_t end = start;
    while (end < MainHeader::kSize && block[end] != 0) ++end;
    if (end - start < footing::kShortestName) return 0;
    for (std::size_t i = start; i < end; ++i) {
        if (block[i] < 0x20 || block[i] > 0x7E) return 0;
    }
    return end - start;
}

namespace {

std::optional<std::string> printableText(const std::uint8_t* block, std::size_t start) {
    const std::size_t length = printableNameLength(block, start);
    if (length == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(block + start), length);
}

MainHeader mainHeaderOf(const std::uint8_t* b, std::int64_t offset, HeaderGeneration generation) {
    MainHeader h;
    h.offset = offset;
    h.generation = generation;
    h.modelType = modelTypeOfMainHeader(b);
    h.bindInfo = isBindCode(b[6]) ? static_cast<MainHeader::BindInfo>(b[6]) : MainHeader::BindInfo::unknown;
    h.modelName = modelNameOfMainHeader(b);
    return h;
}

// Bytes 4 and 5 count as damage only where the caller has the rest of the
// header's layout to go by.
bool typeBytesWorn(const std::uint8_t* block, HeaderMark mark) {
    return mark != HeaderMark::whole && damageRanOverTypeBytes(block);
}

// Nothing tells the clock where damage took byte 9, where the newer radios
// write their mark: zeros or erased bytes run over it (no radio writes it
// so), or a bit flipped there.
bool clockWornAt(const std::uint8_t* b) {
    const std::uint8_t nine = b[9];
    const bool wiped = (nine == 0x00 || nine == 0xFF) && (b[8] == nine || b[10] == nine);
    return wiped || std::popcount(static_cast<unsigned>(nine ^ kNewerRadioMark)) == 1;
}

MainHeader wornAsFound(MainHeader header, const std::uint8_t* block, bool typeWorn, bool clockWorn) {
    header.typeWorn = typeWorn;
    header.clockWorn = clockWorn;
    if (typeWorn) header.modelType = MainHeader::ModelType::unknown;
    // Damage that ran over the type bytes and on over byte 6 took the bind
    // too: its byte there is no radio's.
    if (typeWorn && block[6] == block[5]) header.bindInfo = MainHeader::BindInfo::unknown;
    return header;
}

}  // namespace

MainHeader::ModelType modelTypeOfMainHeader(const std::uint8_t* block) {
    // Radios of both generations keep the model memory's number in byte 4
    // (02, 03, 05, 09, 0C in the shared logs) and the type in byte 5: 1 in
    // every helicopter, 2 in every glider, 0 in every other aeroplane.
    switch (block[5]) {
        case 0: return MainHeader::ModelType::fixedWing;
        case 1: return MainHeader::ModelType::helicopter;
        case 2: return MainHeader::ModelType::glider;
        default: return MainHeader::ModelType::unknown;
    }
}

bool hasNewerRadioMarkMovedBy(const std::uint8_t* block, int moved) {
    return moved != 0 && moved > -5 && moved < 27 && block[9 + moved] == kNewerRadioMark;
}

bool hasNewerRadioMark(const std::uint8_t* block) {
    for (int i = 9; i <= 21; ++i) {
        if (block[i] == kNewerRadioMark) return true;
    }
    return false;
}

bool isSupplementalWithTypeBytesWorn(const std::uint8_t* block) {
    return block[9] != kNewerRadioMark && printableNameLength(block, 12) == 0 && printableNameLength(block, 10) == 0;
}

bool isSupplementalOrEndOfHeaders(const std::uint8_t* block) {
    return block[5] == SupplementalHeader::kEndOfHeadersByte || (block[4] == block[5] && block[4] != 0);
}

bool isSupplementalWithMarkTaken(const std::uint8_t* block) {
    const std::uint8_t* const end = block + MainHeader::kSize;
    const auto taken = std::find_if(block, end, [&](std::uint8_t b) { return b != block[0]; }) - block;
    // Taken up to inside the mark: the rest of it is whole, and bytes 4 and
    // 5 tell the block.
    if (taken < 4) {
        return block[0] != 0xFF && std::all_of(block + taken, block + 4, [](std::uint8_t b) { return b == 0xFF; }) &&
               isSupplementalOrEndOfHeaders(block);
    }
    if (taken == 4) return isSupplementalOrEndOfHeaders(block);
    // Byte 5, where it is left, names a sensor (none is 0); a block of one
    // byte throughout is no block's remains.
    return taken < static_cast<std::ptrdiff_t>(MainHeader::kSize) && (taken > 5 || block[5] != 0);
}

std::string modelNameOfMainHeader(const std::uint8_t* block) {
    if (std::optional<std::string> name = printableText(block, 12)) return *name;
    if (std::optional<std::string> name = printableText(block, 10)) return *name;
    return "Unknown";
}

std::optional<MainHeader> MainHeader::from(std::span<const std::uint8_t> data, std::int64_t offset, HeaderMark mark) {
    if (!fits(data, offset, kSize) || !startsWithHeaderMark(data, offset, mark)) return std::nullopt;
    const std::uint8_t* b = data.data() + offset;
    // Bytes 4 and 5 equal read as a supplemental block's. A main header's
    // that damage wrote over still tells its clock by its mark: where the
    // caller found the rest of a header's layout around the block, or where
    // the block is no supplemental one (both bytes zero) and has the mark in
    // byte 9, where every newer radio writes it and no supplemental block
    // holds it.
    const bool markInPlace = b[9] == kNewerRadioMark;
    const bool typeWorn =
        b[4] == b[5] && (typeBytesWorn(b, mark) || (markInPlace && (b[4] == 0 || mark != HeaderMark::whole)));
    if ((b[4] == b[5] && !typeWorn) || !hasNewerRadioMark(b)) return std::nullopt;
    // A 0x27 among bytes 9-21 makes the block a main header, but only byte 9
    // tells the clock: elsewhere it may be an apostrophe in the model's name,
    // which pilots write on either generation's radio.
    if (!markInPlace) {
        return wornAsFound(mainHeaderOf(b, offset, HeaderGeneration::older), b, typeWorn, clockWornAt(b));
    }
    return wornAsFound(mainHeaderOf(b, offset, HeaderGeneration::marked), b, typeWorn, false);
}

std::optional<MainHeader> MainHeader::fromOlderRadio(std::span<const std::uint8_t> data, std::int64_t offset,
                                                     HeaderMark mark) {
    if (!fits(data, offset, kSize) || !startsWithHeaderMark(data, offset, mark)) return std::nullopt;
    const std::uint8_t* b = data.data() + offset;
    // Shaped as a supplemental block where the caller found a main header's
    // layout around it (the supplemental blocks behind it): a bit flipped
    // in its type byte.
    const bool typeWorn = typeBytesWorn(b, mark) ||
                          (mark == HeaderMark::any && b[4] == b[5] && b[4] != 0 &&
                           b[5] != SupplementalHeader::kEndOfHeadersByte);
    if (!typeWorn && isSupplementalOrEndOfHeaders(b)) return std::nullopt;
    return wornAsFound(mainHeaderOf(b, offset, HeaderGeneration::older), b, typeWorn, clockWornAt(b));
}

unsigned ticksPerSecond(HeaderGeneration generation) {
    return generation == HeaderGeneration::older ? 273 : 100;
}

std::uint32_t centisecondsFromTicks(std::uint32_t ticks, HeaderGeneration generation) {
    const std::uint64_t perSecond = ticksPerSecond(generation);
    if (perSecond == 100) return ticks;
    return static_cast<std::uint32_t>((std::uint64_t{ticks} * 100 + perSecond / 2) / perSecond);
}

std::optional<SupplementalHeader> SupplementalHeader::from(std::span<const std::uint8_t> data, std::int64_t offset,
                                                           HeaderMark mark) {
    if (!fits(data, offset, MainHeader::kSize) || !startsWithHeaderMark(data, offset, mark)) return std::nullopt;
    const std::uint8_t* b = data.data() + offset;
    SupplementalHeader h;
    h.offset = offset;
    h.byte4 = b[4];
    h.sensorType = recordSensorType(b[5]);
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

MainHeader Session::mainHeader() const {
    MainHeader header;
    header.offset = headerOffset();
    header.modelType = model_->type;
    header.bindInfo = model_->bindInfo;
    header.generation = model_->generation;
    header.modelName = model_->name;
    return header;
}

}  // namespace veltrana
