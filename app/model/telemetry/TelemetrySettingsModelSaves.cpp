// The saves of the model parameters and flight detection settings pages:
// each writes what changed at its page's level (the ESC current, which both
// pages show, at the model parameters' level), then the levels part takes
// the page's values as resolved.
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
    // Only what the pilot changed is written, each value at its own home:
    // the detection section at the page's level, the ESC current with the
    // model it belongs to. Writing the whole model at the detection level
    // would hand one model's battery to every model sharing that level.
    const ResolvedFlightDetection detection = resolvedFromSettings(values);
    const ResolvedFlightDetection shown = levels_.resolvedFlightDetection().value_or(ResolvedFlightDetection{});
    if (!(detection == shown)) {
        const ConfigLevel level = writableLevel(levels_.flightDetectionSourceLevel());
        logSaveTarget(QStringLiteral("saveFlightDetectionSettings"), level);
        saveSectionAtLevel(ConfigSection::flightDetection, flightDetectionJSON(detection), level);
        levels_.setResolvedFlightDetection(detection);
        levels_.resolveOtherModelsParameters();
        levels_.setTcfVersion(levels_.tcfVersion() + 1);
    }
    ResolvedModelParameters parameters = levels_.resolvedModelParameters().value_or(ResolvedModelParameters{});
    if (parameters.escMaxCurrent == values.escMaxCurrent) return;
    parameters.escMaxCurrent = values.escMaxCurrent;
    updateModelParametersSettings(parameters);
}

}  // namespace veltrana::app
