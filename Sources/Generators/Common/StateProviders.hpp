#pragma once

#include <memory>
#include <optional>

#include "Core/Protocols/ModelParameters.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana {

// A session of a log sampled into time buckets. The readers know nothing of
// the samplers: whoever wants buckets asks here, with a log that is held by
// a std::shared_ptr (the provider keeps it alive).

// Every field a payload can set, per bucket (the writers', the grid's).
std::unique_ptr<TelemetryStateProvider> makeStateProvider(
    const TelemetryParserProtocol& log, int sessionNumber, double timeBucketSize,
    const std::optional<ModelParameters>& modelParameters = std::nullopt);

// Only the quantities a graph can show, one column each (the graph's).
std::unique_ptr<TelemetryStateProvider> makeColumnOrientedStateProvider(
    const TelemetryParserProtocol& log, int sessionNumber, double timeBucketSize,
    const std::optional<ModelParameters>& modelParameters = std::nullopt);

}  // namespace veltrana
