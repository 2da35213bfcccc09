#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrana {

// The category of every log and console line.
enum class LogCategory : std::uint8_t { debug, info, warning, error, success, data, summary, console };

// Message-type key under which the output settings enable and route the
// category; success lines ride on "INFO", console lines have no key.
std::optional<std::string_view> messageTypeKey(LogCategory category);

// Line prefix, each ending in one space; data and console lines have none.
std::string_view linePrefix(LogCategory category);

// Where a message type goes. Both file destinations name the logger's one log file.
enum class OutputDestination : std::uint8_t { console, outputFile, logFile };

}  // namespace veltrana
