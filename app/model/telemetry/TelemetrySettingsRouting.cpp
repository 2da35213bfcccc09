// What the logging and flight detection settings pages read and change of
// the resolved settings.
#include "model/telemetry/TelemetrySettingsSaves.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

namespace veltrana::app {

// The getters read the resolved output settings held by `levels_` and fall back to an empty list
// or false when nothing is resolved. Both updates take one path: copy the resolved settings,
// change the copy, hand it back, save, refresh the console filter and raise tcfVersion. Handing
// back comes before saveOutputSettings, which takes no settings and asks `levels_` for the JSON to
// write.
QStringList TelemetrySettingsSaves::getMessageTypes() const
{
    QStringList types;
    if (!levels_.resolvedOutputSettings()) return types;
    for (const auto& entry : levels_.resolvedOutputSettings()->messageTypes) types << entry.first;  // the map keeps them sorted
    return types;
}

TelemetrySettingsSaves::MessageTypeDestinations TelemetrySettingsSaves::getMessageTypeDestinations(
    const QString& messageType) const
{
    if (!levels_.resolvedOutputSettings()) return {};
    auto entry = levels_.resolvedOutputSettings()->messageTypes.find(messageType);
    if (entry == levels_.resolvedOutputSettings()->messageTypes.end()) return {};
    // A case-sensitive substring search: "console, log_file" sets both flags, "none" sets neither.
    const QString& destination = entry->second.destination;
    // Exact words: "all" is neither here, though it routes to the log file.
    return {destination.contains(QStringLiteral("console")),
            destination.contains(QStringLiteral("log_file")) || destination.contains(QStringLiteral("output_file"))};
}

bool TelemetrySettingsSaves::getMessageTypeEnabled(const QString& messageType) const
{
    if (!levels_.resolvedOutputSettings()) return false;
    auto entry = levels_.resolvedOutputSettings()->messageTypes.find(messageType);
    return entry != levels_.resolvedOutputSettings()->messageTypes.end() && entry->second.enabled;
}

void TelemetrySettingsSaves::updateMessageTypeDestinations(const QString& messageType, bool console, bool logFile)
{
    if (!levels_.resolvedOutputSettings()) return;
    QStringList destinations;
    if (console) destinations << QStringLiteral("console");
    if (logFile) destinations << QStringLiteral("log_file");
    ResolvedOutputSettings settings = *levels_.resolvedOutputSettings();
    auto entry = settings.messageTypes.find(messageType);
    if (entry != settings.messageTypes.end()) {
        // The old text is replaced whole, so "output_file" comes back as "log_file". With both
        // boxes off the text is "none", not empty.
        entry->second.destination = destinations.isEmpty() ? QStringLiteral("none") : destinations.join(QStringLiteral(", "));
    }
    levels_.setResolvedOutputSettings(settings);
    // A save at the model or user level loads the output settings again, so the filter is
    // refreshed after it. The steps below run even when the save fails.
    saveOutputSettings();
    levels_.updateConsoleFilter();
    levels_.setTcfVersion(levels_.tcfVersion() + 1);
}

void TelemetrySettingsSaves::updateMessageTypeEnabled(const QString& messageType, bool enabled)
{
    if (!levels_.resolvedOutputSettings()) return;
    ResolvedOutputSettings settings = *levels_.resolvedOutputSettings();
    auto entry = settings.messageTypes.find(messageType);
    // Looked up with find, since operator[] would add an unknown type.
    if (entry != settings.messageTypes.end()) entry->second.enabled = enabled;
    levels_.setResolvedOutputSettings(settings);
    saveOutputSettings();
    levels_.updateConsoleFilter();
    levels_.setTcfVersion(levels_.tcfVersion() + 1);
}

TelemetrySettingsSaves::FlightDetectionSettings TelemetrySettingsSaves::getFlightDetectionSettings() const
{
    FlightDetectionSettings settings;
    // Assigns the base part only; the two model parameters keep their defaults until the next
    // step.
    if (const auto& detection = levels_.resolvedFlightDetection()) static_cast<ResolvedFlightDetection&>(settings) = *detection;
    // Without resolved model parameters, the current stays at kDefaultESCMaxCurrent and the
    // capacity stays absent.
    if (const auto& model = levels_.resolvedModelParameters()) {
        settings.escMaxCurrent = model->escMaxCurrent;
        settings.batteryCapacityMAh = model->batteryCapacityMAh;
    }
    return settings;
}

}  // namespace veltrana::app
