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
enum LinkCount : std::uint8_t { kRx1, kRx2, kRx3, kRx4, kCombined, kHolds, kLinkCountFields };

inline constexpr std::uint16_t kCounterJump = 1000;
inline constexpr std::size_t kCounterReturn = 32;

// The counts of one record as the rule reads them; none where the record
// holds no reading (an absent receiver, a marker, a record read for its
// voltage alone).
using LinkCounts = std::array<std::optional<std::uint16_t>, kLinkCountFields>;
LinkCounts linkCountsOf(const RXTelemetryData& record);

// For each of a session's link records, in time order: whether one of its
// counts jumps away from its run and back.
std::vector<bool> linkCountJumps(std::span<const LinkCounts> records);

}  // namespace veltrana
