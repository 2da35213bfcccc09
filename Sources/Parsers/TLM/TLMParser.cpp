#include "Parsers/TLM/TLMParser.hpp"

#include "Core/Support/FileReading.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/Format.hpp"

namespace fs = std::filesystem;

namespace veltrana {

// A session holds its number beside its header's offset, as a record does.
static_assert(Session::kMaxSessionNumber >= TLMRecord::kMaxSessionNumber);
static_assert(Session::kOffsetBits == TLMRecord::kOffsetBits);

namespace {

bool isDigits(const std::string& s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return !s.empty();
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
    // Filler, wherever it lies, is left unread but for the blocks that
    // reach into it, read whole so that a header or record ending or
    // starting in the filler's byte is kept. Its warning comes once the
    // sessions are found: what is skipped is the filler and whatever around
    // it could not be read.
    //
    // A log left in the file is read whole by the search for its sessions
    // anyway: the windows where filler would show are looked at in the
    // blocks it reads instead of each read on its own beforehand, and what
    // the search says is held until the filler is known. A log with filler
    // at its end, or one only its filler could bring under the limit, has
    // it looked for first.
    const int fd = ::fileno(file.get());
    const bool lookWhileSearching = holding_ == ByteHolding::onDemand && size <= logFileSizeLimit();
    LogExtent extent = measureLog(fd, size, [](const std::string&) {}, kFillerMargin,
                                  lookWhileSearching ? FillerSearch::tail : FillerSearch::anywhere);
    bool fillerKnown = !lookWhileSearching;
    if (!fillerKnown && extent.filler) {
        findFillerInside(fd, size, extent);
        fillerKnown = true;
    }
    readAndFindSessions(file.get(), size, extent, fillerKnown);
    warnOfSkippedStretches(size);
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

void TLMParser::readAndFindSessions(std::FILE* file, std::uint64_t size, LogExtent& extent, bool fillerKnown) {
    const int fd = ::fileno(file);
    std::vector<FillerRun> runs = std::move(extent.runs);
    for (;;) {
        // The bytes are held, or left in the file (ByteHolding): records are
        // read from them when asked for, so nothing beside them grows with
        // the log.
        sessions_.clear();
        models_.clear();
        areas_.reset();
        areaCount_ = 0;
        findings_.reset();
        withRecords_.clear();
        totalRecords_ = 0;
        filler_ = std::move(runs);
        gaps_.clear();
        skipped_.clear();
        shifts_.clear();
        gapsLeftInBytes_ = false;
        plainReader_ = nullptr;
        plainData_ = nullptr;
        bytes_ = HeldBytes();
        // Left in the file, filler costs nothing either: the search steps
        // over its insides, which no record reads, and the blocks it never
        // asks for are never read.
        if (holding_ == ByteHolding::onDemand) bytes_ = readOnDemand(fd, extent.bytes);
        if (!bytes_.leftInFile()) {
            if (!fillerKnown) {
                findFillerInside(fd, size, extent);
                filler_ = std::move(extent.runs);
                fillerKnown = true;
            }
            bytes_ = filler_.empty() ? readToEnd(file, extent.bytes, logFileSizeLimit(), extent.stopAt)
                                     : readAround(file, extent.bytes, filler_, kFillerMargin);
        }
        if (!fillerKnown) fillerPending_ = std::make_unique<FillerPending>(FillerPending{fd, size, {}, {}});
        bool searched = false;
        try {
            log("Read " + std::to_string(bytes_.size()) + " bytes from file", LogCategory::info);
            if (bytes_.size() == 0) {
                log("Warning: File reports size " + std::to_string(size) + " but Data(contentsOf:) returned 0 bytes",
                    LogCategory::error);
                log("This may indicate a permissions issue or file system problem", LogCategory::error);
                throw DomainError(kErrorDomain, 3, "Failed to read file data");
            }
            {
                // The search reads every block from the start.
                const auto readAhead = bytes_.readAheadOfWalk();
                searched = findSessions();
            }
            if (searched && fillerPending_) searched = fillerSettled();
        } catch (...) {
            // What was said before a failure is said as it would have been.
            sayHeldLines();
            throw;
        }
        if (searched) break;
        // Filler after all: the search starts again, stepping over it.
        runs = std::move(filler_);
        fillerKnown = true;
    }
}

bool TLMParser::findSessions() {
    FootingSearch::Host host;
    host.log = [this](const std::string& message, LogCategory category) { log(message, category); };
    host.wants = [this](LogCategory category) { return output_->wants(category); };
    host.mayGoOn = [this] {
        // Filler is settled as soon as a block may hold some, and before the
        // lines held grow large.
        constexpr std::size_t kMostHeldLineBytes = std::size_t{1} << 20;
        return !fillerPending_ ||
               !(bytes_.fillerSeen() || fillerPending_->text.size() > kMostHeldLineBytes) || fillerSettled();
    };
    FootingSearch search(bytes_, filler_, sessions_, models_, std::move(host));
    const bool searched = search.run();
    FootingSearch::Found found = search.takeFound();
    dataEnds_ = std::move(found.dataEnds);
    gaps_ = std::move(found.gaps);
    skipped_ = std::move(found.skipped);
    return searched;
}

void TLMParser::sayHeldLines() {
    const std::unique_ptr<FillerPending> pending = std::move(fillerPending_);
    if (!pending) return;
    const std::string_view text = pending->text;
    std::size_t start = 0;
    for (const auto& [end, category] : pending->lines) {
        output_->log(text.substr(start, end - start), category);
        start = end;
    }
}

bool TLMParser::fillerSettled() {
    if (!bytes_.fillerRuledOut()) {
        std::vector<FillerRun> runs = findFillerRuns(fillerPending_->fd, fillerPending_->fileSize);
        if (!runs.empty()) {
            fillerPending_.reset();
            filler_ = std::move(runs);
            return false;
        }
    }
    sayHeldLines();
    return true;
}

// Counts each session's records; they stay in the bytes.
void TLMParser::cutRecords() {
    closeGaps();
    plainReader_ = gapsLeftInBytes_ ? nullptr : bytes_.reader();
    plainData_ = gapsLeftInBytes_ || bytes_.leftInFile() ? nullptr : bytes_.data();
    const std::uint64_t length = heldSize();
    // The held offsets of a session's records, [start, end).
    const auto span = [&](std::size_t i) -> std::pair<std::uint64_t, std::uint64_t> {
        const std::uint64_t start = heldOffsetFrom(static_cast<std::uint64_t>(sessions_[i].startOffset()));
        const std::uint64_t end =
            dataEnds_[i] == UINT64_MAX ? length : std::min(length, heldOffsetOf(dataEnds_[i]).value_or(length));
        return {start, std::max(start, end)};
    };
    // Counted first, so that the areas are made once, at their size.
    withRecords_.reserve(sessions_.size());
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        const auto [start, end] = span(i);
        withRecords_.push_back((end - start) / TLMRecord::kSize > 0);
    }
    areaCount_ = withRecords_.count();
    areas_ = std::make_unique<Area[]>(areaCount_);
    std::size_t slot = 0;
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        if (!withRecords_[i]) continue;
        const auto [start, end] = span(i);
        Area& area = areas_[slot++];
        area.firstHandle = (static_cast<std::uint64_t>(i) << TLMRecord::kOffsetBits) | start;
        area.firstPosition = totalRecords_;
        totalRecords_ += static_cast<std::size_t>((end - start) / TLMRecord::kSize);
    }
    findings_ = std::make_unique<Findings[]>(areaCount_);
    decltype(dataEnds_)().swap(dataEnds_);
}

TLMParser::Findings* TLMParser::findingsOf(std::size_t sessionIndex) const {
    const Area* area = areaOf(sessionIndex);
    return area ? &findings_[static_cast<std::size_t>(area - areas_.get())] : nullptr;
}

std::vector<SupplementalHeader> TLMParser::supplementalHeaders(const Session& session) const {
    std::vector<SupplementalHeader> headers;
    headers.reserve(session.supplementalHeaderCount());
    // The blocks stand one after another behind the main header; no filler
    // lies among them, so they keep their place among the bytes held.
    const auto mainHeader = static_cast<std::uint64_t>(session.headerOffset());
    const std::optional<std::uint64_t> held = heldOffsetOf(mainHeader);
    if (!held) return headers;
    // The evidence reads the bytes as they are: at file offsets where the
    // gaps are left among them.
    const std::uint64_t from = gapsLeftInBytes_ ? mainHeader : *held;
    evidence().walkHeaderRun(from, {bytes_.size(), bytes_.size()}, session.generation(), session.supplementalHeaderCount(),
                  [&](SupplementalHeader header, std::uint8_t) {
                      header.offset = static_cast<std::int64_t>(mainHeader) + (header.offset - static_cast<std::int64_t>(from));
                      headers.push_back(header);
                  });
    return headers;
}

// Where the session's clock starts again, found once, by whichever thread
// first asks.
std::span<const TLMParser::ClockMark> TLMParser::clockMarksOf(std::size_t sessionIndex) const {
    Findings* findings = findingsOf(sessionIndex);
    if (!findings) return {};
    if (!findings->marksReady.load(std::memory_order_acquire)) {
        std::call_once(findings->marksFound, [&] {
            const HeaderGeneration generation = sessions_[sessionIndex].generation();
            const Area& area = *areaOf(sessionIndex);
            const std::uint64_t start = area.start();
            const std::size_t count = recordCountOf(area);
            // Asked for in the midst of a pass, whose records stay at hand.
            std::optional<std::uint32_t> before;
            walk(start, TLMRecord::kSize, count, TLMRecord::kSize, HeldBytes::Lane::nested,
                 [&](std::size_t k, const std::uint8_t* p) {
                     const std::uint32_t ticks = TLMRecord::ticksAt(p);
                     const std::optional<std::uint32_t> last = std::exchange(before, ticks);
                     if (p[4] != rawValue(SensorType::sessionStart)) return;
                     // A session start right on the heels of the record
                     // before it is another kind's record a flipped bit
                     // made one: the clock goes on, and so does its base.
                     if (last && footing::follows(*last, ticks, footing::kFrameStep)) return;
                     if (!findings->marks) findings->marks = std::make_unique<std::vector<ClockMark>>();
                     const std::uint32_t base = centisecondsFromTicks(TLMRecord::ticksAt(p), generation);
                     findings->marks->push_back({start + k * TLMRecord::kSize, base});
                 });
            findings->marksReady.store(true, std::memory_order_release);
        });
    }
    if (!findings->marks) return {};
    return *findings->marks;
}

TLMRecords TLMParser::getRecords(int inSession) const {
    if (inSession < 1 || static_cast<std::size_t>(inSession) > sessions_.size()) return {};
    const Area* area = areaOf(static_cast<std::size_t>(inSession) - 1);
    if (!area) return {};
    return TLMRecords(this, area->firstHandle, recordCountOf(*area));
}

namespace {

// A record's time from its clock's ticks, which a marked header's radio
// already counts in hundredths of a second.
std::uint32_t recordTime(std::uint32_t ticks, HeaderGeneration generation) {
    return generation == HeaderGeneration::marked ? ticks : centisecondsFromTicks(ticks, generation);
}

}  // namespace

std::uint32_t TLMParser::timestamp(std::uint64_t handle) const {
    return recordTime(TLMRecord::ticksAt(at(handle)), sessions_[sessionIndexOf(handle)].generation());
}

std::uint32_t TLMParser::sessionTimestamp(std::uint64_t handle) const {
    const std::size_t index = sessionIndexOf(handle);
    return sessionTimeOf(handle, sessions_[index], clockMarksOf(index));
}

void TLMParser::sessionTimestamps(const std::uint64_t* handles, std::size_t count, std::uint32_t* out) const {
    // A session's marks are found once for all its records in the list.
    std::size_t i = 0;
    while (i < count) {
        const std::size_t index = sessionIndexOf(handles[i]);
        const Session& session = sessions_[index];
        const std::span<const ClockMark> marks = clockMarksOf(index);
        for (; i < count && sessionIndexOf(handles[i]) == index; ++i) out[i] = sessionTimeOf(handles[i], session, marks);
    }
}

std::uint32_t TLMParser::sessionTimeOf(std::uint64_t handle, const Session& session,
                                       std::span<const ClockMark> marks) const {
    const std::uint8_t* record = at(handle);
    if (record[4] == rawValue(SensorType::sessionStart)) return 0;
    const std::uint64_t offset = handle & TLMRecord::kOffsetMask;
    // The latest session start at or before the record sets the session's
    // clock; before any, the one that opened the session does.
    std::uint32_t base = session.startTimestamp();
    const auto after = std::upper_bound(marks.begin(), marks.end(), offset,
                                        [](std::uint64_t o, const ClockMark& mark) { return o < mark.offset; });
    if (after != marks.begin()) base = std::prev(after)->base;
    const std::uint32_t ticks = recordTime(TLMRecord::ticksAt(record), session.generation());
    return ticks >= base ? ticks - base : ticks;
}

SensorType TLMParser::sensorType(std::uint64_t handle) const {
    return recordSensorType(sensorID(handle));
}

void TLMParser::sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count, SensorType* out) const {
    walk(first & TLMRecord::kOffsetMask, stride, count, TLMRecord::kSize, HeldBytes::Lane::pass,
         [&](std::size_t i, const std::uint8_t* p) { out[i] = recordSensorType(p[4]); });
}

