// The saves of the model parameters and flight detection settings pages:
// each writes at its page's level, then the levels part takes the page's
// values as resolved.
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetrySettingsSaves.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

namespace veltrana::app {
namespace {

ResolvedFlightDetection resolvedFromSettings(const TelemetrySettingsSaves::FlightDetectionSettings& v)
{
    return static_cast<const ResolvedFlightDetection&>(v);
}

}  // namespace

void TelemetrySettingsSaves::saveDefaultModelAtLevel(const ResolvedModelParameters& parameters, ConfigLevel level)
{
    const OrderedJson defaultModel = defaultModelJSON(parameters);
    if (level == ConfigLevel::tcf) {
        noteSaveOutcome(level, editTCFForSave(QStringLiteral("modelParameters"), [&](OrderedJson& root) {
                            auto old = root.find("modelParameters");
                            root["modelParameters"] =
                                modelParametersWithDefaultModel(old != root.end() ? &*old : nullptr, defaultModel);
                        }));
        return;
    }
    // Only the default model is the pages' to replace; the per-model
    // entries at that level stay.
    const std::optional<OrderedJson> old = levels_.hierarchicalConfig().sectionAtLevel(ConfigSection::modelParameters, level);
    saveSectionAtLevel(ConfigSection::modelParameters,
                       modelParametersWithDefaultModel(old ? &*old : nullptr, defaultModel), level);
}

void TelemetrySettingsSaves::updateModelParametersSettings(const ResolvedModelParameters& parameters)
{
    // Viewing the page and leaving it changes nothing, and creates no model file.
    if (levels_.resolvedModelParameters() && parameters == *levels_.resolvedModelParameters()) return;
    const ConfigLevel level = writableLevel(levels_.modelParametersSourceLevel());
    logSaveTarget(QStringLiteral("updateModelParametersSettings"), level);
    saveDefaultModelAtLevel(parameters, level);
    // The page's values stand even when a write failed (its error line says so).
    levels_.setResolvedModelParameters(parameters);
    // A save at a level the other models share changes what they resolve.
    levels_.resolveOtherModelsParameters();
    emit modelParametersChanged();
    levels_.setTcfVersion(levels_.tcfVersion() + 1);
}

void TelemetrySettingsSaves::saveFlightDetectionSettings(const FlightDetectionSettings& values)
{
    const ResolvedFlightDetection detection = resolvedFromSettings(values);
    ResolvedModelParameters parameters = levels_.resolvedModelParameters().value_or(ResolvedModelParameters{});
    parameters.escMaxCurrent = values.escMaxCurrent;
    const ConfigLevel level = writableLevel(levels_.flightDetectionSourceLevel());
    logSaveTarget(QStringLiteral("saveFlightDetectionSettings"), level);
    saveSectionAtLevel(ConfigSection::flightDetection, flightDetectionJSON(detection), level);
    saveDefaultModelAtLevel(parameters, level);
    levels_.setResolvedFlightDetection(detection);
    levels_.setResolvedModelParameters(parameters);
    levels_.resolveOtherModelsParameters();
    levels_.setTcfVersion(levels_.tcfVersion() + 1);
}

}  // namespace veltrana::app
