/*
 * Makes the list of damages to try on a log and turns one case into the bytes of a damaged copy.
 * casesFor picks sessions, goes through their headers and first records byte by byte, then adds
 * wiped blocks, random places and wiped sectors, collecting them in a CaseList. That list draws
 * from a single random state, so the order of the calls decides what each later case looks like. A
 * case carries its own seed, from which its random fill can be made again. spliceOf cuts a case to
 * the log's end as a place, a count removed and a count put in, and bytesPutIn and applyDamage
 * both build on it.
 */
#include "DamageCases.hpp"

#include <algorithm>
#include <numeric>
#include <set>

namespace veltrana::sweep {

namespace {

// A seeded stream of numbers that every platform and library gives alike,
// so a case reported can be made again from its seed.
std::uint64_t nextRandom(std::uint64_t& state) {
    // This is SplitMix64: the state moves on by a fixed step and the result is mixed from it. The
    // unsigned arithmetic is meant to wrap, and the state is passed by reference so that each call
    // goes on from the last.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string fillName(Fill fill) {
    switch (fill) {
        case Fill::zeros: return "00";
        case Fill::erased: return "FF";
        case Fill::random: return "rnd";
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // when a new enumerator is left out.
    return "?";
}

// The shapes made at every place of a session's headers and first records.
std::vector<DamageCase> everyShape(bool quick) {
    // The full set has 64 shapes: 8 lengths by 3 fills, put in and written over, make 48, with 8
    // taken out and 8 bits. The quick set has 18 + 3 + 3 = 24.
    const std::vector<std::uint16_t> lengths = quick ? std::vector<std::uint16_t>{1, 3, 8}
                                                     : std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint16_t> bits = quick ? std::vector<std::uint16_t>{0, 3, 7}
                                                  : std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<DamageCase> shapes;
    for (const Fill fill : {Fill::zeros, Fill::erased, Fill::random}) {
        for (const std::uint16_t n : lengths) {
            shapes.push_back({.length = n, .family = Family::putIn, .fill = fill});
            shapes.push_back({.length = n, .family = Family::writtenOver, .fill = fill});
        }
    }
    for (const std::uint16_t n : lengths) shapes.push_back({.length = n, .family = Family::takenOut});
    // For a flipped bit, length holds the number of the bit, 0 to 7, not a count of bytes;
    // spliceOf and shapeText treat it apart for that reason.
    for (const std::uint16_t bit : bits) shapes.push_back({.length = bit, .family = Family::bitFlipped});
    return shapes;
}

// The sessions sampled: the first ones, then a seeded draw from the rest.
std::vector<std::size_t> sampledSessions(std::size_t count, const SweepPlan& plan) {
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), std::size_t{0});
    // Zero asks for every session.
    if (plan.sessionsPerLog == 0 || plan.sessionsPerLog >= count) return all;
    // The half taken from the start is rounded up: of 5 sessions wanted, the first 3 are fixed and
    // 2 are drawn.
    const std::size_t first = (plan.sessionsPerLog + 1) / 2;
    // A state of its own, so that drawing sessions takes no numbers from the stream the cases are
    // made from.
    std::uint64_t state = plan.seed * 7919 + count;
    for (std::size_t k = first; k < plan.sessionsPerLog; ++k) {
        // Swaps a random session from the undecided rest into slot k, so none is drawn twice. k
        // stays below count here, so the remainder is never taken by zero.
        const std::size_t pick = k + nextRandom(state) % (count - k);
        std::swap(all[k], all[pick]);
    }
    all.resize(plan.sessionsPerLog);
    // Back to file order, since the cases are made in the order of this list.
    std::sort(all.begin(), all.end());
    return all;
}

// The bytes of a session damaged at every byte: its run of headers and its
// first records.
struct SessionSpan {
    // Offsets into the log, each end exclusive. The records start at the session's dataStart,
    // which lies beyond headersEnd when a long run of headers was cut short.
    std::uint64_t main = 0;
    std::uint64_t headersEnd = 0;
    std::uint64_t recordsEnd = 0;
};

SessionSpan spanOf(const ReadSession& session) {
    // A run of headers longer than this is no session's: a log of nothing
    // but headers has its first blocks damaged, not all of them.
    constexpr std::uint64_t kMostHeaderBlocks = 64;
    const std::uint64_t main = session.headerOffset;
    // Two records at most; a session without records gets an empty stretch.
    const std::uint64_t recordBytes = std::min<std::uint64_t>(2, session.recordCount) * kRecordLength;
    // A block is 36 bytes, so the limit of 64 blocks stops the headers at 2304 bytes past the main
    // one.
    return {main, std::min(session.dataStart, main + kMostHeaderBlocks * 36), session.dataStart + recordBytes};
}

// The main header is known by its offset, the last block by its byte 5. A block cut off by the
// log's end before that byte counts as supplemental.
Place headerPlace(const std::vector<std::uint8_t>& log, std::uint64_t block, std::uint64_t main) {
    if (block == main) return Place::mainHeader;
    const bool endOfHeaders = block + 5 < log.size() && log[block + 5] == 0x17;
    return endOfHeaders ? Place::endOfHeaders : Place::supplementalBlock;
}

// Collects the cases in the order they are asked for. Each addition draws from state_, so a call
// added or moved changes the cases drawn after it. The log is held by reference and must outlive
// the list.
class CaseList {
public:
    CaseList(const std::vector<std::uint8_t>& log, const SweepPlan& plan)
        : log_(log), shapes_(everyShape(plan.quick)), state_(plan.seed), perPlace_(plan.shapesPerPlace) {
        order_.resize(shapes_.size());
        std::iota(order_.begin(), order_.end(), std::size_t{0});
    }

