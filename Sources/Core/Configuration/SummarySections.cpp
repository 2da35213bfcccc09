/*
 * Reads and writes the two summary sections, which share one building block: a list of
 * SummaryItem, each mapping field names to a SummarySpec. Decoding runs from the section through
 * decodeSummaryItems down to SummarySpec::decode, and a fault on that path is thrown up to the
 * caller, so there are no partly read lists. The one exception is "fieldOrder", which is replaced
 * when it cannot be used. Encoding takes the same path in the same nesting.
 */
#include "Core/Configuration/SummarySections.hpp"

#include <nlohmann/json.hpp>

namespace veltrana::config {

namespace {

constexpr std::string_view specTypeName = "String or [String]";
constexpr const char* specMismatchDetail = "Expected String or [String]";

// An empty array passes, so [] decodes to a multiple spec with no analyses.
bool isStringArray(const OrderedJson& value) {
    if (!value.is_array()) return false;
    for (const OrderedJson& element : value) {
        if (!element.is_string()) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> SummarySpec::analyses() const {
    if (const auto* one = std::get_if<std::string>(&value_)) return {*one};
    return std::get<std::vector<std::string>>(value_);
}

SummarySpec SummarySpec::decode(const JsonNode& node) {
    if (node.json().is_string()) return single(node.asString());
    if (isStringArray(node.json())) return multiple(node.asStringArray());
    // Reached by a number, an object or null, and also by an array with a single wrong element,
    // such as ["a", 1].
    node.failTypeMismatch(specTypeName, specMismatchDetail);
}

OrderedJson SummarySpec::encode() const {
    if (const auto* one = std::get_if<std::string>(&value_)) return *one;
    return std::get<std::vector<std::string>>(value_);
}

SummaryItem SummaryItem::decode(const JsonNode& node) {
    SummaryItem item;
    item.sensor = node.requiredString("sensor");
    for (const JsonNode& member : node.required("fields").members()) {
        // A faulty spec is not caught here: one bad field fails the whole item and the list it
        // belongs to.
        item.fields.emplace(member.key(), SummarySpec::decode(member));
    }
    // A bad "fieldOrder" is no fault: the order the fields were written in
    // serves instead.
    std::optional<std::vector<std::string>> order = decodeOrDrop([&] {
        // A list that can be read is kept as it stands: its names are not compared with the keys
        // of fields, and an empty array stays empty without falling back to them.
        return node.required("fieldOrder").asStringArray();
    });
    if (order) {
        item.fieldOrder = std::move(*order);
    } else {
        for (const auto& entry : item.fields) item.fieldOrder.push_back(entry.first);
    }
    return item;
}

OrderedJson SummaryItem::encode() const {
    OrderedJson json = OrderedJson::object();
    json["sensor"] = sensor;
    // Starting from object() makes an item without fields write {}; a default-constructed value
    // would be written as null.
    OrderedJson fieldsJson = OrderedJson::object();
    for (const auto& [name, fieldAnalyses] : fields) fieldsJson[name] = fieldAnalyses.encode();
    json["fields"] = std::move(fieldsJson);
    json["fieldOrder"] = fieldOrder;
    return json;
}

bool SummaryItem::operator==(const SummaryItem& other) const {
    // With equal sizes and unique names, finding each field of this item in the other proves both
    // hold the same set, so the reverse search is not needed. fieldOrder is compared element by
    // element, so there the order does count.
    if (sensor != other.sensor || fieldOrder != other.fieldOrder || fields.size() != other.fields.size()) return false;
    for (const auto& [name, fieldAnalyses] : fields) {
        auto it = other.fields.find(name);
        if (it == other.fields.end() || !(it->second == fieldAnalyses)) return false;
    }
    return true;
}

std::vector<SummaryItem> decodeSummaryItems(const JsonNode& node) {
    std::vector<SummaryItem> items;
    for (const JsonNode& element : node.elements()) items.push_back(SummaryItem::decode(element));
    return items;
}

OrderedJson encodeSummaryItems(const std::vector<SummaryItem>& items) {
    // An empty list has to become [] and not null, because decoding goes through the required
    // "items" or "columns" key.
    OrderedJson array = OrderedJson::array();
    for (const SummaryItem& item : items) array.push_back(item.encode());
    return array;
}

OrderedSummary OrderedSummary::decode(const JsonNode& node) {
    OrderedSummary summary;
    summary.items = decodeSummaryItems(node.required("items"));
    return summary;
}

OrderedJson OrderedSummary::encode() const {
    OrderedJson json = OrderedJson::object();
    json["items"] = encodeSummaryItems(items);
    return json;
}

CSVSummary CSVSummary::decode(const JsonNode& node) {
    CSVSummary summary;
    summary.timeBucketSeconds = node.requiredNumber("timeBucketSeconds");
    summary.columns = decodeSummaryItems(node.required("columns"));
    // Missing or null leaves the names absent. A value of the wrong shape is a fault of the whole
    // summary, since no decodeOrDrop stands around this read.
    if (auto names = node.optional("columnNames")) summary.columnNames = names->asStringMap();
    return summary;
}

OrderedJson CSVSummary::encode() const {
    OrderedJson json = OrderedJson::object();
    json["timeBucketSeconds"] = timeBucketSeconds;
    json["columns"] = encodeSummaryItems(columns);
    if (columnNames) json["columnNames"] = encodeStringMap(*columnNames);
    return json;
}

}  // namespace veltrana::config
