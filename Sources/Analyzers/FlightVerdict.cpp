#include "Analyzers/FlightVerdict.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Core/Support/SlidingWindow.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {
namespace {

bool overlaps(const FlightInterval& a, const FlightInterval& b) {
    // Touching counts: a method whose interval ends as another's begins saw
    // the same moment of the flight.
    return a.startTime <= b.endTime() && b.startTime <= a.endTime();
}

bool overlapsAny(const FlightInterval& interval, const std::vector<FlightInterval>& others) {
    return std::any_of(others.begin(), others.end(),
                       [&](const FlightInterval& other) { return overlaps(interval, other); });
}

std::vector<FlightInterval> unionOf(std::vector<FlightInterval> intervals) {
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const FlightInterval& a, const FlightInterval& b) { return a.startTime < b.startTime; });
    return mergeCloseIntervals(intervals, 0.0);
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

std::string flightDurationList(const std::vector<FlightInterval>& intervals) {
    std::string text;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        if (i > 0) text += ", ";
        cformatAppend(text, "%.1fs", intervals[i].duration);
    }
    return text;
}

std::vector<FlightInterval> mergeCloseIntervals(const std::vector<FlightInterval>& intervals, double gap) {
    std::vector<FlightInterval> merged;
    for (const FlightInterval& interval : intervals) {
        if (!merged.empty() && interval.startTime - merged.back().endTime() <= gap) {
            const double end = std::max(merged.back().endTime(), interval.endTime());
            merged.back().duration = end - merged.back().startTime;
        } else {
            merged.push_back(interval);
        }
    }
    return merged;
}

std::vector<FlightInterval> readingSpans(const std::vector<double>& times) {
    std::vector<FlightInterval> spans;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i == 0 || times[i] - times[i - 1] > kLongestReadingGapSeconds) {
            spans.push_back({times[i], 0.0});
        } else {
            spans.back().duration = times[i] - spans.back().startTime;
        }
    }
    return spans;
}

namespace {

// The model kept moving from `from` to `to` under the GPS's eye.
bool movedThroughout(double from, double to, const GroundWatch& watch) {
    const bool watched = std::any_of(watch.watched.begin(), watch.watched.end(), [&](const FlightInterval& span) {
        return span.startTime <= from && to <= span.endTime();
    });
    const bool rested = std::any_of(watch.resting.begin(), watch.resting.end(), [&](const FlightInterval& span) {
        return span.startTime < to && from < span.endTime();
    });
    return watched && !rested;
}

}  // namespace

std::vector<FlightInterval> bridgeGaps(const std::vector<FlightInterval>& intervals, const GroundWatch& watch) {
    std::vector<FlightInterval> merged;
    for (const FlightInterval& interval : intervals) {
        if (!merged.empty()) {
            const double from = merged.back().endTime();
            const double gap = interval.startTime - from;
            if (gap <= kFlightMergeGapSeconds ||
                (gap <= kLongestMovingGapSeconds && movedThroughout(from, interval.startTime, watch))) {
                const double end = std::max(from, interval.endTime());
                merged.back().duration = end - merged.back().startTime;
                continue;
            }
        }
        merged.push_back(interval);
    }
    return merged;
}

std::vector<FlightInterval> dropLoneShortIntervals(const std::vector<FlightInterval>& own,
                                                   const std::vector<const std::vector<FlightInterval>*>& others,
                                                   double shortest) {
    std::vector<FlightInterval> kept;
    for (const FlightInterval& interval : own) {
        const bool confirmed = std::any_of(others.begin(), others.end(), [&](const std::vector<FlightInterval>* list) {
            return overlapsAny(interval, *list);
        });
        if (interval.duration >= shortest || confirmed) kept.push_back(interval);
    }
    return kept;
}

namespace {

// The spans in which the rolling mean of the samples keeps `holds` true, each
// at least `shortest` long. A hole in the readings (the receiver lost its fix,
// the log paused) ends a span at the last reading before it: what the model
// did meanwhile is not known, and the readings before it say nothing of the
// speed after it.
template <typename Holds>
std::vector<FlightInterval> rollingMeanSpans(const TimedSamples& samples, int window, Holds holds, double shortest) {
    SlidingWindow rolling(window > 0 ? window : 10);
    std::vector<FlightInterval> spans;
    bool open = false;
    double since = 0.0;
    double previous = samples.empty() ? 0.0 : samples.front().time;
    const auto close = [&](double end) {
        if (open && end - since >= shortest) spans.push_back({since, end - since});
        open = false;
    };
    for (const TimedSample& sample : samples) {
        if (sample.time - previous > kLongestReadingGapSeconds) {
            close(previous);
            rolling = SlidingWindow(window > 0 ? window : 10);
        }
        previous = sample.time;
        rolling.push(sample.value);
        if (!holds(rolling.mean())) {
            close(sample.time);
        } else if (!open) {
            open = true;
            since = sample.time;
        }
    }
    close(previous);
    return spans;
}

}  // namespace

