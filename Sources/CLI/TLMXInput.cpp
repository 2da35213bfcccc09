#include "CLI/TLMXInput.hpp"

#include <exception>

#include "CLI/DumpRecords.hpp"
#include "CLI/LogOpening.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"

namespace veltrana::cli {

std::shared_ptr<TelemetryParserProtocol> openTLMXLog(const std::string& path,
                                                     const std::shared_ptr<OutputLogger>& logger,
                                                     const std::shared_ptr<ConfigurationManager>& manager) {
    TLMXParser parser(logger, manager);
    parser.parse(path);
    return std::make_shared<TLMXAdapter>(parser.takeSessions(), parser.sourceWritten());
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
    printSessionLines(*log, *output);
    if (dumpRecords) cli::dumpRecords(*log, *output);
    return true;
}

}  // namespace veltrana::cli
