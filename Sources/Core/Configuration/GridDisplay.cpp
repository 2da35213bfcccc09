/*
 * Converts the grid's column choices to and from JSON, with tolerance decided per member: each
 * list is decoded under its own guard, so a fault in one leaves the others intact.
 */
#include "Core/Configuration/GridDisplay.hpp"

#include <nlohmann/json.hpp>

namespace veltrana::config {

GridDisplay GridDisplay::decode(const JsonNode& node) {
    GridDisplay grid;
    grid._inherit = node.optionalBool("_inherit");
    grid.columns = decodeOrDrop([&] { return decodeSummaryItems(node.required("columns")); })
                       .value_or(std::vector<SummaryItem>{});
    auto names = [&](std::string_view key) -> std::optional<std::vector<std::string>> {
        std::optional<JsonNode> member = node.optional(key);
        if (!member) return std::nullopt;
        return decodeOrDrop([&] { return member->asStringArray(); });
    };
    // An empty list is kept as present, not treated as absent, and encode writes it back as an
    // empty array.
    grid.hidden = names("hidden");
    grid.shown = names("shown");
    return grid;
}

OrderedJson GridDisplay::encode() const {
    OrderedJson json = OrderedJson::object();
    json["columns"] = encodeSummaryItems(columns);
    if (hidden) json["hidden"] = *hidden;
    if (shown) json["shown"] = *shown;
    if (_inherit) json["_inherit"] = *_inherit;
    return json;
}

}  // namespace veltrana::config
