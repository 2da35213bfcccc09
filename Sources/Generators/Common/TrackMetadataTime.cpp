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

bool TrackClock::hasSetClock(const GPSStatusData& status) {
    if (!status.secondOfDay()) return false;
    // A dated clock (a row's) is always set.
    if (status.utcDay) return true;
    return status.numSats >= 4 && status.timeUTC.rfind("00:00:00", 0) != 0;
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
    *this = TrackClock(logWritten, statuses);
    const auto forEachStatus = [&](auto&& visit) {
        SensorPayload payload;  // decoded into, status after status
        RecordKinds kinds;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (kinds.at(records, i) != SensorType::gpsStatus) continue;
            const RecordView record = records[i];
            if (!parser.parseSensorDataInto(*record, payload)) continue;
            const auto* status = std::get_if<GPSStatusData>(&payload);
            if (status && !visit(record->timestamp(), *status)) return false;
        }
        return true;
    };
    if (forEachStatus([&](std::uint32_t ticks, const GPSStatusData& status) { return addStatus(ticks, status); })) {
        return;
    }
    anchorTicks_.clear();
    anchorSeconds_.clear();
    dated_ = false;
    std::vector<Reading> readings;
    forEachStatus([&](std::uint32_t ticks, const GPSStatusData& status) {
        if (hasSetClock(status)) readings.push_back(readingOf(ticks, status));
        return true;
    });
    anchorAll(std::move(readings));
}

TrackClock::TrackClock(Instant logWritten, std::size_t statuses) : logWritten_(logWritten) {
    anchorTicks_.reserve(statuses);
    anchorSeconds_.reserve(statuses);
}

bool TrackClock::addStatus(std::uint32_t ticks, const GPSStatusData& status) {
    if (!hasSetClock(status)) return true;
    if (!anchorTicks_.empty() && anchorTicks_.back() > ticks) return false;
    addAnchor(readingOf(ticks, status));
    return true;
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

void TrackClock::addAnchor(const Reading& reading) {
    const double ofDay = reading.secondOfDay;
    double seconds = 0.0;
    if (reading.utcDay) {
        dated_ = true;
        seconds = *reading.utcDay * kDay + ofDay;
    } else if (anchorTicks_.empty()) {
        seconds = std::floor(logWritten_.secondsSince1970 / kDay) * kDay + ofDay;
    } else {
        // Across midnight the clock starts again from 0.
        seconds = nearestOnDay(ofDay, anchorSeconds_.back() + (reading.ticks - anchorTicks_.back()) / 100.0);
    }
    anchorTicks_.push_back(reading.ticks);
    anchorSeconds_.push_back(seconds);
}

bool TrackClock::isGlitch(std::size_t i, std::size_t count) const {
    const auto agree = [&](std::size_t a, std::size_t b) {
        const std::size_t first = std::min(a, b);
        const std::size_t second = std::max(a, b);
        const double byTicks = (static_cast<double>(anchorTicks_[second]) - anchorTicks_[first]) / 100.0;
        return std::fabs(anchorSeconds_[second] - anchorSeconds_[first] - byTicks) <=
               kClockAgreement + kClockRateSlack * byTicks;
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
    for (std::size_t i = 0; i < count; ++i) glitch[i] = isGlitch(i, count);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (glitch[i] || (kept > 0 && anchorSeconds_[i] <= anchorSeconds_[kept - 1])) continue;
        anchorTicks_[kept] = anchorTicks_[i];
        anchorSeconds_[kept++] = anchorSeconds_[i];
    }
    anchorTicks_.resize(kept);
    anchorSeconds_.resize(kept);
}

std::optional<Instant> TrackClock::earlyAt(std::uint32_t ticks, std::uint32_t lastFixTicks) {
    // An anchor is judged once the two after it have come: its verdict
    // is then the one settleAnchors gives it.
    while (earlyJudged_ + 2 < anchorCount()) {
        const std::size_t i = earlyJudged_++;
        const double seconds = anchorSeconds_[i];
        if (isGlitch(i, anchorCount()) || (earlyLastKept_ && seconds <= *earlyLastKept_)) continue;
        earlyLastKept_ = seconds;
        early_.push_back({anchorTicks_[i], seconds});
    }
    while (early_.size() >= 2 && early_[1].ticks <= ticks) early_.pop_front();
    if (early_.empty()) return std::nullopt;
    const bool beforeFirst = early_.front().ticks > ticks;  // then nothing was dropped: it is the first anchor
    if (!beforeFirst && early_.size() < 2) return std::nullopt;
    if (!earlyShift_) {
        // The day finish() will choose, by the session clock from the latest anchor kept.
        const EarlyAnchor& latest = early_.back();
        const bool back = !dated_ && carriedFrom(lastFixTicks, latest.ticks, latest.seconds) >
                                         logWritten_.secondsSince1970 + kClockSlack;
        earlyShift_ = back ? kDay : 0.0;
    }
    const EarlyAnchor& before = early_.front();
    if (beforeFirst) return Instant(carriedFrom(ticks, before.ticks, before.seconds - *earlyShift_));
    const EarlyAnchor& after = early_[1];
    return Instant(
        interpolated(ticks, before.ticks, before.seconds - *earlyShift_, after.ticks, after.seconds - *earlyShift_));
}

bool TrackClock::earlyTimesHold() const { return !earlyShift_ || *earlyShift_ == (shifted_ ? kDay : 0.0); }

void TrackClock::finish(std::optional<std::uint32_t> lastFixTicks) {
    settleAnchors();
    lastTicks_ = lastFixTicks.value_or(anchorTicks_.empty() ? 0 : anchorTicks_.back());
    if (anchorTicks_.empty() || dated_) return;
    if (carried(lastTicks_) > logWritten_.secondsSince1970 + kClockSlack) {
        for (double& seconds : anchorSeconds_) seconds -= kDay;
        shifted_ = true;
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

}  // namespace veltrana
