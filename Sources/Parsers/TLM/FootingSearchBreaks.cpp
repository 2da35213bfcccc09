// How the TLM reader finds its footing again where the run of records
// breaks: a failed copy's zeros or an erased card's 0xFF bytes, wherever
// they lie and on whatever grid, or a header block among records. What
// follows is read only from a whole header or from a record boundary whose
// records are plausibly the session's own, so that no misaligned bytes
// become readings; the stretch skipped is taken out and named in a warning.

#include "Parsers/TLM/FootingSearch.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

#include "Core/Support/Format.hpp"

namespace veltrana {

using namespace footing;

struct FootingSearch::Break {
    std::uint64_t recordsEnd = 0;  // where the open session's records end
    std::uint64_t trailEnd = 0;    // where its last whole record before the break ends
    std::uint64_t stretchStart = 0;
    std::uint64_t fillerEnd = 0;
    // Where the records broke off at a run of one byte too short to be
    // filler. Such a run may be a record's own last bytes, moved there by
    // bytes put inside it or taken out of it on into a later record.
    std::optional<std::uint64_t> brokeAt;
    // Tried first: where a header's mark most likely stands, [headerFrom,
    // headerTo), searched as any stretch is (see bestCandidate); then, in
    // order, where a record most likely starts.
    std::uint64_t headerFrom = 0;
    std::uint64_t headerTo = 0;
    std::vector<std::uint64_t> recordFirst;
    std::uint64_t searchFrom = 0;  // then every offset from here on
    // The time of the record at a break that is neither filler nor a run of
    // one byte, where that record has a kind of the session's and its time
    // is out of line with the last one read (`lastTicks`): what broke may be
    // its time alone (see landAt).
    std::optional<std::uint32_t> brokenTicks;
    std::uint32_t lastTicks = 0;
    // Whether records found first (recordFirst) stand right behind what
    // broke: not the grid tried behind a record that broke.
    bool firstRightBehind = true;
    // Where a card's wipe began, where the break is one: filler one byte over
    // whole aligned sectors, with a few bytes of its value either side (the
    // bytes of the records it met).
    std::optional<std::uint64_t> wipeStart;

    // Whether records at `at` stand on the grid of those before the break.
    bool onTheirGrid(std::uint64_t at) const { return at >= recordsEnd && (at - recordsEnd) % TLMRecord::kSize == 0; }
    // Whether the break is such a wipe and a session began in it, its
    // header lost with it: the records behind (the first at time `ticks`)
    // stand off the grid of those before as header blocks put them, or on
    // it with their clock gone on from the last before (`last`) further
    // than the records the wipe took could step (each at most the trail's
    // largest step).
    bool wipeTookHeader(std::uint64_t at, std::optional<std::uint32_t> last, std::uint32_t largestStep,
                        std::uint32_t ticks) const {
        if (at < recordsEnd || !wipeStart) return false;
        if (!onTheirGrid(at)) return true;
        const std::uint64_t taken = (at - trailEnd) / TLMRecord::kSize;
        return last && ticks > *last && ticks - *last > taken * std::max<std::uint64_t>(largestStep, 1);
    }
};

std::uint64_t FootingSearch::regainFooting(const FillerRun& run, std::optional<std::uint64_t> brokeAt) {
    Break lost;
    lost.brokeAt = brokeAt;
    // Records run on from the grid's start in steps of a record: a record
    // that only reaches into the filler may be the log's own (its last
    // bytes may be the filler's byte; see below).
    lost.trailEnd = gridStart_ + (std::max(run.start, gridStart_) - gridStart_) / TLMRecord::kSize * TLMRecord::kSize;
    lost.recordsEnd = lost.trailEnd + (run.start > lost.trailEnd ? TLMRecord::kSize : 0);
    lost.stretchStart = run.start;
    const std::uint64_t end = run.end();
    lost.fillerEnd = end;
    const std::uint64_t firstSector = (run.start + kSector - 1) / kSector * kSector;
    const std::uint64_t lastSector = end / kSector * kSector;
    if (firstSector < lastSector && (firstSector - run.start) + (end - lastSector) < kWipeSlack) {
        lost.wipeStart = firstSector;
    }
    // What follows filler may begin in the filler's byte: a header's mark
    // merges with erased bytes, a record's time may begin with up to three
    // of either byte.
    lost.headerFrom = run.byte == 0xFF ? end - 4 : end;
    lost.headerTo = lost.headerFrom + 1;
    lost.recordFirst = {end, end - 1, end - 2, end - 3};
    lost.searchFrom = end + 1;
    return regainFooting(lost);
}

// What the records before a break say of where reading lands behind it.
struct FootingSearch::Landing {
    bool inRecords = false;
    RecordTrail trail;
    // The time of the record that reaches into the break, where it is the
    // log's own (see landingBefore); and of the last record before the break
    // that is the log's own, that one or the trail's last.
    std::optional<std::uint32_t> reaching;
    std::optional<std::uint32_t> last;
    // The records behind the break run on among themselves, their clock
    // gone on from another time (the session's own grid, see Candidate):
    // nothing was lost.
    bool clockJumped = false;
};

// A place behind a break where reading may go on, and what stands there:
// every break's candidates right behind it are ranked by one order, and
// only where none stands is the first footing further on taken. A whole
// header outweighs any records. Records that run on from the session's last
// one read (a run's length of them, or as far as the bytes or a whole header
// let them: over the same stretch, no place has more of them than another)
// outweigh those that do not, so that a grid a few bytes off wins only where
// the session's own grid's records do not follow; the session's own grid,
// its records running on among themselves, breaks the tie, and alone (its
// clock jumped or started again) still outweighs nothing.
struct FootingSearch::Candidate {
    std::uint64_t at = 0;
    bool header = false;
    bool follows = false;
    bool ownGrid = false;
    bool rightBehind = false;
    // Records whose header the break took, a session of their own.
    bool headerless = false;

