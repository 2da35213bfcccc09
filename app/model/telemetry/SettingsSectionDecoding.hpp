#pragma once

#include <optional>

#include "Core/Configuration/UnifiedConfig.hpp"
#include "model/config/ConfigLevel.hpp"
#include "model/config/HierarchicalConfigManager.hpp"

namespace veltrana::app {

// A resolved settings section is wrapped as {"gridDisplay": section} or
// {"graphConfig": section} and decoded through these. An absent (or null)
// member gives an absent record; a member that is present but faulty (not
// an object, or failing its section's decoder) throws DecodingError to the
// caller, unlike the per-log file's decoder, which drops faulty sections.

struct GridDisplayDecodingWrapper {
    std::optional<UnifiedConfig::GridDisplay> gridDisplay;

    static GridDisplayDecodingWrapper decode(const OrderedJson& document);
    OrderedJson encode() const;  // {"gridDisplay": …} when present, else {}
};

struct GraphConfigDecodingWrapper {
    std::optional<UnifiedConfig::GraphConfig> graphConfig;

    static GraphConfigDecodingWrapper decode(const OrderedJson& document);
    OrderedJson encode() const;  // {"graphConfig": …} when present, else {}
};

// A section that only says "take it from the level above" counts as absent
// (the resolver passes such levels over already; this keeps the loaders
// right for any section handed to them).
std::optional<OrderedJson> usableSection(const ResolvedSection& resolved);

// The debug line a section's loader says when a level holds the section.
QString resolvedFromLine(const char* loader, ConfigLevel level);

}  // namespace veltrana::app
