/*
 * Writes one CSV file per session of a log, in the parser's session order. A session whose output
 * is switched off is passed over, and a failed file is logged and remembered while the remaining
 * sessions still get theirs.
 */
#include "CLI/Report.hpp"

#include <exception>

#include "CLI/Exports.hpp"
#include "Core/Support/SessionFileName.hpp"
#include "Generators/CSV/CSVGenerator.hpp"

namespace veltrana::cli {

std::string sessionCSVPath(const std::string& logPath, int sessionNumber) {
    return sessionFilePath(logPath, sessionNumber, "csv");
}

bool exportSessionsCSV(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                       OutputLogger& output, const std::shared_ptr<ConfigurationManager>& manager) {
    // Read once before the loop, so the files of one run share the same configured columns. A null
    // manager counts as having none.
    const std::optional<UnifiedConfig::CSVSummary> configured =
        manager ? manager->getCSVSummaryConfig() : std::nullopt;
    bool ok = true;
    for (const TelemetrySessionProtocol* session : parser->sessions()) {
        const int number = session->sessionNumber();
        if (skipsSessionOutput(manager.get(), number, output)) continue;
        const std::string destination = sessionCSVPath(logPath, number);
        try {
            // The default columns depend on the session, so they are worked out here; inside the
            // try, a throw costs only this session's file.
            const UnifiedConfig::CSVSummary summary =
                configured ? *configured : CSVGenerator::defaultSummary(*parser, number);
            CSVGenerator::exportSession(parser, *session, summary, manager, destination, output);
        } catch (const std::exception& e) {
            output.log("Failed to write " + destination + ": " + e.what(), LogCategory::error);
            ok = false;
        }
    }
    return ok;
}

}  // namespace veltrana::cli
