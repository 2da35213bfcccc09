/*
 * Converts the logger's output settings and the sensor filter entries between JSON and their
 * structs. Each decode reads the same keys its encode writes, and OutputSettings hands every
 * message type entry to MessageTypeConfig in both directions.
 */
#include "Core/Configuration/OutputSettings.hpp"

#include <nlohmann/json.hpp>

namespace veltrana::config {

OutputSettings::MessageTypeConfig OutputSettings::MessageTypeConfig::decode(const JsonNode& node) {
    MessageTypeConfig config;
    config.enabled = node.requiredBool("enabled");
    config.destination = node.requiredString("destination");
    return config;
}

OrderedJson OutputSettings::MessageTypeConfig::encode() const {
    OrderedJson json = OrderedJson::object();
    json["enabled"] = enabled;
    json["destination"] = destination;
    return json;
}

OutputSettings OutputSettings::decode(const JsonNode& node) {
    OutputSettings settings;
    settings.messageTypes = decodeMap<MessageTypeConfig>(node.required("messageTypes"), MessageTypeConfig::decode);
    settings.logFile = node.optionalString("logFile");
    settings.format = node.requiredString("format");
    return settings;
}

OrderedJson OutputSettings::encode() const {
    OrderedJson json = OrderedJson::object();
    OrderedJson types = OrderedJson::object();
    // The map iterates in key order, so "DATA" is written before "DEBUG" whatever order the
    // decoded file had.
    for (const auto& [name, config] : messageTypes) types[name] = config.encode();
    json["messageTypes"] = std::move(types);
    // An absent path leaves the key out instead of writing null, so decoding the result gives an
    // empty optional again.
    if (logFile) json["logFile"] = *logFile;
    json["format"] = format;
    return json;
}

SensorConfig SensorConfig::decode(const JsonNode& node) {
    SensorConfig config;
    config.enabled = node.requiredBool("enabled");
    config.fields = node.required("fields").asStringArray();
    return config;
}

OrderedJson SensorConfig::encode() const {
    OrderedJson json = OrderedJson::object();
    json["enabled"] = enabled;
    json["fields"] = fields;
    return json;
}

}  // namespace veltrana::config
