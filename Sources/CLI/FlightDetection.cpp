#include "CLI/FlightDetection.hpp"

#include "Analyzers/ProtocolFlightDetector.hpp"
#include "CLI/LogOpening.hpp"

namespace veltrana::cli {

bool detectFlights(const TelemetryParserProtocol& log, const std::optional<std::string>& tcfPath,
                   const ConfigurationManager* manager, const std::shared_ptr<OutputLogger>& output) {
    // Without any configuration the defaults of an empty one apply.
    const ConfigurationManager empty;
    const ConfigurationManager& configuration = manager ? *manager : empty;
    const double escMaxCurrent = configuration.getDefaultESCMaxCurrent();
    const std::optional<std::string> flyingStyle = configuration.getFlyingStyle();

    const ProtocolFlightDetector detector(output);
    bool stored = true;
    forEachSession(log, [&](const TelemetrySessionProtocol& session,
                            const std::vector<const TelemetryRecordProtocol*>& records) {
        FlightDetectionResult result =
            detector.analyzeSession(log, session, records, escMaxCurrent, configuration, flyingStyle);
        ProtocolFlightDetector::reportResults(result, *output);
        if (tcfPath) {
            stored = ProtocolFlightDetector::updateSessionInTCF(result.sessionNumber, *tcfPath, result, *output) &&
                     stored;
        }
    });
    if (!tcfPath) {
        output->log("Flight verdicts were not stored: this log has no per-log configuration file "
                    "(create it with --gen-tlm-config, e.g. together with --detect-flight)",
                    LogCategory::info);
    }
    return stored;
}

}  // namespace veltrana::cli
