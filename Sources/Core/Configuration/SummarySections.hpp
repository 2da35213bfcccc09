#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/ordered_map.hpp>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// The analyses asked for one summary field: one analysis name, or a
// list of them (possibly empty).
class SummarySpec {
public:
    enum class Kind : std::uint8_t { single, multiple };

    static SummarySpec single(std::string analysis) { return SummarySpec(std::move(analysis)); }
    static SummarySpec multiple(std::vector<std::string> analyses) { return SummarySpec(std::move(analyses)); }

    Kind kind() const { return std::holds_alternative<std::string>(value_) ? Kind::single : Kind::multiple; }
    // A one-element list for single, the list itself for multiple.
    std::vector<std::string> analyses() const;

    // A JSON string or an array of strings; anything else is a type mismatch
    // whose detail is "Expected String or [String]".
    static SummarySpec decode(const JsonNode& node);
    OrderedJson encode() const;

    bool operator==(const SummarySpec&) const = default;

private:
    explicit SummarySpec(std::string analysis) : value_(std::move(analysis)) {}
    explicit SummarySpec(std::vector<std::string> analyses) : value_(std::move(analyses)) {}

    std::variant<std::string, std::vector<std::string>> value_;
};

// A sensor, its fields with their analyses, and the order the fields are
// presented in. `fields` keeps the order of the document, so an item read
// without "fieldOrder" presents its fields as the user wrote them.
struct SummaryItem {
    std::string sensor;
    InsertionOrderedMap<SummarySpec> fields;
    std::vector<std::string> fieldOrder;

    // "sensor" and "fields" are required; an unusable "fieldOrder" becomes the
    // keys of `fields` in written order.
    static SummaryItem decode(const JsonNode& node);
    // "sensor", "fields", "fieldOrder" (always, also when empty).
    OrderedJson encode() const;

    // The order of `fields` is a presentation aid, not part of the value:
    // a file written with sorted keys reads back as the same item.
    bool operator==(const SummaryItem& other) const;
};

// "finalSummary": the fields whose statistics the text session summary prints.
struct OrderedSummary {
    using SummaryItem = config::SummaryItem;

    std::vector<SummaryItem> items;

    static OrderedSummary decode(const JsonNode& node);
    OrderedJson encode() const;  // "items"

    bool operator==(const OrderedSummary&) const = default;
};

// "csvSummary": a time-bucketed table of values.
struct CSVSummary {
    using SummaryItem = config::SummaryItem;

    double timeBucketSeconds = 0.0;
    std::vector<SummaryItem> columns;
    // Header text per column, keyed "<sensor>.<field>".
    std::optional<std::map<std::string, std::string>> columnNames;

    // "timeBucketSeconds" and "columns" are required.
    static CSVSummary decode(const JsonNode& node);
    // "timeBucketSeconds", "columns", then "columnNames" when present.
    OrderedJson encode() const;

    bool operator==(const CSVSummary&) const = default;
};

// Decodes an array of summary items.
std::vector<SummaryItem> decodeSummaryItems(const JsonNode& node);
OrderedJson encodeSummaryItems(const std::vector<SummaryItem>& items);

}  // namespace veltrana::config
