// How the TLM reader finds its footing again where the run of records
// breaks: a failed copy's zeros or an erased card's 0xFF bytes, wherever
// they lie and on whatever grid, or a header block among records. What
// follows is read only from a whole header or from a record boundary whose
// records are plausibly the session's own, so that no misaligned bytes
// become readings; the stretch skipped is taken out and named in a warning.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <optional>

#include "Core/Support/Format.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {
namespace {

// Records checked behind a candidate boundary: misaligned bytes pass the
// kind and time checks of one record now and then, of eight almost never.
constexpr std::size_t kRecordsChecked = 8;
// The largest step of the clock between one record and the next, and from
// the last record before a break to the first behind it (a stretch written
// over may hide hours): in ticks of either generation. A record read a few
// bytes off its place has its kind byte among the high bits of its time.
constexpr std::uint32_t kLargestStep = 1u << 16;
constexpr std::uint32_t kLargestJump = 1u << 22;
// A step of the clock records take one after the other without their
// neighbours asked: ten seconds and more (a receiver out of reach) are
// borne out by the record behind.
constexpr std::uint32_t kUsualStep = 1u << 10;
// How far a record's time may lag the one before it: a sensor's record
// written after a later one (a GPS status behind the next location).
constexpr std::uint32_t kLag = 1u << 8;
// How many records before a break tell which kinds the session has.
constexpr std::size_t kTrailRecords = 256;
// How many records must run on among themselves, none following the
// records before a break, to be a session whose header the break took: a
// flight of a few seconds. Bytes that only look like records (random
// bytes, a stray record) never run on so long.
constexpr std::size_t kHeaderlessRun = 64;

std::uint32_t ticksOf(const std::uint8_t* b) {
    std::uint32_t ticks;
    std::memcpy(&ticks, b, 4);
    return ticks;
}

// Whether a record of time `ticks` reads as the next after one of time
// `previous`: not before it by more than a lag, nor later by more than a
// usual step (in 64 bits, a lag is a step below zero). A header's mark is
// never a time.
bool followsInLine(std::uint32_t previous, std::uint32_t ticks) {
    return (std::uint64_t{ticks} + kLag - previous <= kUsualStep + kLag) & (ticks != 0xFFFFFFFFu);
}

bool oneByteThroughout(const std::uint8_t* b, std::size_t count) {
    return std::all_of(b, b + count, [&](std::uint8_t x) { return x == b[0]; });
}

}  // namespace

struct TLMParser::Break {
    std::uint64_t recordsEnd = 0;  // where the open session's records end
    std::uint64_t trailEnd = 0;    // where its last whole record before the break ends
    std::uint64_t stretchStart = 0;
    std::uint64_t fillerEnd = 0;
    // Where the records broke off at a run of one byte too short to be
    // filler. Such a run may be a record's own last bytes, moved there by
    // bytes put inside it or taken out of it on into a later record.
    std::optional<std::uint64_t> brokeAt;
    // Tried first, in order: where a header or a record most likely starts.
    std::vector<std::uint64_t> headerFirst;
    std::vector<std::uint64_t> recordFirst;
    std::uint64_t searchFrom = 0;  // then every offset from here on

    // Whether records at `at` stand on the grid of those before the break.
    bool onTheirGrid(std::uint64_t at) const { return at >= recordsEnd && (at - recordsEnd) % TLMRecord::kSize == 0; }
    // Where the records before a short run end, given `end`, with records
    // found again at `at`. A run that begins behind the break, among bytes
    // that are not the run's, with records behind off their grid, shows
    // bytes put in or taken out at or before the break: the record before
    // it may be cut, as at any other break, unless the record at the break
    // begins as its neighbour would (`begun`: what cut that one began inside
    // it). A run right at the break, a header block's mark or filler put
    // between records, says nothing of the record before it.
    std::uint64_t keptEnd(std::uint64_t end, std::uint64_t at, std::uint64_t gridStart, bool begun) const {
        if (!brokeAt || end != *brokeAt || *brokeAt < gridStart + TLMRecord::kSize) return end;
        return stretchStart > *brokeAt && !begun && !onTheirGrid(at) ? *brokeAt - TLMRecord::kSize : end;
    }
    // The time of the record that reaches into the break (its first bytes
    // `record`), where its time and kind lie before the break and run on
    // from the records before.
    std::optional<std::uint32_t> reachingTicks(const RecordTrail& trail, std::span<const std::uint8_t> record) const;
    // Whether the record at a short run's break (its first bytes `next`)
    // begins, before the run, as the one before it would have its neighbour
    // begin.
    bool nextBegins(const RecordTrail& trail, std::span<const std::uint8_t> next) const;
};

struct TLMParser::RecordTrail {
    std::bitset<256> kinds;
    std::optional<std::uint32_t> lastTicks;
    std::uint32_t largestStep = 0;

