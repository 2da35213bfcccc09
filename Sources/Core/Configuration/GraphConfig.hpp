#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// "graphConfig": the graph sets of the graph page and the id of the one shown
// by default. The older single-set form ("xAxis" and "yAxisParameters" at the
// top) is still read and turned into one set named "Default Graph".
struct GraphConfig {
    // One plotted quantity.
    struct YAxisParameter {
        std::string id;          // identity within its set
        std::string systemName;  // e.g. "gps_altitude"
        std::string colorHex;    // "#RRGGBB"
        bool enabled = true;
        bool scaleSync = false;  // shares one Y scale with the set's other synced parameters

        YAxisParameter() = default;
        YAxisParameter(std::string id, std::string systemName, std::string colorHex, bool enabled, bool scaleSync)
            : id(std::move(id)), systemName(std::move(systemName)), colorHex(std::move(colorHex)),
              enabled(enabled), scaleSync(scaleSync) {}

        // A missing or null "id" becomes a fresh random UUID text at every
        // reading; "scaleSync" defaults to false. The view model's
        // "yMinOverride" and "yMaxOverride" are not part of this record.
        static YAxisParameter decode(const JsonNode& node);
        OrderedJson encode() const;  // "id", "systemName", "colorHex", "enabled", "scaleSync"

        bool operator==(const YAxisParameter&) const = default;
    };

    struct GraphSet {
        std::string id;
        std::string name;
        std::string xAxis;  // e.g. "timestamp_time" or "gps_distance"
        std::vector<YAxisParameter> yAxisParameters;

        GraphSet() = default;
        GraphSet(std::string id, std::string name, std::string xAxis, std::vector<YAxisParameter> yAxisParameters)
            : id(std::move(id)), name(std::move(name)), xAxis(std::move(xAxis)),
              yAxisParameters(std::move(yAxisParameters)) {}

        // All four keys are required.
        static GraphSet decode(const JsonNode& node);
        OrderedJson encode() const;  // "id", "name", "xAxis", "yAxisParameters"

        bool operator==(const GraphSet&) const = default;
    };

    std::optional<std::string> defaultSetId;
    std::vector<GraphSet> graphSets;
    // Kept only when the document used the older single-set form.
    std::optional<std::string> xAxis;
    std::optional<std::vector<YAxisParameter>> yAxisParameters;

    // Only a non-text "defaultSetId" fails the section; every other defect
    // falls back to the older form, then to no sets, silently.
    static GraphConfig decode(const JsonNode& node);
    // "defaultSetId" when present, "graphSets" always, "xAxis" and
    // "yAxisParameters" when present.
    OrderedJson encode() const;

    bool operator==(const GraphConfig&) const = default;
};

}  // namespace veltrana::config
