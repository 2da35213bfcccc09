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

// Records already judged (`judged`, may be null) count nothing: they are
// passed over as records without counts are.
bool passedOver(const std::vector<bool>* judged, std::size_t i) { return judged && (*judged)[i]; }

// Whether count `field` of record `at` leaves the run that `level` stands
// for and comes back to it within kCounterReturn readings of the field.
bool leavesAndReturns(std::span<const LinkCounts> records, const std::vector<bool>* judged, std::size_t at,
                      std::size_t field, std::uint16_t level) {
    if (!farFrom(*records[at][field], level)) return false;
    std::size_t seen = 0;
    for (std::size_t i = at + 1; i < records.size() && seen < kCounterReturn; ++i) {
        if (passedOver(judged, i)) continue;
        const std::optional<std::uint16_t> later = records[i][field];
        if (!later) continue;
        ++seen;
        if (!farFrom(*later, level)) return true;
    }
    return false;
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
std::vector<bool> jumpsPassingOver(std::span<const LinkCounts> records, const std::vector<bool>* judged) {
    std::vector<bool> jumps(records.size(), false);
    LinkCounts level;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (passedOver(judged, i)) continue;
        for (std::size_t field = 0; field < kLinkCountFields && !jumps[i]; ++field) {
            if (records[i][field] && level[field]) {
                jumps[i] = leavesAndReturns(records, judged, i, field, *level[field]);
            }
        }
        if (jumps[i]) continue;
        // The run goes on from the counts that are readings.
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            if (records[i][field]) level[field] = records[i][field];
        }
    }
    return jumps;
}

// The records that count for a receiver absent from nearly all the others,
// the records already `judged` left out.
std::vector<bool> countsForAbsentReceivers(std::span<const LinkCounts> records, const std::vector<bool>& judged) {
    std::array<std::size_t, kLinkCountFields> present{};
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (judged[i]) continue;
        for (std::size_t field = 0; field < kLinkCountFields; ++field) present[field] += records[i][field].has_value();
    }
    std::array<bool, kLinkCountFields> absent{};
    bool any = false;
    for (std::size_t field = 0; field < kLinkCountFields; ++field) {
        absent[field] = present[field] > 0 && present[field] * kAbsentShare <= records.size();
        any = any || absent[field];
    }
    std::vector<bool> strays(records.size(), false);
    if (!any) return strays;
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
void judgeCountsOutOfTheirRun(std::span<const LinkCounts> records, std::vector<bool>& strays) {
    LinkCounts level;
    const auto hasCounts = [&](std::size_t i) {
        const LinkCounts& counts = records[i];
        return !strays[i] && std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.has_value(); });
    };
    std::size_t i = 0;
    while (i < records.size()) {
        const LinkCounts& record = records[i];
        bool moves = false;
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            moves = moves || (record[field] && record[field] != level[field]);
        }
        // A record that keeps to the run, or has no counts, changes nothing.
        if (!moves || strays[i]) {
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        while (next < records.size() && (!hasCounts(next) || records[next] == record)) ++next;
        if (next < records.size() && outOfRun(level, record, records[next])) {
            for (std::size_t k = i; k < next; ++k) strays[k] = strays[k] || records[k] == record;
            i = next;
            continue;
        }
        for (std::size_t field = 0; field < kLinkCountFields; ++field) {
            if (record[field]) level[field] = record[field];
        }
        ++i;
    }
}

}  // namespace

std::vector<bool> linkCountJumps(std::span<const LinkCounts> records) { return jumpsPassingOver(records, nullptr); }

std::vector<bool> strayLinkCounts(std::span<const LinkCounts> records) {
    std::vector<bool> strays = linkCountJumps(records);
    // Which receivers a session has is told by the counts that keep to
    // their runs.
    const std::vector<bool> absent = countsForAbsentReceivers(records, strays);
    if (std::none_of(absent.begin(), absent.end(), [](bool stray) { return stray; })) {
        judgeCountsOutOfTheirRun(records, strays);
        return strays;
    }
    // The runs are then those of the records' own counts alone.
    for (std::size_t i = 0; i < strays.size(); ++i) strays[i] = strays[i] || absent[i];
    const std::vector<bool> jumps = jumpsPassingOver(records, &strays);
    for (std::size_t i = 0; i < strays.size(); ++i) strays[i] = strays[i] || jumps[i];
    judgeCountsOutOfTheirRun(records, strays);
    return strays;
}

}  // namespace veltrana
