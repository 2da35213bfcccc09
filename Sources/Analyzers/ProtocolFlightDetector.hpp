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

// The flight detector for one session of any log behind the telemetry
// interfaces. It sorts out the session's ESC, variometer, GPS and AltZero
// records, calibrates the altitudes to heights above the ground, judges the
// ESC current and each altitude sensor (heights above ground when the
// sensor got a ground level, its variability otherwise), runs the battery
// analysis and folds everything into one verdict.
//
// Keeps no state between calls beyond its logger (which must not be null);
// never fails: missing data only leaves fields of the verdict absent.
class ProtocolFlightDetector {
public:
    explicit ProtocolFlightDetector(std::shared_ptr<OutputLogger> output);

    // Fetches the session's records by its number and analyses them.
    // `escMaxCurrent` is the ESC's rating in amperes; `flyingStyle` ("mild",
    // "typical" or "aggressive") lets an ESC without current sensing be
    // judged on currents estimated from its voltage sag.
    FlightDetectionResult analyzeSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                         double escMaxCurrent, const ConfigurationManager& configManager,
                                         const std::optional<std::string>& flyingStyle) const;

    // The same over records the caller already holds (logs whose sessions
    // may share a number hand each session's own records in here).
    FlightDetectionResult analyzeSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                         const SessionRecords& records,
                                         double escMaxCurrent, const ConfigurationManager& configManager,
                                         const std::optional<std::string>& flyingStyle) const;

    // The report of the verdict, written to the given logger.
    static void reportResults(const FlightDetectionResult& result, OutputLogger& output);

    // Records the verdict in the session's entry of the per-log
    // configuration at `tcfPath` (a session without a flight is disabled).
    // False, after an error line, when it could not be recorded.
    static bool updateSessionInTCF(int sessionNumber, const std::string& tcfPath, const FlightDetectionResult& result,
                                   OutputLogger& output);

private:
    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
