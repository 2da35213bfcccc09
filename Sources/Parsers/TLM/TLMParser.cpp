#include "Parsers/TLM/TLMParser.hpp"

#include "Core/Support/FileReading.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/Format.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

bool isDigits(const std::string& s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return !s.empty();
}

bool headerMarkAt(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 0xFF && bytes[3] == 0xFF;
}

}  // namespace

TLMParser::TLMParser(std::shared_ptr<OutputLogger> output, std::shared_ptr<ConfigurationManager> configManager)
    : output_(std::move(output)), configManager_(std::move(configManager)) {}

void TLMParser::parseFile(const std::string& path) {
    lastParsedFile_ = path;
    log("Opening TLM file: " + path, LogCategory::info);
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    log("Full path: " + (ec ? path : absolute.string()), LogCategory::debug);

    std::string name = fs::path(path).filename().string();
    if (name.size() > 11 && name.ends_with(".tlm")) {
        std::string digits = name.substr(name.size() - 12, 8);
        if (isDigits(digits)) {
            fileDate_ = digits;
            log("File date: " + digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2),
                LogCategory::info);
        }
    }

    if (!fs::exists(path, ec)) {
        log("File does not exist at path: " + path, LogCategory::error);
        throw DomainError(kErrorDomain, 1, "File not found");
    }

    std::uint64_t size = 0;
    const ReadFileHandle file = openRegularFile(path, UINT64_MAX, &size);
    log("File size: " + std::to_string(size) + " bytes", LogCategory::debug);
    if (size == 0) {
        log("File is empty (0 bytes)", LogCategory::error);
        throw DomainError(kErrorDomain, 2, "File is empty");
    }
    // Filler at the end is left unread; the block that reaches into it is
    // read whole, so that a last header or record ending in the filler's
    // byte is kept.
    const LogExtent extent = measureLog(
        ::fileno(file.get()), size, [&](const std::string& warning) { log(warning, LogCategory::warning); },
        MainHeader::kSize - 1);
    dataEnd_ = extent.filler ? extent.filler->start : UINT64_MAX;

    // The bytes are read once and held: records are read from them when
    // asked for, so nothing beside them grows with the log. The session
    // search's lines wait until the bytes read are known.
    sessions_.clear();
    areas_.reset();
    areaCount_ = 0;
    totalRecords_ = 0;
    bytes_ = readToEnd(file.get(), extent.bytes, logFileSizeLimit(), extent.stopAt);
    std::vector<std::pair<std::string, LogCategory>> sessionLines;
    findSessions(sessionLines);
    log("Read " + std::to_string(bytes_.size()) + " bytes from file", LogCategory::info);
    if (bytes_.size() == 0) {
        log("Warning: File reports size " + std::to_string(size) + " but Data(contentsOf:) returned 0 bytes",
            LogCategory::error);
        log("This may indicate a permissions issue or file system problem", LogCategory::error);
        throw DomainError(kErrorDomain, 3, "Failed to read file data");
    }
    for (const auto& [line, category] : sessionLines) log(line, category);
    std::vector<std::pair<std::string, LogCategory>>().swap(sessionLines);
    if (sessions_.empty()) {
        log("No sessions found - cannot parse file", LogCategory::error);
        return;
    }
    log("Found " + std::to_string(sessions_.size()) + " session(s)", LogCategory::success);
    cutRecords();
    log("Parsed " + std::to_string(totalRecords_) + " records in " + std::to_string(sessions_.size()) +
            " session(s)",
        LogCategory::success);
    log(configManager_ ? "Using configuration - filtering enabled sensors only"
                       : "No configuration - showing all sensors",
        LogCategory::info);
}

