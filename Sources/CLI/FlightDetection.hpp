#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Parsers/LogIdentity.hpp"

namespace veltrana::cli {

// Before a run reads the per-log file found under the log's name: whether
// it describes the log at `logPath` (the same log, or one that grew; the
// file is then left as it is, or brought up to date with the log when
// `record` says so, as a run that stores verdicts does). A file of another log under the name is
// moved into History with a line saying so: the log's own file comes back
// from History when it is there (kept, with a line saying so), else the run
// starts a new one (setAside). One that cannot be moved (refused, with an
// error line) takes no verdict.
enum class PerLogFileFate { kept, setAside, refused };
PerLogFileFate settlePerLogFile(const std::string& logPath, const std::string& tcfPath, OutputLogger& output,
                                LogRecord record = LogRecord::keep);

// Before the verdicts are stored in a file named with --tlm-config (one
// found by name was settled with LogRecord::update): records the log as it
// is now in the file (adopting a file without a record). A file that
// describes another log (one named with --tlm-config, which is never moved)
// takes none of this log's verdicts: false, after an error line.
bool claimForVerdicts(const std::string& logPath, const std::string& tcfPath, OutputLogger& output);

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
// `explainMissingFile` false leaves out the line on keeping the verdicts,
// for a run that already said why they are not stored.
bool detectFlights(const TelemetryParserProtocol& log, const std::optional<std::string>& tcfPath,
                   const ConfigurationManager* manager, const std::shared_ptr<OutputLogger>& output,
                   bool explainMissingFile = true);

}  // namespace veltrana::cli
