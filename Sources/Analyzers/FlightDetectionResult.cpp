/*
 * Derives the figures of a detection verdict from its interval list and folds the verdicts of the
 * separate methods into one result per session. Both steps are pure functions of their arguments.
 * The altitude verdict takes its totals from the shared summary, and the fold copies them
 * unchanged, so the figures follow from the intervals only once.
 */
#include "Analyzers/FlightDetectionResult.hpp"

#include <utility>

namespace veltrana {

// Takes the first and last elements by position, so the list must be in time order; overlapping
// intervals would be counted twice in the total. Starts at 10 s and 50 s with durations of 20 s
// and 30 s give a total of 50 s, first takeoff 10 s and last landing 80 s.
IntervalSummary summarizeIntervals(const std::vector<FlightInterval>& intervals) {
    IntervalSummary summary;
    for (const FlightInterval& interval : intervals) summary.totalTime += interval.duration;
    if (!intervals.empty()) {
        summary.detected = true;
        summary.firstTakeoff = intervals.front().startTime;
        summary.lastLanding = intervals.back().endTime();
    }
    return summary;
}

AltitudeAnalysisResult makeAltitudeAnalysisResult(std::vector<FlightInterval> intervals, double groundAverage,
                                                  double groundSigma) {
    // Must come before the list is moved into the result below.
    IntervalSummary summary = summarizeIntervals(intervals);
    AltitudeAnalysisResult result;
    result.detected = summary.detected;
    result.intervals = std::move(intervals);
    result.totalTime = summary.totalTime;
    result.groundAverage = groundAverage;
    result.groundSigma = groundSigma;
    result.firstTakeoff = summary.firstTakeoff;
    result.lastLanding = summary.lastLanding;
    return result;
}

// Fills only the ESC, barometric and GPS elevation fields. `flightIntervals` and the overall
// takeoff and landing stay empty, so until a caller sets them reportResults writes no "Flights"
// line.
FlightDetectionResult combineResults(int sessionNumber, const std::optional<ESCAnalysisResult>& escResult,
                                     const std::optional<AltitudeAnalysisResult>& baroResult,
                                     const std::optional<AltitudeAnalysisResult>& gpsResult) {
    bool escFlight = escResult && escResult->detected;
    bool altitudeFlight = (baroResult && baroResult->detected) || (gpsResult && gpsResult->detected);

    FlightDetectionResult result;
    result.sessionNumber = sessionNumber;
    result.flightDetected = escFlight || altitudeFlight;
    // Both altitude sensors count as one side: barometer and GPS agreeing without the ESC is still
    // "medium".
    result.confidence = escFlight && altitudeFlight ? "high" : escFlight || altitudeFlight ? "medium" : "low";
    result.reason = escResult ? escResult->reason : std::string(kNoESCDataReason);

    if (escResult) {
        result.escIntervals = escResult->intervals;
        result.escTotalFlightTime = escResult->totalTime;
        result.escFirstTakeoffTime = escResult->firstTakeoff;
        result.escLastLandingTime = escResult->lastLanding;
    }
    if (baroResult) {
        result.barometricIntervals = baroResult->intervals;
        result.barometricTotalFlightTime = baroResult->totalTime;
        result.barometricGroundAverage = baroResult->groundAverage;
        result.barometricGroundSigma = baroResult->groundSigma;
        result.barometricFirstTakeoffTime = baroResult->firstTakeoff;
        result.barometricLastLandingTime = baroResult->lastLanding;
    }
    if (gpsResult) {
        result.gpsElevationIntervals = gpsResult->intervals;
        result.gpsElevationTotalFlightTime = gpsResult->totalTime;
        result.gpsElevationGroundAverage = gpsResult->groundAverage;
        result.gpsElevationGroundSigma = gpsResult->groundSigma;
        result.gpsElevationFirstTakeoffTime = gpsResult->firstTakeoff;
        result.gpsElevationLastLandingTime = gpsResult->lastLanding;
    }
    return result;
}

}  // namespace veltrana