// Scans to the file's end, whatever it holds; a file that changes while it
// is read ends where its bytes end. The lines to log go to `lines`.
void TLMParser::findSessions(std::vector<std::pair<std::string, LogCategory>>& lines) {
    auto log = [&](std::string message, LogCategory category) { lines.emplace_back(std::move(message), category); };
    log("Parsing headers and detecting sessions...", LogCategory::debug);
    const bool debug = output_->wants(LogCategory::debug);
    std::uint64_t p = 0;
    int n = 1;
    // Where an older radio's unmarked main header may stand: the file's
    // start, right after a data area or after a session's end of headers.
    bool mainHeaderMayStandHere = true;

    const std::uint8_t* const data = bytes_.data();
    const std::uint64_t size = bytes_.size();
    for (;;) {
        // Nearly all of a log is records: they are passed over a look at
        // four bytes each, up to the next header mark or the file's end.
        const std::uint64_t from = p;
        while (p + 4 <= size) {
            std::uint32_t word;
            std::memcpy(&word, data + p, 4);
            if (word == 0xFFFFFFFFu) break;
            p += TLMRecord::kSize;
        }
        if (p + 4 > size) p = size;  // the few bytes left hold no mark
        if (p != from) mainHeaderMayStandHere = true;
        const std::span<const std::uint8_t> block = bytesAt(p, MainHeader::kSize);
        if (block.empty()) break;
        std::optional<MainHeader> main = MainHeader::from(block, 0);
        if (!main && mainHeaderMayStandHere) main = MainHeader::fromOlderRadio(block, 0);
        if (!main) {
            p += MainHeader::kSize;
            mainHeaderMayStandHere = false;
            continue;
        }
        main->offset = static_cast<std::int64_t>(p);
        // Session numbers share a word with the file offset in every record;
        // 2^24 sessions would need a log of about a gigabyte of empty sessions.
        if (n > TLMRecord::kMaxSessionNumber) break;
        if (debug) {
            log("Found Main Header at offset " + std::to_string(p) + ":", LogCategory::debug);
            log("  Model: " + main->modelName, LogCategory::debug);
            log("  Type: " + std::string(modelTypeText(main->modelType)), LogCategory::debug);
            if (main->generation == HeaderGeneration::older) {
                log("  Clock: " + std::to_string(ticksPerSecond(main->generation)) + " ticks per second",
                    LogCategory::debug);
            }
            log("  Bind: " + std::string(bindInfoText(main->bindInfo)), LogCategory::debug);
        }

        HeaderRun run = readHeaderRun(p, main->generation, debug, lines);
        std::size_t supplementalCount = run.supplemental.size();
        sessions_.emplace_back(n, static_cast<std::int64_t>(p), static_cast<std::int64_t>(run.dataStart),
                               run.startTimestamp, std::move(*main), std::move(run.supplemental));
        log("Created session #" + std::to_string(n) + " starting at offset 0x" + hexUpper(run.dataStart) + " with " +
                std::to_string(supplementalCount) + " supplemental header(s)",
            LogCategory::info);
        ++n;
        p = run.dataStart;
        mainHeaderMayStandHere = run.ended;
    }
    log("Found " + std::to_string(sessions_.size()) + " session(s)", LogCategory::info);
}

TLMParser::HeaderRun TLMParser::readHeaderRun(std::uint64_t p, HeaderGeneration generation, bool debug,
                                              std::vector<std::pair<std::string, LogCategory>>& lines) const {
    auto log = [&](std::string message, LogCategory category) { lines.emplace_back(std::move(message), category); };
    HeaderRun run;
    run.dataStart = p + MainHeader::kSize;
    for (std::uint64_t q = p + MainHeader::kSize;; q += MainHeader::kSize) {
        const std::span<const std::uint8_t> bytes = bytesAt(q, MainHeader::kSize);
        if (!headerMarkAt(bytes)) break;
        // A header block belongs to one session only: the next main
        // header opens the next session, even when no end-of-headers
        // block came, or a log of back-to-back headers would have each
        // session walk (and keep) all the headers after it.
        if (MainHeader::from(bytes, 0)) break;
        std::optional<SupplementalHeader> header = SupplementalHeader::from(bytes, 0);
        if (!header) break;
        header->offset = static_cast<std::int64_t>(q);
        if (debug) {
            log("  Found Supplemental Header at offset 0x" + hexUpper(q) + ": byte4=0x" +
                    cformat("%02X", header->byte4) + " (unknown), byte5=0x" + cformat("%02X", bytes[5]) +
                    " (" + (header->isEndOfHeaders ? std::string("End of Headers")
                                                   : std::string(sensorTypeName(header->sensorType))) +
                    ")",
                LogCategory::debug);
        }
        run.supplemental.push_back(*header);
        // An older radio's run of headers that ends without its
        // end-of-headers block still ends where the records start.
        if (generation == HeaderGeneration::older) {
            run.dataStart = q + MainHeader::kSize;
            run.ended = true;
        }
        if (header->isEndOfHeaders) {
            run.dataStart = q + MainHeader::kSize;
            run.ended = true;
            const std::span<const std::uint8_t> first = bytesAt(run.dataStart, TLMRecord::kSize);
            if (first.size() == TLMRecord::kSize && first[4] == rawValue(SensorType::sessionStart)) {
                run.startTimestamp =
                    centisecondsFromTicks(TLMRecord::fromBytes(first.data(), 0).timestamp(), generation);
            }
            break;
        }
    }
    return run;
}

