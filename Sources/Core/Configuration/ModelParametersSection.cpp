/*
 * Converts the "modelParameters" section between JSON and its structs. One set of decoding
 * functions serves both ways of answering a fault: the SectionFaults object handed down through
 * them decides whether a fault throws or is listed, so decode and decodeKeepingFaults read the
 * same fields by the same checks. Encoding goes the other way and leaves absent optional values
 * out.
 */
#include "Core/Configuration/ModelParametersSection.hpp"

#include <nlohmann/json.hpp>

#include "Core/Configuration/SectionFaults.hpp"

namespace veltrana::config {

namespace {

template <class T>
void put(OrderedJson& json, const char* key, const std::optional<T>& value) {
    // An absent value leaves no key at all rather than a null.
    if (value) json[key] = *value;
}

using ModelConfig = ModelParameters::ModelConfig;

// The fields, their checks and what is required, for both answers to a fault.
ModelConfig decodeModel(const JsonNode& node, const SectionFaults& faults) {
    ModelConfig model;
    // The fallback matters only while faults are being listed; when they throw, control leaves
    // before value_or is applied. A text where the number belongs is then listed and the model
    // goes on with 50.0.
    model.ESCMaxCurrent = requiredNumber(node, "ESCMaxCurrent", faults).value_or(kDefaultESCMaxCurrent);
    model.motorPoles = integer(node, "motorPoles", faults);
    model.batteryCellCount = integer(node, "batteryCellCount", faults);
    model.batteryCapacityMAh = integer(node, "batteryCapacityMAh", faults);
    model.motorKV = integer(node, "motorKV", faults);
    model.motorMaxContinuousCurrent = number(node, "motorMaxContinuousCurrent", faults);
    model.motorWattage = integer(node, "motorWattage", faults);
    model.motorSize = text(node, "motorSize", faults);
    model.propDiameter = number(node, "propDiameter", faults);
    model.propPitch = number(node, "propPitch", faults);
    model.propBlades = integer(node, "propBlades", faults);
    model.propMaterial = text(node, "propMaterial", faults);
    model.edfFanDiameter = integer(node, "edfFanDiameter", faults);
    model.edfBladeCount = integer(node, "edfBladeCount", faults);
    model.edfThrustToWeightRatio = number(node, "edfThrustToWeightRatio", faults);
    model.flyingStyle = text(node, "flyingStyle", faults);
    return model;
}

std::map<std::string, ModelConfig> decodeModels(const JsonNode& node, const SectionFaults& faults) {
    std::map<std::string, ModelConfig> models;
    for (const JsonNode& entry : node.members()) {
        // Every entry is a model; a null one is as faulty as a number.
        if (!faults.isObject(entry)) continue;
        models.emplace(entry.key(), decodeModel(entry, faults));
    }
    return models;
}

ModelParameters decodeSection(const JsonNode& node, const SectionFaults& faults) {
    ModelParameters section;
    // When faults are listed, a section of the wrong kind comes back with a default model at its
    // defaults and no entries.
    if (!faults.isObject(node)) return section;
    constexpr bool required = true;
    // If no model comes back, the one built with the section stays: 50.0 A and every optional
    // field empty.
    if (auto model = record<ModelConfig>(node, "defaultModel", faults, decodeModel, required)) {
        section.defaultModel = std::move(*model);
    }
    section.models = record<std::map<std::string, ModelConfig>>(node, "models", faults, decodeModels, required)
                         .value_or(std::map<std::string, ModelConfig>{});
    return section;
}

// A null list selects the throwing answer. Both decode functions share this constant.
const SectionFaults kThrowFaults(nullptr);

}  // namespace

ModelParameters::ModelConfig ModelParameters::ModelConfig::decode(const JsonNode& node) {
    return decodeModel(node, kThrowFaults);
}

OrderedJson ModelParameters::ModelConfig::encode() const {
    OrderedJson json = OrderedJson::object();
    // Written even when it equals the default, because decode requires the key.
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
    return decodeSection(node, kThrowFaults);
}

ModelParameters ModelParameters::decodeKeepingFaults(const JsonNode& node, std::vector<DecodingFailure>& faults) {
    // Only a pointer to the caller's list is passed, so the list must outlive this call but the
    // temporary need not.
    return decodeSection(node, SectionFaults(&faults));
}

OrderedJson ModelParameters::encode() const {
    OrderedJson json = OrderedJson::object();
    json["defaultModel"] = defaultModel.encode();
    // Made an object explicitly: a default-constructed value is null, so with no models "models"
    // would be written as null instead of {}, and decode requires an object there.
    OrderedJson entries = OrderedJson::object();
    // The map iterates by name, so entries come out sorted whatever order the file had.
    for (const auto& [name, model] : models) entries[name] = model.encode();
    json["models"] = std::move(entries);
    return json;
}

}  // namespace veltrana::config
