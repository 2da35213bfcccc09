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
// A count that moves and stays (a receiver started again) is a reading.
//
// A receiver is fitted or not for a whole session: a count in the field of
// a receiver that is absent (its marker, or no count at all) from all but
// one in kAbsentShare of the session's link records is not the record's
// own. Such a record's bytes are laid out otherwise (POST_553 session 25:
// RX4=18175, each of the form 0x..FF, beside RX1=2 and RX3=0 amid 70 and
// 17; a GPS location copied from a fix the log never recorded, with no
// status near it), so none of its counts is a reading.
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
// away from their runs and back, or counting for a receiver that the
// session's other counts (those keeping to their runs) show it lacks. Needs the whole session at once,
// which the readers hold; one pass and a copy of the counts.
std::vector<bool> strayLinkCounts(std::span<const LinkCounts> records);

}  // namespace veltrana
