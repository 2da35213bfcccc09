// What the logging and flight detection settings pages read and change of
// the resolved settings.
#include "model/telemetry/TelemetrySettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

QStringList TelemetrySettings::getMessageTypes() const
{
    QStringList types;
    if (!resolvedOutputSettings_) return types;
    for (const auto& entry : resolvedOutputSettings_->messageTypes) types << entry.first;  // the map keeps them sorted
    return types;
}

TelemetrySettings::MessageTypeDestinations TelemetrySettings::getMessageTypeDestinations(
    const QString& messageType) const
{
    if (!resolvedOutputSettings_) return {};
    auto entry = resolvedOutputSettings_->messageTypes.find(messageType);
    if (entry == resolvedOutputSettings_->messageTypes.end()) return {};
    const QString& destination = entry->second.destination;
    // Exact words: "all" is neither here, though it routes to the log file.
    return {destination.contains(QStringLiteral("console")),
            destination.contains(QStringLiteral("log_file")) || destination.contains(QStringLiteral("output_file"))};
}

bool TelemetrySettings::getMessageTypeEnabled(const QString& messageType) const
{
    if (!resolvedOutputSettings_) return false;
    auto entry = resolvedOutputSettings_->messageTypes.find(messageType);
    return entry != resolvedOutputSettings_->messageTypes.end() && entry->second.enabled;
}

void TelemetrySettings::updateMessageTypeDestinations(const QString& messageType, bool console, bool logFile)
{
    if (!resolvedOutputSettings_) return;
    QStringList destinations;
    if (console) destinations << QStringLiteral("console");
    if (logFile) destinations << QStringLiteral("log_file");
    ResolvedOutputSettings settings = *resolvedOutputSettings_;
    auto entry = settings.messageTypes.find(messageType);
    if (entry != settings.messageTypes.end()) {
        entry->second.destination = destinations.isEmpty() ? QStringLiteral("none") : destinations.join(QStringLiteral(", "));
    }
    setResolvedOutputSettings(settings);
    saveOutputSettings();
    updateConsoleFilter();
    setTcfVersion(tcfVersion_ + 1);
}

void TelemetrySettings::updateMessageTypeEnabled(const QString& messageType, bool enabled)
{
    if (!resolvedOutputSettings_) return;
    ResolvedOutputSettings settings = *resolvedOutputSettings_;
    auto entry = settings.messageTypes.find(messageType);
    if (entry != settings.messageTypes.end()) entry->second.enabled = enabled;
    setResolvedOutputSettings(settings);
    saveOutputSettings();
    updateConsoleFilter();
    setTcfVersion(tcfVersion_ + 1);
}

TelemetrySettings::FlightDetectionSettings TelemetrySettings::getFlightDetectionSettings() const
{
    FlightDetectionSettings settings;
    if (const auto& detection = resolvedFlightDetection_) static_cast<ResolvedFlightDetection&>(settings) = *detection;
    if (const auto& model = resolvedModelParameters_) {
        settings.escMaxCurrent = model->escMaxCurrent;
        settings.batteryCapacityMAh = model->batteryCapacityMAh;
    }
    return settings;
}

}  // namespace veltrana::app
