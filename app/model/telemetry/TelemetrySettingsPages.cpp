// The saves of the model parameters and flight detection settings pages:
// each writes at its page's level, then the settings part takes the page's
// values as resolved.
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetrySettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

ResolvedFlightDetection resolvedFromSettings(const TelemetrySettings::FlightDetectionSettings& v)
{
    return static_cast<const ResolvedFlightDetection&>(v);
}

}  // namespace

void TelemetrySettings::logSaveTarget(const QString& operation, ConfigLevel level)
{
    consoleLogger_->log(QStringLiteral("[Hierarchy] ") + operation + QStringLiteral(" \u2192 ") + configLevelName(level),
                        LogCategory::debug);
}

void TelemetrySettings::followModelLevel()
{
    if (!hasModelLevel() && modelParametersSourceLevel_ == ConfigLevel::mcf) {
        setModelParametersSourceLevel(ConfigLevel::tcf);
        modelParametersLeftModelLevel_ = true;
    } else if (hasModelLevel() && modelParametersLeftModelLevel_) {
        if (modelParametersSourceLevel_ == ConfigLevel::tcf) setModelParametersSourceLevel(ConfigLevel::mcf);
        modelParametersLeftModelLevel_ = false;
    }
}

void TelemetrySettings::saveDefaultModelAtLevel(const ResolvedModelParameters& parameters, ConfigLevel level)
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
    const std::optional<OrderedJson> old = hierarchicalConfig_.sectionAtLevel(ConfigSection::modelParameters, level);
    saveSectionAtLevel(ConfigSection::modelParameters,
                       modelParametersWithDefaultModel(old ? &*old : nullptr, defaultModel), level);
}

void TelemetrySettings::updateModelParametersSettings(const ResolvedModelParameters& parameters)
{
    // Viewing the page and leaving it changes nothing, and creates no model file.
    if (resolvedModelParameters_ && parameters == *resolvedModelParameters_) return;
    const ConfigLevel level = writableLevel(modelParametersSourceLevel_);
    logSaveTarget(QStringLiteral("updateModelParametersSettings"), level);
    saveDefaultModelAtLevel(parameters, level);
    // The page's values stand even when a write failed (its error line says so).
    setResolvedModelParameters(parameters);
    // A save at a level the other models share changes what they resolve.
    resolveOtherModelsParameters();
    model_.detection().recalculateCRateBySessionModel();
    // The graph's RPM was computed with the poles before the save.
    model_.setCachedGraphStateProvider(nullptr);
    setTcfVersion(tcfVersion_ + 1);
}

void TelemetrySettings::saveFlightDetectionSettings(const FlightDetectionSettings& values)
{
    const ResolvedFlightDetection detection = resolvedFromSettings(values);
    ResolvedModelParameters parameters = resolvedModelParameters_.value_or(ResolvedModelParameters{});
    parameters.escMaxCurrent = values.escMaxCurrent;
    const ConfigLevel level = writableLevel(flightDetectionSourceLevel_);
    logSaveTarget(QStringLiteral("saveFlightDetectionSettings"), level);
    saveSectionAtLevel(ConfigSection::flightDetection, flightDetectionJSON(detection), level);
    saveDefaultModelAtLevel(parameters, level);
    setResolvedFlightDetection(detection);
    setResolvedModelParameters(parameters);
    resolveOtherModelsParameters();
    setTcfVersion(tcfVersion_ + 1);
}

}  // namespace veltrana::app
