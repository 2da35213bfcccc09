// What a TLM log's bytes say of themselves: where a whole header stands
// and where records run on. The session search and the reader after it ask
// here, so that every walk of a log reads its blocks alike.

#include "Parsers/TLM/FootingEvidence.hpp"

#include <algorithm>
#include <array>

namespace veltrana {

using namespace footing;

namespace {
constexpr std::uint8_t kUnnamedRadioKind = 0x0A;
}  // namespace

bool FootingEvidence::RecordTrail::begunBy(const std::uint8_t* b, std::uint64_t known) const {
    // At least the bytes of a time that tell where a record stood, and not
    // all four: a whole time is no worn one.
    if (!lastTicks || known < kTimeBytesKept || known >= 4) return false;
    const std::uint32_t mask = (1u << (8 * known)) - 1;
    std::uint32_t low = 0;
    std::memcpy(&low, b, known);
    // The time those bytes begin: the last one's high bytes and the known
    // low ones, carried up where the low bytes wrapped.
    std::uint64_t ticks = (std::uint64_t{*lastTicks} & ~std::uint64_t{mask}) | low;
    if (ticks < *lastTicks) ticks += std::uint64_t{mask} + 1;
    return ticks <= 0xFFFFFFFEu && follows(*lastTicks, static_cast<std::uint32_t>(ticks), largestStep);
}

std::span<const std::uint8_t> FootingEvidence::bytesAt(std::uint64_t offset, std::size_t count) const {
    if (offset >= bytes_.size()) return {};
    // A header block is far shorter than what at() hands out in one piece.
    return std::span<const std::uint8_t>(bytes_.at(offset),
                                         static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset)));
}

std::uint64_t FootingEvidence::readableEnd(std::uint64_t at) const {
    const std::uint64_t size = bytes_.size();
    // The first run whose unread middle ends after `at`.
    auto run = std::upper_bound(filler_.begin(), filler_.end(), at,
                                [](std::uint64_t o, const FillerRun& r) { return o + kFillerMargin < r.end(); });
    for (; run != filler_.end(); ++run) {
        if (run->length > 2 * kFillerMargin) return std::min(size, run->start + kFillerMargin);
    }
    return size;
}