    // Ranked by what it holds, in the order above: header, then records
    // that follow, then the session's own grid.
    auto rank() const { return std::make_tuple(header, follows, ownGrid); }
};

std::uint64_t FootingSearch::regainFooting(const Break& lost) {
    const std::uint64_t size = bytes_.size();
    const Landing landing = landingBefore(lost);
    const bool inRecords = landing.inRecords;
    const RecordTrail& trail = landing.trail;
    // Nothing is read inside a record kept; a slot the break took less than
    // a record's time and kind of is none.
    const std::uint64_t floor = !inRecords ? 0 : landing.reaching ? lost.recordsEnd : lost.trailEnd;
    // A main header whose mark the break wore may begin a few bytes before
    // it, where the first bytes of its mark are still whole; the block
    // behind the break is then its first supplemental one.
    const std::uint64_t headerFloor = std::max(floor, lost.stretchStart - std::min<std::uint64_t>(lost.stretchStart, 3));
    // A header may begin behind the time and kind of the record that
    // reaches into the break: that record was cut short there.
    const std::uint64_t cutFloor = landing.reaching ? std::min(floor, lost.trailEnd + 5) : floor;
    std::optional<Candidate> best = bestCandidate(lost, trail, {floor, headerFloor, cutFloor});
    if (!best) best = candidateFurtherOn(lost, inRecords ? &trail : nullptr, floor, headerFloor);
    // Records standing where a wipe took a session's header open a session
    // of their own, as records whose header the break took do.
    if (best->headerless || (!best->header && best->at < size && numbered() &&
                             lost.wipeTookHeader(best->at, landing.last, trail.largestStep,
                                                 ticksOf(bytesAt(best->at, 4).data())))) {
        return openBehind(lost, landing, floor, best->at);
    }
    Landing chosen = landing;
    chosen.clockJumped = best->ownGrid && !best->follows;
    if (inRecords && !openRecords_.first && !best->header && best->at < size) {
        return landAtSessionsFirst(lost, chosen, best->at, best->rightBehind);
    }
    return landAt(lost, chosen, best->at, best->header, best->rightBehind);
}

FootingSearch::Landing FootingSearch::landingBefore(const Break& lost) const {
    Landing landing;
    landing.inRecords = recordsOpen();
    if (!landing.inRecords) return landing;
    landing.trail = trailBefore(lost.trailEnd, gridStart_);
    // A record that reaches into the break is the log's own (its last bytes
    // happen to be the filler's byte) when its time and kind lie before the
    // break and run on from the records before, and what follows the break
    // stands right behind it, a record then running on in time from it as
    // from a neighbour (see landAt). Otherwise the break cut into the log's
    // blocks, that record's among them.
    const std::span<const std::uint8_t> record = bytesAt(lost.trailEnd, 5);
    if (lost.recordsEnd > lost.trailEnd && record.size() == 5 &&
        landing.trail.admits(record[4], ticksOf(record.data()), kLargestStep)) {
        landing.reaching = ticksOf(record.data());
    }
    landing.last = landing.reaching ? landing.reaching : landing.trail.lastTicks;
    return landing;
}

FootingSearch::Candidate FootingSearch::candidateFurtherOn(const Break& lost, const RecordTrail* trail,
                                                           std::uint64_t floor, std::uint64_t headerFloor) const {
    const std::uint64_t size = bytes_.size();
    const std::optional<Footing> found = nextFooting(std::max(lost.searchFrom, floor), trail, headerFloor);
    // Records whose header the break took: a session of their own.
    if (const auto headerless = headerlessRecords(lost, floor, found)) {
        Candidate c{*headerless};
        c.headerless = true;
        return c;
    }
    if (found) return {found->at, found->header, !found->header};
    // Nothing readable follows: the filler is the log's end (less than a
    // record behind it), or what lies behind it is none of these records (a
    // session whose header it took), which shows nothing of the record it
    // cut.
    return {size, false, 0, false, lost.fillerEnd == 0 || lost.fillerEnd + TLMRecord::kSize > size};
}

std::uint64_t FootingSearch::openBehind(const Break& lost, const Landing& landing, std::uint64_t floor,
                                        std::uint64_t at) {
    // Where the blocks of their header stand whole before them, only the
    // bytes between were damaged: the session is that header's.
    if (const auto remains = headerRemainsBefore(floor, at)) {
        landAt(lost, landing, remains->first, true, false);
        return openSessionAtRemains(remains->first, remains->second);
    }
    // At the file's start, where no header's remains stand before them, the
    // records before the run are its own as far back as each runs on into
    // the next.
    if (sessions_.empty() && !recordsOpen()) at = recordsBackTo(at, floor);
    landAt(lost, landing, at, true, false);
    return openHeaderlessSession(at);
}

std::uint64_t FootingSearch::landAt(const Break& lost, const Landing& landing, std::uint64_t at, bool header,
                                    bool rightBehind) {
    const std::uint64_t size = bytes_.size();
    const bool inRecords = landing.inRecords;
    const RecordTrail& trail = landing.trail;
    // A header behind the break shows nothing of what the break took: the
    // record reaching into it may be cut, and no byte of it is read. Records
    // bear it out where the first follows it as a neighbour does, within the
    // usual step (filler written over a log takes thousands of records), or
    // where their clock went on from another time and nothing was lost.
    const bool keepsReaching =
        landing.reaching && !header &&
        (at >= size || landing.clockJumped || follows(*landing.reaching, ticksOf(bytesAt(at, 4).data())));
    // A break in a record's time alone: the first record behind it on the
    // grid reading goes on at (its own, or one the few bytes put into that
    // time moved) runs on from the record before the broken one, that time
    // a byte or two from one between them. Nothing was put in or taken out
    // before it, and the record before is whole, or the damage's own, where
    // what follows runs on from it as from a neighbour.
    const std::uint64_t behindBroken = lost.recordsEnd + TLMRecord::kSize;
    const bool stray = lost.brokenTicks && at >= behindBroken && at < size &&
                       timeWornBetween(*lost.brokenTicks, lost.lastTicks,
                                       ticksOf(bytesAt(behindBroken + (at - behindBroken) % TLMRecord::kSize, 4).data()));
    // A wipe begins at its first sector: a record that ends before it is
    // whole, whatever its last bytes.
    const bool beforeWipe = landing.reaching && lost.wipeStart && lost.recordsEnd <= *lost.wipeStart;
    // A header whose mark stands where the records broke off, what was put
    // into it or none between, cut none of them; damage that runs from
    // inside the last record on into a worn header cut that record, whatever
    // its first bytes say.
    const bool kept = ((rightBehind || stray) && keepsReaching) || beforeWipe ||
                      (header && lost.stretchStart >= lost.recordsEnd && markSplitAround(lost.recordsEnd, at));
    std::uint64_t recordsEnd = kept ? lost.recordsEnd : lost.trailEnd;
    // Where the records end at a short run that begins behind the break,
    // among bytes that are not the run's, with records off their grid or a
    // header less than a record behind it, bytes were put in or taken out at
    // or before the break: the record before it may be cut, as at any other
    // break, and is kept only where what stands at the break begins as its
    // neighbour would (a record's time going on from it, a header's mark
    // split around those bytes). A run right at the break, a header block's
    // mark or filler put between records, says nothing of the record before
    // it; nor does a header further on.
    if (lost.brokeAt && recordsEnd == *lost.brokeAt && lost.stretchStart > recordsEnd &&
        recordsEnd >= gridStart_ + TLMRecord::kSize && at < (header ? recordsEnd + TLMRecord::kSize : size) &&
        !lost.onTheirGrid(at)) {
        const bool begun = header ? markSplitAround(recordsEnd, at)
                                  : trail.begunBy(bytesAt(recordsEnd, 4).data(), lost.stretchStart - recordsEnd);
        if (!begun) recordsEnd -= TLMRecord::kSize;
    }
    // Where none of the grid's records before the break stands, those
    // before the records found behind it on another grid, back to the
    // grid's start, are theirs where each follows into the next as
    // neighbours do, as a session's first ones behind its header blocks are.
    if (inRecords && !header && at < size && recordsEnd == gridStart_ && !lost.onTheirGrid(at)) {
        at = recordsBackTo(at, recordsEnd);
    }
    const std::uint64_t stretchStart = inRecords ? recordsEnd : lost.stretchStart;
    if (at > stretchStart) found_.skipped.emplace_back(stretchStart, at);
    if (!inRecords) return at;
    if (header || at >= size) {
        found_.dataEnds.back() = std::max(gridStart_, recordsEnd);
    } else {
        if (at > recordsEnd) found_.gaps.emplace_back(recordsEnd, at);
        gridStart_ = at;
    }
    return at;
}

bool FootingSearch::markSplitAround(std::uint64_t end, std::uint64_t at) const {
    if (at <= end) return at == end;
    // Bytes put into a mark leave its first bytes where it stood and the
    // rest ending the block behind them; a record's last bytes, moved there
    // by bytes put into it, begin otherwise. Only a record ending in the
    // mark's byte reads as both, and then either reading holds its bytes.
    const std::span<const std::uint8_t> stretch = bytesAt(end, at + 4 - end);
    if (stretch.size() < at + 4 - end) return false;
    const auto erased = [](std::uint8_t b) { return b == 0xFF; };
    const auto first = std::ranges::find_if_not(stretch, erased) - stretch.begin();
    const std::span<const std::uint8_t> mark = stretch.last(4);
    const auto last = std::find_if_not(mark.rbegin(), mark.rend(), erased) - mark.rbegin();
    return first > 0 && first + last >= 4;
}

std::optional<FootingSearch::Candidate> FootingSearch::bestCandidate(const Break& lost, const RecordTrail& trail,
                                                                     Floors floors) const {
    const std::uint64_t size = bytes_.size();
    // A whole header outweighs any records, and the first of equals wins:
    // the first header found is the best. Its candidates are searched as
    // the next footing searches any stretch: a landing reads no header
    // where that search, from the same place, would step over to another.
    if (const std::optional<Footing> header =
            nextFooting(std::max(lost.headerFrom, floors.cut), nullptr, floors.header, 1, lost.headerTo)) {
        return Candidate{header->at, true};
    }
    if (!recordsOpen()) return std::nullopt;
    // Only the session's own grid may go on at another time, and only behind
    // a break that is no filler (filler's length tells what it took):
    // less than a header block behind it, no header's remains nor a lost
    // block stands there, so such records are the session's own. Looked for
    // in that short stretch alone, so that a log of such breaks is read in
    // one pass.
    RecordTrail own = trail;
    own.lastTicks.reset();
    const bool ownGridLooked = lost.fillerEnd == 0;
    std::optional<Candidate> best;
    // Whether the candidate at `at` is the best so far; nothing outweighs
    // records that follow on the session's own grid.
    const auto weigh = [&](std::uint64_t at, bool rightBehind) {
        if (at < floors.records || at >= size) return false;
        const Candidate c{at, false, recordsRunOnAt(at, trail),
                          ownGridLooked && lost.onTheirGrid(at) && recordsRunOnAt(at, own, kRunLength), rightBehind};
        if (c.rank() > (best ? *best : Candidate{}).rank()) best = c;
        return best && best->follows && best->ownGrid;
    };
    for (const std::uint64_t at : lost.recordFirst) {
        if (weigh(at, lost.firstRightBehind)) return best;
    }
    if (!ownGridLooked) return best;
    const std::uint64_t end = std::min(size, lost.recordsEnd + MainHeader::kSize);
    std::uint64_t at = std::max({floors.records, lost.recordsEnd, gridStart_});
    at += (TLMRecord::kSize - (at - gridStart_) % TLMRecord::kSize) % TLMRecord::kSize;
    for (; at < end; at += TLMRecord::kSize) {
        if (weigh(at, true)) return best;
    }
    return best;
}

std::optional<std::uint64_t> FootingSearch::headerlessRecords(const Break& lost, std::uint64_t floor,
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
    // Outside a session's records, only the file's start, before any
    // header, is where a header's remains stand.
    const bool headerTaken = recordsOpen() || sessions_.empty();
    if (!headerTaken || !numbered() || from >= end) return std::nullopt;
    // Before any header, records that run on among themselves from the
    // file's start right up to a whole header are a session's however few:
    // nothing but a log's first records stands there.
    const bool fileStart = sessions_.empty() && !recordsOpen();
    if (fileStart && footing && footing->header) {
        const RecordRun first = recordRunAt(from, anyRecords().kinds, std::nullopt, kHeaderlessRun);
        if (first.whole > 0 && first.end == RecordRun::End::header && first.endAt == footing->at) {
            return from;
        }
    }
    const std::optional<Footing> run = nextFooting(from, &anyRecords(), from, kHeaderlessRun);
    if (!run || run->header || run->at >= end) return std::nullopt;
    return run->at;
}

bool FootingSearch::timeWornBetween(std::uint32_t ticks, std::uint32_t last, std::uint32_t next) {
    // Each time a neighbour of both, against the damaged one with all but
    // kTimeBytesKept of its bytes left out: a flipped bit, or bytes written
    // over.
    for (std::uint32_t t = last - std::min(last, kLag); t <= last + kUsualStep; ++t) {
        if (!follows(last, t) || !follows(t, next)) continue;
        const std::uint32_t differing = t ^ ticks;
        int bytes = 0;
        for (int b = 0; b < 4; ++b) bytes += ((differing >> (8 * b)) & 0xFFu) != 0;
        if (4 - bytes >= static_cast<int>(kTimeBytesKept)) return true;
    }
    return false;
}

std::size_t FootingSearch::recordsFollowingAt(std::uint64_t at) const {
    if (!openRecords_.hasLast) return 0;
    return recordRunAt(at, openRecords_.kinds, openRecords_.last, kRunLength).whole;
}

FillerRun FootingSearch::oneByteRunThrough(std::uint64_t p) const {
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
    return FillerRun{start, end - start, byte};
}

std::uint64_t FootingSearch::regainFootingAtBreak(std::uint64_t p) {
    // The session's own grid goes on behind the record that broke it unless
    // bytes were put in or taken out: a grid a few bytes off wins only where
    // more of its records follow the last one read than the grid's do. Bytes
    // read off their grid run on among themselves now and then (a kind and
    // a payload byte of 0xFF for the top of a time); they never follow the
    // session's own records as its grid does.
    std::optional<std::uint64_t> moved = movedGridAt(p);
    const std::uint32_t last = openRecords_.last;
    // Counted as far as they follow, not only where a whole run does: a
    // grid a few bytes off whose records follow for a few only still
    // outweighs the session's own whose first one does not.
    const std::size_t onGrid = recordsFollowingAt(p + TLMRecord::kSize);
    if (moved && recordsFollowingAt(*moved) <= onGrid) moved.reset();
    // The record at the break begins with a time in line: what broke it lies
    // behind its time, and the record before is whole. Or it has a kind of
    // the session's and a time out of line (`broken`): what broke may be its
    // time alone, as where that time, a byte or two of it put right, runs on
    // from the record before and into the grid behind.
    const std::uint32_t ticks = ticksOf(bytesAt(p, 4).data());
    const bool timeInLine = openRecords_.hasLast && follows(last, ticks);
    std::optional<std::uint32_t> broken;
    if (openRecords_.hasLast && !timeInLine && openRecords_.kinds.test(bytesAt(p + 4, 1)[0])) broken = ticks;
    const bool timeWorn =
        broken && onGrid > 0 && timeWornBetween(*broken, last, ticksOf(bytesAt(p + TLMRecord::kSize, 4).data()));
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
    const FillerRun run = oneByteRunThrough(p);
    // A run of one byte that ends with a worn time, the grid going on
    // behind it, is the record's own bytes (a time's zero top bytes, a
    // payload's zeros before them) with the damage's among them: no filler.
    if (!(timeWorn && run.end() == p + 4) && run.length >= 4) return regainFooting(run, p);
    // Anything else: where it began is not to be told, so the record before
    // it may be cut, and is kept only where what follows shows it whole.
    Break lost;
    lost.recordsEnd = p;
    lost.trailEnd = p >= gridStart_ + TLMRecord::kSize && !timeInLine ? p - TLMRecord::kSize : p;
    lost.brokenTicks = broken;
    lost.lastTicks = last;
    // The grid right behind the record that broke is tried first; before
    // it, a header whose mark begins inside the record before the break,
    // behind its time and kind (a log cut off in its last record, another
    // log's headers behind it).
    lost.recordFirst = {p + TLMRecord::kSize};
    lost.firstRightBehind = false;
    lost.headerFrom = lost.trailEnd + 5;
    lost.headerTo = lost.recordsEnd;
    lost.stretchStart = p;
    lost.searchFrom = p + 1;
    return regainFooting(lost);
}

std::uint64_t FootingSearch::regainFootingAtStart(std::uint64_t p) {
    Break start;
    start.recordsEnd = start.trailEnd = start.stretchStart = start.searchFrom = p;
    const std::size_t skipped = found_.skipped.size();
    const std::uint64_t at = regainFooting(start);
    // A file without a session is said to be one once, not as a stretch
    // skipped too.
    if (at >= bytes_.size() && !recordsOpen()) found_.skipped.resize(skipped);
    return at;
}

std::uint64_t FootingSearch::recordsBackTo(std::uint64_t at, std::uint64_t end) const {
    // Those before the records found, back to where the records kept or
    // the header blocks end, are theirs where each runs on into the next
    // (see runsInto). A run found behind a break asks more of its first
    // records than a session's first ones may show (a null record among
    // them): where the open session has none read yet, or no session is
    // open before the log's first header, they reach back any number of
    // records; elsewhere a run's length at most.
    const bool sessionsFirst = recordsOpen() ? !openRecords_.first : sessions_.empty();
    const std::size_t most = sessionsFirst ? SIZE_MAX : kRunLength;
    std::uint64_t first = at;
    for (std::size_t k = 0; k < most && first >= end + TLMRecord::kSize; ++k) {
        if (!runsInto(first - TLMRecord::kSize, first)) break;
        first -= TLMRecord::kSize;
    }
    return first;
}

std::uint64_t FootingSearch::landAtSessionsFirst(const Break& lost, const Landing& landing, std::uint64_t at,
                                                 bool rightBehind) {
    // Reading goes on at records behind a break where the open session has
    // none read yet: they are its own as far back as each runs on into the
    // next. Its first ones may begin before the place its headers gave them,
    // as far as its last header block may have lost all but its mark (only
    // behind a supplemental block, and no further than the session keeps
    // its headers' move).
    Session& session = sessions_.back();
    const std::int64_t start = session.startOffset();
    const std::int64_t headersEnd = start - session.moved();
    const std::int64_t room = session.supplementalHeaderCount() == 0
                                  ? start
                                  : std::max(start - static_cast<std::int64_t>(kMostBlockTakenOut),
                                             headersEnd - Session::kMostMoved);
    const std::uint64_t place = gridStart_;
    const std::uint64_t first = recordsBackTo(at, static_cast<std::uint64_t>(std::max<std::int64_t>(room, 0)));
    if (first < place) {
        // The records begin before their place: the session's do.
        const std::int64_t moved = session.moved() + static_cast<std::int64_t>(first) - start;
        session = Session(session.sessionNumber(), session.headerOffset(), startTimestampAt(first, session.generation()),
                          session.model(), session.supplementalHeaderCount(), static_cast<int>(moved));
        gridStart_ = first;
        return landAt(lost, landing, first, false, rightBehind);
    }
    // Where they do not reach back to it, the record at the session's
    // first place, with no record before it to follow, is its own where
    // they run on from it: the break lies behind it. The first of them,
    // right behind the break, may be the damaged one (even reaching into
    // it): then the next bears it out, and reading goes on there. One that
    // runs on from it and reaches into it shows it cut short.
    const std::uint64_t bearer = runsInto(place, first) ? first : first + TLMRecord::kSize;
    if (bearer >= place + TLMRecord::kSize && runsInto(place, bearer)) {
        openRecords_.first = ticksOf(bytesAt(place, 4).data());
        openRecords_.kinds.set(bytesAt(place + 4, 1)[0]);
        Break behind;
        behind.recordsEnd = behind.trailEnd = behind.stretchStart = place + TLMRecord::kSize;
        return landAt(behind, landing, bearer, false, rightBehind);
    }
    return landAt(lost, landing, first, false, rightBehind);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> FootingSearch::headerRemainsBefore(std::uint64_t from,
                                                                                         std::uint64_t at) const {
    // A run of no more blocks than a radio writes; the main header is the
    // first block of it, so the lowest offset whose run ends there is taken.
    constexpr std::uint64_t kReach = weights::kBlocksScored * MainHeader::kSize + TLMRecord::kSize;
    const std::uint64_t lowest = std::max(from, at > kReach ? at - kReach : 0);
    const std::uint64_t readable = readableEnd(lowest);
    for (std::uint64_t h = lowest; h + MainHeader::kSize <= at; ++h) {
        const std::span<const std::uint8_t> block = bytesAt(h, MainHeader::kSize);
        if (!hasHeaderMark(block.data())) continue;
        const std::optional<MainHeader> main = MainHeader::from(block, 0);
        if (!main) continue;
        const HeaderGeneration generation = main->byLayoutAlone ? HeaderGeneration::older : HeaderGeneration::marked;
        const HeaderRun run =
            walkHeaderRun(h, {std::min(readable, at), readable}, generation, Session::kMaxSupplementalHeaders);
        // Bytes taken out where the blocks meet the records leave the end of
        // headers reaching into the first record; bytes put in there, or
        // into the first record, leave the records whose run is found up to
        // two records and those bytes behind it.
        if (!run.ended || run.shaped == 0) continue;
        const std::uint64_t end = run.dataStart;
        const std::uint64_t first = recordsBackTo(at, end);
        const std::int64_t moved = static_cast<std::int64_t>(first) - static_cast<std::int64_t>(h) -
                                   (1 + std::int64_t{run.supplementalCount}) * static_cast<std::int64_t>(MainHeader::kSize);
        const bool near = end + 3 * TLMRecord::kSize > first && first + TLMRecord::kSize > end;
        if (near && std::abs(moved) <= Session::kMostMoved) return std::pair(h, first);
    }
    return std::nullopt;
}

std::uint64_t FootingSearch::openSessionAtRemains(std::uint64_t header, std::uint64_t at) {
    const std::span<const std::uint8_t> block = bytesAt(header, MainHeader::kSize);
    std::optional<MainHeader> main = MainHeader::from(block, 0);
    main->offset = static_cast<std::int64_t>(header);
    // Its records stand where the search found them, wherever the damage
    // left the end of its headers.
    settleWornHeader(*main, std::min(readableEnd(header), at), 0, at);
    const bool debug = host_.wants(LogCategory::debug);
    if (debug) log("Found Main Header at offset " + std::to_string(header) + ":", LogCategory::debug);
    const HeaderRun run = readHeaderRun(header, std::min(readableEnd(header), at), main->generation, debug);
    found_.skipped.insert(found_.skipped.end(), run.putIn.begin(), run.putIn.end());
    if (at > run.dataStart) found_.skipped.emplace_back(run.dataStart, at);
    const int n = static_cast<int>(sessions_.size()) + 1;
    const std::uint32_t startTimestamp = startTimestampAt(at, main->generation);
    beginSession(std::move(*main), n, startTimestamp, run.supplementalCount, at);
    openRecords_.kinds |= run.named;
    log("Created session #" + std::to_string(n) + " starting at offset 0x" + hexUpper(at) + " with " +
            std::to_string(run.supplementalCount) + " supplemental header(s)",
        LogCategory::info);
    return at;
}

}  // namespace veltrana
