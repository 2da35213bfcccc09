#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Core/Support/TimedSample.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

// The fallback for a sensor without a ground level: a model is taken to fly
// while its raw altitude keeps changing. A rolling spread above a threshold
// starts a flight; five seconds of calm end it, the landing being placed at
// the start of the calm stretch. No ground is needed, so the verdict reports
// a ground level and spread of 0.
//
// Keeps no state between calls; writes its lines to the given logger.
class AltitudeVariabilityFlightDetector {
public:
    static constexpr double kLandingDebounceSeconds = 5.0;

    explicit AltitudeVariabilityFlightDetector(std::shared_ptr<OutputLogger> output);

    // Readings are (seconds, raw metres) in record order; `sensorName`
    // ("Barometric" or "GPS") only labels the log lines. Absent with fewer
    // than 4 readings. Reads the takeoff threshold and the rolling size.
    std::optional<AltitudeAnalysisResult> analyzeAltitudeVariability(const TimedSamples& data,
                                                                     const AltitudeDetectionSettings& params,
                                                                     const std::string& sensorName) const;

    // The spread window for n readings and a preferred size: at least 10,
    // never more than n − 1 (so the window always fills), 3 for 4 readings.
    static std::size_t windowSize(std::size_t readingCount, int preferred);

private:
    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
