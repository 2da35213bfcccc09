#include "Generators/Common/TrackMetadataTime.hpp"

#include "Core/Payloads/SensorPayload.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

namespace veltrana {

namespace {

constexpr double kDay = 86'400.0;
// How far past the file's last write a track may end before its date is
// taken as the day before: transmitter clocks are set by hand.
constexpr double kClockSlack = 3'600.0;
// How far the GPS clock and the session clock may part between two statuses
// and still tell one time: a second, and a tenth of the time between them
// (older transmitters' clocks run a few per cent off).
constexpr double kClockAgreement = 1.0;
constexpr double kClockRateSlack = 0.1;

// The time of day `secondOfDay` on the day that puts it nearest to `expected`.
double nearestOnDay(double secondOfDay, double expected) {
    const double day = std::floor(expected / kDay) * kDay;
    double seconds = day + secondOfDay;
    if (seconds - expected > kDay / 2) seconds -= kDay;
    if (expected - seconds > kDay / 2) seconds += kDay;
    return seconds;
}

}  // namespace

bool TrackClock::hasSetClock(const GPSStatusData& status) { return setClockReading(0, status).has_value(); }

std::optional<TrackClock::Reading> TrackClock::setClockReading(std::uint32_t ticks, const GPSStatusData& status) {
    // A dated clock (a row's) is always set.
    if (!status.utcDay && (status.numSats < 4 || status.timeUTC.rfind("00:00:00", 0) == 0)) return std::nullopt;
    const std::optional<double> secondOfDay = status.secondOfDay();
    if (!secondOfDay) return std::nullopt;
    return Reading{ticks, *secondOfDay, status.utcDay};
}

TrackClock::TrackClock(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                       std::optional<std::uint32_t> lastFixTicks, Instant logWritten)
    : TrackClock(parser, session, logWritten) {
    finish(lastFixTicks);
}

TrackClock::TrackClock(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                       Instant logWritten) {
    const SessionRecords records = parser.getSessionRecords(session.sessionNumber());
    // A long session has hundreds of thousands of statuses: their anchors
    // are sized once and placed as the statuses come, in the time order a
    // log nearly always has, instead of gathered, sorted and copied.
    std::size_t statuses = 0;
    RecordKinds counted;
    for (std::size_t i = 0; i < records.size(); ++i) statuses += counted.at(records, i) == SensorType::gpsStatus ? 1 : 0;
    anchorTicks_.reserve(statuses);
    anchorSeconds_.reserve(statuses);
    logWritten_ = logWritten;
    const auto forEachSetClock = [&](auto&& visit) {
        SensorPayload payload;  // decoded into, status after status
        RecordKinds kinds;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (kinds.at(records, i) != SensorType::gpsStatus) continue;
            const RecordView record = records[i];
            if (!parser.parseSensorDataInto(*record, payload)) continue;
            const auto* status = std::get_if<GPSStatusData>(&payload);
            if (status && hasSetClock(*status) && !visit(readingOf(record->timestamp(), *status))) return;
        }
    };
    bool inOrder = true;
    forEachSetClock([&](const Reading& reading) {
        inOrder = anchorTicks_.empty() || anchorTicks_.back() <= reading.ticks;
        if (inOrder) addAnchor(reading);
        return inOrder;
    });
    if (inOrder) return;
    anchorTicks_.clear();
    anchorSeconds_.clear();
    dated_ = false;
    std::vector<Reading> readings;
    forEachSetClock([&](const Reading& reading) {
        readings.push_back(reading);
        return true;
    });
    anchorAll(std::move(readings));
}

TrackClock::TrackClock(std::vector<std::pair<std::uint32_t, GPSStatusData>> statuses,
                       std::optional<std::uint32_t> lastFixTicks, Instant logWritten) {
    std::vector<Reading> readings;
    for (const auto& [ticks, status] : statuses) {
        if (hasSetClock(status)) readings.push_back(readingOf(ticks, status));
    }
    logWritten_ = logWritten;
    anchorAll(std::move(readings));
    finish(lastFixTicks);
}

TrackClock::Reading TrackClock::readingOf(std::uint32_t ticks, const GPSStatusData& status) {
    return Reading{ticks, *status.secondOfDay(), status.utcDay};
}

void TrackClock::anchorAll(std::vector<Reading> readings) {
    const auto byTicks = [](const Reading& a, const Reading& b) { return a.ticks < b.ticks; };
    if (!std::is_sorted(readings.begin(), readings.end(), byTicks)) {
        std::stable_sort(readings.begin(), readings.end(), byTicks);
    }
    anchorTicks_.reserve(readings.size());
    anchorSeconds_.reserve(readings.size());
    for (const Reading& reading : readings) addAnchor(reading);
}

double TrackClock::anchorSeconds(const Reading& reading, std::optional<std::pair<std::uint32_t, double>> before,
                                 Instant logWritten) {
    const double ofDay = reading.secondOfDay;
    if (reading.utcDay) return *reading.utcDay * kDay + ofDay;
    if (!before) return std::floor(logWritten.secondsSince1970 / kDay) * kDay + ofDay;
    // Across midnight the clock starts again from 0.
    return nearestOnDay(ofDay, before->second + (reading.ticks - before->first) / 100.0);
}

