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
    // Taking a stretch out needs the bytes held.
    if (!gaps_.empty() && bytes_.leftInFile()) {
        std::rewind(file.get());
        bytes_ = readToEnd(file.get(), extent.bytes, logFileSizeLimit(), extent.stopAt);
    }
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
        bytes_ = HeldBytes();
        if (filler_.empty() && holding_ == ByteHolding::onDemand) bytes_ = readOnDemand(fd, extent.bytes);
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

// Scans to the file's end, whatever it holds; a file that changes while it
// is read ends where its bytes end. Filler is stepped over.
bool TLMParser::findSessions() {
    log("Parsing headers and detecting sessions...", LogCategory::debug);
    const bool debug = output_->wants(LogCategory::debug);
    std::uint64_t p = 0;
    // Where an older radio's unmarked main header may stand: the file's
    // start, right after a data area or after a session's end of headers.
    bool mainHeaderMayStandHere = true;

    const std::uint64_t size = bytes_.size();
    dataEnds_.clear();
    clockUntold_ = false;
    auto nextRun = filler_.begin();
    for (;;) {
        // Filler is settled as soon as a block may hold some, and before the
        // lines held grow large.
        constexpr std::size_t kMostHeldLineBytes = std::size_t{1} << 20;
        if (fillerPending_ && (bytes_.fillerSeen() || fillerPending_->text.size() > kMostHeldLineBytes) &&
            !fillerSettled()) {
            return false;
        }
        const auto limitFrom = [&](std::uint64_t at) {
            while (nextRun != filler_.end() && nextRun->end() <= at) ++nextRun;
            return nextRun == filler_.end() ? size : std::min(size, nextRun->start);
        };
        std::uint64_t limit = limitFrom(p);
        std::optional<MainHeader> main;
        if (!recordsOpen()) {
            // No session's records are being read (the file's start, or a
            // break that ended them at a header): reading goes on at the
            // next whole header, wherever it stands.
            const std::optional<Footing> found = nextFooting(p, nullptr, p);
            if (!found) break;
            if (found->at > p) skipped_.emplace_back(p, found->at);
            p = found->at;
            // A header's mark may merge with erased bytes before it.
            while (nextRun != filler_.end() && nextRun->start < p) ++nextRun;
            limit = limitFrom(p);
            const std::span<const std::uint8_t> block = bytesAt(p, MainHeader::kSize);
            main = MainHeader::from(block, 0, HeaderMark::any);
            if (!main) main = MainHeader::fromOlderRadio(block, 0, HeaderMark::any);
            if (!main) break;  // a footing at a header has one
        } else {
            const std::uint64_t from = p;
            p = passRecords(p, limit);
            if (nextRun != filler_.end() && p >= nextRun->start) {
                p = regainFooting(*nextRun);
                while (nextRun != filler_.end() && nextRun->start < p) ++nextRun;
                mainHeaderMayStandHere = true;
                if (p >= size) break;
                continue;
            }
            // The few bytes left hold no record and no header.
            if (p + TLMRecord::kSize > size) break;
            if (p != from) mainHeaderMayStandHere = true;
            const std::span<const std::uint8_t> block = bytesAt(p, MainHeader::kSize);
            if (hasHeaderMark(block.data())) {
                main = MainHeader::from(block, 0);
                if (!main && mainHeaderMayStandHere) main = MainHeader::fromOlderRadio(block, 0);
                // A header is known by its whole layout, not by its mark: four
                // bytes of 0xFF over a record's time are no header.
                if (main && !wholeHeaderAt(p)) main.reset();
            } else {
                const Fit fit = recordFits(p);
                if (fit == Fit::fits) {
                    p += TLMRecord::kSize;
                    continue;
                }
                // The record read last is the one out of line: reading breaks
                // off there.
                if (fit == Fit::lastIsGlitch) p -= TLMRecord::kSize;
            }
            if (!main) {
                // Something unreadable among the records: what follows it
                // may lie off their grid.
                p = regainFootingAtBreak(p);
                while (nextRun != filler_.end() && nextRun->start < p) ++nextRun;
                mainHeaderMayStandHere = true;
                if (p >= size) break;
                continue;
            }
        }
        // Session numbers share a word with the file offset in every record;
        // 2^24 sessions would need a log of about a gigabyte of empty sessions.
        const int n = static_cast<int>(sessions_.size()) + 1;
        if (n > TLMRecord::kMaxSessionNumber) break;
        const HeaderRun run = openSession(*main, p, limit, n, debug);
        p = run.dataStart;
        mainHeaderMayStandHere = run.ended;
    }
    // The list grew by doubling; it is kept for the reader's life.
    sessions_.shrink_to_fit();
    log("Found " + std::to_string(sessions_.size()) + " session(s)", LogCategory::info);
    return true;
}

