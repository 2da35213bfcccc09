#pragma once

#include <QString>

#include <map>
#include <optional>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::app {

// A Y-axis range chosen by the user for one graph parameter. Both bounds
// absent is never stored: that is "no override".
struct AxisOverride {
    std::optional<double> yMin;
    std::optional<double> yMax;

    bool operator==(const AxisOverride&) const = default;
};

// Overrides keyed by the graph parameter's id.
using AxisOverrideMap = std::map<QString, AxisOverride>;

// The overrides stored in a graph settings section: every parameter object
// of every set's "yAxisParameters" with a text "id" and a number under
// "yMinOverride" and/or "yMaxOverride" (a later one with the same id wins;
// other shapes are skipped). Nothing when the section is empty or its
// "graphSets" is not an array of objects, meaning "leave the overrides as
// they are"; an empty map means "no overrides".
std::optional<AxisOverrideMap> readGraphAxisOverrides(const OrderedJson& graphConfigSection);

}  // namespace veltrana::app
