#include "model/telemetry/ResolvedFlightSettings.hpp"

#include <limits>

#include "model/support/JsonReads.hpp"

namespace veltrana::app {

namespace {

const OrderedJson& emptyObject()
{
    static const OrderedJson empty = OrderedJson::object();
    return empty;
}

// A nested settings object; a missing or mistyped one reads as empty.
const OrderedJson& nested(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = json_reads::objectMember(object, key);
    return value ? *value : emptyObject();
}

std::optional<int> intMember(const OrderedJson& object, std::string_view key)
{
    const std::optional<std::int64_t> value = json_reads::integerMember(object, key);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace

ResolvedFlightDetection readResolvedFlightDetection(const OrderedJson& section)
{
    using namespace json_reads;
    const OrderedJson& esc = nested(section, "esc");
    const OrderedJson& escTakeoff = nested(esc, "takeoffDetection");
    const OrderedJson& altitude = nested(section, "altitude");
    const OrderedJson& altitudeTakeoff = nested(altitude, "takeoffDetection");
    const OrderedJson& altitudeLanding = nested(altitude, "landingDetection");
    const OrderedJson& autoTime = nested(section, "autoTimeRange");

    ResolvedFlightDetection d;
    ResolvedFlightDetection r;
    r.escEnabled = flagMember(esc, "enabled").value_or(d.escEnabled);
    r.escCurrentThresholdPercent =
        numberMember(escTakeoff, "currentThresholdPercent").value_or(d.escCurrentThresholdPercent);
    r.escMinDurationSeconds = numberMember(escTakeoff, "minDurationSeconds").value_or(d.escMinDurationSeconds);
    r.escUpperThresholdPercent = numberMember(escTakeoff, "upperThresholdPercent").value_or(d.escUpperThresholdPercent);
    r.escUpperMinDurationSeconds =
        numberMember(escTakeoff, "upperMinDurationSeconds").value_or(d.escUpperMinDurationSeconds);
    r.escRollingAverageSamples = intMember(escTakeoff, "rollingAverageSamples").value_or(d.escRollingAverageSamples);
    r.escGapToleranceSeconds = numberMember(escTakeoff, "gapToleranceSeconds").value_or(d.escGapToleranceSeconds);
    r.altitudeEnabled = flagMember(altitude, "enabled").value_or(d.altitudeEnabled);
    r.altitudeSensor = stringMember(section, "altitudeSensor").value_or(d.altitudeSensor);
    r.altitudeTakeoffThresholdFeet =
        numberMember(altitudeTakeoff, "takeoffThresholdFeet").value_or(d.altitudeTakeoffThresholdFeet);
    r.altitudeRollingAverageSamples =
        intMember(altitudeTakeoff, "rollingAverageSamples").value_or(d.altitudeRollingAverageSamples);
    r.altitudeLandingSigmaMultiplier =
        numberMember(altitudeLanding, "landingSigmaMultiplier").value_or(d.altitudeLandingSigmaMultiplier);
    r.autoTimeEnabled = flagMember(autoTime, "enabled").value_or(d.autoTimeEnabled);
    r.autoTimePaddingSeconds = numberMember(autoTime, "paddingSeconds").value_or(d.autoTimePaddingSeconds);
    return r;
}

std::optional<ResolvedModelParameters> readResolvedModelParameters(const OrderedJson& section)
{
    using namespace json_reads;
    const OrderedJson* model = objectMember(section, "defaultModel");
    if (!model) return std::nullopt;
    const OrderedJson& m = *model;

    ResolvedModelParameters r;
    r.escMaxCurrent = numberMember(m, "ESCMaxCurrent").value_or(r.escMaxCurrent);
    r.motorPoles = intMember(m, "motorPoles").value_or(r.motorPoles);
    r.batteryCellCount = intMember(m, "batteryCellCount");
    r.batteryCapacityMAh = intMember(m, "batteryCapacityMAh");
    r.motorKV = intMember(m, "motorKV");
    r.motorMaxContinuousCurrent = numberMember(m, "motorMaxContinuousCurrent");
    r.motorWattage = intMember(m, "motorWattage");
    r.motorSize = stringMember(m, "motorSize");
    r.propDiameter = numberMember(m, "propDiameter");
    r.propPitch = numberMember(m, "propPitch");
    r.propBlades = intMember(m, "propBlades");
    r.propMaterial = stringMember(m, "propMaterial");
    r.edfFanDiameter = intMember(m, "edfFanDiameter");
    r.edfBladeCount = intMember(m, "edfBladeCount");
    r.edfThrustToWeightRatio = numberMember(m, "edfThrustToWeightRatio");
    r.flyingStyle = stringMember(m, "flyingStyle");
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
    if (!parameters) return OrderedJson{{"ESCMaxCurrent", 50.0}, {"motorPoles", 14}};
    const ResolvedModelParameters& p = *parameters;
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
