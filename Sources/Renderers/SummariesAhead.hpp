#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Renderers/TelemetryRenderer.hpp"

namespace veltrana {

// What the gathering ahead shares with its thread: the thread fills
// `statistics` in session order until it is done or `stop` is set. Known to
// every file of the renderer that creates or ends one, since the renderer
// owns it.
struct TelemetryRenderer::Ahead {
    Snapshot snapshot;
    std::vector<const TelemetrySessionProtocol*> sessions;
    std::vector<SessionStatistics::Kept> statistics;
    std::atomic<bool> stop = false;
    std::thread thread;
};

}  // namespace veltrana