std::vector<FlightInterval> groundSpeedFlightIntervals(const TimedSamples& speeds, int window) {
    return rollingMeanSpans(
        speeds, window, [](double mean) { return mean > kFlightGroundSpeedMetresPerSecond; }, 0.0);
}

std::vector<FlightInterval> standingStillSpans(const TimedSamples& speeds, int window) {
    return rollingMeanSpans(
        speeds, window, [](double mean) { return mean < kStandingStillMetresPerSecond; }, kShortestStillSeconds);
}

std::vector<FlightInterval> restingSpans(const TimedSamples& speeds, int window) {
    return rollingMeanSpans(
        speeds, window, [](double mean) { return mean < kStandingStillMetresPerSecond; }, kShortestRestSeconds);
}

std::vector<FlightInterval> movingSpans(const TimedSamples& speeds, int window) {
    return rollingMeanSpans(
        speeds, window, [](double mean) { return mean >= kMovingMetresPerSecond; }, 0.0);
}

namespace {

// The rest nearest to the flight, before, after or inside it, no more than
// `reach` seconds away.
const FlightInterval* nearestRest(const FlightInterval& flight, const std::vector<FlightInterval>& resting,
                                  double reach) {
    const FlightInterval* nearest = nullptr;
    double nearestGap = reach;
    for (const FlightInterval& rest : resting) {
        const double gap =
            std::max({0.0, flight.startTime - rest.endTime(), rest.startTime - flight.endTime()});
        if (gap <= nearestGap) {
            nearest = &rest;
            nearestGap = gap;
        }
    }
    return nearest;
}

// What one sensor says of a flight: absent without readings in the flight
// or in the rest, else whether every reading in the flight stays on the
// ground the model rested on, within the sensor's ground spread and at
// least `bandFloor` feet.
std::optional<bool> sensorSaysGround(const SensorHeights& sensor, const FlightInterval& flight,
                                     const FlightInterval& rest, double bandFloor) {
    const auto from = [&](double time) {
        return std::lower_bound(sensor.heights.begin(), sensor.heights.end(), time,
                                [](const TimedSample& sample, double t) { return sample.time < t; });
    };
    double sum = 0.0;
    std::size_t count = 0;
    for (auto it = from(rest.startTime); it != sensor.heights.end() && it->time <= rest.endTime(); ++it) {
        sum += it->value;
        ++count;
    }
    if (count == 0) return std::nullopt;
    const double ground = sum / static_cast<double>(count);
    const double band = std::max(sensor.groundSpread, bandFloor);
    std::optional<bool> onGround;
    for (auto it = from(flight.startTime); it != sensor.heights.end() && it->time <= flight.endTime(); ++it) {
        if (std::fabs(it->value - ground) > band) return false;
        onGround = true;
    }
    return onGround;
}

// Whether the calibrated altitude sensors (at least one with readings in
// the span) read the span at the level they read in the rest among
// `resting` nearest to it, no more than `reach` seconds away.
bool sensorsReadTheGround(const FlightInterval& span, const std::vector<FlightInterval>& resting,
                          const std::vector<SensorHeights>& heights, double reach, double bandFloor) {
    const FlightInterval* rest = nearestRest(span, resting, reach);
    if (!rest) return false;
    bool placed = false;
    for (const SensorHeights& sensor : heights) {
        const std::optional<bool> ground = sensorSaysGround(sensor, span, *rest, bandFloor);
        if (ground && !*ground) return false;
        placed = placed || ground.has_value();
    }
    return placed;
}

// The parts of the rests that lie outside `flight`.
std::vector<FlightInterval> restsOutside(const std::vector<FlightInterval>& resting, const FlightInterval& flight) {
    std::vector<FlightInterval> outside;
    for (const FlightInterval& rest : resting) {
        if (rest.startTime < flight.startTime) {
            outside.push_back({rest.startTime, std::min(rest.endTime(), flight.startTime) - rest.startTime});
        }
        if (rest.endTime() > flight.endTime()) {
            const double start = std::max(rest.startTime, flight.endTime());
            outside.push_back({start, rest.endTime() - start});
        }
    }
    return outside;
}

}  // namespace

bool stillOnTheGround(const FlightInterval& still, const FlightInterval& flight, const GroundWatch& watch) {
    return sensorsReadTheGround(still, restsOutside(watch.resting, flight), watch.heights,
                                std::numeric_limits<double>::infinity(),
                                std::max(kGroundBandFloorFeet, watch.hoverFeet));
}

