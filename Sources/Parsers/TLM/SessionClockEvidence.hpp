#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Parsers/TLM/FootingEvidence.hpp"
#include "Parsers/TLM/Session.hpp"

namespace veltrana {

// What a session's own records tell of the radio that wrote them, for a
// session whose header no longer tells its clock (its clock byte worn, bytes
// moved in it, or the header gone). Three things only one clock shows, the
// strongest first:
// - GPS status records carry the UTC time of day: the ticks between two of
//   them over the seconds between them are about 100 a second at the newer
//   radios' clock and about 273 at the older radios'.
// - Older radios' link records (0x7F, 0xFF) mostly repeat, in their first
//   twelve bytes, the record right before them; the newer radios' never do
//   but by chance (at most 1.5 % of them in the shared logs, against 81-100 %
//   in the older logs that repeat at all).
// - A radio writes one record a frame of 11 or 22 ms: at 100 ticks a second
//   its records stand 1.1 or 2.2 ticks apart, at 273 a second 3.0 or 6.0.
// Record kinds do not tell: both clocks' logs hold 0x7E/0x7F and 0xFE/0xFF
// alike, and both generations' decoding takes the same kinds.
class SessionClockEvidence {
public:
    // Takes the next record of the session (its 20 bytes); false once the
    // records stop following one another as neighbours do (a header, a jump
    // of the clock, damage) or the most are weighed.
    bool take(const std::uint8_t* record);
    // The generation the records taken so far tell, or nothing.
    std::optional<HeaderGeneration> verdict() const;

private:
    std::optional<HeaderGeneration> byGpsTime() const;
    std::optional<HeaderGeneration> byRepeatedLinks() const;
    std::optional<HeaderGeneration> byFrames() const;
    void takeGpsTime(std::uint32_t ticks, const std::uint8_t* record);

    std::size_t taken_ = 0;
    std::uint32_t lastTicks_ = 0;
    // The first twelve bytes of the record before's payload, for a link
    // record that repeats them.
    std::array<std::uint8_t, 12> before_{};
    bool hasBefore_ = false;
    std::uint32_t links_ = 0;
    std::uint32_t repeats_ = 0;
    // Steps of the clock from one record to the next: how many of each from
    // 0 to kFrameStep ticks (frame after frame), and all of them.
    std::array<std::uint32_t, footing::kFrameStep + 1> shortSteps_{};
    std::uint32_t steps_ = 0;
    // The GPS time a rate is measured from (ticks, hundredths of the UTC
    // day), and how many rates measured stand nearer each clock's.
    struct Fix {
        std::uint32_t ticks = 0;
        std::uint32_t centiseconds = 0;
    };
    std::optional<Fix> anchor_;
    std::uint32_t newerRates_ = 0;
    std::uint32_t olderRates_ = 0;
};

// The generation told by the records from `at` on, read along their grid
// while they follow one another: nothing where they tell nothing.
std::optional<HeaderGeneration> generationOfRecordsAt(const FootingEvidence& evidence, std::uint64_t at);

}  // namespace veltrana
