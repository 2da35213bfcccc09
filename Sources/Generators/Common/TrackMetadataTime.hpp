#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Payloads/GPSStatusData.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Instant.hpp"
#include "Core/Support/OwnPagesAllocator.hpp"
#include "Core/Support/VectorQueue.hpp"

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

    // The time of a fix at `ticks`. The status paired with the fix gives it
    // no time of its own: it is one of the anchors the time is taken from.
    Instant at(std::uint32_t ticks, const GPSStatusData* paired = nullptr) const;

    // A status whose clock has been set: a reading, with satellites, and
    // past the midnight a receiver counts from before it has a fix.
    static bool hasSetClock(const GPSStatusData& status);
    // What the clock takes of a status with a set clock; none for any other.
    // Small, so that it can be read where the status is decoded and travel
    // to another thread instead of the whole status.
    struct SetClock {
        double secondOfDay = 0.0;
        std::optional<std::int32_t> utcDay;
    };
    static std::optional<SetClock> setClockOf(const GPSStatusData& status);

    // From a session's statuses with a set clock, in time order (as
    // (ticks, status) pairs); for tests and the constructor.
    TrackClock(std::vector<std::pair<std::uint32_t, GPSStatusData>> statuses,
               std::optional<std::uint32_t> lastFixTicks, Instant logWritten);

    // The same times for a writer that streams a track in one pass over a
    // session's records, decoding each once: the statuses are handed in as
    // they come, and a fix's time is told once the statuses after it settle
    // it (an anchor after it is kept for good). Only the anchors still
    // needed are held. The day is guessed at the first time told, from
    // where the session's last location lies by its records; once
    // finished, timesHold() tells whether the guess was right (else the
    // times told are not the clock's).
    class Streamed {
    public:
        Streamed(Instant logWritten, std::uint32_t guessedLastFixTicks);
        // False, and the status not taken, when it comes before one taken
        // already: the clock then needs the statuses sorted (TrackClock).
        bool addStatus(std::uint32_t ticks, const GPSStatusData& status);
        // The same for a status read already (setClockOf).
        bool addStatus(std::uint32_t ticks, const std::optional<SetClock>& clock);
        // The time of a fix at `ticks`, asked in ascending ticks: before
        // finish() once settled, else none yet; after it, always.
        std::optional<Instant> at(std::uint32_t ticks);
        // Before finish(), for a fix no status has anchored yet while none
        // has come at all: the time it takes if none ever does (the last
        // fix falling on the log's writing), guessed; timesHold() checks
        // it. None once a status with a set clock has come.
        std::optional<Instant> atWithoutClock(std::uint32_t ticks);
        // No more statuses; `lastFixTicks` as for TrackClock::finish.
        void finish(std::optional<std::uint32_t> lastFixTicks);
        bool timesHold() const;

    private:
        void judge(bool all);
        struct Anchor {
            std::uint32_t ticks;
            double seconds;  // before the day is chosen
        };
        Instant logWritten_;
        std::uint32_t guessedLastFixTicks_;
        // The anchors not yet judged, beside the two before them.
        std::vector<std::uint32_t> rawTicks_;
        std::vector<double> rawSeconds_;
        std::size_t judged_ = 0;  // of the raw anchors held, those judged
        bool dated_ = false;
        // The anchors kept, from the last one at or before the latest fix asked.
        VectorQueue<Anchor> kept_;
        bool anyKept_ = false;
        bool dropped_ = false;  // kept_ no longer starts with the first anchor
        std::optional<double> shift_;  // the day chosen: guessed at the first time told
        bool finished_ = false;
        bool shifted_ = false;
        bool holds_ = true;
        bool guessedNoClock_ = false;
        std::uint32_t lastTicks_ = 0;
    };

private:
    // What the clock takes of a status with a set clock: a long session has
    // hundreds of thousands of them, and a whole status is several times this.
    struct Reading {
        std::uint32_t ticks = 0;
        double secondOfDay = 0.0;
        std::optional<std::int32_t> utcDay;
    };
    static Reading readingOf(std::uint32_t ticks, const GPSStatusData& status);
    // The reading of a status with a set clock (hasSetClock), else none.
    static std::optional<Reading> setClockReading(std::uint32_t ticks, const GPSStatusData& status);
    // Anchors readings in any order.
    void anchorAll(std::vector<Reading> readings);
    // Anchors a reading later than every one anchored so far.
    void addAnchor(const Reading& reading);
    // Drops the anchors that are glitches or do not run on from the one
    // before, so that the seconds of those left ascend strictly.
    void settleAnchors();
    // Whether the anchor at `i` of these is a glitch.
    template <class Ticks, class Seconds>
    static bool isGlitch(const Ticks& ticks, const Seconds& seconds, std::size_t i);
    // The seconds of an anchor, from the one before it (if any).
    static double anchorSeconds(const Reading& reading, std::optional<std::pair<std::uint32_t, double>> before,
                                Instant logWritten);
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
    bool dated_ = false;           // the statuses carried their own dates
    std::uint32_t lastTicks_ = 0;  // without anchors, the tick that falls on logWritten
    Instant logWritten_;
};

}  // namespace veltrana