namespace {

// The parts of `span` inside the (ascending, disjoint) `spans`.
std::vector<FlightInterval> partsInside(const FlightInterval& span, const std::vector<FlightInterval>& spans) {
    std::vector<FlightInterval> parts;
    for (const FlightInterval& other : spans) {
        const double start = std::max(span.startTime, other.startTime);
        const double end = std::min(span.endTime(), other.endTime());
        if (end > start) parts.push_back({start, end - start});
    }
    return parts;
}

// The parts of `span` outside the (ascending, disjoint) `spans`.
std::vector<FlightInterval> partsOutside(const FlightInterval& span, const std::vector<FlightInterval>& spans) {
    std::vector<FlightInterval> parts;
    double from = span.startTime;
    for (const FlightInterval& inside : partsInside(span, spans)) {
        if (inside.startTime > from) parts.push_back({from, inside.startTime - from});
        from = inside.endTime();
    }
    if (span.endTime() > from) parts.push_back({from, span.endTime() - from});
    return parts;
}

}  // namespace

std::vector<FlightInterval> landingsWhileStill(const FlightInterval& still, const FlightInterval& flight,
                                               const GroundWatch& watch) {
    std::vector<FlightInterval> landings;
    for (const FlightInterval& rest : partsInside(still, watch.motorResting)) {
        if (rest.duration >= kShortestRestSeconds) landings.push_back(rest);
    }
    // Only what no motor reading covers is left to the altitude band.
    const std::vector<FlightInterval> unread = partsOutside(still, watch.motorRead);
    if (!unread.empty() && stillOnTheGround(still, flight, watch)) {
        landings.insert(landings.end(), unread.begin(), unread.end());
        std::sort(landings.begin(), landings.end(),
                  [](const FlightInterval& a, const FlightInterval& b) { return a.startTime < b.startTime; });
    }
    return landings;
}

bool spentOnTheGround(const FlightInterval& flight, const GroundWatch& watch) {
    const bool watched = std::any_of(watch.watched.begin(), watch.watched.end(), [&](const FlightInterval& span) {
        return span.startTime <= flight.startTime && flight.endTime() <= span.endTime();
    });
    if (!watched) return false;
    const bool moved = std::any_of(watch.moving.begin(), watch.moving.end(), [&](const FlightInterval& span) {
        return span.startTime <= flight.endTime() && flight.startTime <= span.endTime();
    });
    if (moved) return false;
    return sensorsReadTheGround(flight, watch.resting, watch.heights, kLongestMovingGapSeconds,
                                kGroundBandFloorFeet);
}

std::vector<FlightInterval> cutAtReadingHoles(const std::vector<FlightInterval>& intervals,
                                              const std::vector<double>& readingTimes, int window) {
    const std::size_t fresh = window > 0 ? static_cast<std::size_t>(window) : 1;
    std::vector<FlightInterval> cut;
    for (const FlightInterval& interval : intervals) {
        double start = interval.startTime;
        bool afterHole = false;
        const auto keep = [&](double end) {
            if (end < start) return;
            if (!afterHole || end - start >= kShortestLoneFlightSeconds) cut.push_back({start, end - start});
        };
        std::size_t i = static_cast<std::size_t>(
            std::lower_bound(readingTimes.begin(), readingTimes.end(), interval.startTime) - readingTimes.begin());
        for (; i + 1 < readingTimes.size() && readingTimes[i + 1] <= interval.endTime(); ++i) {
            if (readingTimes[i + 1] - readingTimes[i] <= kLongestReadingGapSeconds) continue;
            keep(readingTimes[i]);
            i = std::min(i + fresh, readingTimes.size() - 1);
            start = readingTimes[i];
            afterHole = true;
            if (start > interval.endTime()) break;
        }
        keep(interval.endTime());
    }
    return cut;
}

std::vector<FlightInterval> keepInsideRecords(const std::vector<FlightInterval>& flights, double first, double last) {
    std::vector<FlightInterval> kept;
    for (const FlightInterval& flight : flights) {
        const double start = std::max(flight.startTime, first);
        const double end = std::min(flight.endTime(), last);
        if (end > start) kept.push_back({start, end - start});
    }
    return kept;
}

