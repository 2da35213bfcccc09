#pragma once

#include <optional>
#include <vector>

#include "Core/Configuration/SummarySections.hpp"

namespace veltrana::config {

// "gridDisplay": the value columns of the grid page, as summary items whose
// fieldOrder gives the column order.
struct GridDisplay {
    std::vector<CSVSummary::SummaryItem> columns;
    // The configuration level's inheritance marker.
    std::optional<bool> _inherit;

    // Only a non-Boolean "_inherit" fails the section; any fault in "columns"
    // (absent, not an array, one bad item) empties the whole list instead.
    static GridDisplay decode(const JsonNode& node);
    // "columns" always, then "_inherit" when present.
    OrderedJson encode() const;

    bool operator==(const GridDisplay&) const = default;
};

}  // namespace veltrana::config
