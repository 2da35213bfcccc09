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

// How a fault inside the section is met: without a list it is thrown (the
// first one ends the decoding); with one it is listed and the value read
// as absent, the reading going on with the next key.
class Faults {
public:
    explicit Faults(std::vector<DecodingFailure>* list) : list_(list) {}

    template <class Read>
    auto read(Read&& readValue) const -> decltype(readValue()) {
        if (!list_) return readValue();
        try {
            return readValue();
        } catch (const DecodingError& error) {
            list_->push_back(error.failure());
            return {};
        }
    }

private:
    std::vector<DecodingFailure>* list_;
};

template <class Record, class DecodeRecord>
std::optional<Record> optionalRecord(const JsonNode& node, std::string_view key, const Faults& faults,
                                     DecodeRecord decodeRecord) {
    return faults.read([&]() -> std::optional<Record> {
        auto member = node.optional(key);
        if (!member) return std::nullopt;
        // The first read inside would fail the same way; checked here, a
        // kept fault leaves the whole object absent with one entry.
        member->requireObject();
        return decodeRecord(*member, faults);
    });
}

std::optional<double> number(const JsonNode& node, std::string_view key, const Faults& faults) {
    return faults.read([&] { return node.optionalNumber(key); });
}
std::optional<std::int64_t> integer(const JsonNode& node, std::string_view key, const Faults& faults) {
    return faults.read([&] { return node.optionalInt(key); });
}
std::optional<bool> flag(const JsonNode& node, std::string_view key, const Faults& faults) {
    return faults.read([&] { return node.optionalBool(key); });
}

using AltitudeTakeoff = FlightDetection::AltitudeDetection::AltitudeTakeoffDetection;
using AltitudeLanding = FlightDetection::AltitudeDetection::AltitudeLandingDetection;
using ESCTakeoff = FlightDetection::ESCDetection::ESCTakeoffDetection;

AltitudeTakeoff decodeAltitudeTakeoff(const JsonNode& node, const Faults& faults) {
    AltitudeTakeoff detection;
    detection.takeoffThresholdFeet = number(node, "takeoffThresholdFeet", faults);
    detection.rollingAverageSamples = integer(node, "rollingAverageSamples", faults);
    return detection;
}

AltitudeLanding decodeAltitudeLanding(const JsonNode& node, const Faults& faults) {
    AltitudeLanding detection;
    detection.landingSigmaMultiplier = number(node, "landingSigmaMultiplier", faults);
    return detection;
}

FlightDetection::AltitudeDetection decodeAltitude(const JsonNode& node, const Faults& faults) {
    FlightDetection::AltitudeDetection detection;
    detection.enabled = flag(node, "enabled", faults);
    detection.takeoffDetection = optionalRecord<AltitudeTakeoff>(node, "takeoffDetection", faults, decodeAltitudeTakeoff);
    detection.landingDetection = optionalRecord<AltitudeLanding>(node, "landingDetection", faults, decodeAltitudeLanding);
    return detection;
}

ESCTakeoff decodeESCTakeoff(const JsonNode& node, const Faults& faults) {
    ESCTakeoff detection;
    detection.currentThresholdPercent = number(node, "currentThresholdPercent", faults);
    detection.minDurationSeconds = number(node, "minDurationSeconds", faults);
    detection.upperThresholdPercent = number(node, "upperThresholdPercent", faults);
    detection.upperMinDurationSeconds = number(node, "upperMinDurationSeconds", faults);
    detection.rollingAverageSamples = integer(node, "rollingAverageSamples", faults);
    detection.gapToleranceSeconds = number(node, "gapToleranceSeconds", faults);
    return detection;
}

FlightDetection::ESCDetection decodeESC(const JsonNode& node, const Faults& faults) {
    FlightDetection::ESCDetection detection;
    detection.enabled = flag(node, "enabled", faults);
    detection.takeoffDetection = optionalRecord<ESCTakeoff>(node, "takeoffDetection", faults, decodeESCTakeoff);
    return detection;
}

FlightDetection::AutoTimeRange decodeAutoTimeRange(const JsonNode& node, const Faults& faults) {
    FlightDetection::AutoTimeRange range;
    range.enabled = flag(node, "enabled", faults);
    range.paddingSeconds = number(node, "paddingSeconds", faults);
    return range;
}

std::optional<AltitudeSensorChoice> decodeAltitudeSensor(const JsonNode& node, const Faults& faults) {
    return faults.read([&]() -> std::optional<AltitudeSensorChoice> {
        auto sensor = node.optional("altitudeSensor");
        if (!sensor) return std::nullopt;
        std::string text = sensor->asString();
        std::optional<AltitudeSensorChoice> choice = altitudeSensorChoiceFromRawValue(text);
        if (!choice) sensor->failDataCorrupted("Cannot initialize AltitudeSensorChoice from invalid String value " + text);
        return choice;
    });
}

FlightDetection decodeSection(const JsonNode& node, const Faults& faults) {
    FlightDetection section;
    if (!faults.read([&] {
            node.requireObject();
            return true;
        }))
        return section;
    section.altitude = optionalRecord<FlightDetection::AltitudeDetection>(node, "altitude", faults, decodeAltitude);
    section.esc = optionalRecord<FlightDetection::ESCDetection>(node, "esc", faults, decodeESC);
    section.altitudeSensor = decodeAltitudeSensor(node, faults);
    section.autoTimeRange = optionalRecord<FlightDetection::AutoTimeRange>(node, "autoTimeRange", faults, decodeAutoTimeRange);
    return section;
}

const Faults kThrowFaults(nullptr);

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

FlightDetection FlightDetection::decodeKeepingFaults(const JsonNode& node, std::vector<DecodingFailure>& faults) {
    return decodeSection(node, Faults(&faults));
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
