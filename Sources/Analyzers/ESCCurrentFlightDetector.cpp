/*
 * Finds flights in timed current samples by smoothing them with a rolling average and tracking
 * where it stays at or above a lower and an upper threshold. Both trackers are fed in a single
 * pass, each threshold's intervals are filtered by its own minimum duration, and the survivors are
 * merged, with the lower threshold's intervals taking precedence. The result carries the merged
 * intervals, their totals and a reason text. Samples must come in time order, because gaps and
 * durations are plain differences of their times.
 */
#include "Analyzers/ESCCurrentFlightDetector.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "Core/Support/SlidingWindow.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {
namespace {

// Prefix maximum over positions whose values only ever grow (a Fenwick tree):
// answers "the largest end among the kept intervals that start before x" in
// O(log n), so the overlap test stays cheap even for a very noisy session.
class PrefixMaximum {
public:
    // Minus infinity lies below any start time, so a position whose interval has not been kept
    // cannot pass for an overlap.
    explicit PrefixMaximum(std::size_t size) : tree_(size, -std::numeric_limits<double>::infinity()) {}

    void raise(std::size_t position, double value) {
        // i | (i + 1) sets the lowest clear bit, which leads to the next node covering the
        // position: in a tree of 8, position 2 updates nodes 2, 3 and 7.
        for (std::size_t i = position; i < tree_.size(); i |= i + 1) tree_[i] = std::max(tree_[i], value);
    }

    // Maximum over positions [0, count); minus infinity when count is 0.
    double maximumBefore(std::size_t count) const {
        double best = -std::numeric_limits<double>::infinity();
        // Node r covers positions r & (r + 1) to r, so each step jumps to just before that range:
        // a count of 7 reads nodes 6, 5 and 3. The index is signed because the walk ends at -1.
        for (long long r = static_cast<long long>(count) - 1; r >= 0; r = (r & (r + 1)) - 1) {
            best = std::max(best, tree_[static_cast<std::size_t>(r)]);
        }
        return best;
    }

private:
    std::vector<double> tree_;
};

}  // namespace

ESCCurrentFlightDetector::ESCCurrentFlightDetector(std::shared_ptr<OutputLogger> output) : output_(std::move(output)) {}

// Gives one point per sample, so a position in the series is also the position in the data.
std::vector<ESCCurrentFlightDetector::RollingPoint> ESCCurrentFlightDetector::rollingAverages(const TimedSamples& data,
                                                                                              int windowSize) {
    std::vector<RollingPoint> series;
    series.reserve(data.size());
    SlidingWindow window(windowSize);
    for (const TimedSample& sample : data) {
        window.push(sample.value);
        RollingPoint point;
        point.time = sample.time;
        if (!window.empty()) point.average = window.mean();
        series.push_back(point);
    }
    return series;
}

std::vector<FlightInterval> ESCCurrentFlightDetector::keepLasting(const std::vector<FlightInterval>& intervals,
                                                                  double minimum) {
    std::vector<FlightInterval> kept;
    for (const FlightInterval& interval : intervals) {
        // The bound is inclusive: an interval lasting exactly the minimum is kept.
        if (interval.duration >= minimum) kept.push_back(interval);
    }
    return kept;
}

double ESCCurrentFlightDetector::highestAverage(const std::vector<RollingPoint>& series) {
    // Starting from 0 means a series without averages gives 0 rather than an absent value.
    double highest = 0.0;
    for (const RollingPoint& point : series) {
        if (point.average && *point.average > highest) highest = *point.average;
    }
    return highest;
}

// Moves between three states: not flying, flying, and flying with a gap pending. An interval opens
// at the first average at or above the threshold and survives dips within the gap tolerance, so a
// brief drop does not split a flight. An absent average counts as below the threshold.
void ESCCurrentFlightDetector::IntervalTracker::add(double time, const std::optional<double>& average,
                                                    const std::function<double()>& takeoffTime) {
    last_ = time;
    const bool above = average && *average >= threshold_;
    if (above) {
        if (!flying_) {
            flying_ = true;
            start_ = takeoffTime ? takeoffTime() : time;
        } else if (gapPending_) {
            // The average recovered before a low sample showed the gap to be too long, so the
            // interval goes on with its original start.
            ++found_.gapsBridged;
            gapPending_ = false;
        }
    } else if (flying_) {
        if (!gapPending_) {
            gapPending_ = true;
            gapStart_ = time;
        } else if (time - gapStart_ > gapTolerance_) {
            // The interval ends where the gap began, not at the sample that proved it too long.
            // With a tolerance of 2 s, a start at 10 and low averages from 50 on, a sample at 52
            // still waits, as the comparison is strict; the next one closes the interval with a
            // duration of 40.
            found_.intervals.push_back({start_, gapStart_ - start_});
            flying_ = false;
            gapPending_ = false;
        }
    }
}

