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

// The block at `offset` where it fits and bears at least the mark `least`.
std::optional<HeaderBlock> blockWith(std::span<const std::uint8_t> data, std::int64_t offset, HeaderMark least) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) + MainHeader::kSize > data.size()) return std::nullopt;
    const HeaderBlock block = HeaderBlock::read(data.data() + offset);
    if (block.mark > least) return std::nullopt;
    return block;
}

}  // namespace

HeaderBlock HeaderBlock::read(const std::uint8_t* b, std::optional<std::uint8_t> before) {
    HeaderBlock block;
    block.bytes = b;
    block.markBytes = static_cast<int>(std::count(b, b + 4, std::uint8_t{0xFF}));
    const bool oneByte = b[0] == b[1] && b[1] == b[2] && b[2] == b[3];
    block.mark = block.markBytes == 4  ? HeaderMark::whole
                 : block.markBytes > 0  ? HeaderMark::worn
                 : oneByte              ? HeaderMark::wiped
                                        : HeaderMark::none;
    block.markRunsOn = block.mark == HeaderMark::whole && b[4] == 0xFF;
    block.type = b[5] == SupplementalHeader::kEndOfHeadersByte ? Type::endOfHeaders
                 : b[4] == 0xFF && b[5] == 0xFF                ? Type::erased
                 : b[4] == b[5] && b[4] != 0                   ? Type::supplemental
                                                               : Type::mainHeader;
    block.typeWorn = b[3] == b[4] && b[4] == b[5] && (b[4] == 0xFF || block.mark != HeaderMark::whole);
    if (!before || *before != b[0]) return block;
    // The damage's run: the bytes from the block's start that are the byte
    // before it.
    const std::uint8_t* const end = b + MainHeader::kSize;
    const auto taken = std::find_if(b, end, [&](std::uint8_t x) { return x != b[0]; }) - b;
    const bool shaped = block.type != Type::mainHeader;
    if (taken < 4) {
        // Taken up to inside the mark: the rest of it is whole, and bytes 4
        // and 5 tell the block.
        block.markTaken = b[0] != 0xFF && std::all_of(b + taken, b + 4, [](std::uint8_t x) { return x == 0xFF; }) &&
                          shaped;
    } else if (taken == 4) {
        block.markTaken = shaped;
    } else {
        // Byte 5, where it is left, names a sensor (none is 0); a block of
        // one byte throughout is no block's remains.
        block.markTaken = taken < static_cast<std::ptrdiff_t>(MainHeader::kSize) && (taken > 5 || b[5] != 0);
    }
    return block;
}

HeaderBlock::NewerMark HeaderBlock::newerMark() const {
    if (!bytes) return NewerMark::none;
    if (bytes[9] == kNewerRadioMark) return NewerMark::byteNine;
    return std::find(bytes + 10, bytes + 22, kNewerRadioMark) != bytes + 22 ? NewerMark::elsewhere : NewerMark::none;
}

std::string_view HeaderBlock::name() const {
    if (!bytes) return {};
    for (const std::size_t start : {std::size_t{12}, std::size_t{10}}) {
        std::size_t end = start;
        while (end < MainHeader::kSize && bytes[end] != 0) ++end;
        const auto* const text = bytes + start;
        if (end - start >= footing::kShortestName &&
            std::all_of(text, bytes + end, [](std::uint8_t x) { return x >= 0x20 && x <= 0x7E; })) {
            return {reinterpret_cast<const char*>(text), end - start};
        }
    }
    return {};
}

MainHeader::BindInfo HeaderBlock::bindInfo() const {
    if (!bytes || (bytes[6] != 0xB2 && bytes[6] > 4)) return MainHeader::BindInfo::unknown;
    return static_cast<MainHeader::BindInfo>(bytes[6]);
}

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

std::string modelNameOfMainHeader(const HeaderBlock& block) {
    const std::string_view name = block.name();
    return name.empty() ? std::string("Unknown") : std::string(name);
}

std::optional<MainHeader> MainHeader::from(std::span<const std::uint8_t> data, std::int64_t offset, HeaderMark mark) {
    const std::optional<HeaderBlock> block = blockWith(data, offset, mark);
    if (!block) return std::nullopt;
    const std::uint8_t* b = block->bytes;
    using NewerMark = HeaderBlock::NewerMark;
    // Bytes 4 and 5 count as damage only where the caller has the rest of
    // the header's layout to go by, not its mark alone.
    const bool typeBytesWorn = block->typeWorn && mark != HeaderMark::whole;
    // Bytes 4 and 5 equal read as a supplemental block's. A main header's
    // that damage wrote over still tells its clock by its mark: where the
    // caller found the rest of a header's layout around the block, or where
    // the block is no supplemental one (both bytes zero) and has the mark in
    // byte 9, where every newer radio writes it and no supplemental block
    // holds it.
    const bool typeWorn = b[4] == b[5] && (typeBytesWorn || ((b[4] == 0 || mark != HeaderMark::whole) &&
                                                             block->newerMark() == NewerMark::byteNine));
    // A 0x27 among bytes 9-21 makes the block a main header, but only byte
    // 9 tells the clock: elsewhere it may be an apostrophe in the model's
    // name, which pilots write on either generation's radio.
    const NewerMark newer = (b[4] != b[5] || typeWorn) ? block->newerMark() : NewerMark::none;
    // Else an older radio's, which carries no mark: shaped as a main header,
    // or as a supplemental block where the caller found a main header's
    // layout around it (the supplemental blocks behind it), a bit flipped in
    // its type byte.
    using Type = HeaderBlock::Type;
    const bool byLayoutAlone = newer == NewerMark::none;
    const bool worn = !byLayoutAlone ? typeWorn
                      : typeBytesWorn || (mark == HeaderMark::none &&
                                          (block->type == Type::supplemental || block->type == Type::erased));
    if (byLayoutAlone && !worn && block->type != Type::mainHeader) return std::nullopt;
    MainHeader h;
    h.offset = offset;
    h.generation = newer == NewerMark::byteNine ? HeaderGeneration::marked : HeaderGeneration::older;
    h.modelType = worn ? ModelType::unknown : modelTypeOfMainHeader(b);
    // Damage that ran over the type bytes and on over byte 6 took the bind
    // too: its byte there is no radio's.
    h.bindInfo = worn && b[6] == b[5] ? BindInfo::unknown : block->bindInfo();
    h.modelName = modelNameOfMainHeader(*block);
    h.typeWorn = worn;
    // Nothing tells the clock where damage took byte 9, where the newer
    // radios write their mark: zeros or erased bytes run over it (no radio
    // writes it so), or a bit flipped there.
    const std::uint8_t nine = b[9];
    h.clockWorn = ((nine == 0x00 || nine == 0xFF) && (b[8] == nine || b[10] == nine)) ||
                  std::popcount(static_cast<unsigned>(nine ^ kNewerRadioMark)) == 1;
    h.byLayoutAlone = byLayoutAlone;
    return h;
}

unsigned ticksPerSecond(HeaderGeneration generation) {
    return generation == HeaderGeneration::older ? 273 : 100;
}

std::uint32_t centisecondsFromTicks(std::uint32_t ticks, HeaderGeneration generation) {
    const std::uint64_t perSecond = ticksPerSecond(generation);
    if (perSecond == 100) return ticks;
    return static_cast<std::uint32_t>((std::uint64_t{ticks} * 100 + perSecond / 2) / perSecond);
}

std::optional<SupplementalHeader> SupplementalHeader::from(std::span<const std::uint8_t> data, std::int64_t offset) {
    if (!blockWith(data, offset, HeaderMark::none)) return std::nullopt;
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
