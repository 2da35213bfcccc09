/*
 * Maps formats to extensions and back by scanning kLogFormats, where the first matching row wins.
 */
#include "Parsers/LogFormat.hpp"

#include <filesystem>

#include "Core/Support/LetterCase.hpp"

namespace veltrana {

std::string_view logFormatExtension(LogFormat format) {
    for (const LogFormatEntry& entry : kLogFormats) {
        if (entry.format == format) return entry.extension;
    }
    return {};
}

std::optional<LogFormat> logFormatForExtension(std::string_view extension) {
    // Drops one dot only: ".csv" finds frsky, "..csv" finds nothing.
    if (extension.starts_with('.')) extension.remove_prefix(1);
    for (const LogFormatEntry& entry : kLogFormats) {
        if (equalsIgnoringCase(entry.extension, extension)) return entry.format;
    }
    return std::nullopt;
}

LogFormat logFormatForPath(const std::string& path) {
    // A path such as "flight", or a bare ".csv", has an empty extension, which matches no row and
    // gives tlm.
    return logFormatForExtension(std::filesystem::path(path).extension().string()).value_or(LogFormat::tlm);
}

}  // namespace veltrana
