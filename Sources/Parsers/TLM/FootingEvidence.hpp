#pragma once

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Core/Support/FileReading.hpp"
#include "Parsers/TLM/FootingBounds.hpp"
#include "Parsers/TLM/Session.hpp"
#include "Parsers/TLM/TLMRecord.hpp"

namespace veltrana {

// The rules by which a TLM log's bytes show a header or records, shared by
// the session search and by the reader once the sessions are found.
namespace footing {

// The bounds and weights themselves live in FootingBounds.hpp.

inline std::uint32_t ticksOf(const std::uint8_t* b) {
    std::uint32_t ticks;
    std::memcpy(&ticks, b, 4);
    return ticks;
}

// The one test of "this record follows that one": a record of time
// `ticks` follows one of time `previous` where it is not before it by more
// than the lag, nor later by more than `step` (in 64 bits, a lag is a step
// below zero). A header's mark is never a time. Callers that judge a step
// across a break, or inside a run, say so by `step`; nothing else differs.
inline bool follows(std::uint32_t previous, std::uint32_t ticks, std::uint32_t step = kUsualStep) {
    return (std::uint64_t{ticks} + kLag - previous <= std::uint64_t{step} + kLag) & (ticks != 0xFFFFFFFFu);
}

inline bool oneByteThroughout(const std::uint8_t* b, std::size_t count) {
    return std::all_of(b, b + count, [&](std::uint8_t x) { return x == b[0]; });
}

}  // namespace footing

// What a log's bytes say of themselves: whether a whole header stands at an
// offset, whether records run on from one, where the next of either is.
// It keeps no state of its own, so the session search and the reader after
// it ask the same questions of the same bytes and get the same answers.
class FootingEvidence {
public:
    FootingEvidence(const HeldBytes& bytes, const std::vector<FillerRun>& filler) : bytes_(bytes), filler_(filler) {}

    // What the records before a break tell of those that may follow it.
    struct RecordTrail {
        std::bitset<256> kinds;
        std::optional<std::uint32_t> lastTicks;
        std::uint32_t largestStep = 0;

        // Whether a record whose time's first `known` bytes (kTimeBytesKept
        // to three) are those at `b` runs on from the trail as a neighbour does. A
        // byte of a time tells a step of less than 256 only: the bound is
        // the trail's own largest step, not the usual one.
        bool begunBy(const std::uint8_t* b, std::uint64_t known) const;
        // Whether a record of this kind and time can follow the trail within
        // `step`: the one test each record of a run asks of those before it.
        bool admits(std::uint8_t kind, std::uint32_t ticks, std::uint32_t step) const {
            return kinds.test(kind) && (!lastTicks || footing::follows(*lastTicks, ticks, step));
        }
    };
    // Where reading can go on: at a header, or at a record boundary.
    struct Footing {
        std::uint64_t at = 0;
        bool header = false;
    };
    // The supplemental headers behind the main header at `p`, up to the
    // session's records.
    struct HeaderRun {
        std::uint32_t supplementalCount = 0;
        // The blocks among them that are not erased bytes.
        std::uint32_t shaped = 0;
        // Of those, the blocks with a supplemental block's type bytes (its
        // sensor twice) or an end of headers' (0x17 in byte 5).
        std::uint32_t formed = 0;
        // The sensor kinds the blocks name: kinds the session's records have.
        std::bitset<256> named;
        // Where the records start; right behind the main header unless the
        // run of headers ended (`ended`).
        std::uint64_t dataStart = 0;
        bool ended = false;
        std::uint32_t startTimestamp = 0;
        // Bytes put in among the blocks, [from, to): a block found a few
        // bytes off its place (see movedHeaderBlockNear).
        std::vector<std::pair<std::uint64_t, std::uint64_t>> putIn;
        std::int64_t moved = 0;  // bytes put in, less those taken out
        std::int64_t mainMoved = 0;  // of those, put into the main header (below zero: taken out)
        bool markTaken = false;  // a block whose mark damage from the block before took
    };
    // Where a run of headers may lie: its blocks start before `limit`
    // (where filler begins) and end by `end` (the bytes that can be read).
    struct HeaderBounds {
        std::uint64_t limit = 0;
        std::uint64_t end = 0;
    };
    // At most `most` blocks, each handed to `visit(header, byte 5)`.
    using HeaderVisit = std::function<void(const SupplementalHeader&, std::uint8_t)>;

