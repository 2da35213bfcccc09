#include "Core/Payloads/LinkCounterRuns.hpp"

#include <algorithm>
#include <bit>

#include "Core/Payloads/RawReadings.hpp"

namespace veltrana {
namespace {

std::optional<std::uint16_t> counted(std::uint16_t value) {
    if (!isMeasured(value)) return std::nullopt;
    return value;
}

bool farFrom(std::uint16_t value, std::uint16_t level) {
    return (value > level ? value - level : level - value) > kCounterJump;
}

// Per record, whether a pass sets it aside: a byte each, which the passes
// test once or more a record at the cost of a load.
using Marks = std::vector<std::uint8_t>;
// The mark of a record whose count falls (judgeCountsThatFall), which a
// record the same as it shares.
constexpr std::uint8_t kFalls = 1;

std::vector<bool> asBits(const Marks& marks) { return std::vector<bool>(marks.begin(), marks.end()); }

// What the passes ask of each record again and again, found once, a byte
// each: whether its counts are those of the record before it, as most are
// (counts change far less often than they are written), and whether it
// holds any count at all.
constexpr std::uint8_t kSameAsBefore = 1, kHoldsCounts = 2;

// A record's counts as two words, each field's presence and value in 17
// bits of one: equal words, equal counts; zero words, no count.
using PackedCounts = std::array<std::uint64_t, 2>;
PackedCounts packed(const LinkCounts& counts) {
    const auto bits = [](const std::optional<std::uint16_t>& count) -> std::uint64_t {
        return count ? (std::uint64_t{1} << 16) | *count : 0;
    };
    static_assert(kLinkCountFields == 6, "three fields a word");
    return {bits(counts[0]) | bits(counts[1]) << 17 | bits(counts[2]) << 34,
            bits(counts[3]) | bits(counts[4]) << 17 | bits(counts[5]) << 34};
}

// `known`: the records known to be the same as the one before (may be
// empty).
Marks traitsOf(std::span<const LinkCounts> records, std::span<const std::uint8_t> known = {}) {
    Marks traits(records.size(), 0);
    std::uint64_t beforeLow = 0, beforeHigh = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0 && i < known.size() && known[i]) {
            // The words of the one before are its words too.
            traits[i] = static_cast<std::uint8_t>(kSameAsBefore | (traits[i - 1] & kHoldsCounts));
            continue;
        }
        const auto [low, high] = packed(records[i]);
        const bool same = i > 0 && low == beforeLow && high == beforeHigh;
        traits[i] = static_cast<std::uint8_t>((same ? kSameAsBefore : 0) | ((low | high) != 0 ? kHoldsCounts : 0));
        beforeLow = low;
        beforeHigh = high;
    }
    return traits;
}

// Whether one of the next kCounterReturn readings of count `field` after
// record `at` is `back` (a test of the count). Records already judged
// (`judged`, may be null) count nothing: they are passed over as records
// without counts are.
template <class Back>
bool comesBackWithin(std::span<const LinkCounts> records, const Marks* judged, std::size_t at, std::size_t field,
                     Back back) {
    std::size_t seen = 0;
    for (std::size_t i = at + 1; i < records.size() && seen < kCounterReturn; ++i) {
        if (judged && (*judged)[i]) continue;
        const std::optional<std::uint16_t> later = records[i][field];
        if (!later) continue;
        ++seen;
        if (back(*later)) return true;
    }
    return false;
}

// Whether count `field` of record `at`, far from the run that `level`
// stands for, comes back to it.
bool returnsToRun(std::span<const LinkCounts> records, const Marks* judged, std::size_t at, std::size_t field,
                  std::uint16_t level) {
    return comesBackWithin(records, judged, at, field, [level](std::uint16_t later) { return !farFrom(later, level); });
}

}  // namespace

LinkCounts linkCountsOf(const RXTelemetryData& record) {
    LinkCounts counts;
    if (!record.linkCountsRead) return counts;
    counts[kRx1] = counted(record.rx1_frameloss);
    counts[kRx2] = record.rx2_frameloss;
    counts[kRx3] = record.rx3_frameloss;
    counts[kRx4] = record.rx4_frameloss;
    counts[kCombined] = counted(record.rxCombined_frameloss);
    counts[kHolds] = counted(record.holds);
    return counts;
}

