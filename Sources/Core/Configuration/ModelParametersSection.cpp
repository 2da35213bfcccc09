#include "Core/Configuration/ModelParametersSection.hpp"

namespace veltrana::config {

namespace {

template <class T>
void put(OrderedJson& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

}  // namespace

ModelParameters::ModelConfig ModelParameters::ModelConfig::decode(const JsonNode& node) {
    ModelConfig model;
    model.ESCMaxCurrent = node.requiredNumber("ESCMaxCurrent");
    model.motorPoles = node.optionalInt("motorPoles");
    model.batteryCellCount = node.optionalInt("batteryCellCount");
    model.batteryCapacityMAh = node.optionalInt("batteryCapacityMAh");
    model.motorKV = node.optionalInt("motorKV");
    model.motorMaxContinuousCurrent = node.optionalNumber("motorMaxContinuousCurrent");
    model.motorWattage = node.optionalInt("motorWattage");
    model.motorSize = node.optionalString("motorSize");
    model.propDiameter = node.optionalNumber("propDiameter");
    model.propPitch = node.optionalNumber("propPitch");
    model.propBlades = node.optionalInt("propBlades");
    model.propMaterial = node.optionalString("propMaterial");
    model.edfFanDiameter = node.optionalInt("edfFanDiameter");
    model.edfBladeCount = node.optionalInt("edfBladeCount");
    model.edfThrustToWeightRatio = node.optionalNumber("edfThrustToWeightRatio");
    model.flyingStyle = node.optionalString("flyingStyle");
    return model;
}

OrderedJson ModelParameters::ModelConfig::encode() const {
    OrderedJson json = OrderedJson::object();
    json["ESCMaxCurrent"] = ESCMaxCurrent;
    put(json, "motorPoles", motorPoles);
    put(json, "batteryCellCount", batteryCellCount);
    put(json, "batteryCapacityMAh", batteryCapacityMAh);
    put(json, "motorKV", motorKV);
    put(json, "motorMaxContinuousCurrent", motorMaxContinuousCurrent);
    put(json, "motorWattage", motorWattage);
    put(json, "motorSize", motorSize);
    put(json, "propDiameter", propDiameter);
    put(json, "propPitch", propPitch);
    put(json, "propBlades", propBlades);
    put(json, "propMaterial", propMaterial);
    put(json, "edfFanDiameter", edfFanDiameter);
    put(json, "edfBladeCount", edfBladeCount);
    put(json, "edfThrustToWeightRatio", edfThrustToWeightRatio);
    put(json, "flyingStyle", flyingStyle);
    return json;
}

ModelParameters ModelParameters::decode(const JsonNode& node) {
    ModelParameters parameters;
    parameters.defaultModel = ModelConfig::decode(node.required("defaultModel"));
    parameters.models = decodeMap<ModelConfig>(node.required("models"), ModelConfig::decode);
    return parameters;
}

OrderedJson ModelParameters::encode() const {
    OrderedJson json = OrderedJson::object();
    json["defaultModel"] = defaultModel.encode();
    OrderedJson entries = OrderedJson::object();
    for (const auto& [name, model] : models) entries[name] = model.encode();
    json["models"] = std::move(entries);
    return json;
}

}  // namespace veltrana::config