std::span<const std::uint8_t> TLMParser::bytesAt(std::uint64_t offset, std::size_t count) const {
    if (offset >= bytes_.size()) return {};
    return std::span<const std::uint8_t>(bytes_.data() + offset,
                                         static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset)));
}

// Counts each session's records; they stay in the bytes.
void TLMParser::cutRecords() {
    const std::uint64_t length = bytes_.size();
    areas_ = std::make_unique<Area[]>(sessions_.size());
    areaCount_ = sessions_.size();
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        const std::uint64_t start = static_cast<std::uint64_t>(sessions_[i].startOffset());
        std::uint64_t end =
            i + 1 < sessions_.size() ? static_cast<std::uint64_t>(sessions_[i + 1].headerOffset()) : length;
        // The last session's records stop at the first one wholly in the
        // filler.
        if (i + 1 == sessions_.size() && dataEnd_ < end) {
            end = dataEnd_ <= start ? start
                                    : std::min(end, start + (dataEnd_ - start + TLMRecord::kSize - 1) /
                                                                TLMRecord::kSize * TLMRecord::kSize);
        }
        Area& area = areas_[i];
        area.start = start;
        area.count = end > start ? static_cast<std::size_t>((end - start) / TLMRecord::kSize) : 0;
        area.firstPosition = totalRecords_;
        totalRecords_ += area.count;
    }
}

// Where the session's clock starts again, found once, by whichever thread
// first asks.
std::span<const TLMParser::ClockMark> TLMParser::clockMarksOf(std::size_t sessionIndex) const {
    const Area& area = areas_[sessionIndex];
    std::call_once(area.marksFound, [&] {
        const HeaderGeneration generation = sessions_[sessionIndex].mainHeader().generation;
        const std::uint8_t* p = bytes_.data() + area.start;
        for (std::size_t k = 0; k < area.count; ++k, p += TLMRecord::kSize) {
            if (p[4] != rawValue(SensorType::sessionStart)) continue;
            if (!area.marks) area.marks = std::make_unique<std::vector<ClockMark>>();
            const std::uint32_t base = centisecondsFromTicks(TLMRecord::ticksAt(p), generation);
            area.marks->push_back({area.start + k * TLMRecord::kSize, base});
        }
    });
    if (!area.marks) return {};
    return *area.marks;
}

TLMRecords TLMParser::getRecords(int inSession) const {
    if (inSession < 1 || static_cast<std::size_t>(inSession) > areaCount_) return {};
    const std::size_t index = static_cast<std::size_t>(inSession) - 1;
    return TLMRecords(this, index, areas_[index].count);
}

std::uint32_t TLMParser::timestamp(std::uint64_t handle) const {
    const std::uint32_t ticks = TLMRecord::ticksAt(at(handle));
    const HeaderGeneration generation = sessions_[sessionIndexOf(handle)].mainHeader().generation;
    return generation == HeaderGeneration::marked ? ticks : centisecondsFromTicks(ticks, generation);
}

std::uint32_t TLMParser::sessionTimestamp(std::uint64_t handle) const {
    if (sensorID(handle) == rawValue(SensorType::sessionStart)) return 0;
    const std::size_t index = sessionIndexOf(handle);
    const std::uint64_t offset = handle & TLMRecord::kOffsetMask;
    // The latest session start at or before the record sets the session's
    // clock; before any, the one that opened the session does.
    std::uint32_t base = sessions_[index].startTimestamp();
    const std::span<const ClockMark> marks = clockMarksOf(index);
    const auto after = std::upper_bound(marks.begin(), marks.end(), offset,
                                        [](std::uint64_t o, const ClockMark& mark) { return o < mark.offset; });
    if (after != marks.begin()) base = std::prev(after)->base;
    const std::uint32_t ticks = timestamp(handle);
    return ticks >= base ? ticks - base : ticks;
}

SensorType TLMParser::sensorType(std::uint64_t handle) const {
    return recordSensorType(sensorID(handle));
}

void TLMParser::sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count, SensorType* out) const {
    if (count == 0) return;
    const std::uint8_t* p = at(first) + 4;
    for (std::size_t i = 0; i < count; ++i, p += stride) out[i] = recordSensorType(*p);
}

void TLMParser::sensorIDs(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint8_t* out) const {
    if (count == 0) return;
    const std::uint8_t* p = at(first) + 4;
    for (std::size_t i = 0; i < count; ++i, p += stride) *out++ = *p;
}

