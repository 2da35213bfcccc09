/*
 * Builds the rows of the logging page by asking the view model's saved settings about each message
 * type in turn and joining in a description by type name. The rows are a snapshot: a later change
 * of the settings shows only after they are built again.
 */
#include "model/settings/LoggingSettings.hpp"

#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

const std::map<QString, QString>& loggingMessageTypeDescriptions()
{
    // Built once on the first call, and later calls share it, so the returned reference stays
    // valid while the program runs.
    static const std::map<QString, QString> descriptions{
        {QStringLiteral("DATA"), QStringLiteral("Raw sensor data records")},
        {QStringLiteral("DEBUG"), QStringLiteral("Debug information for troubleshooting")},
        {QStringLiteral("ERROR"), QStringLiteral("Error messages and failures")},
        {QStringLiteral("INFO"), QStringLiteral("General informational messages")},
        {QStringLiteral("SUMMARY"), QStringLiteral("Session summaries and statistics")},
        {QStringLiteral("WARNING"), QStringLiteral("Warning messages and potential issues")},
    };
    return descriptions;
}

std::vector<LoggingSettingsRowState> loggingSettingsRows(const TelemetryViewModel& viewModel,
                                                         const std::map<QString, QString>& descriptions)
{
    std::vector<LoggingSettingsRowState> rows;
    for (const QString& type : viewModel.saves().getMessageTypes()) {
        LoggingSettingsRowState row;
        row.messageType = type;
        // Looked up with find because the map is const and a type may be missing from it; such a
        // type still gets its row, with an empty description.
        const auto description = descriptions.find(type);
        if (description != descriptions.end()) row.description = description->second;
        row.enabled = viewModel.saves().getMessageTypeEnabled(type);
        // The pair holds the console flag first and the log file flag second.
        const auto [console, logFile] = viewModel.saves().getMessageTypeDestinations(type);
        row.console = console;
        row.logFile = logFile;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace veltrana::app
