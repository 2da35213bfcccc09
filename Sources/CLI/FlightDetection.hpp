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
// cannot be recorded is reported as an error line and a false result. Without
// a per-log file (`tcfPath` absent) the verdicts are only printed, and one
// line says how to keep them.
// Before the verdicts are stored: whether the per-log file at `tcfPath`
// describes the log at `logPath` (the same log, or one that grew; the file
// is then left as it is). A file of another log under the name is
// moved into History with a line saying so (setAside): the run goes on as
// for a log without a per-log file. One that cannot be moved (refused, with
// an error line) takes no verdict either.
enum class PerLogFileFate { kept, setAside, refused };
PerLogFileFate settlePerLogFile(const std::string& logPath, const std::string& tcfPath, OutputLogger& output);

bool detectFlights(const TelemetryParserProtocol& log, const std::optional<std::string>& tcfPath,
                   const ConfigurationManager* manager, const std::shared_ptr<OutputLogger>& output);

}  // namespace veltrana::cli