// Closes an interval still open when the samples run out, at the start of a pending gap or else at
// the last sample. Call it once, after the last add, since the collected intervals are moved out.
ESCCurrentFlightDetector::DetectedIntervals ESCCurrentFlightDetector::IntervalTracker::finish() {
    if (flying_) {
        const double end = gapPending_ ? gapStart_ : last_;
        found_.intervals.push_back({start_, end - start_});
        flying_ = false;
        gapPending_ = false;
    }
    return std::move(found_);
}

ESCCurrentFlightDetector::DetectedIntervals ESCCurrentFlightDetector::detectIntervals(
    const std::vector<RollingPoint>& series, double threshold, double gapTolerance,
    const TakeoffPosition& takeoffPosition) {
    IntervalTracker tracker(threshold, gapTolerance);
    std::function<double()> takeoffTime;
    // Declared outside the loop because the takeoffTime lambda captures it by reference and must
    // see the position being added.
    std::size_t at = 0;
    if (takeoffPosition) {
        // A position past the end is clamped to the last point. The subtraction cannot wrap, since
        // the lambda runs only from within the loop, when the series has at least one point.
        takeoffTime = [&] { return series[std::min(takeoffPosition(at), series.size() - 1)].time; };
    }
    for (; at < series.size(); ++at) tracker.add(series[at].time, series[at].average, takeoffTime);
    return tracker.finish();
}

// Keeps the lower intervals whole and adds an upper one only when it overlaps nothing kept so far;
// overlapping intervals are not joined. With a lower interval 10 to 40, an upper 35 to 50 is
// dropped because 40 > 35, while 40 to 45 is kept, since touching ends do not overlap.
std::vector<FlightInterval> ESCCurrentFlightDetector::mergeIntervals(std::vector<FlightInterval> lower,
                                                                     const std::vector<FlightInterval>& upper) {
    if (upper.empty()) return lower;

    // Every start that can ever be kept, as positions of the prefix maximum.
    std::vector<double> starts;
    starts.reserve(lower.size() + upper.size());
    for (const FlightInterval& interval : lower) starts.push_back(interval.startTime);
    for (const FlightInterval& interval : upper) starts.push_back(interval.startTime);
    std::sort(starts.begin(), starts.end());
    // Intervals with equal starts share one position, where raise keeps the larger end.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    auto positionOf = [&](double start) {
        // For a time that is no start itself, this is the number of starts below it, which is the
        // count maximumBefore expects. A start equal to the time is left out.
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), start) - starts.begin());
    };

    PrefixMaximum endsByStart(starts.size());
    for (const FlightInterval& interval : lower) endsByStart.raise(positionOf(interval.startTime), interval.endTime());

    std::vector<FlightInterval> merged = std::move(lower);
    for (const FlightInterval& candidate : upper) {
        // Some kept interval K overlaps when K.start < candidate end and
        // candidate start < K.end: the largest end among the kept intervals
        // starting before the candidate's end decides it.
        std::size_t before = positionOf(candidate.endTime());
        if (endsByStart.maximumBefore(before) > candidate.startTime) continue;
        merged.push_back(candidate);
        // An accepted candidate enters the tree too, so later upper intervals are also tested
        // against it.
        endsByStart.raise(positionOf(candidate.startTime), candidate.endTime());
    }
    // Accepted upper intervals were appended at the end; this restores time order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const FlightInterval& a, const FlightInterval& b) { return a.startTime < b.startTime; });
    return merged;
}

std::optional<ESCAnalysisResult> ESCCurrentFlightDetector::analyzeESCCurrent(const TimedSamples& data,
                                                                             double escMaxCurrent,
                                                                             const ESCDetectionSettings& params) const {
    // Wraps the vector as a sample source so that both overloads run the same analysis.
    return analyzeESCCurrent(
        [&](const SampleVisitor& visit) {
            for (const TimedSample& sample : data) visit(sample);
        },
        data.empty(), escMaxCurrent, params);
}

