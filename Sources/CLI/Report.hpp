#pragma once

#include <memory>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana::cli {

// Prints the session report of a parsed log (data lines and session
// summaries), honouring the log's configuration (null: none).
void printSessionReport(const std::shared_ptr<TelemetryParserProtocol>& parser,
                        const std::shared_ptr<OutputLogger>& output,
                        const std::shared_ptr<ConfigurationManager>& manager);

}  // namespace veltrana::cli