// Kept whole: the verdict's steps in order (bridge, drop blips, cut at stillness, name who saw), each on the last's flights.
FlightVerdict decideFlights(const std::vector<FlightEvidence>& evidence,
                            const std::vector<FlightInterval>& stillSpans, const GroundWatch& watch) {
    FlightVerdict verdict;
    if (evidence.empty()) {
        verdict.cannotTell = true;
        verdict.confidence = "low";
        return verdict;
    }
    const bool anyClean = std::any_of(evidence.begin(), evidence.end(),
                                      [](const FlightEvidence& method) { return !method.fallback; });
    std::vector<const FlightEvidence*> deciding;
    for (const FlightEvidence& method : evidence) {
        if (method.fallback != anyClean) deciding.push_back(&method);
    }
    verdict.fromFallback = !anyClean;

    // Each method's own flights first: its dips bridged, then its lone blips
    // dropped, judged against every other method (fallbacks included: a
    // second opinion, even a rough one, confirms a short flight).
    std::vector<std::vector<FlightInterval>> bridged;
    for (const FlightEvidence& method : evidence) {
        bridged.push_back(bridgeGaps(method.intervals, watch));
    }
    std::vector<FlightInterval> all;
    std::vector<std::vector<FlightInterval>> kept(evidence.size());
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        std::vector<const std::vector<FlightInterval>*> others;
        for (std::size_t j = 0; j < evidence.size(); ++j) {
            if (j != i) others.push_back(&bridged[j]);
        }
        kept[i] = dropLoneShortIntervals(bridged[i], others, kShortestLoneFlightSeconds);
    }
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        if (evidence[i].fallback != anyClean) all.insert(all.end(), kept[i].begin(), kept[i].end());
    }
    verdict.flights = bridgeGaps(unionOf(std::move(all)), watch);
    // Standing still on the ground is a landing: the flight ends where the
    // landing begins and, if the methods go on, a new one starts where it ends.
    // What is left of a flight beside a stillness and shorter than a lone
    // flight is the model rolling to a stop or starting off, not a flight.
    std::vector<FlightInterval> apart;
    for (const FlightInterval& flight : verdict.flights) {
        double start = flight.startTime;
        bool cut = false;
        const auto keep = [&](double end) {
            if (end - start >= (cut ? kShortestLoneFlightSeconds : 0.0)) apart.push_back({start, end - start});
        };
        for (const FlightInterval& still : stillSpans) {
            if (still.endTime() <= start || still.startTime >= flight.endTime()) continue;
            for (const FlightInterval& landing : landingsWhileStill(still, flight, watch)) {
                if (landing.endTime() <= start || landing.startTime >= flight.endTime()) continue;
                cut = true;
                if (landing.startTime > start) keep(landing.startTime);
                start = landing.endTime();
            }
        }
        if (flight.endTime() > start) keep(flight.endTime());
    }
    // A model that sat on the ground through a whole "flight" (a rotor run
    // up on the spot, an altitude that drifted while it stood) did not fly.
    std::erase_if(apart, [&](const FlightInterval& flight) { return spentOnTheGround(flight, watch); });
    verdict.flights = std::move(apart);

    // Who saw the flights: every method (fallbacks only when they decide)
    // with an interval inside one of them.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        if (evidence[i].fallback && anyClean) continue;
        const bool saw = std::any_of(kept[i].begin(), kept[i].end(), [&](const FlightInterval& interval) {
            return overlapsAny(interval, verdict.flights);
        });
        if (saw) names.push_back(evidence[i].name);
    }
    verdict.basis = joinNames(names);
    if (verdict.flights.empty() || verdict.fromFallback) {
        verdict.confidence = "low";
    } else {
        verdict.confidence = names.size() >= 2 ? "high" : "medium";
    }
    if (verdict.flights.empty()) {
        std::vector<std::string> read;
        for (const FlightEvidence* method : deciding) read.push_back(method->name);
        verdict.basis = joinNames(read);
    }
    return verdict;
}

void applyFlightVerdict(FlightDetectionResult& result, const FlightVerdict& verdict,
                        const std::optional<std::string>& escReason) {
    result.cannotTell = verdict.cannotTell;
    result.flightIntervals = verdict.flights;
    result.flightDetected = !verdict.flights.empty();
    result.confidence = verdict.confidence;
    const IntervalSummary summary = summarizeIntervals(verdict.flights);
    result.firstTakeoffTime = summary.firstTakeoff;
    result.lastLandingTime = summary.lastLanding;

    if (verdict.cannotTell) {
        result.reason = kCannotTellReason;
    } else if (!result.flightDetected) {
        const bool escSawOne = result.escIntervals && !result.escIntervals->empty();
        result.reason = escReason && !escSawOne ? *escReason : "No flight seen by " + verdict.basis;
    } else if (escReason && verdict.basis == "ESC current") {
        result.reason = *escReason;
    } else {
        result.reason = verdict.basis + ": " + std::to_string(verdict.flights.size()) + " flight(s) [" +
                        flightDurationList(verdict.flights) + cformat("] (total: %.1fs)", summary.totalTime);
        if (verdict.fromFallback) result.reason += " - fallback only, no clean readings";
    }
}

}  // namespace veltrana
