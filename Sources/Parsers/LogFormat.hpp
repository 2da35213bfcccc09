#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace veltrana {

// The formats a log is read in. Which reader a file goes to is decided
// here and nowhere else.
enum class LogFormat { tlm, frsky, tlmx };

struct LogFormatEntry {
    LogFormat format;
    // Without the dot, lower case; a file's is compared without case.
    std::string_view extension;
};

inline constexpr std::array<LogFormatEntry, 3> kLogFormats{{
    {LogFormat::tlm, "tlm"},
    {LogFormat::frsky, "csv"},
    {LogFormat::tlmx, "tlmx"},
}};

std::string_view logFormatExtension(LogFormat format);

// The format an extension ("csv", "CSV", ".csv") stands for; nothing for one
// no reader takes.
std::optional<LogFormat> logFormatForExtension(std::string_view extension);

// The reader a file goes to, by its extension. A file of any other name is
// read as TLM: radios write their binary logs under names of their own.
LogFormat logFormatForPath(const std::string& path);

}  // namespace veltrana
