/*
 * Formats seconds as clock texts. Both functions first cut the value to a whole 64-bit number,
 * giving a dash when there is none, and then split it with integer arithmetic.
 */
#include "shell/TimeFormat.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

namespace veltrana::app::TimeFormat {
namespace {

// 2^63 is exactly representable as a double; anything at or beyond it (or
// NaN, which fails both comparisons) has no 64-bit integer value.
std::optional<std::int64_t> truncatedSeconds(double seconds)
{
    constexpr double limit = 9223372036854775808.0;
    // Tested before the cast, because converting a double outside the integer's range is
    // undefined.
    if (!(seconds > -limit && seconds < limit)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

QString absentTime() { return QStringLiteral("\u2014"); }

}  // namespace

// 59.9 gives "0:59", 3600 gives "1:00:00" and 3725 gives "1:02:05".
QString mmss(double seconds)
{
    const std::optional<std::int64_t> s = truncatedSeconds(seconds);
    if (!s) return absentTime();
    const long long minutes = (*s % 3600) / 60;
    const long long secs = *s % 60;
    if (*s < 3600) return QString::asprintf("%lld:%02lld", minutes, secs);
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(*s / 3600), minutes, secs);
}

QString mmssT(double seconds)
{
    const std::optional<std::int64_t> s = truncatedSeconds(seconds);
    if (!s) return absentTime();
    // trunc cuts towards zero, so the fraction has the sign of the value. 3725.58 leaves about
    // 0.58, cut to 5 tenths: "62:05.5".
    const double fraction = seconds - std::trunc(seconds);
    const int tenths = static_cast<int>(fraction * 10.0);
    return QString::asprintf("%lld:%02lld.%d", static_cast<long long>(*s / 60), static_cast<long long>(*s % 60),
                             tenths);
}

}  // namespace veltrana::app::TimeFormat
