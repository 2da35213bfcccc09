#include "Core/Configuration/FlightDetection.hpp"

namespace veltrana::config {

namespace {

template <class T>
void put(OrderedJson& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

template <class Record>
void putRecord(OrderedJson& json, const char* key, const std::optional<Record>& record) {
    if (record) json[key] = record->encode();
}

template <class Record>
std::optional<Record> optionalRecord(const JsonNode& node, std::string_view key) {
    if (auto member = node.optional(key)) return Record::decode(*member);
    return std::nullopt;
}

}  // namespace

using AltitudeDetection = FlightDetection::AltitudeDetection;
using ESCDetection = FlightDetection::ESCDetection;

AltitudeDetection::AltitudeTakeoffDetection AltitudeDetection::AltitudeTakeoffDetection::decode(const JsonNode& node) {
    AltitudeTakeoffDetection detection;
    detection.takeoffThresholdFeet = node.optionalNumber("takeoffThresholdFeet");
    detection.rollingAverageSamples = node.optionalInt("rollingAverageSamples");
    return detection;
}

OrderedJson AltitudeDetection::AltitudeTakeoffDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "takeoffThresholdFeet", takeoffThresholdFeet);
    put(json, "rollingAverageSamples", rollingAverageSamples);
    return json;
}

AltitudeDetection::AltitudeLandingDetection AltitudeDetection::AltitudeLandingDetection::decode(const JsonNode& node) {
    AltitudeLandingDetection detection;
    detection.landingSigmaMultiplier = node.optionalNumber("landingSigmaMultiplier");
    return detection;
}

OrderedJson AltitudeDetection::AltitudeLandingDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "landingSigmaMultiplier", landingSigmaMultiplier);
    return json;
}

AltitudeDetection AltitudeDetection::decode(const JsonNode& node) {
    AltitudeDetection detection;
    detection.enabled = node.optionalBool("enabled");
    detection.takeoffDetection = optionalRecord<AltitudeTakeoffDetection>(node, "takeoffDetection");
    detection.landingDetection = optionalRecord<AltitudeLandingDetection>(node, "landingDetection");
    return detection;
}

OrderedJson AltitudeDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "enabled", enabled);
    putRecord(json, "takeoffDetection", takeoffDetection);
    putRecord(json, "landingDetection", landingDetection);
    return json;
}

ESCDetection::ESCTakeoffDetection ESCDetection::ESCTakeoffDetection::decode(const JsonNode& node) {
    ESCTakeoffDetection detection;
    detection.currentThresholdPercent = node.optionalNumber("currentThresholdPercent");
    detection.minDurationSeconds = node.optionalNumber("minDurationSeconds");
    detection.upperThresholdPercent = node.optionalNumber("upperThresholdPercent");
    detection.upperMinDurationSeconds = node.optionalNumber("upperMinDurationSeconds");
    detection.rollingAverageSamples = node.optionalInt("rollingAverageSamples");
    detection.gapToleranceSeconds = node.optionalNumber("gapToleranceSeconds");
    return detection;
}

OrderedJson ESCDetection::ESCTakeoffDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "currentThresholdPercent", currentThresholdPercent);
    put(json, "minDurationSeconds", minDurationSeconds);
    put(json, "upperThresholdPercent", upperThresholdPercent);
    put(json, "upperMinDurationSeconds", upperMinDurationSeconds);
    put(json, "rollingAverageSamples", rollingAverageSamples);
    put(json, "gapToleranceSeconds", gapToleranceSeconds);
    return json;
}

ESCDetection ESCDetection::decode(const JsonNode& node) {
    ESCDetection detection;
    detection.enabled = node.optionalBool("enabled");
    detection.takeoffDetection = optionalRecord<ESCTakeoffDetection>(node, "takeoffDetection");
    return detection;
}

OrderedJson ESCDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "enabled", enabled);
    putRecord(json, "takeoffDetection", takeoffDetection);
    return json;
}

FlightDetection::AutoTimeRange FlightDetection::AutoTimeRange::decode(const JsonNode& node) {
    AutoTimeRange range;
    range.enabled = node.optionalBool("enabled");
    range.paddingSeconds = node.optionalNumber("paddingSeconds");
    return range;
}

OrderedJson FlightDetection::AutoTimeRange::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "enabled", enabled);
    put(json, "paddingSeconds", paddingSeconds);
    return json;
}

FlightDetection FlightDetection::decode(const JsonNode& node) {
    node.requireObject();
    FlightDetection section;
    section.altitude = optionalRecord<AltitudeDetection>(node, "altitude");
    section.esc = optionalRecord<ESCDetection>(node, "esc");
    if (auto sensor = node.optional("altitudeSensor")) {
        std::string text = sensor->asString();
        section.altitudeSensor = altitudeSensorChoiceFromRawValue(text);
        if (!section.altitudeSensor) {
            sensor->failDataCorrupted("Cannot initialize AltitudeSensorChoice from invalid String value " + text);
        }
    }
    section.autoTimeRange = optionalRecord<AutoTimeRange>(node, "autoTimeRange");
    return section;
}

OrderedJson FlightDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    putRecord(json, "altitude", altitude);
    putRecord(json, "esc", esc);
    if (altitudeSensor) json["altitudeSensor"] = std::string(rawValue(*altitudeSensor));
    putRecord(json, "autoTimeRange", autoTimeRange);
    return json;
}

}  // namespace veltrana::config
