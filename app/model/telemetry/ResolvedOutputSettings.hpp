#pragma once

#include <QString>

#include <map>
#include <optional>

#include "Core/Configuration/JsonDecoding.hpp"
#include "model/logging/ConsoleLogger.hpp"

namespace veltrana::app {

// The output settings section as the telemetry pages use it: which message
// types are shown and where they go, and the log file they may be written to.
// The logging settings page edits it in place.
struct ResolvedOutputSettings {
    struct MessageTypeConfig {
        bool enabled = false;
        // "console", "log_file", "output_file" or "all", several joined by
        // ", "; "none" when the section names none.
        QString destination = QStringLiteral("none");
        bool operator==(const MessageTypeConfig&) const = default;
    };

    // Keyed exactly as written in the section ("DEBUG", "INFO", …).
    std::map<QString, MessageTypeConfig> messageTypes;
    std::optional<QString> logFile;
    QString format = QStringLiteral("text");

    // Some enabled type goes to a file (destination compared in lower case).
    bool isLogFileUsed() const;

    bool operator==(const ResolvedOutputSettings&) const = default;
};

// The file name used when the section routes messages to a file but names none.
inline constexpr const char* kDefaultLogFileName = "Veltrana_log.txt";

// The record of an output settings section; none when its "messageTypes" is
// missing or not an object. Entries that are not objects are left out, and
// mistyped values take their defaults.
std::optional<ResolvedOutputSettings> readResolvedOutputSettings(const OrderedJson& section);

// Which categories the console shows under these settings: console lines
// always, a category without an entry too, else exactly the enabled entries
// routed to "console" (case-sensitive). Holds its own copy of the types.
ConsoleLogger::ConsoleFilter consoleFilterFor(const ResolvedOutputSettings& settings);

}  // namespace veltrana::app
