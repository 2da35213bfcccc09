#pragma once

#include <memory>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana::cli {

// Reads a TLMX log and returns it behind the common telemetry interfaces.
// The manager may be null. Throws TLMXError when the file cannot be opened
// or is not well-formed XML.
std::shared_ptr<TelemetryParserProtocol> openTLMXLog(const std::string& path,
                                                     const std::shared_ptr<OutputLogger>& logger,
                                                     const std::shared_ptr<ConfigurationManager>& manager);

}  // namespace veltrana::cli
