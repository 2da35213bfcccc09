/*
 * Turns the "flightDetection" section of the configuration from JSON into a tree of optional
 * settings and back. Each public decode forwards to a helper in the anonymous namespace and passes
 * a SectionFaults that settles what a faulty value does: kThrowFaults for the strict entry points,
 * one holding the caller's list for decodeKeepingFaults. The helpers hand that same object down to
 * nested records, so a single set of helpers serves both readings. Encoding walks the tree the
 * other way, through put and putRecord.
 */
#include "Core/Configuration/FlightDetection.hpp"

#include <nlohmann/json.hpp>

#include "Core/Configuration/SectionFaults.hpp"

namespace veltrana::config {

namespace {

// Naming json[key] is enough to insert a null member, so the lookup stays behind the test; an
// absent setting then leaves no key at all.
template <class T>
void put(OrderedJson& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

// A record that is present but holds no settings still gets its key: encode() starts from an empty
// object, so it is written as {} and stays distinct from an absent record.
template <class Record>
void putRecord(OrderedJson& json, const char* key, const std::optional<Record>& record) {
    if (record) json[key] = record->encode();
}

using AltitudeTakeoff = FlightDetection::AltitudeDetection::AltitudeTakeoffDetection;
using AltitudeLanding = FlightDetection::AltitudeDetection::AltitudeLandingDetection;
using ESCTakeoff = FlightDetection::ESCDetection::ESCTakeoffDetection;

AltitudeTakeoff decodeAltitudeTakeoff(const JsonNode& node, const SectionFaults& faults) {
    AltitudeTakeoff detection;
    detection.takeoffThresholdFeet = number(node, "takeoffThresholdFeet", faults);
    // The count stays 64 bits wide in this record; clamping it to int is left to
    // altitudeDetectionSettings().
    detection.rollingAverageSamples = integer(node, "rollingAverageSamples", faults);
    return detection;
}

AltitudeLanding decodeAltitudeLanding(const JsonNode& node, const SectionFaults& faults) {
    AltitudeLanding detection;
    detection.landingSigmaMultiplier = number(node, "landingSigmaMultiplier", faults);
    return detection;
}

// The nested records are read by passing their decoder to record<> together with the same faults
// object, so a bad value two levels down is treated by the same policy as a bad "enabled" here.
FlightDetection::AltitudeDetection decodeAltitude(const JsonNode& node, const SectionFaults& faults) {
    FlightDetection::AltitudeDetection detection;
    detection.enabled = flag(node, "enabled", faults);
    detection.takeoffDetection = record<AltitudeTakeoff>(node, "takeoffDetection", faults, decodeAltitudeTakeoff);
    detection.landingDetection = record<AltitudeLanding>(node, "landingDetection", faults, decodeAltitudeLanding);
    return detection;
}

// The key strings must match those in ESCTakeoffDetection::encode(), or a value that was written
// would not be found on reading. The six values are independent: the upper pair may be present
// without the lower one, and the reverse.
ESCTakeoff decodeESCTakeoff(const JsonNode& node, const SectionFaults& faults) {
    ESCTakeoff detection;
    detection.currentThresholdPercent = number(node, "currentThresholdPercent", faults);
    detection.minDurationSeconds = number(node, "minDurationSeconds", faults);
    detection.upperThresholdPercent = number(node, "upperThresholdPercent", faults);
    detection.upperMinDurationSeconds = number(node, "upperMinDurationSeconds", faults);
    detection.rollingAverageSamples = integer(node, "rollingAverageSamples", faults);
    detection.gapToleranceSeconds = number(node, "gapToleranceSeconds", faults);
    return detection;
}

FlightDetection::ESCDetection decodeESC(const JsonNode& node, const SectionFaults& faults) {
    FlightDetection::ESCDetection detection;
    detection.enabled = flag(node, "enabled", faults);
    detection.takeoffDetection = record<ESCTakeoff>(node, "takeoffDetection", faults, decodeESCTakeoff);
    return detection;
}

FlightDetection::AutoTimeRange decodeAutoTimeRange(const JsonNode& node, const SectionFaults& faults) {
    FlightDetection::AutoTimeRange range;
    range.enabled = flag(node, "enabled", faults);
    range.paddingSeconds = number(node, "paddingSeconds", faults);
    return range;
}

// An absent sensor gives an empty result without a fault, while text that names no known choice is
// a fault. The whole reading runs inside faults.read, so a failure from the type check or from the
// lookup meets the same policy as in the other fields.
std::optional<AltitudeSensorChoice> decodeAltitudeSensor(const JsonNode& node, const SectionFaults& faults) {
    return faults.read([&]() -> std::optional<AltitudeSensorChoice> {
        auto sensor = node.optional("altitudeSensor");
        if (!sensor) return std::nullopt;
        std::string text = sensor->asString();
        std::optional<AltitudeSensorChoice> choice = altitudeSensorChoiceFromRawValue(text);
        // Raised on the sensor's own node rather than on the parent, so the failure belongs to the
        // value that caused it.
        if (!choice) sensor->failDataCorrupted("Cannot initialize AltitudeSensorChoice from invalid String value " + text);
        return choice;
    });
}

// The order of the fields settles which fault a throwing read reports: with bad values under both
// "altitude" and "esc", the one under "altitude" is raised and "esc" is not reached, whereas a
// collecting read goes on and lists both.
FlightDetection decodeSection(const JsonNode& node, const SectionFaults& faults) {
    FlightDetection section;
    // A section that is not an object has no keys to look up, so a collecting read ends here with
    // all members empty.
    if (!faults.isObject(node)) return section;
    section.altitude = record<FlightDetection::AltitudeDetection>(node, "altitude", faults, decodeAltitude);
    section.esc = record<FlightDetection::ESCDetection>(node, "esc", faults, decodeESC);
    section.altitudeSensor = decodeAltitudeSensor(node, faults);
    section.autoTimeRange = record<FlightDetection::AutoTimeRange>(node, "autoTimeRange", faults, decodeAutoTimeRange);
    return section;
}

// Holds no list to collect into, which is what makes a fault throw. It has no state of a
// particular read, so the public decode functions share it.
const SectionFaults kThrowFaults(nullptr);

}  // namespace

using AltitudeDetection = FlightDetection::AltitudeDetection;
using ESCDetection = FlightDetection::ESCDetection;

AltitudeDetection::AltitudeTakeoffDetection AltitudeDetection::AltitudeTakeoffDetection::decode(const JsonNode& node) {
    return decodeAltitudeTakeoff(node, kThrowFaults);
}

OrderedJson AltitudeDetection::AltitudeTakeoffDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "takeoffThresholdFeet", takeoffThresholdFeet);
    put(json, "rollingAverageSamples", rollingAverageSamples);
    return json;
}

