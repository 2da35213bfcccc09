#include "CLI/Report.hpp"

#include "Renderers/TelemetryRenderer.hpp"

namespace veltrana::cli {

void printSessionReport(const std::shared_ptr<TelemetryParserProtocol>& parser,
                        const std::shared_ptr<OutputLogger>& output,
                        const std::shared_ptr<ConfigurationManager>& manager) {
    TelemetryRenderer(parser, output, manager).printSessionDetails();
}

}  // namespace veltrana::cli