// Kept whole: one pass for both thresholds, then each step's log line and the reason, in the order they are read.
std::optional<ESCAnalysisResult> ESCCurrentFlightDetector::analyzeESCCurrent(const SampleSource& samples, bool empty,
                                                                             double escMaxCurrent,
                                                                             const ESCDetectionSettings& params) const {
    // No samples give no result at all, whereas samples without a flight give a result with a
    // reason.
    if (empty) return std::nullopt;

    // The settings are used as fractions, not divided by 100: 0.2 of a 100 A maximum gives 20 A.
    const double lower = escMaxCurrent * params.escCurrentThresholdPercent;
    const double upper = escMaxCurrent * params.escUpperThresholdPercent;

    output_->log(cformat("  ESC dual-threshold detection: lower=%.1fA/%.1fs, upper=%.1fA/%.1fs "
                         "(window=%d, gap=%.1fs)",
                         lower, params.escMinDurationSeconds, upper, params.escUpperMinDurationSeconds,
                         params.escRollingAverageSamples, params.escGapToleranceSeconds),
                 LogCategory::debug);

    // One pass gives both thresholds' intervals and the highest average,
    // as rollingAverages, highestAverage and detectIntervals would, without
    // holding an average per sample. Without any defined average (a window
    // of 0 or less) the highest average stays 0, which is also what the
    // reason then shows.
    SlidingWindow window(params.escRollingAverageSamples);
    IntervalTracker lowerTracker(lower, params.escGapToleranceSeconds);
    IntervalTracker upperTracker(upper, params.escGapToleranceSeconds);
    double maxAvg = 0.0;
    samples([&](const TimedSample& sample) {
        window.push(sample.value);
        std::optional<double> average;
        if (!window.empty()) average = window.mean();
        if (average && *average > maxAvg) maxAvg = *average;
        lowerTracker.add(sample.time, average);
        upperTracker.add(sample.time, average);
    });

    std::vector<FlightInterval> lowerIntervals = lowerTracker.finish().intervals;
    // Filtering has to precede the merge: a lower interval too short to count would otherwise
    // block an upper one that overlaps it and meets its own minimum.
    std::vector<FlightInterval> lowerQualifying = keepLasting(lowerIntervals, params.escMinDurationSeconds);
    output_->log(cformat("  Lower threshold (%.1fA): %zu interval(s), %zu qualifying (\u2265%.1fs)", lower,
                         lowerIntervals.size(), lowerQualifying.size(), params.escMinDurationSeconds),
                 LogCategory::debug);

    std::vector<FlightInterval> upperIntervals = upperTracker.finish().intervals;
    std::vector<FlightInterval> upperQualifying =
        keepLasting(upperIntervals, params.escUpperMinDurationSeconds);
    output_->log(cformat("  Upper threshold (%.1fA): %zu interval(s), %zu qualifying (\u2265%.1fs)", upper,
                         upperIntervals.size(), upperQualifying.size(), params.escUpperMinDurationSeconds),
                 LogCategory::debug);

    std::vector<FlightInterval> merged = mergeIntervals(std::move(lowerQualifying), upperQualifying);

    ESCAnalysisResult result;
    // Set before the empty check, so a result without flights carries it as well.
    result.maxAvgCurrent = maxAvg;
    if (merged.empty()) {
        result.reason = cformat(
            "No sustained ESC current detected (max avg: %.1fA, thresholds: %.1fA/%.1fs and "
            "%.1fA/%.1fs)",
            maxAvg, lower, params.escMinDurationSeconds, upper, params.escUpperMinDurationSeconds);
        return result;
    }

    IntervalSummary summary = summarizeIntervals(merged);
    // The front element exists because the empty case has already returned.
    double longest = merged.front().duration;
    std::string durations;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        longest = std::max(longest, merged[i].duration);
        if (i > 0) durations += ", ";
        cformatAppend(durations, "%.1fs", merged[i].duration);
    }
    output_->log(cformat("  Merged: %zu flight interval(s), max duration: %.1fs, total: %.1fs", merged.size(), longest,
                         summary.totalTime),
                 LogCategory::debug);

    result.reason = cformat("ESC dual-threshold detection: %zu interval(s) [", merged.size());
    result.reason += durations;
    cformatAppend(result.reason, "] (total: %.1fs, max avg: %.1fA, lower: %.1fA/%.1fs, upper: %.1fA/%.1fs)",
                  summary.totalTime, maxAvg, lower, params.escMinDurationSeconds, upper,
                  params.escUpperMinDurationSeconds);
    result.detected = true;
    // The move comes after the size, durations and summary have been taken from the list.
    result.intervals = std::move(merged);
    result.totalTime = summary.totalTime;
    result.firstTakeoff = summary.firstTakeoff;
    result.lastLanding = summary.lastLanding;
    return result;
}

}  // namespace veltrana
