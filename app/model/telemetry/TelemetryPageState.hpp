#pragma once

#include <memory>
#include <optional>

namespace veltrana {
class TelemetryStateProvider;
}

namespace veltrana::app {

// The page state the telemetry view model keeps beside its parts that a
// part must read or reset: the session the grid, graph and summaries show,
// the units they show it in, and the graph's cached state provider.
class TelemetryPageState {
public:
    virtual int gridSelectedSession() const = 0;
    virtual void setGridSelectedSession(int value) = 0;
    // The sessions a newly read log opens on (see TelemetryViewModel).
    virtual void showOpenedSessions(std::optional<int> grid, std::optional<int> map) = 0;
    virtual bool useMetricUnits() const = 0;
    virtual void setCachedGraphStateProvider(std::shared_ptr<TelemetryStateProvider> provider) = 0;
    virtual void setCachedGraphSession(std::optional<int> session) = 0;
    // Keeps the shown session's payloads decoded in the reader just set.
    virtual void keepShownSessionPayloads() = 0;

protected:
    ~TelemetryPageState() = default;
};

}  // namespace veltrana::app
