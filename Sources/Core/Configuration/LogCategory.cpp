/*
 * Two stateless switches turn a log category into its routing key and its line prefix.
 * OutputLogger::log puts the prefix before the message, and an empty one lets it pass the text on
 * uncopied.
 */
#include "Core/Configuration/LogCategory.hpp"

namespace veltrana {

std::optional<std::string_view> messageTypeKey(LogCategory category) {
    switch (category) {
        case LogCategory::debug: return "DEBUG";
        case LogCategory::info: return "INFO";
        case LogCategory::warning: return "WARNING";
        case LogCategory::error: return "ERROR";
        case LogCategory::success: return "INFO";
        case LogCategory::data: return "DATA";
        case LogCategory::summary: return "SUMMARY";
        case LogCategory::console: return std::nullopt;
    }
    // Reached only for a value outside the enumerators. Without a default label, compilers that
    // check switches can report a category that has no case.
    return std::nullopt;
}

std::string_view linePrefix(LogCategory category) {
    switch (category) {
        case LogCategory::debug: return "[DEBUG] ";
        case LogCategory::info: return "[INFO] ";
        case LogCategory::warning: return "[WARNING] ";
        case LogCategory::error: return "[ERROR] ";
        case LogCategory::success: return "[SUCCESS] ";
        case LogCategory::summary: return "[SUMMARY] ";
        case LogCategory::data:
        case LogCategory::console: return "";
    }
    return "";
}

}  // namespace veltrana
