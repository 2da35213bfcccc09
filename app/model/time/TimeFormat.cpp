#include "model/time/TimeFormat.hpp"

#include <QDateTime>

#include <cmath>
#include <cstdint>

#include "Core/Configuration/ConfigurationManager.hpp"

namespace veltrana::app::TimeFormat {
namespace {

QString absentTime() { return QStringLiteral("\u2014"); }

// The value as a count of `perSecond` units, rounded half away from zero;
// nothing when that count has no 64-bit form. 2^63 is exactly
// representable as a double; NaN fails both comparisons.
std::optional<std::int64_t> roundedUnits(double seconds, double perSecond)
{
    constexpr double limit = 9223372036854775808.0;
    const double units = std::round(seconds * perSecond);
    if (!(units > -limit && units < limit)) return std::nullopt;
    return static_cast<std::int64_t>(units);
}

// Whole seconds as "m:ss" or "h:mm:ss", the sign in front only.
QString clock(std::int64_t totalSeconds, bool negative)
{
    // Unsigned, so the magnitude of the most negative count still fits.
    const unsigned long long s = negative ? 0ull - static_cast<unsigned long long>(totalSeconds)
                                          : static_cast<unsigned long long>(totalSeconds);
    const char* sign = negative ? "-" : "";
    if (s < 3600) return QString::asprintf("%s%llu:%02llu", sign, s / 60, s % 60);
    return QString::asprintf("%s%llu:%02llu:%02llu", sign, s / 3600, (s % 3600) / 60, s % 60);
}

}  // namespace

QString mmss(double seconds)
{
    const std::optional<std::int64_t> s = roundedUnits(seconds, 1.0);
    if (!s) return absentTime();
    return clock(*s, *s < 0);
}

QString mmssT(double seconds)
{
    const std::optional<std::int64_t> tenths = roundedUnits(seconds, 10.0);
    if (!tenths) return absentTime();
    const bool negative = *tenths < 0;
    const std::int64_t magnitude = negative ? -(*tenths) : *tenths;
    return clock(negative ? -(magnitude / 10) : magnitude / 10, negative) +
           QString::asprintf(".%d", static_cast<int>(magnitude % 10));
}

QString timeOfDay(double secondsSince1970)
{
    const std::optional<std::int64_t> s = roundedUnits(secondsSince1970, 1.0);
    // QDateTime holds milliseconds in 64 bits.
    constexpr std::int64_t kLimit = 9223372036854775LL;
    if (!s || *s > kLimit || *s < -kLimit) return absentTime();
    return QDateTime::fromSecsSinceEpoch(*s).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QString> sessionBound(const std::optional<std::string>& stored)
{
    if (!stored) return std::nullopt;
    const std::optional<double> seconds = ConfigurationManager::parseTimeString(*stored);
    if (!seconds) return std::nullopt;
    return mmssT(*seconds);
}

}  // namespace veltrana::app::TimeFormat
