// How the runs of header blocks are walked: a session's main header, its
// supplemental blocks and its end of headers, each possibly worn, moved a
// few bytes by bytes put in or taken out, or read as something else.

#include "Parsers/TLM/FootingEvidence.hpp"

#include <algorithm>
#include <cstdlib>

namespace veltrana {

using namespace footing;

// The walk's state, from one block of the run to the next.
struct FootingEvidence::RunWalk {
    HeaderRun run;
    std::uint64_t p = 0;
    HeaderBounds bounds;
    HeaderGeneration generation = HeaderGeneration::marked;
    const HeaderVisit* visit = nullptr;
    // Only a run whose main header has its mark whole may stand off its
    // places: a header read a few bytes off its place has its neighbours a
    // few bytes off too, and they would bear it out.
    bool movable = false;
    bool endOfHeaders = false;
    bool recordsPlaced = false;
};

// The one walk of a run of header blocks, shared by the session search, the
// footing's test for a whole header and the re-reading of a session's
// headers, so that all three stop where the others do.
FootingEvidence::HeaderRun FootingEvidence::walkHeaderRun(std::uint64_t p, HeaderBounds bounds,
                                                          HeaderGeneration generation, std::uint32_t most,
                                                          const HeaderVisit& visit) const {
    RunWalk walk;
    walk.run.dataStart = p + MainHeader::kSize;
    walk.p = p;
    walk.bounds = bounds;
    walk.generation = generation;
    walk.visit = &visit;
    walk.movable = hasHeaderMark(bytesAt(p, 4).data());
    HeaderRun& run = walk.run;
    // Filler ends a run of headers: erased bytes would read as headers.
    for (std::uint64_t q = p + MainHeader::kSize;
         q < bounds.limit && q + MainHeader::kSize <= bounds.end && run.supplementalCount < most;
         q += MainHeader::kSize) {
        if (!walkBlock(walk, q)) break;
    }
    // The records behind may begin a few bytes off: bytes were put into the
    // end of headers or taken out of it, or it was taken for a supplemental
    // block.
    if (walk.movable && !walk.recordsPlaced && run.supplementalCount > 0) {
        const std::uint64_t records = recordsBeginNear(run.dataStart, bounds, walk.endOfHeaders);
        if (records != run.dataStart && moveRun(walk, run.dataStart, records)) run.dataStart = records;
    }
    if (walk.endOfHeaders) run.startTimestamp = startTimestampAt(run.dataStart, generation);
    return run;
}

bool FootingEvidence::moveRun(RunWalk& walk, std::uint64_t from, std::uint64_t to) const {
    // Where the blocks stand a few bytes off their places, bytes were put in
    // or taken out before them; the block they went into or came out of is
    // still one of the run, though unreadable.
    HeaderRun& run = walk.run;
    const std::uint64_t p = walk.p;
    const std::int64_t by = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
    if (std::abs(run.moved + by) > Session::kMostMoved) return false;
    // Blocks that stand off by as much as a whole mark does ahead of them
    // bear out the header there, not this one.
    if (from == p + MainHeader::kSize && static_cast<std::int64_t>(p) + by >= 0) {
        const std::span<const std::uint8_t> mark =
            bytesAt(static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + by), 4);
        if (mark.size() == 4 && hasHeaderMark(mark.data())) return false;
    }
    run.moved += by;
    if (from == p + MainHeader::kSize) run.mainMoved = by;
    if (by > 0) run.putIn.emplace_back(from, to);
    return true;
}