namespace {

// One pass, each count's run kept by its last reading; a jump looks ahead
// at most kCounterReturn readings, so a session costs a few times its link
// records however they run.
Marks jumpsPassingOver(std::span<const LinkCounts> records, const Marks& traits, const Marks* judged) {
    Marks jumps(records.size(), 0);
    LinkCounts level;
    // The record the run last went on from: one the same stands at the run,
    // as most records do, counts changing far less often than they are
    // written. Where it is the record just before, its traits tell.
    const LinkCounts* last = nullptr;
    std::size_t lastAt = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (judged && (*judged)[i]) continue;
        const LinkCounts& record = records[i];
        if (last && (lastAt + 1 == i ? (traits[i] & kSameAsBefore) != 0 : record == *last)) {
            // The same counts: the run goes on from this one just as well.
            last = &record;
            lastAt = i;
            continue;
        }
        // Nearly every count keeps near its run: only one far from it looks
        // ahead.
        unsigned far = 0;
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            if (record[field] && level[field] && farFrom(*record[field], *level[field])) far |= 1u << field;
        }
        bool jump = false;
        for (std::size_t field = 0; far != 0 && field < kLinkCountFields && !jump; ++field) {
            if ((far >> field) & 1u) jump = returnsToRun(records, judged, i, field, *level[field]);
        }
        if (jump) {
            jumps[i] = 1;
            continue;
        }
        // The run goes on from the counts that are readings.
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            if (record[field]) level[field] = record[field];
        }
        last = &record;
        lastAt = i;
    }
    return jumps;
}

// The records that count for a receiver absent from nearly all the others,
// the records already `judged` left out; empty where no receiver is.
Marks countsForAbsentReceivers(std::span<const LinkCounts> records, const Marks& traits, const Marks& judged) {
    // Records by the fields they count in, a bit each: a record the same
    // as the one before counts in the same fields.
    std::array<std::size_t, std::size_t{1} << kLinkCountFields> byFields{};
    unsigned fields = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!(traits[i] & kSameAsBefore)) {
            fields = 0;
            for (std::size_t field = 0; field < kLinkCountFields; ++field) {
                fields |= unsigned{records[i][field].has_value()} << field;
            }
        }
        if (!judged[i]) ++byFields[fields];
    }
    std::array<std::size_t, kLinkCountFields> present{};
    for (unsigned set = 0; set < byFields.size(); ++set) {
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            if ((set >> field) & 1u) present[field] += byFields[set];
        }
    }
    std::array<bool, kLinkCountFields> absent{};
    bool any = false;
    for (std::size_t field = 0; field < kLinkCountFields; ++field) {
        absent[field] = present[field] > 0 && present[field] * kAbsentShare <= records.size();
        any = any || absent[field];
    }
    if (!any) return {};
    Marks strays(records.size(), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t field = 0; field < kLinkCountFields && !strays[i] && !judged[i]; ++field) {
            strays[i] = absent[field] && records[i][field].has_value();
        }
    }
    return strays;
}

// Fields of a record, one bit each.
using FieldSet = unsigned;

// Whether counts `record` cannot stand between the run's level `before` and
// the next reading `after` that differs from it, each field a counter that
// only grows until the receiver starts again from zero. Only the fields read
// in all three tell, and only where the run goes on across the record (no
// count of `after` below `before`): a field that falls from one reading to
// the next is no such counter.
bool outOfRun(const LinkCounts& before, const LinkCounts& record, const LinkCounts& after) {
    FieldSet falls = 0, rises = 0;
    bool resumes = true;
    std::size_t counting = 0;
    for (std::size_t field = 0; field < kLinkCountFields; ++field) {
        if (!before[field] || !record[field] || !after[field]) continue;
        const std::uint16_t was = *before[field], is = *record[field], next = *after[field];
        if (next < was) return false;
        const FieldSet bit = FieldSet{1} << field;
        if (is < was) falls |= bit;
        if (is > next) rises |= bit;
        resumes = resumes && next == was;
        counting += was != 0;
    }
    // One count out of step is left to the jump rule: a record laid out
    // otherwise moves several at once.
    if (std::popcount(falls | rises) < 2) return false;
    // Below the run before it in one field and above the run after it in
    // another (never the same one, the run going on): that takes two
    // restarts within one record.
    const bool bothWays = falls && rises;
    // The run goes on at exactly the counts it stood at, several of them
    // non-zero: the receiver did not start again, so nothing in between
    // could differ.
    return bothWays || (resumes && counting >= 2);
}

// One pass; a record that differs from its run looks ahead to the next
// reading that differs from it, and the records it passes over are either
// without counts or judged with it, so each record is looked at a few times
// at most.
void judgeCountsOutOfTheirRun(std::span<const LinkCounts> records, const Marks& traits, Marks& strays) {
    LinkCounts level;
    const auto hasCounts = [&](std::size_t i) { return !strays[i] && (traits[i] & kHoldsCounts) != 0; };
    std::size_t i = 0;
    while (i < records.size()) {
        const LinkCounts& record = records[i];
        bool moves = false;
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            moves = moves || (record[field] && (!level[field] || *level[field] != *record[field]));
        }
        // A record that keeps to the run, or has no counts, changes nothing.
        if (!moves || strays[i]) {
            ++i;
            continue;
        }
        // Passed over: records without counts, and those the same as this
        // one, which a record the same as the one before it is when that
        // one is.
        std::size_t next = i + 1;
        // Whether the record before `next` is known to be the same as this one.
        bool beforeSame = true;
        for (; next < records.size(); ++next) {
            const bool sameAsBefore = (traits[next] & kSameAsBefore) != 0;
            if (!hasCounts(next)) {
                beforeSame = beforeSame && sameAsBefore;
                continue;
            }
            if (!(beforeSame ? sameAsBefore : records[next] == record)) break;
            beforeSame = true;
        }
        if (next < records.size() && outOfRun(level, record, records[next])) {
            for (std::size_t k = i; k < next; ++k) strays[k] = strays[k] || records[k] == record;
            i = next;
            continue;
        }
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            if (record[field]) level[field] = record[field];
        }
        // The records passed over on the way to `next` are now the run, or
        // have no counts of their own, or were judged: none of them moves it.
        i = next;
    }
}

