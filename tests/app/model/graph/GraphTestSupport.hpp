/*
 * Supplies graph tests with their inputs: hand-made state buckets, small per-log configurations
 * built from JSON in memory, and a real log parsed from the shared sample folder. The first two
 * need no files. The real log is optional, so its helper returns nothing when the file is absent
 * and the caller has to check before use.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/graph/GraphController.hpp"
#include "model/graph/GraphData.hpp"

namespace veltrana::apptest {

// The shared sample folder: $VELTRANA_SHARED_DIR when set, else the build's default.
inline std::filesystem::path graphSharedDir()
{
    // A variable that is set but empty still counts as set and gives an empty path, which makes
    // the sample paths relative to the working directory.
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

// A state provider over hand-made buckets, in the order they were added.
class GraphFixtureProvider : public TelemetryStateProvider {
public:
    std::vector<double> times;
    std::map<double, TelemetryState> states;

    // The returned reference stays valid while more buckets are added, because a std::map does not
    // move its entries. Adding the same time twice lists it twice but returns the same state.
    TelemetryState& add(double t)
    {
        times.push_back(t);
        TelemetryState& state = states[t];
        state.timestamp = t;
        state.sessionNumber = 1;
        return state;
    }
    TelemetryState getState(double at) const override
    {
        // The time must match exactly; there is no search for the nearest bucket. An unknown time
        // gives a fresh state, not an error.
        auto found = states.find(at);
        return found == states.end() ? TelemetryState(1) : found->second;
    }
    std::vector<double> getStateTimestamps() const override { return times; }
    int sessionNumber() const override { return 1; }
    double timeBucketSize() const override { return 2.0; }
};

inline UnifiedConfig::GraphConfig::YAxisParameter graphFixtureParameter(const std::string& id,
                                                                        const std::string& systemName,
                                                                        bool scaleSync, bool enabled = true,
                                                                        const std::string& color = "#FF0000")
{
    // The fields are in another order than the arguments: the colour comes third here but last in
    // the call, and enabled comes before scaleSync. Two swapped bools would still compile.
    return {id, systemName, color, enabled, scaleSync};
}

// A per-log configuration whose session 1 runs from `start` to `end` (texts as stored).
inline std::shared_ptr<ConfigurationManager> graphFixtureConfig(const char* start, const char* end, int session = 1)
{
    auto manager = std::make_shared<ConfigurationManager>();
    OrderedJson entry = {{"sessionEnable", true}, {"outputEnable", true}};
    // A null text leaves the key out, so the session has no stored time at that end, which is not
    // the same as an empty text.
    if (start) entry["startTime"] = start;
    if (end) entry["endTime"] = end;
    // Sessions are keyed by their number as text, so session 1 is stored under "1".
    OrderedJson document = {{"version", "1.0"}, {"sessionControl", {{std::to_string(session), entry}}}};
    manager->loadConfigurationDocument(document, std::nullopt);
    return manager;
}

// Session 1 of the shared GPS-Sample.TLM under an "Alt & Speed" set (GPS
// and barometer altitude on one scale, GPS speed on its own), untrimmed;
// none without the shared logs.
inline std::optional<app::GraphInputs> graphGpsSampleAltitudeSpeedInputs()
{
    const std::filesystem::path file = graphSharedDir() / "realdata" / "tlm" / "GPS-Sample.TLM";
    if (!std::filesystem::exists(file)) return std::nullopt;
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto tlm = std::make_shared<TLMParser>(logger);
    // The log is parsed before the wrapper is built around the parser, so the wrapper starts with
    // its records in place.
    tlm->parseFile(file.string());
    app::GraphInputs inputs;
    inputs.isParsed = true;
    inputs.parser = std::make_shared<TLMParserWrapper>(tlm);
    inputs.session = 1;
    inputs.trimEnabled = false;
    // The last flag of each parameter puts it on the shared scale: true for both altitudes, false
    // for the speed.
    inputs.graphSets = {app::GraphSet{"as", "Alt & Speed", "timestamp_time",
                                      {{"1", "gps_altitude", "#007AFF", true, true},
                                       {"2", "barometer_altitude", "#34C759", true, true},
                                       {"3", "gps_speed", "#FF9500", true, false}}}};
    return inputs;
}

}  // namespace veltrana::apptest
