#pragma once

#include <memory>
#include <string>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Analyzers/FlightDetectionSettings.hpp"
#include "Analyzers/TimedSample.hpp"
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

private:
    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
