#pragma once

#include <cstdint>
#include <string>

#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::cli {

// The program configuration a user starts from: message routing, the sensor
// filter and the two summaries, each filled with working examples.
OrderedJson programConfigurationTemplate();

// --gen-prog-config: writes the template to `path` (an existing file is
// copied into History first). Returns false, after logging why, when the
// file could not be written; it is then left as it was.
bool generateProgramTemplate(const std::string& path, OutputLogger& output);

// --gen-tlm-config for a log that was read: writes the per-log configuration
// for its `sessionCount` sessions to `tcfPath` (an existing file is copied
// into History first) with every level section marked as inherited, so the
// program configuration keeps applying. A log without sessions gets no file.
// Returns false, after logging why, when the file could not be written.
bool generateTLMTemplate(const std::string& logPath, const std::string& tcfPath, std::int64_t sessionCount,
                         OutputLogger& output);

}  // namespace veltrana::cli
