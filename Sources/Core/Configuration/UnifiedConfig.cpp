/*
 * Turns a whole configuration document into a UnifiedConfig and back. decodeText parses the bytes
 * and hands the result to decode, which reads the sections through two helpers that set the price
 * of a fault: decodeIfPresent lets the DecodingError escape and so fails the document, while
 * decodeDroppable catches it and leaves the section absent. encode calls the sections' own
 * encoders, so a section dropped while decoding is missing from what is written afterwards.
 */
#include "Core/Configuration/UnifiedConfig.hpp"

#include <nlohmann/json.hpp>

#include "Core/Configuration/InheritedSections.hpp"

namespace veltrana {

namespace {

// Absent or null gives nothing. There is no catch here on purpose of the contract: an error from
// decode leaves UnifiedConfig::decode as well. Moving a section between this helper and
// decodeDroppable changes whether its faults cost the user the whole document.
template <class Record, class Decode>
std::optional<Record> decodeIfPresent(const JsonNode& root, std::string_view key, Decode&& decode) {
    if (auto node = root.optional(key)) return decode(*node);
    return std::nullopt;
}

// A section whose faults drop just the section: absent, null or faulty all
// leave it absent. One that defers to the level above is not set here, so
// nothing of it is said to be ignored.
template <class Record, class Decode>
std::optional<Record> decodeDroppable(const JsonNode& root, std::string_view key, Decode&& decode,
                                      std::vector<std::string>* dropped) {
    auto node = root.optional(key);
    if (!node) return std::nullopt;
    try {
        return decode(*node);
    } catch (const DecodingError& error) {
        // The node is examined only after its decoding failed, so a section marked as inherited is
        // still tried first and then dropped without a notice. Without a list the drop is silent
        // for the others too.
        if (dropped && !isMarkedInherited(node->json())) dropped->push_back("Section '" + std::string(key) + "' ignored: " + error.what());
        return std::nullopt;
    }
}

template <class Value>
OrderedJson encodeRecordMap(const std::map<std::string, Value>& map) {
    OrderedJson object = OrderedJson::object();
    // The map's keys are distinct, so appending cannot create a duplicate member. They arrive in
    // string order, which puts session "10" before session "2".
    for (const auto& [key, value] : map) appendNewMember(object, key, value.encode());
    return object;
}

// Gives the member function the decode(node) call shape that decodeDroppable expects.
std::map<std::string, std::string> decodeStringMap(const JsonNode& node) { return node.asStringMap(); }

}  // namespace

UnifiedConfig UnifiedConfig::decode(const OrderedJson& document, std::vector<std::string>* dropped) {
    const JsonNode root(document);
    // A document that is an array or a bare value fails here as a whole, before a single key is
    // looked up.
    root.requireObject();

    UnifiedConfig config;
    // The reads run in a fixed order and the first fatal fault ends them, so this order decides
    // which error is reported when a document has several.
    config.version = root.requiredString("version");
    // One bad session entry is enough to fail the document, as decodeMap runs inside
    // decodeIfPresent.
    config.sessionControl = decodeIfPresent<std::map<std::string, SessionControl>>(
        root, "sessionControl", [](const JsonNode& node) { return decodeMap<SessionControl>(node, SessionControl::decode); });
    // Taken as written; it is not compared with the keys of sessionControl.
    config.lastSelectedSession = root.optionalInt("lastSelectedSession");
    // Notices are appended to the caller's list in the order of these calls, and the list is not
    // cleared first. If a later fatal fault throws, the notices gathered so far remain in it.
    config.outputSettings = decodeDroppable<OutputSettings>(root, "outputSettings", OutputSettings::decode, dropped);
    config.sensorFilter = decodeIfPresent<std::map<std::string, SensorConfig>>(
        root, "sensorFilter", [](const JsonNode& node) { return decodeMap<SensorConfig>(node, SensorConfig::decode); });
    config.finalSummary = decodeIfPresent<OrderedSummary>(root, "finalSummary", OrderedSummary::decode);
    config.csvSummary = decodeIfPresent<CSVSummary>(root, "csvSummary", CSVSummary::decode);
    config.gridDisplay = decodeDroppable<GridDisplay>(root, "gridDisplay", GridDisplay::decode, dropped);
    config.graphConfig = decodeDroppable<GraphConfig>(root, "graphConfig", GraphConfig::decode, dropped);
    config.userNames = decodeDroppable<std::map<std::string, std::string>>(root, "userNames", decodeStringMap, dropped);
    config.columnNames = decodeDroppable<std::map<std::string, std::string>>(root, "columnNames", decodeStringMap, dropped);
    config.modelParameters = decodeDroppable<ModelParameters>(root, "modelParameters", ModelParameters::decode, dropped);
    config.flightDetection = decodeDroppable<FlightDetection>(root, "flightDetection", FlightDetection::decode, dropped);
    config.frSkyMapping = decodeDroppable<FrSkyMapping>(root, "frSkyMapping", FrSkyMapping::decode, dropped);
    return config;
}

UnifiedConfig UnifiedConfig::decodeText(std::string_view bytes, std::vector<std::string>* dropped) {
    // The parsed document is a temporary that dies when this statement ends, so a section decoder
    // must copy what it keeps and not hold on to a node.
    return decode(parseJsonDocument(bytes), dropped);
}

OrderedJson UnifiedConfig::encode() const {
    OrderedJson json = OrderedJson::object();
    json["version"] = version;
    // The test is for presence, not content: a map that is present but empty is written as {}.
    if (sessionControl) json["sessionControl"] = encodeRecordMap(*sessionControl);
    if (lastSelectedSession) json["lastSelectedSession"] = *lastSelectedSession;
    if (outputSettings) json["outputSettings"] = outputSettings->encode();
    if (sensorFilter) json["sensorFilter"] = encodeRecordMap(*sensorFilter);
    if (finalSummary) json["finalSummary"] = finalSummary->encode();
    if (csvSummary) json["csvSummary"] = csvSummary->encode();
    if (gridDisplay) json["gridDisplay"] = gridDisplay->encode();
    if (graphConfig) json["graphConfig"] = graphConfig->encode();
    if (userNames) json["userNames"] = encodeStringMap(*userNames);
    if (columnNames) json["columnNames"] = encodeStringMap(*columnNames);
    if (modelParameters) json["modelParameters"] = modelParameters->encode();
    if (flightDetection) json["flightDetection"] = flightDetection->encode();
    if (frSkyMapping) json["frSkyMapping"] = frSkyMapping->encode();
    return json;
}

}  // namespace veltrana
