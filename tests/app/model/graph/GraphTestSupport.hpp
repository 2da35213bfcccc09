#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/graph/GraphData.hpp"

namespace veltrana::apptest {

// The shared sample folder: $VELTRANA_SHARED_DIR when set, else the build's default.
inline std::filesystem::path graphSharedDir()
{
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

// A state provider over hand-made buckets, in the order they were added.
class GraphFixtureProvider : public TelemetryStateProvider {
public:
    std::vector<double> times;
    std::map<double, TelemetryState> states;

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
    return {id, systemName, color, enabled, scaleSync};
}

// A per-log configuration whose session 1 runs from `start` to `end` (texts as stored).
inline std::shared_ptr<ConfigurationManager> graphFixtureConfig(const char* start, const char* end, int session = 1)
{
    auto manager = std::make_shared<ConfigurationManager>();
    OrderedJson entry = {{"sessionEnable", true}, {"outputEnable", true}};
    if (start) entry["startTime"] = start;
    if (end) entry["endTime"] = end;
    OrderedJson document = {{"version", "1.0"}, {"sessionControl", {{std::to_string(session), entry}}}};
    manager->loadConfigurationDocument(document, std::nullopt);
    return manager;
}

}  // namespace veltrana::apptest