void TLMParser::sensorIDs(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint8_t* out) const {
    walk(first & TLMRecord::kOffsetMask, stride, count, TLMRecord::kSize, HeldBytes::Lane::pass,
         [&](std::size_t i, const std::uint8_t* p) { out[i] = p[4]; });
}

void TLMParser::timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint32_t* out) const {
    if (count == 0) return;
    // A run of one session shares its clock's generation; a run across
    // sessions is not one a session's records make, and goes one by one.
    if (sessionIndexOf(first) != sessionIndexOf(first + (count - 1) * stride)) {
        return RecordSource::timestamps(first, stride, count, out);
    }
    const HeaderGeneration generation = sessions_[sessionIndexOf(first)].generation();
    const std::uint64_t offset = first & TLMRecord::kOffsetMask;
    if (generation == HeaderGeneration::marked) {
        walk(offset, stride, count, TLMRecord::kSize, HeldBytes::Lane::pass,
             [&](std::size_t i, const std::uint8_t* p) { out[i] = TLMRecord::ticksAt(p); });
    } else {
        walk(offset, stride, count, TLMRecord::kSize, HeldBytes::Lane::pass, [&](std::size_t i, const std::uint8_t* p) {
            out[i] = centisecondsFromTicks(TLMRecord::ticksAt(p), generation);
        });
    }
}