void TrackClock::addAnchor(const Reading& reading) {
    if (reading.utcDay) dated_ = true;
    std::optional<std::pair<std::uint32_t, double>> before;
    if (!anchorTicks_.empty()) before = {{anchorTicks_.back(), anchorSeconds_.back()}};
    const double seconds = anchorSeconds(reading, before, logWritten_);
    anchorTicks_.push_back(reading.ticks);
    anchorSeconds_.push_back(seconds);
}

template <class Ticks, class Seconds>
bool TrackClock::isGlitch(const Ticks& ticks, const Seconds& seconds, std::size_t i) {
    const std::size_t count = ticks.size();
    const auto agree = [&](std::size_t a, std::size_t b) {
        const std::size_t first = std::min(a, b);
        const std::size_t second = std::max(a, b);
        const double byTicks = (static_cast<double>(ticks[second]) - ticks[first]) / 100.0;
        return std::fabs(seconds[second] - seconds[first] - byTicks) <= kClockAgreement + kClockRateSlack * byTicks;
    };
    // A status is judged by the two before and the two after it, as a
    // position is: one that parts from more than half of them (at least
    // two) is a glitch, never the start of a new time.
    std::size_t neighbours = 0;
    std::size_t parting = 0;
    for (std::size_t j = i >= 2 ? i - 2 : 0; j < count && j <= i + 2; ++j) {
        if (j == i) continue;
        ++neighbours;
        parting += agree(i, j) ? 0 : 1;
    }
    return neighbours >= 2 && parting * 2 > neighbours;
}

void TrackClock::settleAnchors() {
    const std::size_t count = anchorCount();
    std::vector<bool> glitch(count, false);
    for (std::size_t i = 0; i < count; ++i) glitch[i] = isGlitch(anchorTicks_, anchorSeconds_, i);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (glitch[i] || (kept > 0 && anchorSeconds_[i] <= anchorSeconds_[kept - 1])) continue;
        anchorTicks_[kept] = anchorTicks_[i];
        anchorSeconds_[kept++] = anchorSeconds_[i];
    }
    anchorTicks_.resize(kept);
    anchorSeconds_.resize(kept);
}

void TrackClock::finish(std::optional<std::uint32_t> lastFixTicks) {
    settleAnchors();
    lastTicks_ = lastFixTicks.value_or(anchorTicks_.empty() ? 0 : anchorTicks_.back());
    if (anchorTicks_.empty() || dated_) return;
    if (carried(lastTicks_) > logWritten_.secondsSince1970 + kClockSlack) {
        for (double& seconds : anchorSeconds_) seconds -= kDay;
    }
}

std::size_t TrackClock::anchorAfter(std::uint32_t ticks) const {
    return static_cast<std::size_t>(std::upper_bound(anchorTicks_.begin(), anchorTicks_.end(), ticks) -
                                    anchorTicks_.begin());
}

double TrackClock::carried(std::uint32_t ticks) const {
    if (anchorTicks_.empty()) {
        return logWritten_.secondsSince1970 + (static_cast<double>(ticks) - static_cast<double>(lastTicks_)) / 100.0;
    }
    // The last anchor at or before the ticks, else the first.
    const std::size_t after = anchorAfter(ticks);
    const std::size_t anchor = after == 0 ? 0 : after - 1;
    return carriedFrom(ticks, anchorTicks_[anchor], anchorSeconds_[anchor]);
}

double TrackClock::carriedFrom(std::uint32_t ticks, std::uint32_t anchorTicks, double anchorSeconds) {
    return anchorSeconds + (static_cast<double>(ticks) - static_cast<double>(anchorTicks)) / 100.0;
}

double TrackClock::interpolated(std::uint32_t ticks, std::uint32_t beforeTicks, double beforeSeconds,
                                std::uint32_t afterTicks, double afterSeconds) {
    const double fraction =
        (static_cast<double>(ticks) - beforeTicks) / (static_cast<double>(afterTicks) - beforeTicks);
    return beforeSeconds + fraction * (afterSeconds - beforeSeconds);
}

Instant TrackClock::at(std::uint32_t ticks, const GPSStatusData*) const {
    // Between two anchors the clock runs from the one to the other: their
    // seconds ascend strictly, so later ticks always read later.
    const std::size_t after = anchorAfter(ticks);
    if (after == 0 || after == anchorCount()) return Instant(carried(ticks));
    const std::size_t before = after - 1;
    return Instant(interpolated(ticks, anchorTicks_[before], anchorSeconds_[before], anchorTicks_[after],
                                anchorSeconds_[after]));
}

TrackClock::Streamed::Streamed(Instant logWritten, std::uint32_t guessedLastFixTicks)
    : logWritten_(logWritten), guessedLastFixTicks_(guessedLastFixTicks) {}

std::optional<TrackClock::SetClock> TrackClock::setClockOf(const GPSStatusData& status) {
    const std::optional<Reading> set = setClockReading(0, status);
    if (!set) return std::nullopt;
    return SetClock{set->secondOfDay, set->utcDay};
}