TLMParser::HeaderRun TLMParser::openSession(MainHeader& main, std::uint64_t p, std::uint64_t limit, int n,
                                            bool debug) {
    main.offset = static_cast<std::int64_t>(p);
    if (hasHeaderMark(bytesAt(p, 4).data())) {
        const std::int64_t moved = walkHeaderRun(p, {limit, bytes_.size()}, main.generation, 1).mainMoved;
        if (moved != 0) mendMovedMainHeader(main, p, moved);
    }
    settleWornHeader(main);
    if (debug) {
        log("Found Main Header at offset " + std::to_string(p) + ":", LogCategory::debug);
        log("  Model: " + main.modelName, LogCategory::debug);
        log("  Type: " + std::string(modelTypeText(main.modelType)), LogCategory::debug);
        if (main.generation == HeaderGeneration::older) {
            log("  Clock: " + std::to_string(ticksPerSecond(main.generation)) + " ticks per second", LogCategory::debug);
        }
        log("  Bind: " + std::string(bindInfoText(main.bindInfo)), LogCategory::debug);
    }
    const HeaderRun run = readHeaderRun(p, limit, main.generation, debug);
    skipped_.insert(skipped_.end(), run.putIn.begin(), run.putIn.end());
    if (!dataEnds_.empty() && dataEnds_.back() == UINT64_MAX) dataEnds_.back() = p;
    beginSession(std::move(main), n, run.startTimestamp, run.supplementalCount, run.dataStart);
    // The kinds its headers name are the session's too.
    openRecords_.kinds |= run.named;
    log("Created session #" + std::to_string(n) + " starting at offset 0x" + hexUpper(run.dataStart) + " with " +
            std::to_string(run.supplementalCount) + " supplemental header(s)",
        LogCategory::info);
    return run;
}

void TLMParser::beginSession(MainHeader main, int n, std::uint32_t startTimestamp, std::uint32_t supplementalCount,
                             std::uint64_t dataStart) {
    dataEnds_.push_back(UINT64_MAX);
    const SessionModel& model =
        *models_.insert({std::move(main.modelName), main.modelType, main.bindInfo, main.generation}).first;
    // Bytes damage put in among the header blocks, or took out of them.
    const std::int64_t moved = static_cast<std::int64_t>(dataStart) - main.offset -
                               (1 + std::int64_t{supplementalCount}) * static_cast<std::int64_t>(MainHeader::kSize);
    sessions_.emplace_back(n, main.offset, startTimestamp, model, supplementalCount, static_cast<int>(moved));
    gridStart_ = dataStart;
    openRecords_ = OpenRecords{};
}

void TLMParser::mendMovedMainHeader(MainHeader& main, std::uint64_t p, std::int64_t moved) const {
    // The main header's bytes as they stood before damage put `moved` bytes
    // into it (or took them out, below zero), were that right ahead of the
    // clock's bytes: those and the model name behind them read again.
    const std::span<const std::uint8_t> bytes =
        bytesAt(p, MainHeader::kSize + static_cast<std::size_t>(std::max<std::int64_t>(moved, 0)));
    constexpr std::size_t kClock = 9;
    std::array<std::uint8_t, MainHeader::kSize> mended{};
    for (std::size_t i = 0; i < mended.size(); ++i) {
        const std::int64_t from = i < kClock ? static_cast<std::int64_t>(i) : static_cast<std::int64_t>(i) + moved;
        mended[i] = from < static_cast<std::int64_t>(bytes.size()) ? bytes[static_cast<std::size_t>(from)] : 0;
    }
    std::optional<MainHeader> read = MainHeader::from(mended, 0);
    if (!read) read = MainHeader::fromOlderRadio(mended, 0);
    if (!read) return;
    // The newer radios' clock mark found where the blocks behind say it
    // moved to: the damage lies ahead of it, and the header reads mended.
    if (bytes[9] != mended[9] && hasNewerRadioMarkMovedBy(bytes.data(), static_cast<int>(moved)) &&
        read->generation == HeaderGeneration::marked) {
        read->offset = main.offset;
        main = std::move(*read);
        return;
    }
    // Bytes moved next to the clock's bytes do not wear it.
    if (main.clockWorn && !read->clockWorn && read->generation == main.generation) main.clockWorn = false;
}

