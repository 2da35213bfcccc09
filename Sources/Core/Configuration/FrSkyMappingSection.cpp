/*
 * Converts a versioned table of named source lists between JSON and memory. The section decoder
 * hands each member of "mappings" to the column decoder, and encoding walks the same two levels
 * back.
 */
#include "Core/Configuration/FrSkyMappingSection.hpp"

#include <nlohmann/json.hpp>

namespace veltrana::config {

FrSkyMapping::ColumnMapping FrSkyMapping::ColumnMapping::decode(const JsonNode& node) {
    ColumnMapping mapping;
    mapping.sources = node.required("sources").asStringArray();
    return mapping;
}

OrderedJson FrSkyMapping::ColumnMapping::encode() const {
    OrderedJson json = OrderedJson::object();
    json["sources"] = sources;
    return json;
}

FrSkyMapping FrSkyMapping::decode(const JsonNode& node) {
    FrSkyMapping section;
    section.version = node.requiredString("version");
    section.mappings = decodeMap<ColumnMapping>(node.required("mappings"), ColumnMapping::decode);
    return section;
}

OrderedJson FrSkyMapping::encode() const {
    OrderedJson json = OrderedJson::object();
    json["version"] = version;
    OrderedJson entries = OrderedJson::object();
    // The std::map iterates in sorted name order, so entries read as "b", "a" are written as "a",
    // "b".
    for (const auto& [name, mapping] : mappings) entries[name] = mapping.encode();
    json["mappings"] = std::move(entries);
    return json;
}

}  // namespace veltrana::config
