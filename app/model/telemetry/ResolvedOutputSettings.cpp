/*
 * Turns the output settings section into a record and derives from it whether a log file is in use
 * and what the console shows. Reading replaces missing or mistyped values with defaults, so the
 * later steps work on complete entries. Destinations are free text searched for known words, not
 * split into a list.
 */
#include "model/telemetry/ResolvedOutputSettings.hpp"

#include <nlohmann/json.hpp>

#include "model/support/JsonReads.hpp"
#include "model/support/NameCase.hpp"

namespace veltrana::app {

namespace {

// A substring search handles joined destinations without splitting: "console, log_file" matches
// through "log_file", while the default "none" matches nothing.
bool routesToFile(const QString& destination, Qt::CaseSensitivity sensitivity)
{
    for (const char* name : {"log_file", "output_file", "all"}) {
        if (destination.contains(QLatin1String(name), sensitivity)) return true;
    }
    return false;
}

}  // namespace

bool ResolvedOutputSettings::isLogFileUsed() const
{
    for (const auto& [name, type] : messageTypes) {
        // Folding the destination first lets "Log_File" count although the comparison itself is
        // case-sensitive. Disabled types are ignored.
        if (type.enabled && routesToFile(foldedName(type.destination), Qt::CaseSensitive)) return true;
    }
    return false;
}

std::optional<ResolvedOutputSettings> readResolvedOutputSettings(const OrderedJson& section)
{
    const OrderedJson* types = json_reads::objectMember(section, "messageTypes");
    if (!types) return std::nullopt;

    ResolvedOutputSettings settings;
    for (auto entry = types->begin(); entry != types->end(); ++entry) {
        if (!entry.value().is_object()) continue;
        ResolvedOutputSettings::MessageTypeConfig config;
        // A type whose flag is missing or not a boolean counts as switched off.
        config.enabled = json_reads::flagMember(entry.value(), "enabled").value_or(false);
        if (auto destination = json_reads::stringMember(entry.value(), "destination")) config.destination = *destination;
        settings.messageTypes[QString::fromStdString(entry.key())] = config;
    }

    // A name given in the section is kept even when no type is routed to a file.
    if (auto logFile = json_reads::stringMember(section, "logFile")) {
        settings.logFile = *logFile;
    } else {
        // Unlike isLogFileUsed, the fallback name needs the exact lower-case words.
        for (const auto& [name, type] : settings.messageTypes) {
            // With "LOG_FILE" as the only file destination, isLogFileUsed answers true while
            // logFile stays unset, so callers cannot infer one from the other.
            if (type.enabled && routesToFile(type.destination, Qt::CaseSensitive)) {
                settings.logFile = QString::fromLatin1(kDefaultLogFileName);
                break;
            }
        }
    }
    if (auto format = json_reads::stringMember(section, "format")) settings.format = *format;
    return settings;
}

ConsoleLogger::ConsoleFilter consoleFilterFor(const ResolvedOutputSettings& settings)
{
    // Later edits to the settings do not reach a filter already made; a new one has to be built.
    return [types = settings.messageTypes](LogCategory category) {
        if (category == LogCategory::console) return true;
        const std::optional<std::string_view> key = messageTypeKey(category);
        if (!key) return true;
        // A string_view need not end in a NUL, so its length is passed along. The lookup is
        // case-sensitive, and an entry spelled differently counts as absent, which lets the
        // category through.
        const auto entry = types.find(QString::fromLatin1(key->data(), static_cast<qsizetype>(key->size())));
        if (entry == types.end()) return true;
        return entry->second.enabled && entry->second.destination.contains(QLatin1String("console"));
    };
}

}  // namespace veltrana::app
