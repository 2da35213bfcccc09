#pragma once

#include <compare>
#include <string>

namespace veltrana {

// An absolute moment: seconds, with fraction, since 1970-01-01 00:00:00 UTC.
// Independent of any time zone; wall-clock texts are converted on the way in.
struct Instant {
    double secondsSince1970 = 0.0;

    constexpr Instant() = default;
    constexpr explicit Instant(double seconds) : secondsSince1970(seconds) {}

    // Seconds from `other` to this instant (negative when this one is earlier).
    constexpr double operator-(const Instant& other) const { return secondsSince1970 - other.secondsSince1970; }
    constexpr Instant operator+(double seconds) const { return Instant(secondsSince1970 + seconds); }
    constexpr auto operator<=>(const Instant&) const = default;

    // The usual text form of an instant in log lines: UTC, whole seconds,
    // with the offset written out ("2024-05-12 14:30:05 +0000").
    std::string description() const;
};

}  // namespace veltrana
