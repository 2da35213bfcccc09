#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace veltrana {

// The formats a log is read in. Which reader a file goes to is decided
// here and nowhere else.
enum class LogFormat { tlm, frsky, tlmx };

// Everything that names a format to a user or picks files of it (the
// readers, the Open panel's choices, the library's import, drops, the
// command line's folder input) reads this table.
struct LogFormatEntry {
    LogFormat format;
    // Without the dot, lower case; a file's is compared without case.
    std::string_view extension;
    // The Open panel's name for the format's own choice.
    std::string_view displayName;
};

inline constexpr std::array<LogFormatEntry, 3> kLogFormats{{
    {LogFormat::tlm, "tlm", "TLM binary logs"},
    {LogFormat::frsky, "csv", "FrSky CSV logs"},
    {LogFormat::tlmx, "tlmx", "TLMX logs"},
}};

std::string_view logFormatExtension(LogFormat format);

// The format an extension ("csv", "CSV", ".csv") stands for; nothing for one
// no reader takes.
std::optional<LogFormat> logFormatForExtension(std::string_view extension);

// The reader a file goes to, by its extension. A file of any other name is
// read as TLM: radios write their binary logs under names of their own.
LogFormat logFormatForPath(const std::string& path);

}  // namespace veltrana