    // The records of a session nothing is known of: any kind a radio of
    // either generation writes (the older radios' status byte among them),
    // but for the null kind that zeros read as, at any time. The one set of
    // kinds every walk that knows nothing of a session's own takes.
    static const RecordTrail& anyRecords();
    // Those kinds and the null kind: the records a run found behind a break
    // or a run of headers may begin with (a session's first records may be
    // null ones), where what follows bears them out.
    static const std::bitset<256>& anyRecordsOrNull();

    std::span<const std::uint8_t> bytesAt(std::uint64_t offset, std::size_t count) const;
    // How far from `at` the bytes can be read at once: the inside of a long
    // filler run is not held.
    std::uint64_t readableEnd(std::uint64_t at) const;

    // The first offset from `from` on, before `before`, where a whole
    // header stands or, with a trail, records run on from it; nothing
    // before the end of the bytes. A header whose mark was worn is found
    // behind its first supplemental block, from `floor` on. With `solid`,
    // records must run on for that many of them.
    std::optional<Footing> nextFooting(std::uint64_t from, const RecordTrail* trail, std::uint64_t floor,
                                       std::size_t solid = 1, std::uint64_t before = UINT64_MAX) const;
    // The evidence that a main header stands at an offset, each piece worth
    // its weight; a header stands where the sum reaches the threshold. A
    // worn mark costs only its worn bytes, so that the rest of a header's
    // layout bears it out wherever damage took a byte or two; the blocks
    // behind weigh most, for nothing but a header has them behind it.
    struct HeaderScore {
        // The weights of each piece: footing::weights.
        enum class TypeBytes : std::uint8_t { mainHeader, damaged, supplemental, endOfHeaders };
        int markBytes = 0;
        bool newerMark = false;
        TypeBytes typeBytes = TypeBytes::damaged;
        bool bind = false;
        bool name = false;
        int blocks = 0;
        int markedBlocks = 0;
        bool endOfHeaders = false;
        bool blocksMoved = false;
        // Looked at only where it may decide the verdict or the header's
        // mark is not in place (it may read a run of records): false where
        // it is not.
        bool recordsBehind = false;
        // A mark 1-3 bytes off where the records begin, the header's own
        // not four 0xFF bytes between others.
        bool markOffPlace = false;
        // A block of its run whose mark damage from the block before took.
        bool markTaken = false;

