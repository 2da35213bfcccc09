#include "Core/Configuration/GridDisplay.hpp"

#include <nlohmann/json.hpp>

namespace veltrana::config {

GridDisplay GridDisplay::decode(const JsonNode& node) {
    GridDisplay grid;
    grid._inherit = node.optionalBool("_inherit");
    grid.columns = decodeOrDrop([&] { return decodeSummaryItems(node.required("columns")); })
                       .value_or(std::vector<SummaryItem>{});
    return grid;
}

OrderedJson GridDisplay::encode() const {
    OrderedJson json = OrderedJson::object();
    json["columns"] = encodeSummaryItems(columns);
    if (_inherit) json["_inherit"] = *_inherit;
    return json;
}

}  // namespace veltrana::config