    // Whether a record whose time's first `known` bytes (one to three) are
    // those at `b` runs on from the trail as a neighbour does.
    bool begunBy(const std::uint8_t* b, std::uint64_t known) const {
        if (!lastTicks || known == 0 || known > 3) return false;
        const std::uint32_t mask = (1u << (8 * known)) - 1;
        std::uint32_t low = 0;
        std::memcpy(&low, b, known);
        return ((low - *lastTicks) & mask) <= largestStep;
    }
    // Whether a record of this kind and time can follow the trail.
    bool admits(std::uint8_t kind, std::uint32_t ticks, std::uint32_t largest) const {
        return kinds.test(kind) && (!lastTicks || (ticks >= *lastTicks && ticks - *lastTicks <= largest));
    }
    // The clock's step between neighbours beyond which records were lost
    // between them: filler written over a log takes thousands of records.
    std::uint32_t usualStep() const { return std::max<std::uint32_t>(8 * largestStep, 1000); }
    // Whether a record of time `next` follows one of time `last` as a
    // neighbour does.
    bool followedRightOnBy(std::uint32_t next, std::optional<std::uint32_t> last) const {
        return last && next >= *last && next - *last <= usualStep();
    }
};

std::optional<std::uint32_t> TLMParser::Break::reachingTicks(const RecordTrail& trail,
                                                             std::span<const std::uint8_t> record) const {
    if (recordsEnd <= trailEnd || stretchStart < trailEnd + 5 || record.size() < 5) return std::nullopt;
    const std::uint32_t ticks = ticksOf(record.data());
    return trail.admits(record[4], ticks, kLargestStep) ? std::optional<std::uint32_t>(ticks) : std::nullopt;
}

bool TLMParser::Break::nextBegins(const RecordTrail& trail, std::span<const std::uint8_t> next) const {
    return brokeAt && stretchStart > *brokeAt && next.size() == 4 && trail.begunBy(next.data(), stretchStart - *brokeAt);
}

std::uint64_t TLMParser::regainFooting(const FillerRun& run, std::optional<std::uint64_t> brokeAt) {
    Break lost;
    lost.brokeAt = brokeAt;
    // Records run on from the grid's start in steps of a record: a record
    // that only reaches into the filler may be the log's own (its last
    // bytes may be the filler's byte; see below).
    const auto gridUp = [&](std::uint64_t offset, std::uint64_t roundUp) {
        return offset <= gridStart_ ? gridStart_
                                    : gridStart_ + (offset - gridStart_ + roundUp) / TLMRecord::kSize * TLMRecord::kSize;
    };
    lost.recordsEnd = gridUp(run.start, TLMRecord::kSize - 1);
    lost.trailEnd = gridUp(run.start, 0);
    lost.stretchStart = run.start;
    const std::uint64_t end = run.end();
    lost.fillerEnd = end;
    // What follows filler may begin in the filler's byte: a header's mark
    // merges with erased bytes (by five bytes when its byte 4 is 0xFF too),
    // a record's time may begin with up to three of either byte.
    if (run.byte == 0xFF) {
        lost.headerFirst = {end - 4, end - 5};
    } else {
        lost.headerFirst = {end};
    }
    lost.recordFirst = {end, end - 1, end - 2, end - 3};
    lost.searchFrom = end + 1;
    return regainFooting(lost);
}