void TLMParser::settleWornHeader(MainHeader& main) {
    // A log's sessions are one radio's: a header whose type or clock damage
    // wrote over has them from the session before, a model's type from one
    // of that model.
    if (!sessions_.empty()) {
        const Session& before = sessions_.back();
        if (main.clockWorn) main.generation = before.generation();
        if (main.typeWorn && before.modelName() == main.modelName) main.modelType = before.model().type;
    }
    if (main.clockWorn) {
        // Before any session, the clock is the newer radios', as for a
        // session nothing is known of, until a session behind tells it.
        if (sessions_.empty()) {
            main.generation = HeaderGeneration::marked;
            clockUntold_ = true;
        }
        return;
    }
    if (!clockUntold_) return;
    clockUntold_ = false;
    for (Session& session : sessions_) {
        SessionModel model = session.model();
        model.generation = main.generation;
        // Read at the newer radios' clock, the session's start is its ticks.
        session = Session(session.sessionNumber(), session.headerOffset(),
                          centisecondsFromTicks(session.startTimestamp(), main.generation), *models_.insert(model).first,
                          session.supplementalHeaderCount(), session.moved());
    }
}

// The one walk of a run of header blocks, shared by the session search, the
// footing's test for a whole header and the re-reading of a session's
// headers, so that all three stop where the others do.
TLMParser::HeaderRun TLMParser::walkHeaderRun(std::uint64_t p, HeaderBounds bounds, HeaderGeneration generation,
                                              std::uint32_t most, const HeaderVisit& visit) const {
    HeaderRun run;
    run.dataStart = p + MainHeader::kSize;
    // Only a run whose main header has its mark whole may stand off its
    // places: a header read a few bytes off its place has its neighbours a
    // few bytes off too, and they would bear it out.
    const bool movable = hasHeaderMark(bytesAt(p, 4).data());
    bool endOfHeaders = false;
    bool recordsPlaced = false;
    // Where the blocks stand a few bytes off their places, bytes were put in
    // or taken out before them; the block they went into or came out of is
    // still one of the run, though unreadable.
    const auto moveTo = [&](std::uint64_t from, std::uint64_t to) {
        const std::int64_t by = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
        if (std::abs(run.moved + by) > Session::kMostMoved) return false;
        // Blocks that stand off by as much as a whole mark does ahead of
        // them bear out the header there, not this one.
        if (from == p + MainHeader::kSize && static_cast<std::int64_t>(p) + by >= 0) {
            const std::span<const std::uint8_t> mark = bytesAt(static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + by), 4);
            if (mark.size() == 4 && hasHeaderMark(mark.data())) return false;
        }
        run.moved += by;
        if (from == p + MainHeader::kSize) run.mainMoved = by;
        if (by > 0) run.putIn.emplace_back(from, to);
        return true;
    };
    // Filler ends a run of headers: erased bytes would read as headers.
    for (std::uint64_t q = p + MainHeader::kSize;
         q < bounds.limit && q + MainHeader::kSize <= bounds.end && run.supplementalCount < most;
         q += MainHeader::kSize) {
        if (movable && !hasHeaderMark(bytesAt(q, 4).data())) {
            if (const std::optional<std::uint64_t> moved = movedHeaderBlockNear(q, bounds)) {
                if (!moveTo(q, *moved)) break;
                q = *moved;
            }
        }
        const std::span<const std::uint8_t> bytes = bytesAt(q, MainHeader::kSize);
        if (bytes.size() < MainHeader::kSize) break;
        const bool block = isSupplementalBlockAt(q, bytes.data(), bounds);
        // A block that bytes were put into or taken out of: the run goes on
        // a few bytes off behind it. Whole blocks stand behind a main header
        // right where it ends, so such a block is never one.
        const std::uint64_t behind = q + MainHeader::kSize;
        // What is left of a damaged block's mark: one byte of it at least.
        const bool markLeft = movable && std::find(bytes.begin(), bytes.begin() + 4, 0xFF) != bytes.begin() + 4;
        const std::optional<std::uint64_t> next =
            markLeft && !movedHeaderBlockAt(behind, bounds)
                ? movedHeaderBlockNear(behind, bounds)
                : std::nullopt;
        // A header block belongs to one session only: the next main
        // header opens the next session, even when no end-of-headers
        // block came, or a log of back-to-back headers would have each
        // session walk (and keep) all the headers after it.
        if (block && !next && MainHeader::from(bytes, 0, HeaderMark::wornToo) &&
            !isSupplementalWithFlippedBit(bytes.data()) && !markTakenAt(q)) {
            break;
        }
        // Its mark, worn or wiped, was judged by the block's layout above.
        std::optional<SupplementalHeader> header =
            block ? SupplementalHeader::from(bytes, 0, HeaderMark::any) : std::nullopt;
        if (!header || (next && header->isEndOfHeaders)) {
            if (next) {
                if (!moveTo(behind, *next)) break;
                ++run.supplementalCount;
                run.dataStart = *next;
                q = *next - MainHeader::kSize;
                continue;
            }
            // The end of headers itself, with the records a few bytes off behind it.
            const std::uint64_t records = markLeft ? recordsBeginNear(behind, bounds) : behind;
            if (records == behind || !moveTo(behind, records)) break;
            ++run.supplementalCount;
            run.dataStart = records;
            run.ended = true;
            recordsPlaced = true;
            break;
        }
        header->offset = static_cast<std::int64_t>(q);
        if (visit) visit(*header, bytes[5]);
        ++run.supplementalCount;
        // A record's payload of 0xFF reads as the mark followed by more of it.
        if (bytes[4] != 0xFF || bytes[5] != 0xFF) ++run.shaped;
        run.named.set(bytes[5]);
        // A header block is never a record: the records start behind the
        // last one, with or without an end-of-headers block. An older
        // radio's run of headers that ends without its end-of-headers block
        // still ends where an unmarked main header may stand.
        run.dataStart = q + MainHeader::kSize;
        if (generation == HeaderGeneration::older) run.ended = true;
        if (header->isEndOfHeaders && !supplementalBlockBehind(q, bounds)) {
            run.ended = true;
            endOfHeaders = true;
            break;
        }
    }
    // The records behind may begin a few bytes off: bytes were put into the
    // end of headers or taken out of it, or it was taken for a supplemental
    // block.
    if (movable && !recordsPlaced && run.supplementalCount > 0) {
        const std::uint64_t records = recordsBeginNear(run.dataStart, bounds);
        if (records != run.dataStart && moveTo(run.dataStart, records)) run.dataStart = records;
    }
    if (endOfHeaders) {
        const std::span<const std::uint8_t> first = bytesAt(run.dataStart, TLMRecord::kSize);
        if (first.size() == TLMRecord::kSize && first[4] == rawValue(SensorType::sessionStart)) {
            run.startTimestamp = centisecondsFromTicks(TLMRecord::fromBytes(first.data(), 0).timestamp(), generation);
        }
    }
    return run;
}

