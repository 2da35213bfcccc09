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
    bool recorded = true;
    forEachSession(log, [&](const TelemetrySessionProtocol& session,
                            const std::vector<const TelemetryRecordProtocol*>& records) {
        FlightDetectionResult result =
            detector.analyzeSession(log, session, records, escMaxCurrent, configuration, flyingStyle);
        ProtocolFlightDetector::reportResults(result, *output);
        if (tcfPath) {
            recorded = ProtocolFlightDetector::updateSessionInTCF(result.sessionNumber, *tcfPath, result, *output) &&
                       recorded;
        }
    });
    return recorded;
}

}  // namespace veltrana::cli
