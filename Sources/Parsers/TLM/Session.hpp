#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana {

// The radios that write .TLM logs come in two generations. Newer ones mark
// their main header with 0x27 in byte 9 and count 10 ms ticks; older
// ones leave the mark out (bytes 4 and 5 may both be 0) and their clock runs
// at 273 ticks a second, as the GPS time in their own logs shows.
enum class HeaderGeneration : std::uint8_t { marked, older };

// The four bytes FF FF FF FF every header block begins with; a record's
// time never reads as them. Every walk of a log asks here.
inline bool hasHeaderMark(const std::uint8_t* block) {
    std::uint32_t word;
    std::memcpy(&word, block, 4);
    return word == 0xFFFFFFFFu;
}

// Which mark a header block bears: four bytes 0xFF; one to three of them
// (damage wore it: a flipped bit, bytes zeroed); one byte throughout that is
// not 0xFF (wiped); or none of these. Asked of a block as "at least this
// mark", in this order: a caller that has found the rest of a header's
// layout around a block reads it with any mark (`none`).
enum class HeaderMark : std::uint8_t { whole, worn, wiped, none };

struct MainHeader {
    static constexpr std::size_t kSize = 36;

    enum class ModelType : std::uint8_t { fixedWing = 3, helicopter = 1, glider = 2, unknown = 255 };
    enum class BindInfo : std::uint8_t {
        dsmx22ms = 0xB2, ixxx = 0, dsm26000 = 1, dsm28000rx = 2, dsmx8000rx = 3, dsmx6000rx = 4, unknown = 255
    };

    std::int64_t offset = 0;
    ModelType modelType = ModelType::unknown;
    BindInfo bindInfo = BindInfo::unknown;
    HeaderGeneration generation = HeaderGeneration::marked;
    std::string modelName;
    // Damage wrote over the bytes that tell the model type (see
    // HeaderBlock::typeWorn) or, running on over bytes 9-21, the clock: a
    // session before it stands for what it no longer says.
    bool typeWorn = false;
    bool clockWorn = false;

    // Read by its layout alone, with no 0x27 among bytes 9-21 to mark it a
    // main header (an older radio's): only to be taken where nothing but a
    // main header can stand, at the start of the file, or right after a data
    // area or a session's end-of-headers block.
    bool byLayoutAlone = false;

    // The main header of either generation at the offset, or nothing when
    // the block is not one or its mark is less than `mark`.
    static std::optional<MainHeader> from(std::span<const std::uint8_t> data, std::int64_t offset,
                                          HeaderMark mark = HeaderMark::whole);
};

// What the 36 bytes of a header block say of themselves, read once: every
// walk of a log and every reading of a header asks this of a block rather
// than its bytes. What every walk asks (its mark and type) is read with the
// block; what only the reading of a main header asks (its 0x27, name and
// bind) is read from its bytes when asked, which must outlive the answer.
struct HeaderBlock {
    // What bytes 4 and 5 make the block: a main header's (model memory and
    // type), a supplemental block's (its sensor kind twice, none of them 0),
    // an end of headers' (0x17 in byte 5), or erased bytes (0xFF twice),
    // as a supplemental block's read.
    enum class Type : std::uint8_t { mainHeader, supplemental, endOfHeaders, erased };
    // Where the block holds the newer radios' 0x27: in byte 9, where every
    // one writes it; elsewhere among bytes 9-21 (still a main header either
    // generation's radio wrote, for a 0x27 elsewhere may be an apostrophe in
    // the model's name); or nowhere there.
    enum class NewerMark : std::uint8_t { byteNine, elsewhere, none };

    // Null where the block could not be read whole: then it holds nothing.
    const std::uint8_t* bytes = nullptr;
    HeaderMark mark = HeaderMark::none;
    int markBytes = 0;  // of the mark's four bytes, those 0xFF
    Type type = Type::mainHeader;
    // Damage that wrote one byte over the block ran over its bytes 3 to 5
    // (erased bytes: over all six): bytes 4 and 5 are then the damage's, and
    // tell neither a main header from a supplemental one nor a main
    // header's model type. No undamaged block is so but one of 0xFF.
    bool typeWorn = false;
    // A whole mark that goes on into byte 4: the mark of a header further on.
    bool markRunsOn = false;
    // A supplemental block whose first bytes (part of its mark, or its mark,
    // byte 4 and maybe more) one run of damage from the block before wrote
    // over, the rest of it left: what a run of zeros or erased bytes from
    // the main header before it leaves of the block. Known only where the
    // byte before the block was read with it.
    bool markTaken = false;

    NewerMark newerMark() const;
    // The model name: printable text from byte 12, else from byte 10, a
    // name's length at least and up to the first 0 byte (or the block's
    // end); empty where neither holds one.
    std::string_view name() const;
    // The bind code radios write in byte 6; unknown where the byte is none.
    MainHeader::BindInfo bindInfo() const;

    // The block at `block` (36 bytes), with the byte before it where that
    // was read.
    static HeaderBlock read(const std::uint8_t* block, std::optional<std::uint8_t> before = std::nullopt);
};

