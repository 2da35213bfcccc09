#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Core/Support/TimedSample.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

// Finds the flights of one calibrated altitude sensor in its heights above
// the ground: a rolling mean above the takeoff threshold starts a flight, a
// rolling mean back inside the landing band ends it, and a look at the end of
// the session can move the last landing later (a session that ends in the
// air).
//
// The heights are already above the ground, so the ground is 0 in their
// frame: the spread is taken around 0 and both bands are measured from 0.
// The sensor's raw ground level is only reported (as the ground average), so
// a sensor whose ground sits high above sea level (a GPS ground at 150 m) is
// judged like one zeroed at power-on.
//
// Keeps no state between calls; writes its debug lines to the given logger.
class AGLAltitudeFlightDetector {
public:
    explicit AGLAltitudeFlightDetector(std::shared_ptr<OutputLogger> output);

    // Readings are (seconds, feet above ground) in data-point order.
    // `groundAverage` is the sensor's ground level in feet (the negated
    // calibration correction); `sensorName` ("Barometric" or "GPS") labels
    // the log lines. Reads the takeoff threshold T, the rolling size N and the
    // landing sigma multiplier k; a rolling size of 0 or less gives no mean,
    // a spread of 0 and no flight.
    AltitudeAnalysisResult analyzeAGLAltitude(const TimedSamples& data, double groundAverage,
                                              const AltitudeDetectionSettings& params,
                                              const std::string& sensorName) const;

    // The ground spread in feet: the root mean square of the first N heights
    // (all of them when there are fewer), 0 over no heights.
    static double groundSigma(const TimedSamples& data, int rollingSamples);

    // The bands of one pass over a sensor's heights. Every band is measured
    // from `groundLevel`, in the frame of the heights: 0 for heights above
    // the ground, the raw ground for raw altitudes.
    struct HeightFlightRules {
        double groundLevel = 0.0;
        double sigma = 0.0;                   // ground spread, feet
        double takeoffThreshold = kFlightDetectionDefaults.altitudeTakeoffThresholdFeet;  // feet above the ground level
        // Landing band: k × sigma above the ground level.
        double landingSigmaMultiplier = kFlightDetectionDefaults.altitudeLandingSigmaMultiplier;
        // 0 or less: no mean, no flight.
        int rollingSamples = static_cast<int>(kFlightDetectionDefaults.altitudeRollingAverageSamples);
        // Whether a flight still in the air after the last reading becomes an
        // interval ending there.
        bool closeOpenFlight = true;
    };

    // What one pass found: the intervals (the last one possibly moved by the
    // look back from the session's end) and what happened on the way, so
    // that each detector writes its own lines.
    struct HeightFlightPass {
        std::vector<FlightInterval> intervals;
        std::optional<TimedSample> firstTakeoff;        // time and rolling mean
        std::vector<TimedSample> landings;              // time and flight duration, as closed
        std::optional<double> openAtEndDuration;        // closed at the last reading
        std::optional<double> refinedLastLanding;       // time the look back moved the last landing to
    };

    // The forward pass (a rolling mean above ground + T takes off, a mean at
    // or below ground + k × sigma lands) and the look back from the end: when
    // the mean of the session's last N heights lies above ground +
    // max(T × 0.5, k × sigma), the last flight lasts until just after the
    // latest reading where that holds.
    static HeightFlightPass detectHeightFlights(const TimedSamples& data, const HeightFlightRules& rules);

private:
    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
