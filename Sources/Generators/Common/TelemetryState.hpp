#pragma once

namespace veltrana {

// The value of every known telemetry field at one instant, as the state
// providers return it. Its fields arrive with the state providers.
struct TelemetryState {
    double timestamp = 0.0;
};

}  // namespace veltrana
