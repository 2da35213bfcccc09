#pragma once

#include <QString>

namespace veltrana::app::TimeFormat {

// Clock texts of the status bars. Fractions are cut, never rounded, and
// negative values keep their sign in every component (-65 s gives "-1:-5").
// Infinities, NaN and values beyond the 64-bit integer range give an em
// dash ("—").

// "m:ss" below an hour, "h:mm:ss" from an hour on.
QString mmss(double seconds);
// "m:ss.t" with tenths; minutes are not folded into hours.
QString mmssT(double seconds);

}  // namespace veltrana::app::TimeFormat