    void shapesAt(std::uint64_t at, Place place, std::uint32_t session) {
        if (at >= log_.size()) return;
        // A perPlace_ of zero means every shape.
        const std::size_t count = perPlace_ == 0 ? order_.size() : std::min(perPlace_, order_.size());
        // Shuffles only the first count slots, which is enough for a draw without repeats. order_
        // stays a permutation from one place to the next, so it needs no reset. When all shapes
        // are wanted, nothing is drawn for the order.
        for (std::size_t k = 0; k < count && count < order_.size(); ++k) {
            std::swap(order_[k], order_[k + nextRandom(state_) % (order_.size() - k)]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            // A copy, so the shared table of shapes stays without a place.
            DamageCase shape = shapes_[order_[k]];
            shape.at = at;
            shape.place = place;
            shape.session = session;
            add(shape);
        }
    }
    void randomShapeAt(std::uint64_t at) {
        DamageCase shape = shapes_[nextRandom(state_) % shapes_.size()];
        shape.at = at;
        shape.place = Place::random;
        add(shape);
    }
    // Takes the number of the block, not its offset. The block at the start of the file gets a
    // family of its own.
    void wipedBlock(std::uint64_t block, std::uint32_t session) {
        wiped(kBlockSize, block, block == 0 ? Family::fileStartWiped : Family::blockWiped, Place::block, session);
    }
    void wipedSector(std::uint64_t sector, std::uint32_t session) {
        wiped(kSectorSize, sector, Family::sectorWiped, Place::sector, session);
    }
    std::uint64_t random() { return nextRandom(state_); }
    // Moves the cases out, so it is the last call made on a list.
    std::vector<DamageCase> take() { return std::move(cases_); }

private:
    // The `index`th aligned stretch of `size` bytes zeroed and erased, once
    // however many sessions' places it covers.
    void wiped(std::uint64_t size, std::uint64_t index, Family family, Place place, std::uint32_t session) {
        // The size is part of the key because a sector and a block can share an index. A stretch
        // seen before adds no cases and draws no seeds, and its cases stay under the session that
        // named it first.
        if (!wiped_.insert({size, index}).second || index * size >= log_.size()) return;
        for (const Fill fill : {Fill::zeros, Fill::erased}) {
            add({.at = index * size, .family = family, .fill = fill, .place = place, .session = session});
        }
    }
    void add(DamageCase shape) {
        // Drawn even for shapes that have no random fill, so each case takes exactly one number
        // here whatever its kind.
        shape.seed = static_cast<std::uint32_t>(nextRandom(state_));
        cases_.push_back(shape);
    }

    const std::vector<std::uint8_t>& log_;
    const std::vector<DamageCase> shapes_;
    std::uint64_t state_;
    std::size_t perPlace_;
    // The shapes' order, drawn again at each place.
    std::vector<std::size_t> order_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> wiped_;  // size, index
    std::vector<DamageCase> cases_;
};

}  // namespace

std::string familyName(Family family) {
    switch (family) {
        case Family::putIn: return "put in";
        case Family::takenOut: return "taken out";
        case Family::writtenOver: return "written over";
        case Family::bitFlipped: return "bit flipped";
        case Family::sectorWiped: return "sector wiped";
        case Family::blockWiped: return "4K block wiped";
        case Family::fileStartWiped: return "first 4K wiped";
    }
    return "?";
}

std::string placeName(Place place) {
    switch (place) {
        case Place::firstRecords: return "first records";
        case Place::mainHeader: return "main header";
        case Place::supplementalBlock: return "supplemental";
        case Place::endOfHeaders: return "end of headers";
        case Place::random: return "random";
        case Place::block: return "4K block";
        case Place::sector: return "sector";
    }
    return "?";
}

std::string shapeText(const DamageCase& c) {
    // Gives texts such as "put in FF x3". A flipped bit leaves it out, because its length names
    // the bit.
    const std::string times = " x" + std::to_string(c.length);
    switch (c.family) {
        case Family::putIn: return "put in " + fillName(c.fill) + times;
        case Family::takenOut: return "taken out" + times;
        case Family::writtenOver: return "written over " + fillName(c.fill) + times;
        case Family::bitFlipped: return "bit " + std::to_string(c.length) + " flipped";
        case Family::sectorWiped: return std::string("sector ") + (c.fill == Fill::zeros ? "zeroed" : "erased");
        case Family::blockWiped:
        case Family::fileStartWiped:
            return std::string(c.family == Family::blockWiped ? "4K block " : "first 4K ") +
                   (c.fill == Fill::zeros ? "zeroed" : "erased");
    }
    return "?";
}

// Cuts a case to what the log holds: 8 bytes taken out at offset 97 of a 100-byte log become 3
// removed and none put in. An offset past the end is moved to the end.
Damage spliceOf(const DamageCase& c, std::uint64_t size) {
    const std::uint64_t at = std::min(c.at, size);
    const std::uint64_t room = size - at;
    switch (c.family) {
        // Bytes put in need no room behind them, so the full length goes in even at the log's end.
        case Family::putIn: return {at, 0, c.length};
        case Family::takenOut: return {at, std::min<std::uint64_t>(c.length, room), 0};
        case Family::writtenOver: {
            const std::uint64_t n = std::min<std::uint64_t>(c.length, room);
            return {at, n, n};
        }
        // One byte is replaced, or none at the log's end, which keeps bytesPutIn from reading past
        // the log.
        case Family::bitFlipped: return {at, std::min<std::uint64_t>(1, room), std::min<std::uint64_t>(1, room)};
        case Family::sectorWiped: {
            const std::uint64_t n = std::min(kSectorSize, room);
            return {at, n, n};
        }
        case Family::blockWiped:
        case Family::fileStartWiped: {
            const std::uint64_t n = std::min(kBlockSize, room);
            return {at, n, n};
        }
    }
    return {at, 0, 0};
}

// Replaces what out held. The random fill starts from the case's seed each time, so the same case
// gives the same bytes however often it is made.
void bytesPutIn(const DamageCase& c, const std::vector<std::uint8_t>& log, std::vector<std::uint8_t>& out) {
    const Damage splice = spliceOf(c, log.size());
    out.clear();
    std::uint64_t state = c.seed;
    for (std::uint64_t k = 0; k < splice.putIn; ++k) {
        if (c.family == Family::bitFlipped) {
            out.push_back(static_cast<std::uint8_t>(log[splice.at] ^ (1u << c.length)));
        } else if (c.fill == Fill::random) {
            out.push_back(static_cast<std::uint8_t>(nextRandom(state)));
        } else {
            out.push_back(c.fill == Fill::zeros ? 0x00 : 0xFF);
        }
    }
}

// Writes the log up to the splice, the bytes put in, then the log from behind the bytes removed.
// out must be a different vector from log, as it is cleared before log is copied.
void applyDamage(const DamageCase& c, const std::vector<std::uint8_t>& log, std::vector<std::uint8_t>& out) {
    const Damage splice = spliceOf(c, log.size());
    std::vector<std::uint8_t> putIn;
    bytesPutIn(c, log, putIn);
    out.clear();
    out.reserve(log.size() + splice.putIn);
    out.insert(out.end(), log.begin(), log.begin() + static_cast<std::ptrdiff_t>(splice.at));
    out.insert(out.end(), putIn.begin(), putIn.end());
    out.insert(out.end(), log.begin() + static_cast<std::ptrdiff_t>(splice.at + splice.removed), log.end());
}

std::vector<DamageCase> casesFor(const std::vector<std::uint8_t>& log, const ReadLog& undamaged,
                                 const SweepPlan& plan) {
    CaseList cases(log, plan);
    // Returns before the remainders below, which would divide by zero for an empty log.
    if (log.empty()) return {};
    const std::vector<std::size_t> sampled = sampledSessions(undamaged.sessions.size(), plan);
    for (const std::size_t s : sampled) {
        const ReadSession& session = undamaged.sessions[s];
        const auto number = static_cast<std::uint32_t>(session.number);
        const SessionSpan span = spanOf(session);
        for (std::uint64_t at = span.main; at < span.headersEnd; ++at) {
            // Rounds down to the start of the 36-byte block that holds the byte: offset main + 80
            // gives 80 / 36 * 36 = 72, the third block.
            cases.shapesAt(at, headerPlace(log, span.main + (at - span.main) / 36 * 36, span.main), number);
        }
        for (std::uint64_t at = session.dataStart; at < span.recordsEnd; ++at) {
            cases.shapesAt(at, Place::firstRecords, number);
        }
        cases.wipedBlock(span.main / kBlockSize, number);
        if (session.recordCount > 0) cases.wipedBlock(session.dataStart / kBlockSize, number);
    }
    // The start of the file is wiped whichever sessions were sampled; if a session above already
    // named block 0, this adds nothing.
    cases.wipedBlock(0, undamaged.sessions.empty() ? 0 : static_cast<std::uint32_t>(undamaged.sessions[0].number));
    // Rounded up so that a last block only partly filled can be drawn too.
    const std::uint64_t blocks = (log.size() + kBlockSize - 1) / kBlockSize;
    // A draw that hits a block already wiped is not repeated, so fewer than randomBlocks new ones
    // may come of it. Session 0 marks a case tied to no sampled session.
    for (std::size_t k = 0; k < plan.randomBlocks; ++k) cases.wipedBlock(cases.random() % blocks, 0);
    for (std::size_t k = 0; k < plan.randomPlaces; ++k) cases.randomShapeAt(cases.random() % log.size());
    // Sectors come last: every case before them is drawn as it was before
    // sectors were swept, so sweeps of either stay comparable.
    for (const std::size_t s : sampled) {
        const ReadSession& session = undamaged.sessions[s];
        const SessionSpan span = spanOf(session);
        const auto over = [&cases, &session](std::uint64_t from, std::uint64_t to) {
            // Starts with the sector that holds from and takes each one that begins before to, so
            // sectors only partly inside the stretch are wiped whole.
            for (std::uint64_t sector = from / kSectorSize; sector * kSectorSize < to; ++sector) {
                cases.wipedSector(sector, static_cast<std::uint32_t>(session.number));
            }
        };
        // The stretch is at least one byte long, so the sector with the main header is wiped even
        // when the headers' end does not lie past its start.
        over(span.main, std::max(span.headersEnd, span.main + 1));
        over(session.dataStart, span.recordsEnd);
    }
    const std::uint64_t sectors = (log.size() + kSectorSize - 1) / kSectorSize;
    for (std::size_t k = 0; k < plan.randomSectors; ++k) cases.wipedSector(cases.random() % sectors, 0);
    return cases.take();
}

}  // namespace veltrana::sweep