bool TLMParser::movedHeaderBlockAt(std::uint64_t at, HeaderBounds bounds) const {
    // A supplemental block or the end of headers, whole; not erased bytes,
    // nor a main header.
    if (at >= bounds.limit || at + MainHeader::kSize > bounds.end) return false;
    const std::span<const std::uint8_t> block = bytesAt(at, MainHeader::kSize);
    return block.size() == MainHeader::kSize && hasHeaderMark(block.data()) &&
           isSupplementalOrEndOfHeaders(block.data()) && !(block[4] == 0xFF && block[5] == 0xFF) &&
           !MainHeader::from(block, 0);
}

std::optional<std::uint64_t> TLMParser::movedHeaderBlockNear(std::uint64_t q, HeaderBounds bounds) const {
    for (std::uint64_t k = 1; k <= kMostBytesMoved; ++k) {
        if (movedHeaderBlockAt(q + k, bounds)) return q + k;
        if (movedHeaderBlockAt(q - k, bounds)) return q - k;
    }
    return std::nullopt;
}

bool TLMParser::supplementalBlockBehind(std::uint64_t q, HeaderBounds bounds) const {
    // An end-of-headers block with a whole supplemental block behind it had
    // its sensor byte damaged (0x16 read as 0x17): no radio writes blocks
    // behind its end of headers.
    const std::uint64_t next = q + MainHeader::kSize;
    if (next >= bounds.limit || next + MainHeader::kSize > bounds.end) return false;
    const std::span<const std::uint8_t> behind = bytesAt(next, MainHeader::kSize);
    return behind.size() == MainHeader::kSize && hasHeaderMark(behind.data()) &&
           isSupplementalOrEndOfHeaders(behind.data()) && !MainHeader::from(behind, 0);
}

