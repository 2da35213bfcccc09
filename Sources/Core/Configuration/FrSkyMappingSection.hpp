#pragma once

#include <map>
#include <string>
#include <vector>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// "frSkyMapping": a versioned table from mapping names to candidate source
// columns. Read with the rest of the document; the FrSky reader takes its
// columns from the mapping file instead.
struct FrSkyMapping {
    struct ColumnMapping {
        std::vector<std::string> sources;

        static ColumnMapping decode(const JsonNode& node);
        OrderedJson encode() const;  // "sources"

        bool operator==(const ColumnMapping&) const = default;
    };

    std::string version;
    std::map<std::string, ColumnMapping> mappings;

    // Both keys are required; any fault fails the section.
    static FrSkyMapping decode(const JsonNode& node);
    OrderedJson encode() const;  // "version", "mappings"

    bool operator==(const FrSkyMapping&) const = default;
};

}  // namespace veltrana::config
