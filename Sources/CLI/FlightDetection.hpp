#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana::cli {

// --detect-flight: judges every session of the log, prints each verdict
// and, when `tcfPath` names the per-log configuration in use, records each
// verdict in it (a session in which nothing flew is disabled there).
//
// The ESC rating and the flying style come from the configuration's default
// model (50 A and no style without one); `manager` may be null when the log
// has no configuration at all. Detection itself never fails; a verdict that
// cannot be recorded is reported as an error line and makes the result false.
bool detectFlights(const TelemetryParserProtocol& log, const std::optional<std::string>& tcfPath,
                   const ConfigurationManager* manager, const std::shared_ptr<OutputLogger>& output);

}  // namespace veltrana::cli
