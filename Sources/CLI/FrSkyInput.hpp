#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::cli {

// The folder whose FrSkyMapping.json is tried first for a CSV log: the
// working folder when it differs from the log's folder and holds the file,
// the log's own folder otherwise (the bundled copy comes after either).
std::string frSkyMappingDirectory(const std::string& csvPath);

// Reads a FrSky CSV log with the mapping file found for it and prints its
// sessions. Returns false (after logging why) when the log cannot be read.
bool processFrSkyFile(const std::shared_ptr<OutputLogger>& output, const std::string& path);

}  // namespace veltrana::cli