std::optional<FootingEvidence::Footing> FootingEvidence::nextFooting(std::uint64_t from, const RecordTrail* trail,
                                                         std::uint64_t floor, std::size_t solid,
                                                         std::uint64_t before) const {
    std::uint64_t at = from;
    const std::uint64_t size = bytes_.size();
    while (at + 5 <= size && at < before) {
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
        // bytes a header's mark or a record's kind stands in; one offset
        // where fewer are at hand.
        const std::uint8_t* const piece = bytes_.at(at);
        const std::uint64_t pieceStart = at;
        const std::uint64_t pieceEnd =
            std::min(before, std::max(at + 5, std::min(readable, at + bytes_.reachFrom(at))) - 4);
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

std::optional<std::uint64_t> FootingEvidence::wholeHeaderFor(std::uint64_t at, std::uint64_t floor) const {
    // Erased bytes over a supplemental block's mark and type byte leave a
    // whole mark: such a block is no main header.
    const HeaderBlock block = blockAt(at);
    // A supplemental block never stands without its main header before it:
    // where that one's mark was worn or wiped, the block before is it.
    // Damage that wiped the main header and wore or wiped the mark of the
    // block behind it (or took its type byte too) left that one a
    // supplemental block too.
    if ((block.markTaken || block.type != HeaderBlock::Type::mainHeader) && at >= floor + MainHeader::kSize) {
        std::uint64_t main = at - MainHeader::kSize;
        while (main >= floor + MainHeader::kSize) {
            const HeaderBlock before = blockAt(main);
            if (!before.markTaken && (before.mark == HeaderMark::whole || before.type == HeaderBlock::Type::mainHeader)) {
                break;
            }
            main -= MainHeader::kSize;
        }
        if (headerScoreAt(main).reaches()) return main;
    }
    // Only where none stands there is the block a main header a bit flip
    // shaped as a supplemental one.
    if (!block.markTaken && headerScoreAt(at).reaches()) return at;
    return std::nullopt;
}

const FootingEvidence::RecordTrail& FootingEvidence::anyRecords() {
    static const RecordTrail any = [] {
        RecordTrail trail;
        for (const SensorType kind : allSensorTypes) trail.kinds.set(rawValue(kind));
        trail.kinds.set(kOlderRadioStatusByte);
        // A byte that names no kind of ours, yet radios of both generations
        // write thousands of records under it in a flight beside their 0x7E
        // and 0x7F: a session's first records are often of it.
        trail.kinds.set(kUnnamedRadioKind);
        trail.kinds.reset(rawValue(SensorType::nullSensor));
        return trail;
    }();
    return any;
}

const std::bitset<256>& FootingEvidence::anyRecordsOrNull() {
    static const std::bitset<256> kinds = anyRecords().kinds | std::bitset<256>().set(rawValue(SensorType::nullSensor));
    return kinds;
}

std::uint32_t FootingEvidence::startTimestampAt(std::uint64_t at, HeaderGeneration generation) const {
    const std::span<const std::uint8_t> first = bytesAt(at, TLMRecord::kSize);
    if (first.size() < TLMRecord::kSize || first[4] != rawValue(SensorType::sessionStart)) return 0;
    return centisecondsFromTicks(ticksOf(first.data()), generation);
}

FootingEvidence::RecordTrail FootingEvidence::trailBefore(std::uint64_t end, std::uint64_t gridStart) const {
    RecordTrail trail;
    std::size_t seen = 0;
    std::optional<std::uint32_t> later;  // the time of the record after, walking back
    for (std::uint64_t r = end; r >= gridStart + TLMRecord::kSize && seen < kTrailRecords; ++seen) {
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

FootingEvidence::RecordRun FootingEvidence::recordRunAt(std::uint64_t at, const std::bitset<256>& kinds,
                                                        std::optional<std::uint32_t> before, std::size_t most) const {
    RecordRun run;
    const std::uint64_t readable = readableEnd(at);
    // The first record may follow the one before across a break; inside the
    // run, records a few bytes off their place step far beyond any record.
    // Each asks what a trail of the records before it admits.
    RecordTrail trail;
    trail.kinds = kinds;
    trail.lastTicks = before;
    std::uint32_t step = kLargestJump;
    std::uint64_t r = at;
    for (; run.whole < most; r += TLMRecord::kSize) {
        if (r + TLMRecord::kSize > readable) {
            run.end = RecordRun::End::bytesEnd;
            break;
        }
        std::array<std::uint8_t, TLMRecord::kSize> record;
        const std::span<const std::uint8_t> bytes = bytesAt(r, TLMRecord::kSize);
        std::copy(bytes.begin(), bytes.end(), record.begin());
        if (hasHeaderMark(record.data())) {
            run.end = RecordRun::End::header;
            break;
        }
        const std::uint32_t ticks = ticksOf(record.data());
        if (oneByteThroughout(record.data(), record.size()) || !trail.admits(record[4], ticks, step)) {
            run.end = RecordRun::End::notRecord;
            break;
        }
        if (run.whole == 0) run.firstTicks = ticks;
        if (run.whole == 1) run.secondTicks = ticks;
        trail.lastTicks = ticks;
        step = kLargestStep;
        run.nulls += record[4] == rawValue(SensorType::nullSensor);
        ++run.whole;
    }
    run.endAt = r;
    return run;
}

bool FootingEvidence::recordsRunOnAt(std::uint64_t at, const RecordTrail& trail, std::size_t solid) const {
    const RecordRun run = recordRunAt(at, trail.kinds, trail.lastTicks, std::max(kRunLength, solid));
    // Bytes read a byte early have a time's top byte, zero, for their kind:
    // records of the null kind throughout, their times in line.
    if (run.whole < solid || run.nulls == run.whole) return false;
    // A header ends the records: a whole one behind them bears them out.
    if (run.end == RecordRun::End::header) return headerScoreAt(run.endAt).reaches();
    return run.end != RecordRun::End::notRecord;
}

bool FootingEvidence::runsInto(std::uint64_t r, std::uint64_t next) const {
    // Whole records both, of any kind a radio writes: the null kind counts
    // (a session's first records may be null ones), but zeros over a time
    // and kind (a null record at time zero) are a wiped record. With no
    // neighbour of its own before it asked, the one at `r` takes the usual
    // step to the next, not a run's largest.
    const std::span<const std::uint8_t> b = bytesAt(r, 5);
    if (b.size() < 5 || (oneByteThroughout(b.data(), 5) && b[0] == 0)) return false;
    const RecordRun run = recordRunAt(r, anyRecordsOrNull(), std::nullopt, 1);
    if (run.whole != 1) return false;
    const RecordRun behind = recordRunAt(next, anyRecordsOrNull(), std::nullopt, 1);
    return behind.whole == 1 && follows(run.firstTicks, behind.firstTicks);
}

int FootingEvidence::HeaderScore::total() const {
    // The block's layout byte by byte: its mark's 0xFF bytes and its two
    // type bytes where a main header's; a block behind with a mark only
    // lacks those two of a whole one's.
    constexpr int typeBytesWeight = 2 * weights::kLayoutByte;
    const int layoutBytes = markBytes * weights::kLayoutByte + (typeBytes == TypeBytes::mainHeader ? typeBytesWeight : 0);
    int sum = layoutBytes + (newerMark ? weights::kNewerMark : 0);
    if (typeBytes == TypeBytes::supplemental) sum += weights::kSupplementalTypeBytes;
    sum += (int{bind} + int{name} + int{endOfHeaders}) * weights::kPoint;
    const int formed = std::min(blocks, weights::kBlocksCounted);
    sum += formed * weights::kBlock +
           std::min(markedBlocks, weights::kBlocksCounted - formed) * (weights::kBlock - typeBytesWeight);
    sum += blocksMoved ? weights::kBlocksMoved : 0;
    // The records behind weigh for a header without blocks; a run holding a
    // block whose mark damage took owes them, and loses their weight where
    // they are not there.
    if (recordsBehind != markTaken) sum += recordsBehind ? weights::kRecordsBehind : -weights::kRecordsBehind;
    return sum;
}

FootingEvidence::HeaderScore FootingEvidence::headerScoreAt(std::uint64_t at) const {
    HeaderScore score;
    const std::uint64_t readable = readableEnd(at);
    if (at + MainHeader::kSize > readable) return score;
    const HeaderBlock block = blockAt(at);
    using Type = HeaderBlock::Type;
    // Erased bytes that run on from the mark over the type bytes are the
    // damage's, not a mark.
    score.markBytes = block.typeWorn && block.type == Type::erased ? 0 : block.markBytes;
    const HeaderBlock::NewerMark newer = block.newerMark();
    score.newerMark = newer == HeaderBlock::NewerMark::byteNine;
    // Erased bytes over the type bytes read as a supplemental block's.
    using TypeBytes = HeaderScore::TypeBytes;
    score.typeBytes = block.typeWorn                       ? TypeBytes::damaged
                      : block.type == Type::endOfHeaders ? TypeBytes::endOfHeaders
                      : block.type != Type::mainHeader   ? TypeBytes::supplemental
                                                         : TypeBytes::mainHeader;
    score.bind = block.bindInfo() != MainHeader::BindInfo::unknown;
    score.name = !block.name().empty();
    const HeaderGeneration generation =
        newer != HeaderBlock::NewerMark::none ? HeaderGeneration::marked : HeaderGeneration::older;
    const HeaderRun run = walkHeaderRun(at, {readable, readable}, generation, weights::kBlocksScored);
    score.blocks = static_cast<int>(std::min<std::uint32_t>(run.formed, weights::kBlocksCounted));
    score.markedBlocks = static_cast<int>(std::min<std::uint32_t>(run.shaped - run.formed, weights::kBlocksCounted));
    score.endOfHeaders = run.ended;
    score.blocksMoved = run.moved != 0 || !run.putIn.empty();
    const std::uint64_t q = run.dataStart;
    // A header whose mark is four 0xFF bytes between others stands in its
    // place: one read a few bytes off has a neighbour's bytes in its mark,
    // and only such a one is ruled out by a mark off place behind it.
    const bool markInPlace =
        score.markBytes == 4 && !block.markRunsOn && (at == 0 || bytesAt(at - 1, 1)[0] != 0xFF);
    // What follows bears out a header without blocks, or one whose run
    // holds a block that damage took the mark of (a whole run of blocks has
    // its records behind it by the walk's own measure); it is read only
    // where it may turn the verdict or rule the header out.
    score.markTaken = run.markTaken;
    HeaderScore borneOut = score;
    borneOut.recordsBehind = run.shaped == 0 || run.markTaken;
    if (!markInPlace || borneOut.reaches() != score.reaches()) {
        const Behind behind = behindHeadersAt(q, readable);
        score.markOffPlace = !markInPlace && behind == Behind::markOffPlace;
        score.recordsBehind = borneOut.recordsBehind && behind == Behind::borneOut;
    }
    return score;
}

FootingEvidence::Behind FootingEvidence::behindHeadersAt(std::uint64_t q, std::uint64_t readable) const {
    // The end of the bytes, a header, or records that run on, from there or
    // from the next record (the first worn by damage that ended the
    // headers): what a run of headers has behind it.
    if (q + TLMRecord::kSize > readable || hasHeaderMark(bytesAt(q, 4).data()) || recordsRunOnAt(q, anyRecords()) ||
        (q + 2 * TLMRecord::kSize <= readable && recordsRunOnAt(q + TLMRecord::kSize, anyRecords()))) {
        return Behind::borneOut;
    }
    // The aligned sector there wiped (one byte, zeros or erased,
    // throughout): what stood behind the headers is lost with it, and bears
    // them out as records running on would.
    const std::uint64_t start = q / kSector * kSector;
    const std::span<const std::uint8_t> first = bytesAt(start, 1);
    std::uint64_t same = start;  // how far the sector's first byte runs on
    if (!first.empty() && (first[0] == 0x00 || first[0] == 0xFF) && start + kSector <= bytes_.size()) {
        while (same < start + kSector) {
            const std::span<const std::uint8_t> piece =
                bytesAt(same, static_cast<std::size_t>(std::min<std::uint64_t>(MainHeader::kSize, start + kSector - same)));
            if (piece.empty() || !oneByteThroughout(piece.data(), piece.size()) || piece[0] != first[0]) break;
            same += piece.size();
        }
    }
    if (same == start + kSector) return Behind::borneOut;
    // Behind the headers a header or a record begins right there, never a
    // few bytes off: a header read off its place has its neighbours' marks
    // off their places too. Erased bytes over the first record's time and
    // kind, or over the last bytes of the block before it, read as such a
    // mark; the records behind it, on the headers' grid, tell them apart
    // above, as they run on only where the header is in its place.
    for (std::uint64_t k = 1; k <= kMostBytesMoved; ++k) {
        const std::span<const std::uint8_t> before = bytesAt(q - k, 4);
        const std::span<const std::uint8_t> after = bytesAt(q + k, 4);
        if ((q - k + 4 <= readable && before.size() == 4 && hasHeaderMark(before.data())) ||
            (q + k + 4 <= readable && after.size() == 4 && hasHeaderMark(after.data()))) {
            return Behind::markOffPlace;
        }
    }
    return Behind::nothing;
}

bool FootingEvidence::recordsWithoutHeaderIn(std::uint64_t from, std::uint64_t to) const {
    std::uint64_t at = from;
    while (const std::optional<Footing> found = nextFooting(at, &anyRecords(), at)) {
        if (found->at + kRunLength * TLMRecord::kSize > to) return false;
        if (!found->header) return true;
        at = found->at + 1;
    }
    return false;
}

}  // namespace veltrana