bool FootingEvidence::walkBlock(RunWalk& walk, std::uint64_t& q) const {
    HeaderRun& run = walk.run;
    const HeaderBounds bounds = walk.bounds;
    if (walk.movable && !hasHeaderMark(bytesAt(q, 4).data())) {
        if (const std::optional<std::uint64_t> moved = movedHeaderBlockNear(q, bounds)) {
            if (!moveRun(walk, q, *moved)) return false;
            q = *moved;
        }
    }
    const std::span<const std::uint8_t> bytes = bytesAt(q, MainHeader::kSize);
    if (bytes.size() < MainHeader::kSize) return false;
    const HeaderBlock read = blockAt(q);
    const bool block = runBlockAt(q, bounds) != RunBlock::none;
    // A block that bytes were put into or taken out of: the run goes on a
    // few bytes off behind it. Whole blocks stand behind a main header right
    // where it ends, so such a block is never one.
    const std::uint64_t behind = q + MainHeader::kSize;
    // What is left of a damaged block's mark: one byte of it at least.
    const bool markLeft = walk.movable && read.markBytes > 0;
    // Behind a block whole in its layout only a few bytes moved it: far
    // off, marks among the records behind would read as blocks.
    const std::uint64_t reach = block && read.type != HeaderBlock::Type::mainHeader ? kMostBytesMoved : kMostBlockPutIn;
    const std::optional<std::uint64_t> movedTo =
        markLeft && runBlockAt(behind, bounds) != RunBlock::whole ? movedHeaderBlockNear(behind, bounds, reach) : std::nullopt;
    // Taken out of the optional once: GCC's flow analysis at -O1 loses track
    // of the optional's flag across the checks below.
    const bool moved = movedTo.has_value();
    const std::uint64_t next = movedTo.value_or(0);
    // A header block belongs to one session only: the next main header
    // opens the next session, even when no end-of-headers block came, or a
    // log of back-to-back headers would have each session walk (and keep)
    // all the headers after it. One with neither the newer radios' mark in
    // byte 9 nor a model name is a supplemental block whose type bytes
    // damage changed.
    const std::optional<MainHeader> main = block && !moved ? MainHeader::from(bytes, 0, HeaderMark::worn) : std::nullopt;
    if (main && !main->byLayoutAlone && (main->generation == HeaderGeneration::marked || !read.name().empty())) return false;
    // Its mark, worn or wiped, was judged by the block's layout above.
    std::optional<SupplementalHeader> header = block ? SupplementalHeader::from(bytes, 0) : std::nullopt;
    if (!header || (moved && header->isEndOfHeaders)) {
        if (moved) {
            if (!moveRun(walk, behind, next)) return false;
            ++run.supplementalCount;
            run.dataStart = next;
            q = next - MainHeader::kSize;
            return true;
        }
        // The end of headers itself, with the records a few bytes off behind it.
        const std::uint64_t records = markLeft ? recordsBeginNear(behind, bounds) : behind;
        if (records == behind || !moveRun(walk, behind, records)) return false;
        ++run.supplementalCount;
        run.dataStart = records;
        run.ended = true;
        walk.recordsPlaced = true;
        return false;
    }
    header->offset = static_cast<std::int64_t>(q);
    if (*walk.visit) (*walk.visit)(*header, bytes[5]);
    ++run.supplementalCount;
    // A record's payload of 0xFF reads as the mark followed by more of it.
    if (read.type != HeaderBlock::Type::erased) {
        ++run.shaped;
        run.markTaken = run.markTaken || read.markTaken;
        if (read.type != HeaderBlock::Type::mainHeader || read.markTaken) ++run.formed;
    }
    run.named.set(bytes[5]);
    // A header block is never a record: the records start behind the last
    // one, with or without an end-of-headers block. An older radio's run of
    // headers that ends without its end-of-headers block still ends where an
    // unmarked main header may stand.
    run.dataStart = q + MainHeader::kSize;
    if (walk.generation == HeaderGeneration::older) run.ended = true;
    // No radio writes blocks behind its end of headers: a whole one there had 0x16 read as 0x17.
    if (header->isEndOfHeaders && runBlockAt(behind, bounds) != RunBlock::whole) {
        run.ended = true;
        walk.endOfHeaders = true;
        return false;
    }
    return true;
}

std::optional<std::uint64_t> FootingEvidence::movedHeaderBlockNear(std::uint64_t q, HeaderBounds bounds,
                                                                  std::uint64_t reach) const {
    // The nearest first. A block more than a few bytes ahead with a whole
    // header block right before it that is none of a run's (a main header
    // of either radio; a mark running on into erased bytes put in is none)
    // is that header's, and so are those further on; a few bytes off, the
    // walk's move judges it (see moveRun). A block a whole block's length
    // ahead, or about that behind a worn mark at `q`, is the next of the
    // run: the block at `q` stands in its place, damaged, and the walk
    // takes it.
    const bool worn = blockAt(q).mark == HeaderMark::worn;
    for (std::uint64_t k = 1; k <= reach; ++k) {
        const bool pastWorn = worn && k + kMostBytesMoved >= MainHeader::kSize;
        if (!pastWorn && k % MainHeader::kSize != 0 && runBlockAt(q + k, bounds) == RunBlock::whole) {
            if (k > kMostBytesMoved && runBlockAt(q + k - MainHeader::kSize, bounds) == RunBlock::mainHeader) {
                return std::nullopt;
            }
            return q + k;
        }
        if (k <= kMostBlockTakenOut && k <= q && runBlockAt(q - k, bounds) == RunBlock::whole) return q - k;
    }
    return std::nullopt;
}