TLMRecord TLMParser::recordAt(std::uint64_t handle) const {
    const std::uint64_t offset = handle & TLMRecord::kOffsetMask;
    TLMRecord record = TLMRecord::fromBytes(at(handle), static_cast<std::int64_t>(fileOffsetOf(offset)));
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
    // Every area holds a record, so the positions of each begin after the
    // last one's.
    const std::span<const Area> areas = this->areas();
    const auto after = std::upper_bound(areas.begin(), areas.end(), position,
                                        [](std::size_t p, const Area& area) { return p < area.firstPosition; });
    const Area& area = *std::prev(after);
    return recordAt(handleOf(area, position - area.firstPosition));
}

std::optional<TLMParser::Position> TLMParser::positionOf(RecordView view) const {
    if (view.source() == this) {
        const std::size_t index = sessionIndexOf(view.handle());
        const Area& area = *areaOf(index);
        const std::uint64_t offset = view.handle() & TLMRecord::kOffsetMask;
        return Position{area.firstPosition + static_cast<std::size_t>((offset - area.start()) / TLMRecord::kSize),
                        static_cast<int>(index) + 1};
    }
    // A copy of one of this log's records is that record; a record that
    // only shares the offset (taken from another file) is not this log's.
    const auto* record = dynamic_cast<const TLMRecord*>(view.object());
    if (!record || record->fileOffset() < 0) return std::nullopt;
    const std::optional<std::uint64_t> held = heldOffsetOf(static_cast<std::uint64_t>(record->fileOffset()));
    if (!held) return std::nullopt;
    const std::uint64_t offset = *held;
    const std::span<const Area> areas = this->areas();
    auto after = std::upper_bound(areas.begin(), areas.end(), offset,
                                  [](std::uint64_t o, const Area& area) { return o < area.start(); });
    if (after == areas.begin()) return std::nullopt;
    const Area& area = *std::prev(after);
    if ((offset - area.start()) % TLMRecord::kSize != 0 ||
        (offset - area.start()) / TLMRecord::kSize >= recordCountOf(area)) {
        return std::nullopt;
    }
    const TLMRecord original = recordAt(area.firstHandle + (offset - area.start()));
    if (original.timestamp() != record->timestamp() || original.sensorID() != record->sensorID() ||
        original.recordNumber() != record->recordNumber() || original.sensorData() != record->sensorData()) {
        return std::nullopt;
    }
    return Position{area.firstPosition + static_cast<std::size_t>((offset - area.start()) / TLMRecord::kSize),
                    static_cast<int>(area.sessionIndex()) + 1};
}

std::optional<TLMRecord> tlmRecordOf(RecordView view) {
    if (const auto* parser = dynamic_cast<const TLMParser*>(view.source())) return parser->recordOf(view);
    if (const auto* record = dynamic_cast<const TLMRecord*>(view.object())) return *record;
    return std::nullopt;
}

std::size_t TLMParser::firstPositionOf(int sessionNumber) const {
    if (sessionNumber < 1 || static_cast<std::size_t>(sessionNumber) > sessions_.size()) return totalRecords_;
    // A session without records stands where the next one with records
    // begins.
    const std::size_t slot = withRecords_.rank(static_cast<std::size_t>(sessionNumber) - 1);
    return slot < areaCount_ ? areas_[slot].firstPosition : totalRecords_;
}

}  // namespace veltrana
