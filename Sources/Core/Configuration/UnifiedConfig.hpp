#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Configuration/FlightDetection.hpp"
#include "Core/Configuration/FrSkyMappingSection.hpp"
#include "Core/Configuration/GraphConfig.hpp"
#include "Core/Configuration/GridDisplay.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/ModelParametersSection.hpp"
#include "Core/Configuration/OutputSettings.hpp"
#include "Core/Configuration/SessionControl.hpp"
#include "Core/Configuration/SummarySections.hpp"

namespace veltrana {

// The data model of every configuration document: the per-log configuration
// file, the configuration levels and the command-line program configuration.
// Only "version" is required; every section may be absent.
//
// Faults in "version", "sessionControl", "lastSelectedSession",
// "sensorFilter", "finalSummary" and "csvSummary" fail the whole document;
// a fault in any other section drops just that section.
struct UnifiedConfig {
    using SessionControl = config::SessionControl;
    using OutputSettings = config::OutputSettings;
    using SensorConfig = config::SensorConfig;
    using SummarySpec = config::SummarySpec;
    using OrderedSummary = config::OrderedSummary;
    using CSVSummary = config::CSVSummary;
    using GridDisplay = config::GridDisplay;
    using GraphConfig = config::GraphConfig;
    using ModelParameters = config::ModelParameters;
    using FlightDetection = config::FlightDetection;
    using FrSkyMapping = config::FrSkyMapping;

    std::string version;
    // Keyed by session number in decimal ("1", "2", ...).
    std::optional<std::map<std::string, SessionControl>> sessionControl;
    std::optional<std::int64_t> lastSelectedSession;
    std::optional<OutputSettings> outputSettings;
    // Keyed by sensor configuration name, plus "default".
    std::optional<std::map<std::string, SensorConfig>> sensorFilter;
    std::optional<OrderedSummary> finalSummary;
    std::optional<CSVSummary> csvSummary;
    std::optional<GridDisplay> gridDisplay;
    std::optional<GraphConfig> graphConfig;
    // System name -> display name chosen by the user.
    std::optional<std::map<std::string, std::string>> userNames;
    // Older form of the display names, keyed by internal column name.
    std::optional<std::map<std::string, std::string>> columnNames;
    std::optional<ModelParameters> modelParameters;
    std::optional<FlightDetection> flightDetection;
    std::optional<FrSkyMapping> frSkyMapping;

    // Decodes a parsed document; throws DecodingError for the first fault
    // that fails the document. A faulty section that only drops itself is
    // left absent; when `dropped` is given, one text per such section names
    // it and says why ("Section 'outputSettings' ignored: …").
    static UnifiedConfig decode(const OrderedJson& document, std::vector<std::string>* dropped = nullptr);
    // Parses and decodes the bytes of a document. Anything wrong with the
    // bytes (not UTF-8, not JSON, too deeply nested, numbers out of range)
    // is a DecodingError of kind dataCorrupted at the empty path.
    static UnifiedConfig decodeText(std::string_view bytes, std::vector<std::string>* dropped = nullptr);

    // "version" and every present field in declaration order, each section
    // by its own encoder; absent fields are left out, never written as null.
    // Files are written sorted: pass the result through toSortedJson().
    OrderedJson encode() const;

    bool operator==(const UnifiedConfig&) const = default;
};

}  // namespace veltrana
