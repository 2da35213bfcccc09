#pragma once

#include <QString>

#include <optional>
#include <string>

namespace veltrana::app::TimeFormat {

// The one way a span or an instant of the session clock is written, on
// every page, tooltip, sheet and exported image: a time reads the same
// wherever the pilot meets it. Values are rounded to the shown precision
// (13.96 s is "0:14", never "0:13"); a negative value carries one leading
// minus sign. Infinities, NaN and values beyond the 64-bit integer range
// give an em dash ("—").

// "m:ss" below an hour, "h:mm:ss" from an hour on, rounded to the second.
QString mmss(double seconds);
// The same with tenths ("m:ss.t", "h:mm:ss.t"), rounded to the tenth.
QString mmssT(double seconds);

// A wall-clock instant (seconds since 1970) as the local "HH:mm:ss",
// rounded to the second; an em dash for a value that is no instant.
QString timeOfDay(double secondsSince1970);

// A stored session bound ("m:ss.cc") in the page's form with tenths;
// nothing when absent or unreadable.
std::optional<QString> sessionBound(const std::optional<std::string>& stored);

}  // namespace veltrana::app::TimeFormat