        int total() const;
        // The verdict: the sum reaches the threshold, and nothing rules the
        // header out whatever the sum (no main header has an end of
        // headers' type byte, and one read off its place has its
        // neighbours' marks off theirs).
        bool reaches() const {
            return typeBytes != TypeBytes::endOfHeaders && !markOffPlace && total() >= footing::weights::kThreshold;
        }
    };
    // What the bytes at `at` show of a main header with its run of headers
    // behind it: the one judge of a header every walk of a log asks.
    HeaderScore headerScoreAt(std::uint64_t at) const;
    // Where a whole header stands for the candidate mark at `at`: there, or,
    // where the block there is a supplemental one, the main header before
    // it (from `floor` on) whose mark was worn.
    std::optional<std::uint64_t> wholeHeaderFor(std::uint64_t at, std::uint64_t floor) const;
    // A run of whole records from an offset: how many follow one another,
    // each of the kinds asked, not one byte throughout, the first following
    // the time before (where there is one) within the largest jump and each
    // next its neighbour within the largest step; and what ended it.
    struct RecordRun {
        enum class End : std::uint8_t { counted, bytesEnd, header, notRecord };
        std::size_t whole = 0;
        std::size_t nulls = 0;  // of them, records of the null kind
        std::uint32_t firstTicks = 0;
        std::uint32_t secondTicks = 0;
        End end = End::counted;
        std::uint64_t endAt = 0;
    };
    RecordRun recordRunAt(std::uint64_t at, const std::bitset<256>& kinds, std::optional<std::uint32_t> before,
                          std::size_t most) const;
    // Whether records stand at `at` on a grid of their own: a few whole
    // ones, each of a kind the trail has, their times running on from the
    // trail's last. With `solid`, at least that many must, or as many
    // before a header.
    bool recordsRunOnAt(std::uint64_t at, const RecordTrail& trail, std::size_t solid = 1) const;
    // Whether the record at `r` runs on into the one at `next`, whole
    // records both, as neighbours do: the one test of records found before
    // others that run on.
    bool runsInto(std::uint64_t r, std::uint64_t next) const;
    // The session's start time as the record at `at`, its first, tells it:
    // a session-start record's time, else none.
    std::uint32_t startTimestampAt(std::uint64_t at, HeaderGeneration generation) const;
    // The records before `end`, back to `gridStart` at most.
    RecordTrail trailBefore(std::uint64_t end, std::uint64_t gridStart) const;
    // Whether records run on among themselves in [from, to), for the warning
    // of a stretch skipped that holds them.
    bool recordsWithoutHeaderIn(std::uint64_t from, std::uint64_t to) const;

    // The one walk of a run of header blocks behind the main header at `p`.
    HeaderRun walkHeaderRun(std::uint64_t p, HeaderBounds bounds, HeaderGeneration generation, std::uint32_t most,
                            const HeaderVisit& visit = {}) const;
    // Where the records behind an end of headers at `q` begin: a few bytes
    // off where bytes were put into that block or taken out of it. With
    // `headerToo` (the end of headers was read whole), the next session's
    // main header may stand there instead, the session having no records.
    std::uint64_t recordsBeginNear(std::uint64_t q, HeaderBounds bounds, bool headerToo = false) const;

protected:
    const HeldBytes& bytes_;
    // The runs of filler in the file, which no record is cut from.
    const std::vector<FillerRun>& filler_;

private:
    struct RunWalk;
    // What stands where the records behind a run of headers begin (at
    // `q`): what bears the headers out, a header's mark a few bytes off
    // (the headers read off their places), or neither.
    enum class Behind : std::uint8_t { borneOut, markOffPlace, nothing };
    Behind behindHeadersAt(std::uint64_t q, std::uint64_t readable) const;
    // Where the block that should stand at `q` stands, a few bytes off,
    // where bytes put into the block before it or taken out of it moved
    // the rest of the run (a `RunBlock::whole` one).
    std::optional<std::uint64_t> movedHeaderBlockNear(std::uint64_t q, HeaderBounds bounds,
                                                      std::uint64_t reach = footing::kMostBlockPutIn) const;
    // What the block at `at` is to a run of headers, read once for every
    // walk's step, move and look for the records behind: none of a run's
    // (outside the bounds, or neither marked nor shaped as a header block);
    // one whose mark damage wore, wiped or took, with the layout of a
    // supplemental block around it; a whole mark and a main header's type
    // bytes, the mark not running on (another run's first block); any other
    // whole mark; or a supplemental block or end of headers whole, which a
    // run's move may have put there.
    enum class RunBlock : std::uint8_t { none, damaged, mainHeader, marked, whole };
    RunBlock runBlockAt(std::uint64_t at, HeaderBounds bounds) const;
    // The block at `q` read with the byte before it (see HeaderBlock), or
    // the reading of no block where fewer than its bytes are left.
    HeaderBlock blockAt(std::uint64_t q) const;
    // One step of walkHeaderRun at the block at `q`: false where the run ends.
    bool walkBlock(RunWalk& walk, std::uint64_t& q) const;
    // Moves the rest of the run from `from` to `to`, where it may stand so
    // far off: false where it may not.
    bool moveRun(RunWalk& walk, std::uint64_t from, std::uint64_t to) const;

    friend class FootingSearch;
};

}  // namespace veltrana
