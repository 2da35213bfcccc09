#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
// The same moment; nothing for a file that cannot be looked at.
std::optional<Instant> fileWrittenTime(const std::string& path);

// ISO 8601 internet date-times in UTC with a "Z" suffix:
// "2026-05-04T13:07:09Z", or with milliseconds "2026-05-04T13:07:09.250Z".
// Sub-second parts are truncated, not rounded (after rounding to the
// microsecond, so that 9.25 computed as 9.2499999999 still reads .250).
void appendISO8601(std::string& out, Instant instant, bool milliseconds);
// The same text written at `at` (room for kISO8601Room characters);
// returns its end.
inline constexpr std::size_t kISO8601Room = 48;
char* writeISO8601(char* at, Instant instant, bool milliseconds);
std::string iso8601(Instant instant, bool milliseconds);
// The same texts read back (any number of fraction digits up to nine);
// nothing for any other text.
std::optional<Instant> parseISO8601(std::string_view text);

// A UTC day (days since 1970-01-01) as "yyyy-MM-dd", and back; nothing
// for a text that is no such date.
void appendISODate(std::string& out, std::int64_t day);
std::optional<std::int32_t> dayOfISODate(std::string_view text);

}  // namespace veltrana
