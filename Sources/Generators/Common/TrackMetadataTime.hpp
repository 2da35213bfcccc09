#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Core/Payloads/GPSStatusData.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Instant.hpp"
#include "Core/Support/OwnPagesAllocator.hpp"

namespace veltrana {

// When each fix of a session was taken, from the log alone, so that a track
// is filed when it was flown and the same log exports the same times
// whenever it is exported:
// - the statuses with a set clock anchor the session clock (record ticks)
//   on GPS UTC: a fix between two of them takes the time the clock runs
//   from the one before it to the one after it, any other fix the time of
//   the nearest one carried by the session clock; so fixes taken one after
//   another have times one after another, also the two a receiver often
//   sends between the same pair of statuses. A status whose clock does not
//   run on from the one before (a repeated or a stale time) anchors nothing,
//   nor does one whose time parts from its neighbours' by more than the
//   session clock allows (a glitch of 57 satellites and a time six hours
//   on, once in a long session);
// - the date is the status's own where the log gives one (a FrSky row's
//   date); else the UTC date of the moment the log file was last written,
//   or the day before when that would end the track more than an hour after
//   the file was written (the transmitter writes its log as the flight
//   goes; the hour allows for a transmitter clock that is a little off);
// - a session without a set GPS clock is placed so that its last fix lies
//   at the moment the log file was last written.
class TrackClock {
public:
    // `lastFixTicks` is the session's last location's timestamp (none when
    // it has none); `logWritten` when the log file was last written.
    TrackClock(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
               std::optional<std::uint32_t> lastFixTicks, Instant logWritten);

    // The same in two steps, for a writer that learns the session's last
    // location while the statuses are read: the statuses now, finish()
    // with the last location's timestamp before the first time is asked.
    TrackClock(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session, Instant logWritten);
    void finish(std::optional<std::uint32_t> lastFixTicks);

    // The same for a writer that decodes the statuses itself, in one pass
    // with the rest of the session: each status is handed in as it comes,
    // then finish() as above. `statuses` is how many will come at most.
    TrackClock(Instant logWritten, std::size_t statuses);
    // False, and the status not taken, when it comes before one taken
    // already: the clock then needs the statuses sorted (the constructors
    // that read them from the parser).
    bool addStatus(std::uint32_t ticks, const GPSStatusData& status);

    // Before finish(), for a writer that streams a track as its statuses
    // come: the time at() will give a fix at `ticks`, once the statuses
    // handed in so far settle it (an anchor after it is kept for good),
    // else none yet. Fixes must be asked in ascending ticks. The day is
    // guessed at the first time given, from `lastFixTicks` (the session's
    // last location, as its records say); earlyTimesHold() tells, after
    // finish(), whether the guess was right.
    std::optional<Instant> earlyAt(std::uint32_t ticks, std::uint32_t lastFixTicks);
    bool earlyTimesHold() const;

    // The time of a fix at `ticks`. The status paired with the fix gives it
    // no time of its own: it is one of the anchors the time is taken from.
    Instant at(std::uint32_t ticks, const GPSStatusData* paired = nullptr) const;

    // A status whose clock has been set: a reading, with satellites, and
    // past the midnight a receiver counts from before it has a fix.
    static bool hasSetClock(const GPSStatusData& status);

    // From a session's statuses with a set clock, in time order (as
    // (ticks, status) pairs); for tests and the constructor.
    TrackClock(std::vector<std::pair<std::uint32_t, GPSStatusData>> statuses,
               std::optional<std::uint32_t> lastFixTicks, Instant logWritten);

private:
    // What the clock takes of a status with a set clock: a long session has
    // hundreds of thousands of them, and a whole status is several times this.
    struct Reading {
        std::uint32_t ticks = 0;
        double secondOfDay = 0.0;
        std::optional<std::int32_t> utcDay;
    };
    static Reading readingOf(std::uint32_t ticks, const GPSStatusData& status);
    // Anchors readings in any order.
    void anchorAll(std::vector<Reading> readings);
    // Anchors a reading later than every one anchored so far.
    void addAnchor(const Reading& reading);
    // Drops the anchors that are glitches or do not run on from the one
    // before, so that the seconds of those left ascend strictly.
    void settleAnchors();
    // Whether the anchor at `i` is a glitch among the first `count`.
    bool isGlitch(std::size_t i, std::size_t count) const;
    static double interpolated(std::uint32_t ticks, std::uint32_t beforeTicks, double beforeSeconds,
                               std::uint32_t afterTicks, double afterSeconds);
    static double carriedFrom(std::uint32_t ticks, std::uint32_t anchorTicks, double anchorSeconds);
    // The time by the session clock alone.
    double carried(std::uint32_t ticks) const;

    // The anchors, one a status with a set clock, as two lists: a long
    // session has hundreds of thousands of them, and a tick count beside a
    // double would take a third more in padding. Ascending ticks; once
    // settled, strictly ascending seconds (since 1970).
    std::vector<std::uint32_t, OwnPagesAllocator<std::uint32_t>> anchorTicks_;
    std::vector<double, OwnPagesAllocator<double>> anchorSeconds_;
    std::size_t anchorCount() const { return anchorTicks_.size(); }
    // The first anchor after `ticks`, by position.
    std::size_t anchorAfter(std::uint32_t ticks) const;
    // The anchors settled as they come, for earlyAt: as settleAnchors keeps
    // them, those still needed for the fixes to come, from the last one at
    // or before the latest fix asked.
    struct EarlyAnchor {
        std::uint32_t ticks;
        double seconds;  // before the day is chosen
    };
    std::deque<EarlyAnchor> early_;
    std::size_t earlyJudged_ = 0;  // anchors judged for early_
    std::optional<double> earlyLastKept_;
    std::optional<double> earlyShift_;  // the day guessed, once a time was given
    bool shifted_ = false;              // finish() moved the anchors a day back
    bool dated_ = false;           // the statuses carried their own dates
    std::uint32_t lastTicks_ = 0;  // without anchors, the tick that falls on logWritten
    Instant logWritten_;
};

}  // namespace veltrana