std::uint64_t TLMParser::regainFooting(const Break& lost) {
    const std::uint64_t size = bytes_.size();
    const bool inRecords = recordsOpen();
    const RecordTrail trail = inRecords ? trailBefore(lost.trailEnd) : RecordTrail{};
    // A record that reaches into the break is the log's own (its last bytes
    // happen to be the filler's byte) when its time and kind lie before the
    // break and run on from the records before, and what follows the break
    // stands right behind it, a record then running on in time from it as
    // from a neighbour. Otherwise the break cut into the log's blocks, that
    // record's among them.
    const std::optional<std::uint32_t> reaching =
        inRecords ? lost.reachingTicks(trail, bytesAt(lost.trailEnd, 5)) : std::nullopt;
    const bool nextBegins = lost.brokeAt && lost.nextBegins(trail, bytesAt(*lost.brokeAt, 4));
    // Whether the record at `at` follows the last one before the break as
    // a neighbour does: nothing was lost between them.
    const auto followsRightOn = [&](std::uint64_t at) {
        return trail.followedRightOnBy(ticksOf(bytesAt(at, 4).data()), reaching ? reaching : trail.lastTicks);
    };
    // A header behind the break shows nothing of what the break took: the
    // record reaching into it may be cut, and no byte of it is read. Behind
    // a short run, records stand on its grid too: nothing was put in or
    // taken out.
    const auto keepsReaching = [&](std::uint64_t at, bool header) {
        return reaching && !header &&
               (at >= size || ((!lost.brokeAt || lost.onTheirGrid(at)) && followsRightOn(at)));
    };
    const auto footing = [&](std::uint64_t at, bool header, bool rightBehind) {
        // A header right where the records broke off (its mark worn) cut
        // none of them; damage that runs from inside the last record on into
        // a worn header cut that record, whatever its first bytes say.
        const bool kept = (rightBehind && keepsReaching(at, header)) ||
                          (header && at == lost.recordsEnd && lost.stretchStart >= lost.recordsEnd);
        std::uint64_t recordsEnd = kept ? lost.recordsEnd : lost.trailEnd;
        if (!header && at < size) recordsEnd = lost.keptEnd(recordsEnd, at, gridStart_, nextBegins);
        // A header a few bytes behind where the records broke off, the run
        // being its own mark: bytes were put into the record before, which
        // is cut, its last bytes left between it and the header.
        if (header && inRecords && lost.brokeAt && recordsEnd == *lost.brokeAt && at > recordsEnd &&
            at < recordsEnd + TLMRecord::kSize && lost.fillerEnd <= at + 5 &&
            recordsEnd >= gridStart_ + TLMRecord::kSize) {
            recordsEnd -= TLMRecord::kSize;
        }
        const std::uint64_t stretchStart = inRecords ? recordsEnd : lost.stretchStart;
        if (at > stretchStart) skipped_.emplace_back(stretchStart, at);
        if (!inRecords) return at;
        if (header || at >= size) {
            dataEnds_.back() = std::max(gridStart_, recordsEnd);
        } else {
            if (at > recordsEnd) gaps_.emplace_back(recordsEnd, at);
            gridStart_ = at;
        }
        return at;
    };
    // Nothing is read inside a record kept; a slot the break took less than
    // a record's time and kind of is none.
    const std::uint64_t floor = !inRecords ? 0 : reaching ? lost.recordsEnd : lost.trailEnd;
    // A main header whose mark the break wore may begin a few bytes before
    // it, where the first bytes of its mark are still whole; the block
    // behind the break is then its first supplemental one.
    const std::uint64_t headerFloor = std::max(floor, lost.stretchStart - std::min<std::uint64_t>(lost.stretchStart, 3));
    for (const std::uint64_t at : lost.headerFirst) {
        if (at < floor || at >= size) continue;
        if (const std::optional<std::uint64_t> header = wholeHeaderFor(at, headerFloor)) {
            return footing(*header, true, *header == at);
        }
    }
    if (inRecords) {
        for (const std::uint64_t at : lost.recordFirst) {
            // A record whose first bytes are the filler's is the log's own
            // only where the filler came between records: where it was
            // written over them, those bytes were the record's.
            const bool inFiller = at < lost.fillerEnd;
            if (at >= floor && at < size && recordsRunOnAt(at, trail) && (!inFiller || followsRightOn(at))) {
                return footing(at, false, true);
            }
        }
    }
    const std::optional<Footing> found =
        nextFooting(std::max(lost.searchFrom, floor), inRecords ? &trail : nullptr, headerFloor);
    // Records whose header the break took: a session of their own.
    if (const auto headerless = headerlessRecords(lost, floor, found)) {
        footing(*headerless, true, false);
        return openHeaderlessSession(*headerless);
    }
    if (found) return footing(found->at, found->header, false);
    // Nothing readable follows: the filler is the log's end (less than a
    // record behind it), or what lies behind it is none of these records (a
    // session whose header it took), which shows nothing of the record it
    // cut.
    return footing(size, false, lost.fillerEnd == 0 || lost.fillerEnd + TLMRecord::kSize > size);
}

std::optional<std::uint64_t> TLMParser::headerlessRecords(const Break& lost, std::uint64_t floor,
                                                          const std::optional<Footing>& footing) const {
    // Records that run on from the session's before are its own: no session
    // stands among them, and a session's run of records lies wholly before
    // them.
    constexpr std::uint64_t kRun = kHeaderlessRun * TLMRecord::kSize;
    std::uint64_t end = footing ? footing->at : bytes_.size();
    if (footing && !footing->header) end = end > kRun ? end - kRun : 0;
    // A record's time may begin with the damage's byte, as behind filler.
    const std::uint64_t first = lost.recordFirst.empty() ? lost.searchFrom : lost.recordFirst.back();
    const std::uint64_t from = std::max(floor, std::min(lost.searchFrom, first));
    const bool numbered = sessions_.size() < static_cast<std::size_t>(TLMRecord::kMaxSessionNumber);
    if (!recordsOpen() || !numbered || from >= end) return std::nullopt;
    const std::optional<Footing> run = nextFooting(from, &anyRecords(), from, kHeaderlessRun);
    if (!run || run->header || run->at >= end) return std::nullopt;
    return run->at;
}