// The older radios' 56 0E, which they write in bytes 8-9 of a main header,
// at `bytes`.
inline bool isOlderRadioClockBytes(const std::uint8_t* bytes) { return bytes[0] == 0x56 && bytes[1] == 0x0E; }
// The model type, from byte 5 of either generation's header (byte 4 is the
// model memory's number).
MainHeader::ModelType modelTypeOfMainHeader(const std::uint8_t* block);
// The model name the block holds (HeaderBlock::name), else "Unknown".
std::string modelNameOfMainHeader(const HeaderBlock& block);

// A record time of a session written by the generation, in 10 ms ticks.
unsigned ticksPerSecond(HeaderGeneration generation);
std::uint32_t centisecondsFromTicks(std::uint32_t ticks, HeaderGeneration generation);

std::string_view modelTypeText(MainHeader::ModelType type);
std::string_view bindInfoText(MainHeader::BindInfo info);

struct SupplementalHeader {
    static constexpr std::uint8_t kEndOfHeadersByte = 0x17;

    std::int64_t offset = 0;
    std::uint8_t byte4 = 0;
    SensorType sensorType = SensorType::nullSensor;
    bool isEndOfHeaders = false;
    std::array<std::uint8_t, 15> telemetrySetup{};

    // The block at the offset read as a supplemental one, whatever its mark:
    // the caller has found it one of a run of headers.
    static std::optional<SupplementalHeader> from(std::span<const std::uint8_t> data, std::int64_t offset);
};

// What a session's main header says of its model. The reader keeps each
// once for all sessions that share it.
struct SessionModel {
    std::string name;
    MainHeader::ModelType type = MainHeader::ModelType::unknown;
    MainHeader::BindInfo bindInfo = MainHeader::BindInfo::unknown;
    HeaderGeneration generation = HeaderGeneration::marked;

    auto operator<=>(const SessionModel&) const = default;
};

// One session of a .TLM file: a header group and the data records behind it.
// It holds no memory of its own, and four words in all: its model is the
// reader's, kept once for all sessions of that model, and its supplemental
// headers are read again from the reader's bytes when asked for
// (TLMParser::supplementalHeaders), as a log may be made of little else
// than sessions.
class Session final : public TelemetrySessionProtocol {
public:
    // A file offset, as a record's, and a session number fit one word.
    static constexpr unsigned kOffsetBits = 40;
    static constexpr int kMaxSessionNumber = (1 << (64 - kOffsetBits)) - 1;
    // The count of supplemental headers shares a word with how many bytes
    // damage put in among them (or took out, below zero): as many as the
    // signed byte left holds.
    static constexpr unsigned kCountBits = 24;
    static constexpr std::uint32_t kMaxSupplementalHeaders = (1u << kCountBits) - 1;
    static constexpr int kMostMoved = std::numeric_limits<std::int8_t>::max();

    // `model` must outlive the session. The records start behind the main
    // header and its supplemental headers (`moved` bytes later, where damage
    // put bytes in among them): a header block is never a record.
    Session(int sessionNumber, std::int64_t headerOffset, std::uint32_t startTimestamp, const SessionModel& model,
            std::uint32_t supplementalCount, int moved = 0)
        : model_(&model),
          numberAndOffset_((static_cast<std::uint64_t>(sessionNumber) << kOffsetBits) |
                           static_cast<std::uint64_t>(headerOffset)),
          startTimestamp_(startTimestamp),
          countAndMoved_((supplementalCount & kMaxSupplementalHeaders) |
                         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(moved)))
                          << kCountBits)) {}

    int sessionNumber() const override { return static_cast<int>(numberAndOffset_ >> kOffsetBits); }
    std::string modelName() const override { return model_->name; }
    std::string modelType() const override { return std::string(modelTypeText(model_->type)); }
    std::string bindInfo() const override { return std::string(bindInfoText(model_->bindInfo)); }
    std::int64_t headerOffset() const override {
        return static_cast<std::int64_t>(numberAndOffset_ & ((std::uint64_t{1} << kOffsetBits) - 1));
    }
    std::optional<std::int64_t> dataStartOffset() const override { return startOffset(); }

    std::int64_t startOffset() const {
        const std::int64_t headers = 1 + std::int64_t{supplementalHeaderCount()};
        return headerOffset() + headers * static_cast<std::int64_t>(MainHeader::kSize) + moved();
    }
    std::uint32_t startTimestamp() const { return startTimestamp_; }
    HeaderGeneration generation() const { return model_->generation; }
    const SessionModel& model() const { return *model_; }
    // How many supplemental header blocks follow the main header, the
    // end-of-headers block among them when present.
    std::uint32_t supplementalHeaderCount() const { return countAndMoved_ & kMaxSupplementalHeaders; }
    // Bytes put in among the header blocks (below zero: taken out of them).
    int moved() const { return static_cast<std::int8_t>(countAndMoved_ >> kCountBits); }
    // The main header as it was read.
    MainHeader mainHeader() const;
    std::string formattedTime() const;

private:
    const SessionModel* model_;
    std::uint64_t numberAndOffset_;
    std::uint32_t startTimestamp_;
    std::uint32_t countAndMoved_;
};

}  // namespace veltrana