FootingEvidence::RunBlock FootingEvidence::runBlockAt(std::uint64_t at, HeaderBounds bounds) const {
    if (at >= bounds.limit || at + MainHeader::kSize > bounds.end) return RunBlock::none;
    const HeaderBlock block = blockAt(at);
    using Type = HeaderBlock::Type;
    if (block.mark == HeaderMark::whole) {
        if (block.type == Type::mainHeader && !block.markRunsOn) return RunBlock::mainHeader;
        if (block.type != Type::supplemental && block.type != Type::endOfHeaders) return RunBlock::marked;
        return MainHeader::from(bytesAt(at, MainHeader::kSize), 0) ? RunBlock::marked : RunBlock::whole;
    }
    // A worn mark on a block shaped as a supplemental one, which ends the
    // run or has a header block behind it: a header block whose mark was
    // damaged, and no record (a record is never shaped so). A mark wiped
    // to one byte throughout needs the header block behind it, as does one
    // that damage from the block before took.
    const bool worn = (block.mark == HeaderMark::worn || block.mark == HeaderMark::wiped) &&
                      block.type != Type::mainHeader;
    if (!worn && !block.markTaken) return RunBlock::none;
    if (block.mark == HeaderMark::worn && block.type == Type::endOfHeaders) return RunBlock::damaged;
    const std::uint64_t behind = at + MainHeader::kSize;
    const std::span<const std::uint8_t> next = bytesAt(behind, 4);
    if (behind >= bounds.limit || behind + 4 > bounds.end || next.size() < 4) return RunBlock::none;
    return hasHeaderMark(next.data()) ? RunBlock::damaged : RunBlock::none;
}

HeaderBlock FootingEvidence::blockAt(std::uint64_t q) const {
    // Read in one piece with the byte before: a piece of held bytes may be
    // read over by the next.
    const std::uint64_t from = q > 0 ? q - 1 : q;
    const std::span<const std::uint8_t> bytes = bytesAt(from, MainHeader::kSize + (q - from));
    if (bytes.size() < MainHeader::kSize + (q - from)) return {};
    if (q == 0) return HeaderBlock::read(bytes.data());
    return HeaderBlock::read(bytes.data() + 1, bytes[0]);
}

std::uint64_t FootingEvidence::recordsBeginNear(std::uint64_t q, HeaderBounds bounds, bool headerToo) const {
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
         timesFollow && r + TLMRecord::kSize <= end && r < q + kRunLength * TLMRecord::kSize;
         r += TLMRecord::kSize) {
        timesFollow = follows(ticksOf(recordAt(r - TLMRecord::kSize)), ticksOf(recordAt(r)));
        nullOnly = nullOnly && recordAt(r)[4] == rawValue(SensorType::nullSensor);
    }
    if (timesFollow && !nullOnly) return q;
    // Records a few bytes off: of kinds radios write, the null kind among
    // them but not a third of them; the first two as neighbours are, for bytes
    // put into the first record leave it a time out of line with the next.
    const std::bitset<256>& kinds = anyRecordsOrNull();
    const auto runOnAt = [&](std::uint64_t at) {
        if (at + TLMRecord::kSize > end) return false;
        const RecordRun run = recordRunAt(at, kinds, std::nullopt, kRunLength);
        if (run.end == RecordRun::End::notRecord || run.endAt > end) return false;
        if (run.whole >= 2 && !follows(run.firstTicks, run.secondTicks)) return false;
        return run.whole >= kRunLength && kRecordsPerNull * run.nulls < run.whole;
    };
    // The records on the headers' own grid behind the first run on: the
    // first alone is damaged (or whole, the break behind it: the walk's
    // landing tells), and a grid a few bytes off, whose records run on
    // among themselves as well (an older radio's read three bytes off do),
    // does not outweigh the headers' own.
    if (runOnAt(q + TLMRecord::kSize)) return q;
    // Or, behind a whole end of headers, the next session's main header, its
    // mark a few bytes off: bytes were put into the end of headers or taken
    // out of it, and this session has no records. (Behind a block the walk
    // could not read, a block of an older radio's run may read as a main
    // header.)
    for (std::uint64_t k = 1; k <= kMostBytesMoved; ++k) {
        for (const std::uint64_t at : {q + k, q - k}) {
            if (runOnAt(at)) return at;
            if (!headerToo || at + MainHeader::kSize > end) continue;
            // Read with a whole mark, a main header of either radio.
            if (runBlockAt(at, bounds) == RunBlock::mainHeader) return at;
        }
    }
    // Bytes put into the first record or taken out of it, or into the
    // second: the records behind the first begin a few bytes off. The first
    // is lost unless it runs on into them; then it is whole, and the walk's
    // landing behind it keeps it.
    for (std::uint64_t k = 1; k <= kMostBytesMoved; ++k) {
        for (const std::uint64_t at : {q + TLMRecord::kSize + k, q + TLMRecord::kSize - k}) {
            if (runOnAt(at)) return runsInto(q, at) ? q : at;
        }
    }
    return q;
}

}  // namespace veltrana
