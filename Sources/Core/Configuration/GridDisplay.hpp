#pragma once

#include <optional>
#include <vector>

#include "Core/Configuration/SummarySections.hpp"

namespace veltrana::config {

// "gridDisplay": the value columns of the grid page, as summary items whose
// fieldOrder gives the column order.
//
// What a pilot chose over the columns each log has values for: "columns"
// the shown columns in their order, "hidden" the columns (by "<sensor>.
// <field>") hidden on every log, "shown" those shown although the log they
// were chosen on had no values for them. A section without "hidden" and
// "shown" (written before they existed) is a plain list; how the grid reads
// either form is its own business.
struct GridDisplay {
    std::vector<CSVSummary::SummaryItem> columns;
    std::optional<std::vector<std::string>> hidden;
    std::optional<std::vector<std::string>> shown;
    // The configuration level's inheritance marker.
    std::optional<bool> _inherit;

    // Only a non-Boolean "_inherit" fails the section; any fault in "columns"
    // (absent, not an array, one bad item) empties the whole list instead,
    // and one in "hidden" or "shown" (not a list of texts) leaves it absent.
    static GridDisplay decode(const JsonNode& node);
    // "columns" always, "hidden" and "shown" when present, then "_inherit"
    // when present.
    OrderedJson encode() const;

    bool operator==(const GridDisplay&) const = default;
};

}  // namespace veltrana::config
