#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Core/Support/TimedSample.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

// Finds the flights of a session in the motor controller's current. Two
// thresholds on a rolling average work side by side: a lower share of the
// ESC's rating that must hold for long (cruise) and an upper share that may be
// short (a hard climb or a hop). Short dips are tolerated; the upper intervals
// that add nothing to the lower ones are dropped.
//
// Keeps no state between calls; writes its debug lines to the given logger.
class ESCCurrentFlightDetector {
public:
    explicit ESCCurrentFlightDetector(std::shared_ptr<OutputLogger> output);

    // Samples are (seconds, amperes) in record order. Absent without samples
    // (and nothing is logged then).
    std::optional<ESCAnalysisResult> analyzeESCCurrent(const TimedSamples& data, double escMaxCurrent,
                                                       const ESCDetectionSettings& params) const;
    // The same over samples that `samples` hands to its visitor one at a
    // time, in record order; `empty` tells that it has none. A long
    // session's samples need not be held.
    using SampleVisitor = std::function<void(const TimedSample&)>;
    using SampleSource = std::function<void(const SampleVisitor&)>;
    std::optional<ESCAnalysisResult> analyzeESCCurrent(const SampleSource& samples, bool empty, double escMaxCurrent,
                                                       const ESCDetectionSettings& params) const;

    // The rolling average at every sample: the mean of the sample's current
    // and the up to N − 1 currents before it. A window size of 0 or less
    // holds nothing, so no sample has an average.
    struct RollingPoint {
        double time = 0.0;
        std::optional<double> average;
    };
    static std::vector<RollingPoint> rollingAverages(const TimedSamples& data, int windowSize);

    // The highest rolling average of the series; 0 when none is defined or
    // every one is negative.
    static double highestAverage(const std::vector<RollingPoint>& series);

    // Intervals during which the rolling average stays at or above the
    // threshold, a dip below it being bridged unless a below-threshold sample
    // arrives more than `gapTolerance` seconds after the dip began. An
    // interval ends at the first sample of the dip that closed it, or at the
    // last sample when it is still open.
    //
    // An interval starts at the sample whose average crossed the threshold,
    // unless `takeoffPosition` is given: it maps the crossing's position in
    // the series to the position the flight is taken to start at (a
    // detector that looks back for where the current began to rise). A
    // position beyond the series means its last sample.
    struct DetectedIntervals {
        std::vector<FlightInterval> intervals;
        int gapsBridged = 0;
    };
    using TakeoffPosition = std::function<std::size_t(std::size_t crossing)>;
    static DetectedIntervals detectIntervals(const std::vector<RollingPoint>& series, double threshold,
                                             double gapTolerance, const TakeoffPosition& takeoffPosition = {});

    // detectIntervals for one threshold, fed one rolling point at a time.
    // `takeoffTime`, when given, gives the start of a flight whose crossing
    // is the point being added.
    class IntervalTracker {
    public:
        IntervalTracker(double threshold, double gapTolerance) : threshold_(threshold), gapTolerance_(gapTolerance) {}
        void add(double time, const std::optional<double>& average,
                 const std::function<double()>& takeoffTime = {});
        // The intervals, the one still open ending at the last point added.
        DetectedIntervals finish();

    private:
        double threshold_;
        double gapTolerance_;
        DetectedIntervals found_;
        bool flying_ = false;
        double start_ = 0.0;
        bool gapPending_ = false;
        double gapStart_ = 0.0;
        double last_ = 0.0;
    };

    // The intervals lasting at least `minimum` seconds, in order.
    static std::vector<FlightInterval> keepLasting(const std::vector<FlightInterval>& intervals, double minimum);

    // The lower intervals, then every upper interval that overlaps none of
    // the intervals kept so far (intervals that only touch do not overlap),
    // sorted by start with equal starts in their merged order.
    static std::vector<FlightInterval> mergeIntervals(std::vector<FlightInterval> lower,
                                                      const std::vector<FlightInterval>& upper);

private:
    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
