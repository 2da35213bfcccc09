/*
 * Reads the user's Y-axis bounds out of the graph settings JSON into a map by parameter id. Broken
 * outer structure gives no map at all, while a malformed set or parameter further in is passed
 * over and the rest still read.
 */
#include "model/telemetry/GraphAxisOverrides.hpp"

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

// An empty array passes, so an empty "graphSets" yields an empty map, which clears the overrides;
// a single element that is no object rejects the whole array.
bool isArrayOfObjects(const OrderedJson& value)
{
    if (!value.is_array()) return false;
    for (const OrderedJson& element : value) {
        if (!element.is_object()) return false;
    }
    return true;
}

// A bound when the member is a JSON number; true and false are no bounds.
std::optional<double> boundAt(const OrderedJson& parameter, const char* key)
{
    auto member = parameter.find(key);
    if (member == parameter.end() || !member->is_number()) return std::nullopt;
    return member->get<double>();
}

}  // namespace

std::optional<AxisOverrideMap> readGraphAxisOverrides(const OrderedJson& graphConfigSection)
{
    if (!graphConfigSection.is_object() || graphConfigSection.empty()) return std::nullopt;
    auto sets = graphConfigSection.find("graphSets");
    if (sets == graphConfigSection.end() || !isArrayOfObjects(*sets)) return std::nullopt;

    AxisOverrideMap overrides;
    for (const OrderedJson& set : *sets) {
        auto parameters = set.find("yAxisParameters");
        if (parameters == set.end() || !isArrayOfObjects(*parameters)) continue;
        for (const OrderedJson& parameter : *parameters) {
            auto id = parameter.find("id");
            if (id == parameter.end() || !id->is_string()) continue;
            AxisOverride bounds{boundAt(parameter, "yMinOverride"), boundAt(parameter, "yMaxOverride")};
            if (!bounds.yMin && !bounds.yMax) continue;
            // Replaces the whole pair: after yMin 0, a later entry of the same id with only yMax
            // 10 leaves no lower bound.
            overrides[QString::fromStdString(id->get<std::string>())] = bounds;
        }
    }
    return overrides;
}

}  // namespace veltrana::app
