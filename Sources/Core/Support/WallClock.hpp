#pragma once

#include <functional>
#include <string>

#include "Core/Support/Instant.hpp"

namespace veltrana {

// Where writers read "now" from. Files that carry the moment they were
// written (export stamps, track times anchored at the export) take a clock
// so that a test can fix it and compare whole documents.
using WallClock = std::function<Instant()>;

// The system's real-time clock.
Instant systemTimeNow();

// When the file at `path` was last written: the moment a transmitter
// finished its log, which dates a track whose log has no date. The clock of
// a file that cannot be looked at reads the system's time.
WallClock fileWrittenClock(const std::string& path);

// ISO 8601 internet date-times in UTC with a "Z" suffix:
// "2026-05-04T13:07:09Z", or with milliseconds "2026-05-04T13:07:09.250Z".
// Sub-second parts are truncated, not rounded (after rounding to the
// microsecond, so that 9.25 computed as 9.2499999999 still reads .250).
void appendISO8601(std::string& out, Instant instant, bool milliseconds);
std::string iso8601(Instant instant, bool milliseconds);

}  // namespace veltrana
