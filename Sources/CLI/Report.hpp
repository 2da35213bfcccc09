#pragma once

#include <memory>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana::cli {

// The CSV file of a session: "<log name>_session<N>.csv" beside the log.
std::string sessionCSVPath(const std::string& logPath, int sessionNumber);

// --export-csv: writes the CSV file of every session whose session and
// output enables are both on, with the configuration's csvSummary columns or,
// without one, the writer's default columns for the session. False when a
// file could not be written.
bool exportSessionsCSV(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                       OutputLogger& output, const std::shared_ptr<ConfigurationManager>& manager);

}  // namespace veltrana::cli