bool TLMParser::isSupplementalBlockAt(std::uint64_t q, const std::uint8_t* block, HeaderBounds bounds) const {
    if (hasHeaderMark(block)) return true;
    // A worn mark on a block shaped as a supplemental one, which ends the
    // run or has a header block behind it: a header block whose mark was
    // damaged, and no record (a record is never shaped so). A mark wiped
    // to one byte throughout needs the header block behind it, as does one
    // that damage from the block before took (see markTakenAt).
    const bool wiped = block[0] == block[1] && block[1] == block[2] && block[2] == block[3];
    const bool worn = (hasWornHeaderMark(block) || wiped) && isSupplementalOrEndOfHeaders(block);
    if (!worn && !markTakenAt(q)) return false;
    if (worn && !wiped && block[5] == SupplementalHeader::kEndOfHeadersByte) return true;
    const std::span<const std::uint8_t> next = bytesAt(q + MainHeader::kSize, 4);
    return q + MainHeader::kSize < bounds.limit && q + MainHeader::kSize + 4 <= bounds.end && next.size() == 4 &&
           hasHeaderMark(next.data());
}

bool TLMParser::markTakenAt(std::uint64_t q) const {
    const std::span<const std::uint8_t> block = bytesAt(q, MainHeader::kSize);
    return q > 0 && block.size() == MainHeader::kSize && isSupplementalWithMarkTaken(block.data()) &&
           bytesAt(q - 1, 1)[0] == block[0];
}

TLMParser::HeaderRun TLMParser::readHeaderRun(std::uint64_t p, std::uint64_t limit, HeaderGeneration generation,
                                              bool debug) {
    return walkHeaderRun(p, {limit, bytes_.size()}, generation, Session::kMaxSupplementalHeaders,
                         [&](const SupplementalHeader& header, std::uint8_t byte5) {
                             if (!debug) return;
                             log("  Found Supplemental Header at offset 0x" + hexUpper(static_cast<std::uint64_t>(header.offset)) +
                                     ": byte4=0x" + cformat("%02X", header.byte4) + " (unknown), byte5=0x" +
                                     cformat("%02X", byte5) + " (" +
                                     (header.isEndOfHeaders ? std::string("End of Headers")
                                                            : std::string(sensorTypeName(header.sensorType))) +
                                     ")",
                                 LogCategory::debug);
                         });
}

std::span<const std::uint8_t> TLMParser::bytesAt(std::uint64_t offset, std::size_t count) const {
    if (offset >= bytes_.size()) return {};
    // A header block is far shorter than what at() hands out in one piece.
    return std::span<const std::uint8_t>(bytes_.at(offset),
                                         static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset)));
}

// Counts each session's records; they stay in the bytes.
void TLMParser::cutRecords() {
    closeGaps();
    const std::uint64_t length = bytes_.size();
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
    walkHeaderRun(*held, {bytes_.size(), bytes_.size()}, session.generation(), session.supplementalHeaderCount(),
                  [&](SupplementalHeader header, std::uint8_t) {
                      header.offset = static_cast<std::int64_t>(mainHeader) + (header.offset - static_cast<std::int64_t>(*held));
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
            walk(start, TLMRecord::kSize, count, TLMRecord::kSize, HeldBytes::Lane::nested,
                 [&](std::size_t k, const std::uint8_t* p) {
                     if (p[4] != rawValue(SensorType::sessionStart)) return;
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
