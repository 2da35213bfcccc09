/*
 * Parses a TLMX file with a parser that lives only for the call and moves on its sessions to an
 * adapter, which is what the caller keeps.
 */
#include "CLI/TLMXInput.hpp"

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

}  // namespace veltrana::cli