bool TrackClock::Streamed::addStatus(std::uint32_t ticks, const GPSStatusData& status) {
    return addStatus(ticks, setClockOf(status));
}

bool TrackClock::Streamed::addStatus(std::uint32_t ticks, const std::optional<SetClock>& clock) {
    if (!clock) return true;
    if (!rawTicks_.empty() && rawTicks_.back() > ticks) return false;
    const Reading reading{ticks, clock->secondOfDay, clock->utcDay};
    if (reading.utcDay) dated_ = true;
    std::optional<std::pair<std::uint32_t, double>> before;
    if (!rawTicks_.empty()) before = {{rawTicks_.back(), rawSeconds_.back()}};
    const double seconds = anchorSeconds(reading, before, logWritten_);
    rawTicks_.push_back(ticks);
    rawSeconds_.push_back(seconds);
    return true;
}

void TrackClock::Streamed::judge(bool all) {
    // An anchor is judged once the two after it have come (or no more
    // will): its verdict is then the one settleAnchors gives it, from the
    // same neighbours.
    while (judged_ < rawTicks_.size() && (all || judged_ + 2 < rawTicks_.size())) {
        const std::size_t i = judged_++;
        const double seconds = rawSeconds_[i];
        if (isGlitch(rawTicks_, rawSeconds_, i) || (anyKept_ && seconds <= kept_.back().seconds)) continue;
        // The seconds of the last kept one are those compared with: it stays held.
        anyKept_ = true;
        kept_.push_back({rawTicks_[i], seconds});
    }
    // The two before the next to judge are its neighbours; those before them go, in bulk.
    if (judged_ > 64 + 2 && (judged_ - 2) * 2 > rawTicks_.size()) {
        const auto gone = static_cast<std::ptrdiff_t>(judged_ - 2);
        rawTicks_.erase(rawTicks_.begin(), rawTicks_.begin() + gone);
        rawSeconds_.erase(rawSeconds_.begin(), rawSeconds_.begin() + gone);
        judged_ = 2;
    }
}

std::optional<Instant> TrackClock::Streamed::at(std::uint32_t ticks) {
    if (!finished_) judge(false);
    while (kept_.size() >= 2 && kept_[1].ticks <= ticks) {
        kept_.pop_front();
        dropped_ = true;
    }
    if (kept_.empty()) {
        if (!finished_) return std::nullopt;
        return Instant(logWritten_.secondsSince1970 +
                       (static_cast<double>(ticks) - static_cast<double>(lastTicks_)) / 100.0);
    }
    // Before the first anchor, or after the last once there are no more: the session clock from it.
    const bool beforeFirst = !dropped_ && kept_.front().ticks > ticks;
    const bool carried = beforeFirst || kept_.size() < 2;
    if (carried && !beforeFirst && !finished_) return std::nullopt;
    if (!shift_) {
        // The day finish() will choose, by the session clock from the latest anchor kept.
        const Anchor& latest = kept_.back();
        const bool back = !dated_ && carriedFrom(guessedLastFixTicks_, latest.ticks, latest.seconds) >
                                         logWritten_.secondsSince1970 + kClockSlack;
        shift_ = back ? kDay : 0.0;
    }
    const Anchor& before = kept_.front();
    if (carried) return Instant(carriedFrom(ticks, before.ticks, before.seconds - *shift_));
    const Anchor& after = kept_[1];
    return Instant(interpolated(ticks, before.ticks, before.seconds - *shift_, after.ticks, after.seconds - *shift_));
}

std::optional<Instant> TrackClock::Streamed::atWithoutClock(std::uint32_t ticks) {
    if (finished_ || !rawTicks_.empty()) return std::nullopt;
    guessedNoClock_ = true;
    return Instant(logWritten_.secondsSince1970 +
                   (static_cast<double>(ticks) - static_cast<double>(guessedLastFixTicks_)) / 100.0);
}

void TrackClock::Streamed::finish(std::optional<std::uint32_t> lastFixTicks) {
    judge(true);
    finished_ = true;
    lastTicks_ = lastFixTicks.value_or(anyKept_ ? kept_.back().ticks : 0);
    if (anyKept_ && !dated_) {
        // The anchor the session clock carries the last fix from: the last at or before it, else the first.
        const Anchor* from = &kept_.front();
        for (const Anchor& anchor : kept_) {
            if (anchor.ticks > lastTicks_) break;
            from = &anchor;
        }
        shifted_ = carriedFrom(lastTicks_, from->ticks, from->seconds) > logWritten_.secondsSince1970 + kClockSlack;
    }
    const double chosen = shifted_ ? kDay : 0.0;
    // A session whose first time is told only now takes the day chosen.
    if (!shift_) shift_ = chosen;
    holds_ = *shift_ == chosen && !(guessedNoClock_ && (anyKept_ || lastTicks_ != guessedLastFixTicks_));
}

bool TrackClock::Streamed::timesHold() const { return holds_; }

}  // namespace veltrana
