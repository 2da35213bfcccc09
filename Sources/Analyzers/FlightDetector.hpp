#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Support/TimedSample.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

class ConfigurationManager;
class Session;
class TLMParser;
class TLMRecord;
class TLMRecords;

// Flight detection straight on a TLM session, with the TLM reader's own
// records and decoding rather than the common telemetry interfaces. The ESC
// current is judged by two thresholds on a rolling average (a flight starts
// where the current began to rise, found by looking back from the crossing);
// the barometric and GPS heights above the ground come from the reader's own
// altitude calibration. GPS heights are judged only when GPS got a ground
// calibration.
//
// Records whose ESC current is the no-reading marker carry no current: a
// session where every ESC record carries it is judged as one without ESC
// current data.
//
// Keeps nothing between calls; writes its lines to the given logger.
class FlightDetector {
public:
    explicit FlightDetector(std::shared_ptr<OutputLogger> output);

    // The verdict for one session: its records in file order, the reader
    // that holds them, the ESC's rated maximum current in amperes and the
    // configuration whose flight detection parameters apply. Never fails.
    FlightDetectionResult analyzeSession(const Session& session, const TLMRecords& records,
                                         const TLMParser& parser, double escMaxCurrent,
                                         const ConfigurationManager& configManager) const;

    // The verdict as report lines, and the verdict recorded in the per-log
    // configuration file; the same for every detector.
    static void reportResults(const FlightDetectionResult& result, OutputLogger& output);
    static bool updateSessionInTCF(int sessionNumber, const std::string& tcfPath, bool flightDetected,
                                   const std::string& reason, OutputLogger& output);

    // One threshold pass over the ESC current samples (seconds, amperes).
    struct ThresholdPass {
        std::vector<FlightInterval> intervals;
        double maxCurrent = 0.0;
        double maxAverage = 0.0;
        std::size_t sampleCount = 0;
        std::optional<double> firstTakeoff;
    };
    // The rolling average of the last N currents at or above the threshold
    // makes a flight; a dip is bridged unless it outlasts the gap tolerance.
    // The flight starts just after the latest of the crossing sample and the
    // N samples before it whose current is at most half the threshold (at
    // the crossing itself when none is).
    static ThresholdPass detectIntervals(const TimedSamples& escSamples, double threshold, int rollingSamples,
                                         double gapToleranceSeconds);

    // One sensor's heights above the ground judged for flights.
    struct HeightAnalysis {
        std::vector<FlightInterval> intervals;
        double groundAverage = 0.0;  // feet, the sensor's raw ground level
        double groundSigma = 0.0;    // feet
        std::optional<double> firstTakeoff;
        std::optional<double> lastLanding;
    };
    // Heights (seconds, feet above ground) against takeoff threshold T, a
    // rolling mean of N heights and a landing band of k × sigma. Without a
    // given sigma the spread of the first N heights around the ground is
    // used. The heights are above the ground, so every band is measured from
    // 0; `groundAverage` is only reported.
    HeightAnalysis analyzeAGLAltitudeIntervals(const TimedSamples& aglReadings, double takeoffThresholdFeet,
                                               int rollingAverageSamples, double landingSigmaMultiplier,
                                               double groundAverage, std::optional<double> groundSigmaOverride,
                                               const std::string& sensorName) const;

private:
    // Each sensor's heights judged, when altitude detection is on.
    struct HeightVerdicts {
        std::optional<HeightAnalysis> barometric;
        std::optional<HeightAnalysis> gps;
    };
    // The heights above ground with their calibration lines; judged with
    // `altitude` when that is given (altitude detection on).
    HeightVerdicts judgeHeights(const TLMRecords& records, const TLMParser& parser,
                                const ConfigurationManager& configManager,
                                const AltitudeDetectionSettings* altitude) const;
    // The ESC current's dual-threshold verdict into `result`, with the
    // altitude sensors' word when the current shows no flight.
    void judgeESCCurrent(const TimedSamples& escSamples, double escMaxCurrent, const ESCDetectionSettings& esc,
                         bool altitudeFlight, FlightDetectionResult& result) const;

    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