// Whether count `field` of record `at`, below the run's `level`, rises to
// it again: then it dipped, and the run stands where it was.
bool risesBackTo(std::span<const LinkCounts> records, const Marks& judged, std::size_t at, std::size_t field,
                 std::uint16_t level) {
    return comesBackWithin(records, &judged, at, field, [level](std::uint16_t later) { return later >= level; });
}

// A counter falls only to 0, when its receiver starts again. One pass over
// the records not judged before (`strays`), each field's run kept as the
// readings that make it up (count and first record of each step): a count
// below its run that is not 0 either dips and rises back to the run (its
// record is no reading), or stays, so that the readings above it rose and
// did not stay (their records are no reading, and the run goes on from
// it). A count back to 0 starts every run anew.
void judgeCountsThatFall(std::span<const LinkCounts> records, const Marks& traits, Marks& strays) {
    struct Step {
        std::uint16_t count;
        std::size_t first;  // the first record of the run at this count
    };
    std::array<std::vector<Step>, kLinkCountFields> runs;
    // The records of a step, [from, to), that hold its count in `field`.
    const auto judgeStep = [&](std::size_t field, std::size_t from, std::size_t to, std::uint16_t count) {
        for (std::size_t k = from; k < to; ++k) {
            if (records[k][field] == count) strays[k] = kFalls;
        }
    };
    // Whether the record just before was judged here, and dipped.
    bool lastJudged = false, lastDipped = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (strays[i]) {
            lastJudged = false;
            continue;
        }
        // A record the same as the one just before it is judged as that one was.
        if (lastJudged && (traits[i] & kSameAsBefore)) {
            if (lastDipped) strays[i] = kFalls;
            continue;
        }
        lastJudged = true;
        const LinkCounts& record = records[i];
        // A receiver that starts again starts all its counters again: a
        // count gone back to 0 starts every run anew.
        bool restarts = false;
        for (std::size_t field = 0; field < kLinkCountFields && !restarts; ++field) {
            restarts = record[field] == std::uint16_t{0} && !runs[field].empty() && runs[field].back().count > 0;
        }
        bool dips = false;
        for (std::size_t field = 0; field < kLinkCountFields && !dips && !restarts; ++field) {
            const std::optional<std::uint16_t> count = record[field];
            if (!count || *count == 0 || runs[field].empty()) continue;
            const std::uint16_t level = runs[field].back().count;
            dips = *count < level && risesBackTo(records, strays, i, field, level);
        }
        lastDipped = dips;
        if (dips) {
            strays[i] = kFalls;
            continue;
        }
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            const std::optional<std::uint16_t> count = record[field];
            std::vector<Step>& run = runs[field];
            if (restarts) run.clear();
            if (!count) continue;
            // Each step's records lie before the next step's first.
            std::size_t end = i;
            while (!run.empty() && run.back().count > *count) {
                judgeStep(field, run.back().first, end, run.back().count);
                end = run.back().first;
                run.pop_back();
            }
            if (run.empty() || run.back().count != *count) run.push_back({*count, i});
        }
    }
}

}  // namespace

std::vector<bool> linkCountJumps(std::span<const LinkCounts> records) {
    return asBits(jumpsPassingOver(records, traitsOf(records), nullptr));
}

std::vector<std::uint8_t> strayLinkCountMarks(std::span<const LinkCounts> records,
                                              std::span<const std::uint8_t> sameAsBefore) {
    const Marks traits = traitsOf(records, sameAsBefore);
    Marks strays = jumpsPassingOver(records, traits, nullptr);
    // Which receivers a session has is told by the counts that keep to
    // their runs.
    // However few of the session's link records carry counts, those that
    // fall are no reading: the run tells whether a count is one, and the
    // share of the counts that are tells which receivers are fitted.
    judgeCountsThatFall(records, traits, strays);
    const Marks absent = countsForAbsentReceivers(records, traits, strays);
    if (!absent.empty()) {
        // The runs are then those of the records' own counts alone.
        for (std::size_t i = 0; i < strays.size(); ++i) strays[i] = strays[i] || absent[i];
        const Marks jumps = jumpsPassingOver(records, traits, &strays);
        for (std::size_t i = 0; i < strays.size(); ++i) strays[i] = strays[i] || jumps[i];
        judgeCountsThatFall(records, traits, strays);
    }
    judgeCountsOutOfTheirRun(records, traits, strays);
    return strays;
}

}  // namespace veltrana
