#include "CLI/TLMXInput.hpp"

#include <exception>

#include "CLI/DumpRecords.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"

namespace veltrana::cli {

std::shared_ptr<TelemetryParserProtocol> openTLMXLog(const std::string& path,
                                                     const std::shared_ptr<OutputLogger>& logger,
                                                     const std::shared_ptr<ConfigurationManager>& manager) {
    TLMXParser parser(logger, manager);
    parser.parse(path);
    return std::make_shared<TLMXAdapter>(parser.takeSessions());
}

bool processTLMXFile(const std::shared_ptr<OutputLogger>& output, const std::shared_ptr<ConfigurationManager>& manager,
                     const std::string& path, bool dumpRecords) {
    std::shared_ptr<TelemetryParserProtocol> log;
    try {
        log = openTLMXLog(path, output, manager);
    } catch (const std::exception& e) {
        output->log("Failed to read " + path + ": " + e.what(), LogCategory::error);
        return false;
    }
    const auto& adapter = static_cast<const TLMXAdapter&>(*log);

    // Each session with its own records: two sessions may share a number,
    // and a lookup by number would show the first one's records twice.
    for (const TLMXSessionWrapper& session : adapter.sessionWrappers()) {
        output->log("Session " + std::to_string(session.sessionNumber()) + ": " + session.modelName() + " (" +
                        session.modelType() + ", " + session.bindInfo() + "), " +
                        std::to_string(session.records().size()) + " records, data starts at offset " +
                        std::to_string(session.dataStartOffset().value_or(0)),
                    LogCategory::console);
    }
    if (dumpRecords && output->wants(LogCategory::console)) {
        for (const TLMXSessionWrapper& session : adapter.sessionWrappers()) {
            for (const TLMXRecordWrapper& record : session.records()) {
                output->log(dumpRecordLine(session.sessionNumber(), record, adapter.parseSensorData(record)),
                            LogCategory::console);
            }
        }
    }
    return true;
}

}  // namespace veltrana::cli
