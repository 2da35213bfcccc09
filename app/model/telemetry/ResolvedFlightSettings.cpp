#include "model/telemetry/ResolvedFlightSettings.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/FlightDetection.hpp"
#include "Core/Configuration/ModelParameterQueries.hpp"
#include "Core/Configuration/ModelParametersSection.hpp"

#include "model/support/JsonReads.hpp"

namespace veltrana::app {

namespace {

std::optional<int> withinInt(std::optional<std::int64_t> value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<QString> qText(const std::optional<std::string>& text)
{
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

}  // namespace

ResolvedFlightDetection readResolvedFlightDetection(const OrderedJson& section)
{
    // The engine's decoder of the section, told to keep going past a faulty
    // value: where the per-log file drops the whole section, a settings
    // level loses only the settings it got wrong.
    std::vector<DecodingFailure> faults;
    const config::FlightDetection decoded = config::FlightDetection::decodeKeepingFaults(JsonNode(section), faults);
    const FlightDetectionParameters p = ModelParameterQueries::flightDetectionParameters(&decoded);
    const AutoTimeRangeSettings autoTime = ModelParameterQueries::autoTimeRangeSettings(&decoded);

    ResolvedFlightDetection r;
    r.escEnabled = p.escEnabled;
    r.escCurrentThresholdPercent = p.escCurrentThresholdPercent;
    r.escMinDurationSeconds = p.escMinDurationSeconds;
    r.escUpperThresholdPercent = p.escUpperThresholdPercent;
    r.escUpperMinDurationSeconds = p.escUpperMinDurationSeconds;
    r.escRollingAverageSamples = withinInt(p.escRollingAverageSamples).value_or(r.escRollingAverageSamples);
    r.escGapToleranceSeconds = p.escGapToleranceSeconds;
    r.altitudeEnabled = p.altitudeEnabled;
    r.altitudeSensor = QString::fromUtf8(rawValue(p.altitudeSensor));
    r.altitudeTakeoffThresholdFeet = p.altitudeTakeoffThresholdFeet;
    r.altitudeRollingAverageSamples =
        withinInt(p.altitudeRollingAverageSamples).value_or(r.altitudeRollingAverageSamples);
    r.altitudeLandingSigmaMultiplier = p.altitudeLandingSigmaMultiplier;
    r.autoTimeEnabled = autoTime.enabled;
    r.autoTimePaddingSeconds = autoTime.paddingSeconds;
    // A source the detector does not know stays as written, so that its
    // page shows what the file says (it is not written on to the detector).
    const bool unknownSensor = std::any_of(faults.begin(), faults.end(), [](const DecodingFailure& fault) {
        return fault.kind == DecodingFailureKind::dataCorrupted && fault.codingPath == CodingPath{"altitudeSensor"};
    });
    if (unknownSensor) {
        if (const auto text = json_reads::stringMember(section, "altitudeSensor")) r.altitudeSensor = *text;
    }
    return r;
}

std::optional<ResolvedModelParameters> readResolvedModelParameters(const OrderedJson& section)
{
    // The engine's decoder of the section, told to keep going past a faulty
    // value: where the per-log file drops the whole section, a settings
    // level loses only the figures it got wrong (they take their defaults).
    std::vector<DecodingFailure> faults;
    const config::ModelParameters decoded = config::ModelParameters::decodeKeepingFaults(JsonNode(section), faults);
    // Without a default model object the level holds no model at all, which
    // the pages show differently from a model of default figures.
    const bool noDefaultModel = std::any_of(faults.begin(), faults.end(), [](const DecodingFailure& fault) {
        const CodingPath path = fault.valuePath();
        return path.empty() || path == CodingPath{"defaultModel"};
    });
    if (noDefaultModel) return std::nullopt;
    const config::ModelParameters::ModelConfig& m = decoded.defaultModel;

    ResolvedModelParameters r;
    r.escMaxCurrent = m.ESCMaxCurrent;
    r.motorPoles = withinInt(m.motorPoles).value_or(r.motorPoles);
    r.batteryCellCount = withinInt(m.batteryCellCount);
    r.batteryCapacityMAh = withinInt(m.batteryCapacityMAh);
    r.motorKV = withinInt(m.motorKV);
    r.motorMaxContinuousCurrent = m.motorMaxContinuousCurrent;
    r.motorWattage = withinInt(m.motorWattage);
    r.motorSize = qText(m.motorSize);
    r.propDiameter = m.propDiameter;
    r.propPitch = m.propPitch;
    r.propBlades = withinInt(m.propBlades);
    r.propMaterial = qText(m.propMaterial);
    r.edfFanDiameter = withinInt(m.edfFanDiameter);
    r.edfBladeCount = withinInt(m.edfBladeCount);
    r.edfThrustToWeightRatio = m.edfThrustToWeightRatio;
    r.flyingStyle = qText(m.flyingStyle);
    return r;
}


// The altitude sources the engine's flight detection knows; it drops the
// whole section on any other text, so detection would quietly run on its
// defaults.
bool isKnownAltitudeSensor(const QString& sensor)
{
    return sensor == QStringLiteral("auto") || sensor == QStringLiteral("barometer") || sensor == QStringLiteral("gps");
}

OrderedJson flightDetectionJSON(const ResolvedFlightDetection& settings)
{
    OrderedJson section{
        {"autoTimeRange", {{"enabled", settings.autoTimeEnabled}, {"paddingSeconds", settings.autoTimePaddingSeconds}}},
        {"esc",
         {{"enabled", settings.escEnabled},
          {"takeoffDetection",
           {{"currentThresholdPercent", settings.escCurrentThresholdPercent},
            {"minDurationSeconds", settings.escMinDurationSeconds},
            {"upperThresholdPercent", settings.escUpperThresholdPercent},
            {"upperMinDurationSeconds", settings.escUpperMinDurationSeconds},
            {"rollingAverageSamples", settings.escRollingAverageSamples},
            {"gapToleranceSeconds", settings.escGapToleranceSeconds}}}}},
        {"altitude",
         {{"enabled", settings.altitudeEnabled},
          {"takeoffDetection",
           {{"takeoffThresholdFeet", settings.altitudeTakeoffThresholdFeet},
            {"rollingAverageSamples", settings.altitudeRollingAverageSamples}}},
          {"landingDetection", {{"landingSigmaMultiplier", settings.altitudeLandingSigmaMultiplier}}}}}};
    if (isKnownAltitudeSensor(settings.altitudeSensor)) section["altitudeSensor"] = settings.altitudeSensor.toStdString();
    return section;
}

OrderedJson defaultModelJSON(const std::optional<ResolvedModelParameters>& parameters)
{
    const ResolvedModelParameters p = parameters.value_or(ResolvedModelParameters{});
    OrderedJson model{{"ESCMaxCurrent", p.escMaxCurrent}, {"motorPoles", p.motorPoles}};
    auto put = [&model](const char* key, const auto& value) {
        if (value) model[key] = *value;
    };
    auto putText = [&model](const char* key, const std::optional<QString>& value) {
        if (value) model[key] = value->toStdString();
    };
    put("batteryCellCount", p.batteryCellCount);
    put("batteryCapacityMAh", p.batteryCapacityMAh);
    put("motorKV", p.motorKV);
    put("motorMaxContinuousCurrent", p.motorMaxContinuousCurrent);
    put("motorWattage", p.motorWattage);
    putText("motorSize", p.motorSize);
    put("propDiameter", p.propDiameter);
    put("propPitch", p.propPitch);
    put("propBlades", p.propBlades);
    putText("propMaterial", p.propMaterial);
    put("edfFanDiameter", p.edfFanDiameter);
    put("edfBladeCount", p.edfBladeCount);
    put("edfThrustToWeightRatio", p.edfThrustToWeightRatio);
    putText("flyingStyle", p.flyingStyle);
    return model;
}

OrderedJson modelParametersWithDefaultModel(const OrderedJson* oldSection, const OrderedJson& defaultModel)
{
    OrderedJson section = oldSection && oldSection->is_object() ? *oldSection : OrderedJson::object();
    section.erase("_inherit");  // written here, so no longer taken from above
    section["defaultModel"] = defaultModel;
    // The engine drops a section without its per-model table, and the
    // detector would then quietly run on built-in values.
    if (auto models = section.find("models"); models == section.end() || !models->is_object()) {
        section["models"] = OrderedJson::object();
    }
    return section;
}

}  // namespace veltrana::app
