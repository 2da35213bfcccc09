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
    if (!lastTicks || known == 0 || known > 3) return false;
    const std::uint32_t mask = (1u << (8 * known)) - 1;
    std::uint32_t low = 0;
    std::memcpy(&low, b, known);
    return ((low - *lastTicks) & mask) <= largestStep;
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

std::optional<std::uint64_t> FootingEvidence::wholeHeaderFor(std::uint64_t at, std::uint64_t floor) const {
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

bool FootingEvidence::recordsBehindHeaderRun(std::uint64_t main) const {
    // Little is left of such a run but its end: what follows it bears it
    // out as it does a header without supplemental blocks, the end of the
    // bytes, a header, or records of any radio running on from its end, so
    // that a record among records shaped as its end opens no session.
    const std::uint64_t readable = readableEnd(main);
    const HeaderRun run =
        walkHeaderRun(main, {readable, readable}, HeaderGeneration::marked, Session::kMaxSupplementalHeaders);
    if (!run.ended) return false;
    const std::uint64_t q = run.dataStart;
    return q + TLMRecord::kSize > readable || hasHeaderMark(bytesAt(q, 4).data()) || recordsRunOnAt(q, anyRecords());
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

bool FootingEvidence::recordsRunOnAt(std::uint64_t at, const RecordTrail& trail, std::size_t solid) const {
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

bool FootingEvidence::wholeHeaderAt(std::uint64_t at, HeaderMark mark) const {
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
    // off their places too. Erased bytes over the first record's time and
    // kind read as such a mark; the records behind it, on the headers' grid,
    // tell them apart, as they run on only where the header is in its place.
    const auto firstRecordWorn = [&] {
        return q + 2 * TLMRecord::kSize <= readable && recordsRunOnAt(q + TLMRecord::kSize, anyRecords());
    };
    for (std::uint64_t k = 1; k <= 3; ++k) {
        const std::span<const std::uint8_t> before = bytesAt(q - k, 4);
        const std::span<const std::uint8_t> after = bytesAt(q + k, 4);
        if (q - k + 4 <= readable && before.size() == 4 && hasHeaderMark(before.data())) return false;
        if (q + k + 4 <= readable && after.size() == 4 && hasHeaderMark(after.data()) && !firstRecordWorn()) {
            return false;
        }
    }
    return true;
}

bool FootingEvidence::recordsWithoutHeaderIn(std::uint64_t from, std::uint64_t to) const {
    std::uint64_t at = from;
    while (const std::optional<Footing> found = nextFooting(at, &anyRecords(), at)) {
        if (found->at + kRecordsChecked * TLMRecord::kSize > to) return false;
        if (!found->header) return true;
        at = found->at + 1;
    }
    return false;
}

}  // namespace veltrana
