#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana::cli {

// The folder whose FrSkyMapping.json is tried first for a CSV log: the
// working folder when it differs from the log's folder and holds the file,
// the log's own folder otherwise (the bundled copy comes after either).
std::string frSkyMappingDirectory(const std::string& csvPath);

// Opens a FrSky CSV log as a telemetry parser: loads and validates the
// mapping file found for it, reads it and expands its rows into records.
// The configuration manager is taken for the sake of one opening signature
// for every format; the FrSky reader filters nothing by it, and it may be
// null. Throws what the mapping file or the reader throws (FrSkyError,
// FileSystemError); its what() is the user-facing text.
std::shared_ptr<TelemetryParserProtocol> openFrSkyLog(const std::string& path,
                                                      const std::shared_ptr<OutputLogger>& output,
                                                      const std::shared_ptr<ConfigurationManager>& manager);

}  // namespace veltrana::cli
