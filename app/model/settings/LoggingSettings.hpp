#pragma once

#include <QString>

#include <map>
#include <vector>

namespace veltrana::app {

class TelemetryViewModel;

// The descriptions the Logging settings page shows beside the six standard
// message types.
const std::map<QString, QString>& loggingMessageTypeDescriptions();

// One row of the Logging settings page as drawn: the three values its
// buttons act on are captured here and not kept in sync afterwards.
struct LoggingSettingsRowState {
    QString messageType;
    QString description;  // empty for a type without one
    bool enabled = false;
    bool console = false;
    bool logFile = false;

    bool operator==(const LoggingSettingsRowState&) const = default;
};

// The rows in the view model's message type order; none while no output
// settings are resolved.
std::vector<LoggingSettingsRowState> loggingSettingsRows(const TelemetryViewModel& viewModel,
                                                         const std::map<QString, QString>& descriptions);

}  // namespace veltrana::app
