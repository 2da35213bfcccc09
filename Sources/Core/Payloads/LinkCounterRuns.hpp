#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Core/Payloads/RXTelemetryData.hpp"

namespace veltrana {

// A link record's frame-loss and hold counts are counters: each counts up
// from the receiver's start, a few a second at most. A value that breaks its
// counter's run is no reading on any page, export or summary:
//
// - a 16-bit count just below 65536 (0xFF00-0xFFFE, isWrappedCount): a count
//   that went below zero or a byte of 0xFF where the count's high byte
//   stands, never tens of thousands of losses (POST_517_1: RX2=65516,
//   RX1=65533). The record alone tells, so its decoder drops such a count;
//
// - a count that leaves its run by more than kCounterJump and comes back to
//   it within kCounterReturn readings: no receiver loses thousands of frames
//   in a tenth of a second and finds them again (POST_429 at 4:16: Holds
//   21253 between 0 and 19). Such a record's bytes were something else, so
//   none of its counts is a reading and only its receiver voltage stays,
//   as for a record that repeats another (linkCountsRead is false). Its
//   neighbours tell, so the reader judges a session's records at once.
//
// - a count below its run that is not 0: a counter falls only to 0, when
//   its receiver starts again. Older radios' logs carry counts in a few of
//   their link records, and in some sessions one field runs up and down
//   by tens or hundreds within seconds (POST_153 session 1: RX1 306, 140,
//   189, 297, 148; POST_517_1 sessions 2 and 3: RX4 1658, 1614, 1562 beside
//   an RX3 that counts up). Such a record's counts are no reading, however
//   few records carry counts, and the run goes on from the readings before
//   it. A count that goes back to 0 (a receiver started again) is a reading
//   and starts the run anew, as does a rise that stays.
//
// A receiver is fitted or not for a whole session: a count in the field of
// a receiver that is absent (its marker, or no count at all) from all but
// one in kAbsentShare of the session's link records is not the record's
// own. Such a record's bytes are laid out otherwise (POST_553 session 25:
// RX4=18175, each of the form 0x..FF, beside RX1=2 and RX3=0 amid 70 and
// 17; a GPS location copied from a fix the log never recorded, with no
// status near it), so none of its counts is a reading.
//
// Where every receiver counts, a record whose counts cannot stand between
// the readings around it, the run going on across it (no count after it
// below its count before), is laid out otherwise too: several of its counts
// out of step at once, and either below the run before it in one field and
// above the run after it in another (two restarts within one record), or
// differing from a run that goes on at exactly the counts it stood at, two
// or more of them non-zero (no restart at all). POST_49 session 24: RX1=0,
// RX2=512, RX3=0, RX4=1, Holds=4 between two records of 1, 5, 4, 4, 0;
// POST_517_2 session 2: RX1=2, RX2=0, RX3=0 twice between 255, 75, 91.
// A single count out of step tells nothing here (a field that is no steady
// counter, POST_153's RX1), nor does a record of zeros between counts that
// grew (a receiver started again, POST_144).
enum LinkCount : std::uint8_t { kRx1, kRx2, kRx3, kRx4, kCombined, kHolds, kLinkCountFields };

inline constexpr std::uint16_t kCounterJump = 1000;
inline constexpr std::size_t kCounterReturn = 32;
// The strays the shared logs show are at most 0.7 % of a session's link
// records; a receiver that is fitted counts in nearly every one.
inline constexpr std::size_t kAbsentShare = 100;

// The counts of one record as the rule reads them; none where the record
// holds no reading (an absent receiver, a marker, a record read for its
// voltage alone).
using LinkCounts = std::array<std::optional<std::uint16_t>, kLinkCountFields>;
LinkCounts linkCountsOf(const RXTelemetryData& record);

// For each of a session's link records, in time order: whether one of its
// counts jumps away from its run and back.
std::vector<bool> linkCountJumps(std::span<const LinkCounts> records);

// For each of a session's link records (every one, those without counts
// too), in time order: whether its counts are no reading, either jumping
// away from their runs and back, counting for a receiver that the
// session's other counts (those keeping to their runs) show it lacks,
// falling below their run without going back to 0, or standing out of the
// run around them: a byte each, non-zero for a stray.
// Needs the whole session at once, which the readers hold; a few passes
// over the counts, no copy of them. Where the reader knows of some records that their
// counts are those of the record before them (`sameAsBefore`, a byte a
// record, non-zero where it knows it), their counts are not compared again.
std::vector<std::uint8_t> strayLinkCountMarks(std::span<const LinkCounts> records,
                                              std::span<const std::uint8_t> sameAsBefore = {});

}  // namespace veltrana
