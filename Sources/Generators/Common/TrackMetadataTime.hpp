#pragma once

#include <optional>
#include <string>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Instant.hpp"

namespace veltrana {

// The time a track document gives for the whole session: when the GPS
// clock was running, its first reading ("hh:mm:ss.cc", UTC time of day,
// taken from a status with four satellites or more and a clock that has
// been set), on the log's date ("YYYYMMDD") or, for a log without a date,
// on the date of `fallback`; otherwise `fallback`, the first track point's
// time.
Instant trackMetadataTime(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                          Instant fallback);

// The same choice from its parts: `timeUTC` the first set GPS time of day,
// `logDate` the log's "YYYYMMDD"; either may be missing or unreadable.
Instant trackMetadataTime(const std::optional<std::string>& timeUTC, const std::optional<std::string>& logDate,
                          Instant fallback);

}  // namespace veltrana