std::uint64_t TLMParser::openHeaderlessSession(std::uint64_t at) {
    // Nothing of the header is left: its clock is the session's before, as
    // for a worn one; its name, type and bind are unknown.
    MainHeader main;
    main.modelName = "Unknown";
    main.clockWorn = true;
    main.offset = static_cast<std::int64_t>(at - MainHeader::kSize);
    settleWornHeader(main);
    std::uint32_t startTimestamp = 0;
    const std::span<const std::uint8_t> first = bytesAt(at, TLMRecord::kSize);
    if (first.size() == TLMRecord::kSize && first[4] == rawValue(SensorType::sessionStart)) {
        startTimestamp = centisecondsFromTicks(ticksOf(first.data()), main.generation);
    }
    // It stands where its header stood, right before its records.
    const int n = static_cast<int>(sessions_.size()) + 1;
    beginSession(std::move(main), n, startTimestamp, 0, at);
    log("Created session #" + std::to_string(n) + " starting at offset 0x" + hexUpper(at) +
            " without a header: damage covered it",
        LogCategory::info);
    return at;
}

std::optional<TLMParser::Footing> TLMParser::nextFooting(std::uint64_t from, const RecordTrail* trail,
                                                         std::uint64_t floor, std::size_t solid) const {
    std::uint64_t at = from;
    const std::uint64_t size = bytes_.size();
    while (at + 5 <= size) {
        const std::uint64_t readable = readableEnd(at);
        if (readable <= at) {
            // The inside of a long filler run is not held, and holds nothing.
            const auto run = std::upper_bound(filler_.begin(), filler_.end(), at,
                                              [](std::uint64_t o, const FillerRun& r) { return o < r.end(); });
            if (run == filler_.end()) break;
            at = std::max(at + 1, run->end() - kFillerMargin);
            continue;
        }
        // A piece of the bytes at a time, each offset first judged by the
        // bytes a header's mark or a record's kind stands in.
        const std::uint8_t* const piece = bytes_.at(at);
        const std::uint64_t pieceStart = at;
        const std::uint64_t pieceEnd = std::min(readable, at + bytes_.reachFrom(at)) - 4;
        if (pieceEnd <= at) {
            // Too few bytes at hand for the quick look.
            const std::span<const std::uint8_t> block = bytesAt(at, 5);
            const bool markGoesOn = block.size() == 5 && block[4] == 0xFF;
            if (!markGoesOn && block.size() == 5 && hasHeaderMark(block.data())) {
                if (const std::optional<std::uint64_t> header = wholeHeaderFor(at, floor)) return Footing{*header, true};
            }
            if (trail && recordsRunOnAt(at, *trail, solid)) return Footing{at, false};
            ++at;
            continue;
        }
        for (; at < pieceEnd; ++at) {
            const std::uint8_t* b = piece + (at - pieceStart);
            // A mark that goes on into the next byte belongs to a header
            // further on.
            const bool header = hasHeaderMark(b) && b[4] != 0xFF;
            const bool record = trail && trail->kinds.test(b[4]);
            if (!header && !record) continue;
            if (header) {
                if (const std::optional<std::uint64_t> found = wholeHeaderFor(at, floor)) return Footing{*found, true};
            }
            if (record && recordsRunOnAt(at, *trail, solid)) return Footing{at, false};
            // Bytes left in the file come from a buffer the checks may have
            // read over: the piece is asked for again.
            if (bytes_.leftInFile()) {
                ++at;
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> TLMParser::wholeHeaderFor(std::uint64_t at, std::uint64_t floor) const {
    // Erased bytes over a supplemental block's mark and type byte leave a
    // whole mark: such a block is no main header.
    bool markTaken = markTakenAt(at);
    if (!markTaken && wholeHeaderAt(at)) return at;
    // A supplemental block never stands without its main header before it:
    // where that one's mark was worn or wiped, the block before is it.
    if (at < floor + MainHeader::kSize) return std::nullopt;
    const std::span<const std::uint8_t> block = bytesAt(at, MainHeader::kSize);
    if (block.size() < MainHeader::kSize || !(markTaken || isSupplementalOrEndOfHeaders(block.data()))) {
        return std::nullopt;
    }
    std::uint64_t main = at - MainHeader::kSize;
    // Damage that wiped the main header and wore or wiped the mark of the
    // block behind it (or took its type byte too): that one is a
    // supplemental block too.
    while (main >= floor + MainHeader::kSize) {
        const std::span<const std::uint8_t> before = bytesAt(main, MainHeader::kSize);
        if (markTakenAt(main)) {
            markTaken = true;
        } else if (hasHeaderMark(before.data()) || !isSupplementalOrEndOfHeaders(before.data())) {
            break;
        }
        main -= MainHeader::kSize;
    }
    if (!wholeHeaderAt(main, HeaderMark::any)) return std::nullopt;
    if (markTaken && !recordsBehindHeaderRun(main)) return std::nullopt;
    return main;
}

bool TLMParser::recordsBehindHeaderRun(std::uint64_t main) const {
    // Little is left of such a run but its end: what follows it bears it
    // out as it does a header without supplemental blocks, the end of the
    // bytes, a header, or records of any radio running on from its end, so
    // that a record among records shaped as its end opens no session.
    static const RecordTrail everyRadios = [] {
        RecordTrail trail;
        trail.kinds = everyRadiosKinds();
        return trail;
    }();
    const std::uint64_t readable = readableEnd(main);
    const HeaderRun run =
        walkHeaderRun(main, {readable, readable}, HeaderGeneration::marked, Session::kMaxSupplementalHeaders);
    if (!run.ended) return false;
    const std::uint64_t q = run.dataStart;
    return q + TLMRecord::kSize > readable || hasHeaderMark(bytesAt(q, 4).data()) || recordsRunOnAt(q, everyRadios);
}

std::bitset<256> TLMParser::everyRadiosKinds() {
    std::bitset<256> kinds = anyRecords().kinds;
    kinds.set(kOlderRadioStatusByte);
    return kinds;
}

std::uint64_t TLMParser::passRecords(std::uint64_t p, std::uint64_t limit) {
    // The first record of a session, or behind a break, is read the careful way.
    if (!openRecords_.hasLast) return p;
    const std::uint64_t size = bytes_.size();
    // A byte each: one load a record.
    std::array<std::uint8_t, 256> kinds;
    for (std::size_t k = 0; k < kinds.size(); ++k) kinds[k] = openRecords_.kinds[k];
    std::uint32_t last = openRecords_.last;
    const std::uint64_t from = p;
    const auto outOfLine = [&](std::uint32_t ticks, std::uint32_t previous, std::uint8_t kind) {
        const bool inLine = followsInLine(previous, ticks);
        return !inLine | !kinds[kind];
    };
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
        // does not, and the last few records, go one by one.
        for (; p + 3 * kRecord < pieceEnd; p += 4 * kRecord, b += 4 * kRecord) {
            const std::uint32_t t0 = ticksOf(b), t1 = ticksOf(b + kRecord), t2 = ticksOf(b + 2 * kRecord),
                                t3 = ticksOf(b + 3 * kRecord);
            if (outOfLine(t0, last, b[4]) | outOfLine(t1, t0, b[kRecord + 4]) | outOfLine(t2, t1, b[2 * kRecord + 4]) |
                outOfLine(t3, t2, b[3 * kRecord + 4])) {
                break;
            }
            last = t3;
        }
        for (; p < pieceEnd; p += kRecord, b += kRecord) {
            const std::uint32_t ticks = ticksOf(b);
            if (outOfLine(ticks, last, b[4])) return finish(p);
            last = ticks;
        }
    }
    return finish(p);
}

TLMParser::Fit TLMParser::recordFits(std::uint64_t p) {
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
        if (!(hasHeaderMark(after.data()) && wholeHeaderAt(next))) {
            if (oneByteThroughout(after.data(), after.size())) return Fit::no;
            nextTicks = ticksOf(after.data());
        }
    }
    // Whether `to` follows `from`: not before it by more than a lag, nor
    // later than the largest jump.
    const auto follows = [](std::uint32_t from, std::uint32_t to) {
        return std::uint64_t{to} + kLag >= from && std::uint64_t{to} + kLag - from <= kLargestJump + kLag;
    };
    const auto runsOn = [&](std::uint32_t from) { return !nextTicks || follows(from, *nextTicks); };
    if (!runsOn(ticks)) return Fit::no;
    // Bytes read a byte or two off their grid run on among themselves as
    // records do, with a time of about 256 times the true one: a jump the
    // records' own grid, a few bytes off, shows never happened.
    if (open.hasLast && !(followsInLine(open.last, ticks) && open.kinds.test(kind)) && movedGridAt(p)) return Fit::no;
    if (open.hasLast && kind != rawValue(SensorType::sessionStart)) {
        if (std::uint64_t{ticks} + kLag >= open.last) {
            if (!follows(open.last, ticks)) return Fit::no;
        } else if (open.beforeLast && ticks >= *open.beforeLast && ticks - *open.beforeLast <= kUsualStep) {
            // It runs on from the record before the last, and the one behind
            // it from it: the last one stepped out of line.
            return Fit::lastIsGlitch;
        } else if (!open.first || ticks < *open.first || (nextTicks && runsOn(open.last))) {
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

std::optional<std::uint64_t> TLMParser::movedGridAt(std::uint64_t p) const {
    const OpenRecords& open = openRecords_;
    const std::uint64_t readable = readableEnd(p);
    // The time of the record at `at` where it is one of the session's kinds
    // following `last` as a neighbour does.
    const auto neighbour = [&](std::uint64_t at, std::uint32_t last) -> std::optional<std::uint32_t> {
        if (at + TLMRecord::kSize > readable) return std::nullopt;
        const std::span<const std::uint8_t> record = bytesAt(at, TLMRecord::kSize);
        if (record.size() < TLMRecord::kSize || hasHeaderMark(record.data()) ||
            oneByteThroughout(record.data(), record.size())) {
            return std::nullopt;
        }
        const std::uint32_t ticks = ticksOf(record.data());
        if (!followsInLine(last, ticks) || !open.kinds.test(record[4])) return std::nullopt;
        return ticks;
    };
    if (!open.hasLast || p < gridStart_ + TLMRecord::kSize) return std::nullopt;
    const auto movedTo = [&](std::int64_t k) -> std::optional<std::uint64_t> {
        const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + k);
        const std::optional<std::uint32_t> first = neighbour(at, open.last);
        if (first && neighbour(at + TLMRecord::kSize, *first)) return at;
        return std::nullopt;
    };
    // A few bytes put in: the times read there are the true ones moved by
    // a byte or more (further on, records behind the break show the grid).
    for (std::int64_t k = 1; k <= 3; ++k) {
        if (const auto at = movedTo(k)) return at;
        if (const auto at = movedTo(-k)) return at;
    }
    // Bytes lost from the last record read, however many: the next whole
    // record begins inside it, after its time and kind.
    for (std::int64_t k = 4; k < static_cast<std::int64_t>(TLMRecord::kSize) - 4; ++k) {
        if (const auto at = movedTo(-k)) return at;
    }
    // Bytes put into the record before or taken out of the one here, its
    // time left: the next whole record begins inside this one's bytes.
    for (std::int64_t k = 4; k < static_cast<std::int64_t>(TLMRecord::kSize); ++k) {
        if (const auto at = movedTo(k)) return at;
    }
    return std::nullopt;
}

std::uint64_t TLMParser::regainFootingAtBreak(std::uint64_t p) {
    const std::optional<std::uint64_t> moved = movedGridAt(p);
    // The record at the break begins with a time in line: what broke it lies
    // behind its time, and the record before is whole.
    const bool timeInLine = openRecords_.hasLast && followsInLine(openRecords_.last, ticksOf(bytesAt(p, 4).data()));
    openRecords_.hasLast = false;
    openRecords_.beforeLast.reset();
    if (moved) {
        // The record before held the bytes inserted or lost, or stood right
        // before them: it may be cut, and nothing behind it tells. Reading
        // goes on where the grid went.
        Break lost;
        std::uint64_t end = p - TLMRecord::kSize;
        // The next whole record begins inside the one here, whose time is
        // in line: what cut it began behind its time.
        if (*moved > p + 3 && timeInLine) end = p;
        lost.recordsEnd = lost.trailEnd = lost.stretchStart = end;
        lost.recordFirst = {*moved};
        lost.searchFrom = p + 1;
        return regainFooting(lost);
    }
    // A run of one byte through the end of the record's time (a card's
    // zeros or erased bytes, of any length, or a header's mark): stepped
    // over as filler is, so that the record it reaches into is judged as
    // one reaching into filler, and by the grid of what follows, for the
    // run may be that record's own bytes moved.
    const std::uint8_t byte = bytesAt(p + 3, 1)[0];
    std::uint64_t start = p + 3;
    const std::uint64_t earliest = std::max(gridStart_, p >= TLMRecord::kSize ? p - (TLMRecord::kSize - 1) : 0);
    while (start > earliest && bytesAt(start - 1, 1)[0] == byte) --start;
    std::uint64_t end = p + 4;
    const std::uint64_t readable = readableEnd(p);
    while (end < readable) {
        const std::uint8_t* piece = bytes_.at(end);
        const std::uint64_t reach = std::min<std::uint64_t>(bytes_.reachFrom(end), readable - end);
        const std::uint64_t same = static_cast<std::uint64_t>(
            std::find_if(piece, piece + reach, [&](std::uint8_t x) { return x != byte; }) - piece);
        end += same;
        if (same < reach) break;
    }
    if (end - start >= 4) return regainFooting(FillerRun{start, end - start, byte}, p);
    // Anything else: where it began is not to be told, so the record before
    // it may be cut, and is kept only where what follows shows it whole.
    Break lost;
    lost.recordsEnd = p;
    lost.trailEnd = p >= gridStart_ + TLMRecord::kSize && !timeInLine ? p - TLMRecord::kSize : p;
    // Bytes of one value that run back from the break into the record
    // before it (zeros over a record's end and a header's first mark bytes)
    // are damage that cut that record (a mark's own 0xFF says nothing).
    lost.stretchStart = p;
    const std::uint8_t first = bytesAt(p, 1)[0];
    while (first != 0xFF && lost.stretchStart > lost.trailEnd && bytesAt(lost.stretchStart - 1, 1)[0] == first) {
        --lost.stretchStart;
    }
    lost.searchFrom = p + 1;
    return regainFooting(lost);
}

// The records of a session nothing is known of: any kind every radio
// writes, but for the null kind that zeros read as, at any time.
const TLMParser::RecordTrail& TLMParser::anyRecords() {
    static const RecordTrail any = [] {
        RecordTrail trail;
        for (const SensorType kind : allSensorTypes) trail.kinds.set(rawValue(kind));
        trail.kinds.reset(rawValue(SensorType::nullSensor));
        return trail;
    }();
    return any;
}

TLMParser::RecordTrail TLMParser::trailBefore(std::uint64_t end) const {
    RecordTrail trail;
    std::size_t seen = 0;
    std::optional<std::uint32_t> later;  // the time of the record after, walking back
    for (std::uint64_t r = end; r >= gridStart_ + TLMRecord::kSize && seen < kTrailRecords; ++seen) {
        r -= TLMRecord::kSize;
        const std::span<const std::uint8_t> record = bytesAt(r, TLMRecord::kSize);
        if (record.size() < TLMRecord::kSize) break;
        const std::uint32_t ticks = ticksOf(record.data());
        if (!trail.lastTicks) trail.lastTicks = ticks;
        if (later && *later >= ticks) trail.largestStep = std::max(trail.largestStep, *later - ticks);
        later = ticks;
        trail.kinds.set(record[4]);
    }
    // A few records may not show every kind the session has: the kinds every
    // radio writes are the session's too.
    if (seen < kTrailRecords) trail.kinds |= anyRecords().kinds;
    return trail;
}

bool TLMParser::recordsRunOnAt(std::uint64_t at, const RecordTrail& trail, std::size_t solid) const {
    std::optional<std::uint32_t> before = trail.lastTicks;
    std::size_t whole = 0;
    const std::uint64_t readable = readableEnd(at);
    const std::size_t checked = std::max(kRecordsChecked, solid);
    // Bytes read a byte early have a time's top byte, zero, for their kind:
    // records of the null kind throughout, their times in line.
    std::size_t nulls = 0;
    const auto early = [&] { return whole >= 2 && nulls == whole; };
    for (std::uint64_t r = at; whole < checked && r + TLMRecord::kSize <= readable; r += TLMRecord::kSize) {
        std::array<std::uint8_t, TLMRecord::kSize> record;
        const std::span<const std::uint8_t> bytes = bytesAt(r, TLMRecord::kSize);
        std::copy(bytes.begin(), bytes.end(), record.begin());
        // A header ends the records: a whole one behind them bears them out.
        if (hasHeaderMark(record.data())) return whole >= solid && !early() && wholeHeaderAt(r);
        if (oneByteThroughout(record.data(), record.size()) || !trail.kinds.test(record[4])) return false;
        const std::uint32_t ticks = ticksOf(record.data());
        const std::uint32_t largest = whole == 0 ? kLargestJump : kLargestStep;
        if (before && (ticks < *before || ticks - *before > largest)) return false;
        before = ticks;
        nulls += record[4] == rawValue(SensorType::nullSensor);
        ++whole;
    }
    return whole >= solid && !early();
}

std::uint64_t TLMParser::recordsBeginNear(std::uint64_t q, HeaderBounds bounds) const {
    const std::uint64_t end = std::min(bounds.limit, bounds.end);
    const auto recordAt = [&](std::uint64_t at) { return bytesAt(at, TLMRecord::kSize).data(); };
    // Records right behind the headers, the session-start record radios
    // write there, a header, filler or the end: nothing moved.
    if (q + TLMRecord::kSize > end || hasHeaderMark(recordAt(q)) ||
        recordAt(q)[4] == rawValue(SensorType::sessionStart) || recordsRunOnAt(q, anyRecords())) {
        return q;
    }
    // Nor where the times follow on, of kinds a radio may write that no
    // kind known names: bytes read one early have their times follow on
    // too, but every one of the null kind (a time's top byte).
    bool timesFollow = true;
    bool nullOnly = recordAt(q)[4] == rawValue(SensorType::nullSensor);
    for (std::uint64_t r = q + TLMRecord::kSize;
         timesFollow && r + TLMRecord::kSize <= end && r < q + kRecordsChecked * TLMRecord::kSize;
         r += TLMRecord::kSize) {
        timesFollow = followsInLine(ticksOf(recordAt(r - TLMRecord::kSize)), ticksOf(recordAt(r)));
        nullOnly = nullOnly && recordAt(r)[4] == rawValue(SensorType::nullSensor);
    }
    if (timesFollow && !nullOnly) return q;
    // Records a few bytes off: of kinds radios write, the null kind among
    // them but not most of them, their times in line.
    const auto runOnAt = [&](std::uint64_t at) {
        std::size_t whole = 0;
        std::size_t nulls = 0;
        std::optional<std::uint32_t> before;
        for (std::uint64_t r = at; whole < kRecordsRunningOn && r + TLMRecord::kSize <= end;
             r += TLMRecord::kSize, ++whole) {
            const std::uint8_t* record = recordAt(r);
            if (hasHeaderMark(record)) break;
            const bool null = record[4] == rawValue(SensorType::nullSensor);
            if (oneByteThroughout(record, TLMRecord::kSize) || !(null || anyRecords().kinds.test(record[4]))) {
                return false;
            }
            nulls += null;
            // The first two as neighbours are: bytes put into the first
            // record leave it a time out of line with the next.
            const std::uint32_t ticks = ticksOf(record);
            if (before && (ticks < *before || ticks - *before > kLargestStep)) return false;
            if (whole == 1 && !followsInLine(*before, ticks)) return false;
            before = ticks;
        }
        return whole >= kRecordsChecked && 2 * nulls < whole;
    };
    for (std::uint64_t k = 1; k <= kMostBytesMoved; ++k) {
        if (runOnAt(q + k)) return q + k;
        if (runOnAt(q - k)) return q - k;
    }
    // Bytes put into the first record or taken out of it: it is lost, the
    // records behind it begin a few bytes off.
    for (std::uint64_t k = 1; k <= kMostBytesMoved; ++k) {
        if (runOnAt(q + TLMRecord::kSize + k)) return q + TLMRecord::kSize + k;
        if (runOnAt(q + TLMRecord::kSize - k)) return q + TLMRecord::kSize - k;
    }
    return q;
}

bool TLMParser::wholeHeaderAt(std::uint64_t at, HeaderMark mark) const {
    const std::uint64_t readable = readableEnd(at);
    if (at + MainHeader::kSize > readable) return false;
    std::array<std::uint8_t, MainHeader::kSize> main;
    const std::span<const std::uint8_t> mainBytes = bytesAt(at, MainHeader::kSize);
    std::copy(mainBytes.begin(), mainBytes.end(), main.begin());
    HeaderGeneration generation = HeaderGeneration::marked;
    if (!MainHeader::from(main, 0, mark)) {
        if (!MainHeader::fromOlderRadio(main, 0, mark)) return false;
        generation = HeaderGeneration::older;
    }
    const HeaderRun run = walkHeaderRun(at, {readable, readable}, generation, Session::kMaxSupplementalHeaders);
    const std::uint64_t q = run.dataStart;
    // An older radio's header has no mark of its own, and a worn or wiped
    // one is none: their supplemental headers bear them out (more than one,
    // for a mark that is not whole: a record's payload of 0xFF followed by
    // a time of two equal bytes reads as one; so does damage over bytes 4
    // and 5, or a main header shaped as a supplemental block by a flipped
    // bit). A newer one without them is borne out by what follows: the
    // end, a header, or records that run on as records do.
    if ((!hasHeaderMark(main.data()) || damageRanOverTypeBytes(main.data()) ||
         isSupplementalOrEndOfHeaders(main.data())) &&
        run.shaped < 2) {
        return false;
    }
    if (run.shaped == 0) {
        if (generation == HeaderGeneration::older) return false;
        const bool endOrHeader = q + TLMRecord::kSize > readable || hasHeaderMark(bytesAt(q, 4).data());
        if (!endOrHeader && !recordsRunOnAt(q, anyRecords())) return false;
    }
    // Behind the headers a header or a record begins right there, never a
    // few bytes off: a header read off its place has its neighbours' marks
    // off their places too.
    for (std::uint64_t k = 1; k <= 3; ++k) {
        const std::span<const std::uint8_t> before = bytesAt(q - k, 4);
        const std::span<const std::uint8_t> after = bytesAt(q + k, 4);
        if (q - k + 4 <= readable && before.size() == 4 && hasHeaderMark(before.data())) return false;
        if (q + k + 4 <= readable && after.size() == 4 && hasHeaderMark(after.data())) return false;
    }
    return true;
}

bool TLMParser::recordsWithoutHeaderIn(std::uint64_t from, std::uint64_t to) const {
    std::uint64_t at = from;
    while (const std::optional<Footing> found = nextFooting(at, &anyRecords(), at)) {
        if (found->at + kRecordsChecked * TLMRecord::kSize > to) return false;
        if (!found->header) return true;
        at = found->at + 1;
    }
    return false;
}

}  // namespace veltrana
