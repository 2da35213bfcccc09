#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Analyzers/BatteryHealthResult.hpp"

namespace veltrana {

// One flight: the takeoff time and the time from it to the matching landing,
// both in seconds on the record clock.
struct FlightInterval {
    double startTime = 0.0;
    double duration = 0.0;

    double endTime() const { return startTime + duration; }
    bool operator==(const FlightInterval&) const = default;
};

// The ESC current method's verdict for one session.
struct ESCAnalysisResult {
    bool detected = false;
    std::string reason;
    std::vector<FlightInterval> intervals;
    double totalTime = 0.0;
    std::optional<double> firstTakeoff;
    std::optional<double> lastLanding;
    double maxAvgCurrent = 0.0;  // amperes: the highest rolling-average current seen
};

// One altitude sensor's verdict for one session. Ground level and spread are
// in feet; the variability method, which needs no ground, reports 0 for both.
struct AltitudeAnalysisResult {
    bool detected = false;
    std::vector<FlightInterval> intervals;
    double totalTime = 0.0;
    double groundAverage = 0.0;
    double groundSigma = 0.0;
    std::optional<double> firstTakeoff;
    std::optional<double> lastLanding;
};

// What every per-method verdict derives from its interval list: detected
// exactly when there is an interval, the summed durations (0 when none), the
// first start and the last interval's end (both absent when none).
struct IntervalSummary {
    bool detected = false;
    double totalTime = 0.0;
    std::optional<double> firstTakeoff;
    std::optional<double> lastLanding;
};
IntervalSummary summarizeIntervals(const std::vector<FlightInterval>& intervals);

// An altitude verdict built from its intervals and ground figures.
AltitudeAnalysisResult makeAltitudeAnalysisResult(std::vector<FlightInterval> intervals, double groundAverage,
                                                  double groundSigma);

// The flight verdict of one session: whether the model flew, why, how sure we
// are, and each method's intervals and figures. A per-method field is absent
// when that method gave no verdict.
struct FlightDetectionResult {
    int sessionNumber = 0;
    bool flightDetected = false;
    std::string reason;
    std::string confidence;  // "high", "medium" or "low"
    std::optional<std::vector<FlightInterval>> escIntervals;
    std::optional<double> escTotalFlightTime;
    std::optional<double> escFirstTakeoffTime;
    std::optional<double> escLastLandingTime;
    std::optional<std::vector<FlightInterval>> barometricIntervals;
    std::optional<double> barometricTotalFlightTime;
    std::optional<double> barometricGroundAverage;
    std::optional<double> barometricGroundSigma;
    std::optional<double> barometricFirstTakeoffTime;
    std::optional<double> barometricLastLandingTime;
    std::optional<std::vector<FlightInterval>> gpsElevationIntervals;
    std::optional<double> gpsElevationTotalFlightTime;
    std::optional<double> gpsElevationGroundAverage;
    std::optional<double> gpsElevationGroundSigma;
    std::optional<double> gpsElevationFirstTakeoffTime;
    std::optional<double> gpsElevationLastLandingTime;
    // The GPS ground speed method's intervals; absent without GPS speeds.
    std::optional<std::vector<FlightInterval>> gpsSpeedIntervals;
    // The session's flights as decided from all methods together: the
    // intervals, takeoff and landing that every consumer (report, trims,
    // sessions table) shows. Empty without a flight.
    std::vector<FlightInterval> flightIntervals;
    std::optional<double> firstTakeoffTime;
    std::optional<double> lastLandingTime;
    // The log holds none of the data detection reads: not a session that
    // did not fly, one of which nothing can be said.
    bool cannotTell = false;
    // The session's first and last record (seconds on the record clock),
    // inside which the flights lie and a trim around them is kept; absent
    // for a session without records.
    std::optional<double> firstRecordTime;
    std::optional<double> lastRecordTime;
    // Battery figures of the session; set by the session analysis, if at all.
    std::optional<BatteryHealthResult> batteryHealth;
};

// Reason used when the session had no ESC verdict at all.
inline constexpr const char* kNoESCDataReason = "No ESC data analyzed";

// Folds the three per-method verdicts into the session's verdict. A flight
// seen by both the ESC current and an altitude sensor is "high" confidence,
// by only one of them "medium"; none is no flight with "low" confidence. The
// reason is always the ESC verdict's, never an altitude text.
FlightDetectionResult combineResults(int sessionNumber, const std::optional<ESCAnalysisResult>& escResult,
                                     const std::optional<AltitudeAnalysisResult>& baroResult,
                                     const std::optional<AltitudeAnalysisResult>& gpsResult);

}  // namespace veltrana