AltitudeDetection::AltitudeLandingDetection AltitudeDetection::AltitudeLandingDetection::decode(const JsonNode& node) {
    return decodeAltitudeLanding(node, kThrowFaults);
}

OrderedJson AltitudeDetection::AltitudeLandingDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "landingSigmaMultiplier", landingSigmaMultiplier);
    return json;
}

AltitudeDetection AltitudeDetection::decode(const JsonNode& node) {
    return decodeAltitude(node, kThrowFaults);
}

OrderedJson AltitudeDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "enabled", enabled);
    putRecord(json, "takeoffDetection", takeoffDetection);
    putRecord(json, "landingDetection", landingDetection);
    return json;
}

ESCDetection::ESCTakeoffDetection ESCDetection::ESCTakeoffDetection::decode(const JsonNode& node) {
    return decodeESCTakeoff(node, kThrowFaults);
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
    return decodeESC(node, kThrowFaults);
}

OrderedJson ESCDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "enabled", enabled);
    putRecord(json, "takeoffDetection", takeoffDetection);
    return json;
}

FlightDetection::AutoTimeRange FlightDetection::AutoTimeRange::decode(const JsonNode& node) {
    return decodeAutoTimeRange(node, kThrowFaults);
}

OrderedJson FlightDetection::AutoTimeRange::encode() const {
    OrderedJson json = OrderedJson::object();
    put(json, "enabled", enabled);
    put(json, "paddingSeconds", paddingSeconds);
    return json;
}

FlightDetection FlightDetection::decode(const JsonNode& node) {
    return decodeSection(node, kThrowFaults);
}

// The temporary SectionFaults lives until decodeSection returns and points at the caller's vector,
// so the entries are in place once this call ends.
FlightDetection FlightDetection::decodeKeepingFaults(const JsonNode& node, std::vector<DecodingFailure>& faults) {
    return decodeSection(node, SectionFaults(&faults));
}

OrderedJson FlightDetection::encode() const {
    OrderedJson json = OrderedJson::object();
    putRecord(json, "altitude", altitude);
    putRecord(json, "esc", esc);
    // The choice is written as text, the form decodeAltitudeSensor reads, so put(), which stores
    // the value as it is, does not serve here.
    if (altitudeSensor) json["altitudeSensor"] = std::string(rawValue(*altitudeSensor));
    putRecord(json, "autoTimeRange", autoTimeRange);
    return json;
}

}  // namespace veltrana::config
