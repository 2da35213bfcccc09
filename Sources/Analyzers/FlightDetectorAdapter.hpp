#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Support/TimedSample.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

class ConfigurationManager;
class TelemetryParserProtocol;
class RecordView;
class SessionRecords;
class TelemetrySessionProtocol;

// Flight detection for a session of any log behind the common telemetry
// interfaces. A TLM log goes to the record-based detector (FlightDetector);
// any other log (FrSky, TLMX) is judged here from its decoded payloads: two
// thresholds on the ESC current's rolling average, and the barometric
// altitude (the GPS altitude when there is no barometer) against a ground
// level estimated from the data.
//
// This road reads neither the enable switches nor the altitude sensor choice
// nor the altitude rolling size (its altitude mean is always five readings),
// and its reason speaks of the ESC current only. ESC records carrying the
// no-reading marker give no current reading.
//
// Keeps nothing between calls; writes its lines to the given logger.
class FlightDetectorAdapter {
public:
    explicit FlightDetectorAdapter(std::shared_ptr<OutputLogger> output);

    // The session's verdict; there always is one. Never fails.
    std::optional<FlightDetectionResult> analyzeSession(const TelemetryParserProtocol& parser,
                                                        const TelemetrySessionProtocol& session,
                                                        double escMaxCurrent,
                                                        const ConfigurationManager& configManager) const;

    // The report and the per-log file update of every detector; nothing for
    // an absent result.
    static void reportResults(const std::optional<FlightDetectionResult>& result, OutputLogger& output);
    static bool updateSessionInTCF(int sessionNumber, const std::string& tcfPath,
                                   const std::optional<FlightDetectionResult>& result, OutputLogger& output);

    // The altitude verdict of one sensor, in the frame of its readings.
    // Without readings everything but `detected` is absent; the intervals are
    // absent when none was found.
    struct AltitudeOutcome {
        bool detected = false;
        std::optional<std::vector<FlightInterval>> intervals;
        std::optional<double> totalTime;
        std::optional<double> groundAverage;
        std::optional<double> groundSigma;
        std::optional<double> firstTakeoff;
        std::optional<double> lastLanding;
    };

    // Raw altitudes (seconds, feet) against a ground level found in the data:
    // the readings before the first five-reading mean that rises more than
    // the takeoff threshold above the mean of everything so far. A flight is
    // a five-reading mean above ground + threshold until one at or below
    // ground + `landingSigma` × spread; a flight still in the air at the end
    // is not counted.
    AltitudeOutcome analyzeBarometricAltitude(const TimedSamples& readings, double takeoffThreshold,
                                              double landingSigma) const;

    // (seconds, feet) of every GPS fix of the records, ascending in time, its
    // altitude completed by the GPS status of the same timestamp; the sign
    // is turned when the readings look inverted.
    TimedSamples extractGPSAltitudeReadings(const SessionRecords& records,
                                            const TelemetryParserProtocol& parser) const;

private:
    FlightDetectionResult analyzeSessionFromSensorData(const TelemetryParserProtocol& parser,
                                                       const TelemetrySessionProtocol& session, double escMaxCurrent,
                                                       const ConfigurationManager& configManager) const;

    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