void TLMParser::timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint32_t* out) const {
    if (count == 0) return;
    // A run of one session shares its clock's generation; a run across
    // sessions is not one a session's records make, and goes one by one.
    if (sessionIndexOf(first) != sessionIndexOf(first + (count - 1) * stride)) {
        return RecordSource::timestamps(first, stride, count, out);
    }
    const HeaderGeneration generation = sessions_[sessionIndexOf(first)].mainHeader().generation;
    const std::uint8_t* p = at(first);
    if (generation == HeaderGeneration::marked) {
        for (std::size_t i = 0; i < count; ++i, p += stride) out[i] = TLMRecord::ticksAt(p);
    } else {
        for (std::size_t i = 0; i < count; ++i, p += stride) {
            out[i] = centisecondsFromTicks(TLMRecord::ticksAt(p), generation);
        }
    }
}

TLMRecord TLMParser::recordAt(std::uint64_t handle) const {
    const std::uint64_t offset = handle & TLMRecord::kOffsetMask;
    TLMRecord record = TLMRecord::fromBytes(at(handle), static_cast<std::int64_t>(offset));
    record.setSessionNumber(static_cast<int>(sessionIndexOf(handle)) + 1);
    record.setTimestamp(timestamp(handle));
    record.setSessionTimestamp(sessionTimestamp(handle));
    return record;
}

std::optional<TLMRecord> TLMParser::recordOf(RecordView view) const {
    if (view.source() == this) return recordAt(view.handle());
    if (const auto* record = dynamic_cast<const TLMRecord*>(view.object())) return *record;
    return std::nullopt;
}

TLMRecord TLMParser::recordAtPosition(std::size_t position) const {
    const std::span<const Area> areas = this->areas();
    auto after = std::upper_bound(areas.begin(), areas.end(), position,
                                  [](std::size_t p, const Area& area) { return p < area.firstPosition; });
    // Empty sessions share their first position with the next: step back
    // to the one that holds the position.
    while (after != areas.begin() && std::prev(after)->count <= position - std::prev(after)->firstPosition) --after;
    const std::size_t index = static_cast<std::size_t>(std::prev(after) - areas.begin());
    return recordAt(handleOf(index, position - areas_[index].firstPosition));
}

std::optional<TLMParser::Position> TLMParser::positionOf(RecordView view) const {
    if (view.source() == this) {
        const std::size_t index = sessionIndexOf(view.handle());
        const Area& area = areas_[index];
        const std::uint64_t offset = view.handle() & TLMRecord::kOffsetMask;
        return Position{area.firstPosition + static_cast<std::size_t>((offset - area.start) / TLMRecord::kSize),
                        static_cast<int>(index) + 1};
    }
    // A copy of one of this log's records is that record; a record that
    // only shares the offset (taken from another file) is not this log's.
    const auto* record = dynamic_cast<const TLMRecord*>(view.object());
    if (!record || record->fileOffset() < 0) return std::nullopt;
    const auto offset = static_cast<std::uint64_t>(record->fileOffset());
    const std::span<const Area> areas = this->areas();
    auto after = std::upper_bound(areas.begin(), areas.end(), offset,
                                  [](std::uint64_t o, const Area& area) { return o < area.start; });
    if (after == areas.begin()) return std::nullopt;
    const Area& area = *std::prev(after);
    const std::size_t index = static_cast<std::size_t>(std::prev(after) - areas.begin());
    if ((offset - area.start) % TLMRecord::kSize != 0 || (offset - area.start) / TLMRecord::kSize >= area.count) {
        return std::nullopt;
    }
    const TLMRecord original = recordAt((static_cast<std::uint64_t>(index) << TLMRecord::kOffsetBits) | offset);
    if (original.timestamp() != record->timestamp() || original.sensorID() != record->sensorID() ||
        original.recordNumber() != record->recordNumber() || original.sensorData() != record->sensorData()) {
        return std::nullopt;
    }
    return Position{area.firstPosition + static_cast<std::size_t>((offset - area.start) / TLMRecord::kSize),
                    static_cast<int>(index) + 1};
}

std::optional<TLMRecord> tlmRecordOf(RecordView view) {
    if (const auto* parser = dynamic_cast<const TLMParser*>(view.source())) return parser->recordOf(view);
    if (const auto* record = dynamic_cast<const TLMRecord*>(view.object())) return *record;
    return std::nullopt;
}

std::size_t TLMParser::firstPositionOf(int sessionNumber) const {
    if (sessionNumber < 1 || static_cast<std::size_t>(sessionNumber) > areaCount_) return totalRecords_;
    return areas_[static_cast<std::size_t>(sessionNumber) - 1].firstPosition;
}

}  // namespace veltrana
