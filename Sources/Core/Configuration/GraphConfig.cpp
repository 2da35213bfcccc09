/*
 * Reads and writes the graph sets, accepting two document forms. Decoding goes from section to set
 * to parameter and tries the list of sets first; only when that list fails as a whole is the older
 * single-set form tried. Encoding follows the same nesting and writes the list even when it is
 * empty.
 */
#include "Core/Configuration/GraphConfig.hpp"

#include <nlohmann/json.hpp>

#include "Core/Support/UUID.hpp"

namespace veltrana::config {

namespace {

std::vector<GraphConfig::YAxisParameter> decodeParameters(const JsonNode& node) {
    std::vector<GraphConfig::YAxisParameter> parameters;
    for (const JsonNode& element : node.elements()) parameters.push_back(GraphConfig::YAxisParameter::decode(element));
    return parameters;
}

OrderedJson encodeParameters(const std::vector<GraphConfig::YAxisParameter>& parameters) {
    OrderedJson array = OrderedJson::array();
    for (const auto& parameter : parameters) array.push_back(parameter.encode());
    return array;
}

}  // namespace

GraphConfig::YAxisParameter GraphConfig::YAxisParameter::decode(const JsonNode& node) {
    YAxisParameter parameter;
    std::optional<std::string> id = node.optionalString("id");
    // The fresh id takes part in operator==, so two readings of the same text without an id
    // compare unequal. Encoding writes the id, which keeps it stable from then on.
    parameter.id = id ? std::move(*id) : randomUUIDString();
    parameter.systemName = node.requiredString("systemName");
    parameter.colorHex = node.requiredString("colorHex");
    parameter.enabled = node.requiredBool("enabled");
    parameter.scaleSync = node.optionalBool("scaleSync").value_or(false);
    return parameter;
}

OrderedJson GraphConfig::YAxisParameter::encode() const {
    OrderedJson json = OrderedJson::object();
    json["id"] = id;
    json["systemName"] = systemName;
    json["colorHex"] = colorHex;
    json["enabled"] = enabled;
    json["scaleSync"] = scaleSync;
    return json;
}

GraphConfig::GraphSet GraphConfig::GraphSet::decode(const JsonNode& node) {
    GraphSet set;
    set.id = node.requiredString("id");
    set.name = node.requiredString("name");
    set.xAxis = node.requiredString("xAxis");
    set.yAxisParameters = decodeParameters(node.required("yAxisParameters"));
    return set;
}

OrderedJson GraphConfig::GraphSet::encode() const {
    OrderedJson json = OrderedJson::object();
    json["id"] = id;
    json["name"] = name;
    json["xAxis"] = xAxis;
    json["yAxisParameters"] = encodeParameters(yAxisParameters);
    return json;
}

GraphConfig GraphConfig::decode(const JsonNode& node) {
    GraphConfig config;
    config.defaultSetId = node.optionalString("defaultSetId");

    // The list is taken whole or not at all: with three sets of which the second lacks "name", the
    // first is discarded too. An empty array decodes successfully, so it ends the search with no
    // sets and the older form is not consulted.
    auto sets = decodeOrDrop([&] {
        std::vector<GraphSet> result;
        for (const JsonNode& element : node.required("graphSets").elements()) result.push_back(GraphSet::decode(element));
        return result;
    });
    if (sets) {
        config.graphSets = std::move(*sets);
        return config;
    }

    // The older single-set form; its failure is no error either.
    auto olderForm = decodeOrDrop([&] {
        std::string xAxis = node.requiredString("xAxis");
        return std::make_pair(std::move(xAxis), decodeParameters(node.required("yAxisParameters")));
    });
    if (olderForm) {
        // The set must be built before the moves below: it copies both values, and moving them out
        // first would leave it with moved-from contents.
        config.graphSets.emplace_back(randomUUIDString(), "Default Graph", olderForm->first, olderForm->second);
        config.xAxis = std::move(olderForm->first);
        config.yAxisParameters = std::move(olderForm->second);
    }
    return config;
}

OrderedJson GraphConfig::encode() const {
    OrderedJson json = OrderedJson::object();
    if (defaultSetId) json["defaultSetId"] = *defaultSetId;
    OrderedJson sets = OrderedJson::array();
    for (const GraphSet& set : graphSets) sets.push_back(set.encode());
    json["graphSets"] = std::move(sets);
    // A section read from the older form is written in both forms. The next reading then succeeds
    // on "graphSets" and returns before setting these two members, so they are gone from the write
    // after that.
    if (xAxis) json["xAxis"] = *xAxis;
    if (yAxisParameters) json["yAxisParameters"] = encodeParameters(*yAxisParameters);
    return json;
}

}  // namespace veltrana::config
