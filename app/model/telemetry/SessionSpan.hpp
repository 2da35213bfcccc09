#pragma once

#include <optional>

#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

// The stretch of a session a page shows, on the record clock in seconds:
// from its first to its last record, or, when trimming is on, from the
// first to the last record inside the session's stored start and end.
// The Telemetry table, Grid and Graph all state its length, so they all
// take it from here rather than from their own buckets (which start and
// end up to a bucket apart).
struct SessionSpan {
    double start = 0.0;
    double end = 0.0;
    double seconds() const { return end - start; }
};

// Nothing for a session without records (or none inside its stored times).
std::optional<SessionSpan> sessionShownSpan(const veltrana::SessionRecords& records, const ConfigurationManager* config,
                                            int session, bool trimmed);

}  // namespace veltrana::app
