// The session search's walk: sessions opened at whole headers, records
// passed over while they follow one another, and where they stop, the
// break handed to the footing (see FootingSearchBreaks.cpp).

#include "Parsers/TLM/FootingSearch.hpp"

#include <algorithm>
#include <array>

#include "Core/Support/Format.hpp"
#include "Parsers/TLM/SessionClockEvidence.hpp"

namespace veltrana {

using namespace footing;

struct FootingSearch::Walk {
    std::uint64_t p = 0;
    // Where an older radio's unmarked main header may stand: the file's
    // start, behind a break, or among the records behind a session's end
    // of headers.
    bool mainHeaderMayStandHere = true;
    std::uint64_t size = 0;
    std::vector<FillerRun>::const_iterator nextRun;
    std::vector<FillerRun>::const_iterator runsEnd;
    // Where the next filler begins: a run of headers ends there.
    std::uint64_t limit = 0;

    std::uint64_t limitFrom(std::uint64_t at) {
        while (nextRun != runsEnd && nextRun->end() <= at) ++nextRun;
        return nextRun == runsEnd ? size : std::min(size, nextRun->start);
    }
    void passRunsBefore(std::uint64_t at) {
        while (nextRun != runsEnd && nextRun->start < at) ++nextRun;
    }
    // Reading goes on at `at`, past a break.
    void goOnAfterBreak(std::uint64_t at, bool& goOn) {
        p = at;
        passRunsBefore(p);
        mainHeaderMayStandHere = true;
        if (p >= size) goOn = false;
    }
};

// A file that changes while it is read ends where its bytes end.
bool FootingSearch::run() {
    log("Parsing headers and detecting sessions...", LogCategory::debug);
    const bool debug = host_.wants(LogCategory::debug);
    Walk walk;
    walk.size = bytes_.size();
    walk.nextRun = filler_.begin();
    walk.runsEnd = filler_.end();
    found_.dataEnds.clear();
    clockUntold_ = false;
    if (!host_.mayGoOn()) return false;
    bool goOn = true;
    // A log begins with a header: where none stands at its start, damage
    // took it, and the start is a break like any other, behind which the
    // records it left are a session of their own.
    walk.goOnAfterBreak(regainFootingAtStart(0), goOn);
    while (goOn) {
        if (!host_.mayGoOn()) return false;
        walk.limit = walk.limitFrom(walk.p);
        std::optional<MainHeader> main;
        if (recordsOpen()) {
            main = headerAmongRecords(walk, goOn);
            if (!goOn) break;
        } else {
            // No session's records are being read: every break that ends
            // them lands at a whole header, whose mark damage may have worn.
            const std::span<const std::uint8_t> block = bytesAt(walk.p, MainHeader::kSize);
            main = MainHeader::from(block, 0, HeaderMark::none);
            if (!main) break;
        }
        if (!main) continue;
        // Session numbers share a word with the file offset in every record;
        // 2^24 sessions would need a log of about a gigabyte of empty sessions.
        const int n = static_cast<int>(sessions_.size()) + 1;
        if (n > TLMRecord::kMaxSessionNumber) break;
        const HeaderRun run = openSession(*main, walk.p, walk.limit, n, debug);
        walk.p = run.dataStart;
        walk.mainHeaderMayStandHere = run.ended;
    }
    // The list grew by doubling; it is kept for the reader's life.
    sessions_.shrink_to_fit();
    log("Found " + std::to_string(sessions_.size()) + " session(s)", LogCategory::info);
    return true;
}

std::optional<MainHeader> FootingSearch::headerAmongRecords(Walk& walk, bool& goOn) {
    walk.p = passRecords(walk.p, walk.limit);
    if (walk.nextRun != walk.runsEnd && walk.p >= walk.nextRun->start) {
        walk.goOnAfterBreak(regainFooting(*walk.nextRun), goOn);
        return std::nullopt;
    }
    // The few bytes left hold no record and no header.
    if (walk.p + TLMRecord::kSize > walk.size) {
        goOn = false;
        return std::nullopt;
    }
    const std::span<const std::uint8_t> block = bytesAt(walk.p, MainHeader::kSize);
    std::optional<MainHeader> main;
    if (hasHeaderMark(block.data())) {
        main = MainHeader::from(block, 0);
        if (main && main->byLayoutAlone && !walk.mainHeaderMayStandHere) main.reset();
        // A header is known by its whole layout, not by its mark: four
        // bytes of 0xFF over a record's time are no header.
        if (main && !headerScoreAt(walk.p).reaches()) main.reset();
    } else {
        const Fit fit = recordFits(walk.p);
        if (fit == Fit::fits) {
            walk.p += TLMRecord::kSize;
            return std::nullopt;
        }
        // The record read last is the one out of line: reading breaks off
        // there.
        if (fit == Fit::lastIsGlitch) walk.p -= TLMRecord::kSize;
    }
    if (main) return main;
    // Something unreadable among the records: what follows it may lie off
    // their grid.
    walk.goOnAfterBreak(regainFootingAtBreak(walk.p), goOn);
    return std::nullopt;
}

FootingSearch::HeaderRun FootingSearch::openSession(MainHeader& main, std::uint64_t p, std::uint64_t limit, int n,
                                            bool debug) {
    main.offset = static_cast<std::int64_t>(p);
    std::int64_t moved = 0;
    if (hasHeaderMark(bytesAt(p, 4).data())) {
        moved = walkHeaderRun(p, {limit, bytes_.size()}, main.generation, 1).mainMoved;
        if (moved != 0) mendMovedMainHeader(main, p, moved);
    }
    settleWornHeader(main, limit, moved);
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
    found_.skipped.insert(found_.skipped.end(), run.putIn.begin(), run.putIn.end());
    if (!found_.dataEnds.empty() && found_.dataEnds.back() == UINT64_MAX) found_.dataEnds.back() = p;
    beginSession(std::move(main), n, run.startTimestamp, run.supplementalCount, run.dataStart);
    // The kinds its headers name are the session's too.
    openRecords_.kinds |= run.named;
    log("Created session #" + std::to_string(n) + " starting at offset 0x" + hexUpper(run.dataStart) + " with " +
            std::to_string(run.supplementalCount) + " supplemental header(s)",
        LogCategory::info);
    return run;
}

void FootingSearch::beginSession(MainHeader main, int n, std::uint32_t startTimestamp, std::uint32_t supplementalCount,
                             std::uint64_t dataStart) {
    found_.dataEnds.push_back(UINT64_MAX);
    const SessionModel& model =
        *models_.insert({std::move(main.modelName), main.modelType, main.bindInfo, main.generation}).first;
    // Bytes damage put in among the header blocks, or took out of them.
    const std::int64_t moved = static_cast<std::int64_t>(dataStart) - main.offset -
                               (1 + std::int64_t{supplementalCount}) * static_cast<std::int64_t>(MainHeader::kSize);
    sessions_.emplace_back(n, main.offset, startTimestamp, model, supplementalCount, static_cast<int>(moved));
    gridStart_ = dataStart;
    openRecords_ = OpenRecords{};
}

void FootingSearch::mendMovedMainHeader(MainHeader& main, std::uint64_t p, std::int64_t moved) const {
    // The main header's bytes as they stood before damage put `moved` bytes
    // into it (or took them out, below zero), were that right ahead of the
    // radio's own bytes (the newer radios' 0x27 of byte 9, the older ones'
    // 56 0E of bytes 8-9): those and the model name behind them read again.
    const std::span<const std::uint8_t> bytes =
        bytesAt(p, MainHeader::kSize + static_cast<std::size_t>(std::max<std::int64_t>(moved, 0)));
    // (Byte 9 moved holds the newer radios' 0x27 or the older ones' 0E, never both.)
    const bool olderMoved = !olderClockBytesAt(p, 0) && olderClockBytesAt(p, moved);
    const std::size_t from = olderMoved ? 8 : 9;
    std::array<std::uint8_t, MainHeader::kSize> mended{};
    for (std::size_t i = 0; i < mended.size(); ++i) {
        const std::int64_t at = i < from ? static_cast<std::int64_t>(i) : static_cast<std::int64_t>(i) + moved;
        mended[i] = at >= 0 && at < static_cast<std::int64_t>(bytes.size()) ? bytes[static_cast<std::size_t>(at)] : 0;
    }
    std::optional<MainHeader> read = MainHeader::from(mended, 0);
    if (!read) return;
    // The radio's own bytes found where the blocks behind say they moved
    // to: the damage lies ahead of them, and the header reads mended. The
    // newer radios' mark counts so only where it came from the block itself,
    // behind its model memory's byte 4.
    const std::int64_t markFrom = 9 + moved;
    const bool newerMended = markFrom > 4 && markFrom < static_cast<std::int64_t>(MainHeader::kSize) &&
                             bytes[9] != mended[9] && read->generation == HeaderGeneration::marked;
    if (newerMended || (olderMoved && read->generation == HeaderGeneration::older)) {
        read->offset = main.offset;
        main = std::move(*read);
    }
}

bool FootingSearch::olderClockBytesAt(std::uint64_t p, std::int64_t moved) const {
    const std::int64_t at = 8 + moved;
    if (at < 0) return false;
    const std::span<const std::uint8_t> b = bytesAt(p + static_cast<std::uint64_t>(at), 2);
    return b.size() == 2 && isOlderRadioClockBytes(b.data());
}

void FootingSearch::settleWornHeader(MainHeader& main, std::uint64_t limit, std::int64_t moved,
                                     std::optional<std::uint64_t> recordsAt) {
    // A header read whole with the newer radios' mark in byte 9 tells its
    // clock. Without it, the header is an older radio's or damage took the
    // mark; where damage wore the header's mark, its type bytes or byte 9,
    // or moved bytes in it, what it reads may be the damage's: the records
    // behind its run of headers tell first.
    const std::uint64_t p = static_cast<std::uint64_t>(main.offset);
    const bool damaged = !hasHeaderMark(bytesAt(p, 4).data()) || moved != 0 || main.clockWorn || main.typeWorn;
    if (!damaged && main.generation == HeaderGeneration::marked) return settleClock(main, std::nullopt);
    const std::uint64_t records = recordsAt ? *recordsAt
                                            : walkHeaderRun(p, {limit, bytes_.size()}, main.generation,
                                                            Session::kMaxSupplementalHeaders)
                                                  .dataStart;
    const std::optional<HeaderGeneration> told = generationOfRecordsAt(*this, records);
    // Where they tell nothing, a header that shows no damage is an older
    // radio's, and a damaged one that still shows the newer radios' mark in
    // byte 9 (or where the blocks behind say it moved) or the older radios'
    // 56 0E in bytes 8-9, that radio's; a damaged one showing neither is as
    // likely a newer one whose mark damage took, and the sessions around it
    // tell.
    const bool olderBytes = olderClockBytesAt(p, 0) || olderClockBytesAt(p, moved);
    // A bind byte no radio of the newer ones writes, left whole beside the
    // damage (no byte of its run), is no newer radio's header either.
    const HeaderBlock block = blockAt(p);
    const std::span<const std::uint8_t> bind = bytesAt(p + 5, 3);
    const bool foreignBind = moved == 0 && bind.size() == 3 && block.bindInfo() == MainHeader::BindInfo::unknown &&
                             bind[1] != bind[0] && bind[1] != bind[2];
    if (main.generation != HeaderGeneration::marked && foreignBind) {
        main.clockWorn = false;
    } else if (damaged && main.generation != HeaderGeneration::marked && !olderBytes) {
        main.clockWorn = true;
    }
    settleClock(main, told);
}

void FootingSearch::settleClock(MainHeader& main, std::optional<HeaderGeneration> toldByRecords) {
    // A model's type that damage took is that of the session before, where
    // that is one of the same model.
    if (!sessions_.empty()) {
        const Session& before = sessions_.back();
        if (main.typeWorn && before.modelName() == main.modelName) main.modelType = before.model().type;
    }
    if (toldByRecords) {
        main.generation = *toldByRecords;
        main.clockWorn = false;
    }
    if (main.clockWorn) {
        // Neither the header nor the records tell: a log's sessions are
        // mostly one radio's, so the session before tells; before any, the
        // newer radios' clock stands until a session behind tells it.
        if (!sessions_.empty()) {
            main.generation = sessions_.back().generation();
        } else {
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

FootingSearch::HeaderRun FootingSearch::readHeaderRun(std::uint64_t p, std::uint64_t limit, HeaderGeneration generation,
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

std::uint64_t FootingSearch::openHeaderlessSession(std::uint64_t at) {
    // Nothing of the header is left: its clock is what its records tell,
    // else the session's before, as for a worn one; its name, type and bind
    // are unknown.
    MainHeader main;
    main.modelName = "Unknown";
    main.clockWorn = true;
    main.offset = static_cast<std::int64_t>(at >= MainHeader::kSize ? at - MainHeader::kSize : 0);
    settleClock(main, generationOfRecordsAt(*this, at));
    const std::uint32_t startTimestamp = startTimestampAt(at, main.generation);
    // It stands where its header stood, right before its records.
    const int n = static_cast<int>(sessions_.size()) + 1;
    beginSession(std::move(main), n, startTimestamp, 0, at);
    log("Created session #" + std::to_string(n) + " starting at offset 0x" + hexUpper(at) +
            " without a header: damage covered it",
        LogCategory::info);
    return at;
}

std::uint64_t FootingSearch::passRecords(std::uint64_t p, std::uint64_t limit) {
    // The first record of a session, or behind a break, is read the careful way.
    if (!openRecords_.hasLast) return p;
    const std::uint64_t size = bytes_.size();
    // Each kind's weight on a record's step: nothing for the session's
    // kinds, and for any other more than any step, so that one test asks
    // both. Made again only when the kinds changed: a session's records are
    // passed in many stretches, each ended by a record the careful way takes.
    if (kindStepsOf_ != openRecords_.kinds) {
        kindStepsOf_ = openRecords_.kinds;
        for (std::size_t k = 0; k < kindSteps_.size(); ++k) kindSteps_[k] = kindStepsOf_[k] ? 0 : kNotTheSessionsKind;
    }
    const std::array<std::uint64_t, 256>& kindSteps = kindSteps_;
    // follows() with the usual step, and the record of one of the session's
    // kinds, in one test: in 64 bits a step below the lag wraps to within
    // 2^32 of 2^64, and another kind's weight carries any step past the
    // bound (that one past 2^64, to more than 2^39).
    const auto inLine = [&](std::uint32_t previous, const std::uint8_t* record) {
        const std::uint32_t ticks = ticksOf(record);
        return (std::uint64_t{ticks} + kLag - previous + kindSteps[record[4]] <= std::uint64_t{kUsualStep} + kLag) &
               (ticks != 0xFFFFFFFFu);
    };
    std::uint32_t last = openRecords_.last;
    const std::uint64_t from = p;
    constexpr std::uint64_t kRecord = TLMRecord::kSize;
    // The times of the last record passed and of the one before it.
    const auto finish = [&](std::uint64_t end) {
        if (end >= from + 2 * kRecord) {
            openRecords_.beforeLast = ticksOf(bytesAt(end - 2 * kRecord, 4).data());
        } else if (end == from + kRecord) {
            openRecords_.beforeLast = openRecords_.last;
        }
        openRecords_.last = last;
        return end;
    };
    while (p < limit && p + kRecord <= size) {
        // A piece of the bytes at a time, each record in it whole.
        const std::uint8_t* b = bytes_.at(p);
        const std::uint64_t pieceEnd = std::min(limit, p + bytes_.reachFrom(p) - (kRecord - 1));
        // Four records a step while all read in line; the step where one
        // does not, and the last few records, go one by one: nearly every
        // record of a log costs a look at its time and kind and no more.
        const std::uint64_t fours = pieceEnd > p + 3 * kRecord ? pieceEnd - (p + 3 * kRecord) : 0;
        std::uint64_t i = 0;
        std::uint32_t previous = last;
        for (; i < fours; i += 4 * kRecord) {
            const std::uint8_t* r = b + i;
            if (!inLine(previous, r) || !inLine(ticksOf(r), r + kRecord) ||
                !inLine(ticksOf(r + kRecord), r + 2 * kRecord) || !inLine(ticksOf(r + 2 * kRecord), r + 3 * kRecord)) {
                break;
            }
            previous = ticksOf(r + 3 * kRecord);
        }
        last = previous;
        p += i;
        b += i;
        for (; p < pieceEnd; p += kRecord, b += kRecord) {
            if (!inLine(last, b)) return finish(p);
            last = ticksOf(b);
        }
    }
    return finish(p);
}

FootingSearch::Fit FootingSearch::recordFits(std::uint64_t p) {
    std::array<std::uint8_t, TLMRecord::kSize> record;
    const std::span<const std::uint8_t> bytes = bytesAt(p, TLMRecord::kSize);
    if (bytes.size() < TLMRecord::kSize) return Fit::no;
    std::copy(bytes.begin(), bytes.end(), record.begin());
    if (oneByteThroughout(record.data(), record.size())) return Fit::no;
    OpenRecords& open = openRecords_;
    const std::uint32_t ticks = ticksOf(record.data());
    const std::uint8_t kind = record[4];
    // Its neighbour behind it: the end of what can be read, a header, or a
    // record, whose time runs on from this one's (and, behind a time that
    // stepped back, not from the one before: that is a glitch between two
    // neighbours that follow each other).
    const std::uint64_t next = p + TLMRecord::kSize;
    std::optional<std::uint32_t> nextTicks;
    if (next + TLMRecord::kSize <= readableEnd(p)) {
        std::array<std::uint8_t, TLMRecord::kSize> after;
        const std::span<const std::uint8_t> behind = bytesAt(next, TLMRecord::kSize);
        std::copy(behind.begin(), behind.end(), after.begin());
        if (!(hasHeaderMark(after.data()) && headerScoreAt(next).reaches())) nextTicks = ticksOf(after.data());
    }
    const auto runsOn = [&](std::uint32_t from) { return !nextTicks || follows(from, *nextTicks, kLargestJump); };
    // The session's clock starts again (or jumps) where a run of whole
    // records of its kinds goes on among themselves.
    RecordTrail own;
    own.kinds = open.kinds;
    // A session's start record may be followed by a clock that starts again
    // or jumps.
    if (!runsOn(ticks) &&
        !(!open.hasLast && kind == rawValue(SensorType::sessionStart) && recordsRunOnAt(next, own, kRunLength))) {
        return Fit::no;
    }
    // The first record read, of a session or behind a break, has no
    // neighbour before it to bear it out. Zeros put in before it, or over
    // its time and kind, read as a null record at time zero, and so may
    // the next: no radio writes one.
    if (!open.hasLast && oneByteThroughout(record.data(), 5) && record[0] == 0) return Fit::no;
    // Bytes read a byte or two off their grid run on among themselves as
    // records do, with a time of about 256 times the true one: a jump the
    // records' own grid, a few bytes off, shows never happened. (Behind a
    // record read, the fast pass asks only of one out of its usual line.)
    if (movedGridAt(p)) return Fit::no;
    // A time out of line with the last (never a mark's: that is read as a
    // header's).
    if (open.hasLast && kind != rawValue(SensorType::sessionStart) && !follows(open.last, ticks, kLargestJump)) {
        // Behind the last, it runs on from the record before the last, and
        // the one behind it from it: the last one stepped out of line.
        if (ticks < open.last && open.beforeLast && follows(*open.beforeLast, ticks)) return Fit::lastIsGlitch;
        // The one behind goes back in line with the last: a glitch of this
        // one's time.
        if (nextTicks && runsOn(open.last)) return Fit::no;
        // A time back within the session's span is no damage, nor is a clock
        // that starts again or jumps far where whole records run on from
        // here on their grid.
        if ((ticks > open.last || !open.first || ticks < *open.first) && !recordsRunOnAt(p, own, kRunLength)) {
            return Fit::no;
        }
    }
    open.beforeLast = open.hasLast ? std::optional<std::uint32_t>(open.last) : std::nullopt;
    open.hasLast = true;
    open.last = ticks;
    if (!open.first) open.first = ticks;
    open.kinds.set(kind);
    return Fit::fits;
}

std::optional<std::uint64_t> FootingSearch::movedGridAt(std::uint64_t p) const {
    const OpenRecords& open = openRecords_;
    if (!open.hasLast || p < gridStart_ + TLMRecord::kSize) return std::nullopt;
    // Whole records of the session's kinds at `at`, the first following the
    // last read as a neighbour does and the second it.
    const auto movedTo = [&](std::int64_t k) -> std::optional<std::uint64_t> {
        const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + k);
        const RecordRun run = recordRunAt(at, open.kinds, std::nullopt, kMovedGridRecords);
        if (run.whole == kMovedGridRecords && follows(open.last, run.firstTicks) &&
            follows(run.firstTicks, run.secondTicks)) {
            return at;
        }
        return std::nullopt;
    };
    // A few bytes put in: the times read there are the true ones moved by
    // a byte or more (further on, records behind the break show the grid).
    constexpr auto kFew = static_cast<std::int64_t>(kMostBytesMoved);
    for (std::int64_t k = 1; k <= kFew; ++k) {
        if (const auto at = movedTo(k)) return at;
        if (const auto at = movedTo(-k)) return at;
    }
    // Bytes lost from the last record read, however many: the next whole
    // record begins inside it, after its time and kind.
    for (std::int64_t k = kFew + 1; k < static_cast<std::int64_t>(TLMRecord::kSize) - 4; ++k) {
        if (const auto at = movedTo(-k)) return at;
    }
    // Bytes put into the record before or taken out of the one here, its
    // time left: the next whole record begins inside this one's bytes.
    for (std::int64_t k = kFew + 1; k < static_cast<std::int64_t>(TLMRecord::kSize); ++k) {
        if (const auto at = movedTo(k)) return at;
    }
    return std::nullopt;
}

}  // namespace veltrana
