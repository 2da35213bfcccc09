/*
 * Turns instants, held as seconds since 1970, into ISO 8601 text in UTC and back, and supplies the
 * clocks that instants are read from. Writing goes through writeISO8601, which splits the seconds
 * into a day and a time of day; the string versions wrap it. Reading goes the other way:
 * parseISO8601 has dayOfISODate check and count the day, then adds the clock. The text of the last
 * date written is kept per thread.
 */
#include "Core/Support/WallClock.hpp"

#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>

#include "Core/Support/DecimalText.hpp"

namespace veltrana {
namespace {

// Division rounded towards minus infinity, so that moments before 1970 fall in the right day: -1
// second is day -1, where plain division would give day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Writes `value` in decimal, zero-padded to `width`, ending at `end`;
// returns where the text starts. `end` has room for 24 characters before it.
char* digitsBefore(char* end, std::int64_t value, int width) {
    char* p = end;
    const bool negative = value < 0;
    std::uint64_t v = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (end - p < width && end - p < 23) *--p = '0';
    // `width` counts digits without the sign: -5 at width 4 gives "-0005". The padding stops at 23
    // characters to leave room for this one.
    if (negative) *--p = '-';
    return p;
}

// Appends the digits of `value` at `at`; returns the end of what was written.
char* putDigits(char* at, std::int64_t value, int width) {
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    const char* start = digitsBefore(end, value, width);
    const auto count = static_cast<std::size_t>(end - start);
    std::memcpy(at, start, count);
    return at + count;
}

// Writes the date of `day` at `at`; returns the end of what was written.
char* putISODate(char* at, std::int64_t day) {
    using namespace std::chrono;
    const year_month_day date{sys_days{std::chrono::days{day}}};
    at = putDigits(at, static_cast<int>(date.year()), 4);
    *at++ = '-';
    at = putDigits(at, static_cast<unsigned>(date.month()), 2);
    *at++ = '-';
    return putDigits(at, static_cast<unsigned>(date.day()), 2);
}

}  // namespace

Instant systemTimeNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Instant(std::chrono::duration<double>(now).count());
}

std::optional<Instant> fileWrittenTime(const std::string& path) {
    std::error_code error;
    // The overload with an error code reports a missing file through `error` instead of throwing.
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    // The file clock may count from another epoch than 1970, hence the conversion.
    const auto since1970 = std::chrono::file_clock::to_sys(written).time_since_epoch();
    return Instant(std::chrono::duration<double>(since1970).count());
}

WallClock fileWrittenClock(const std::string& path) {
    const std::optional<Instant> written = fileWrittenTime(path);
    if (!written) return systemTimeNow;
    // The time is captured now, so the clock keeps returning it even if the file is written again
    // later. The fallback above, by contrast, keeps moving.
    return [instant = *written] { return instant; };
}

// Writes no terminating null; the caller uses the returned end.
char* writeISO8601(char* at, Instant instant, bool milliseconds) {
    // Beyond about ±290 000 years the microsecond count no longer fits.
    if (!std::isfinite(instant.secondsSince1970) || std::fabs(instant.secondsSince1970) > 9.0e12) {
        constexpr char kInvalid[] = "invalid date";
        std::memcpy(at, kInvalid, sizeof kInvalid - 1);
        return at + sizeof kInvalid - 1;
    }
    // At the limit of 9.0e12 seconds this is 9.0e18, just under the 64-bit maximum of about
    // 9.22e18.
    const auto micros = static_cast<std::int64_t>(std::llround(instant.secondsSince1970 * 1e6));
    // Flooring at each step keeps the remainders non-negative. For -0.25 s: -250 ms, second -1
    // with 750 ms, day -1 with second 86399, hence 1969-12-31T23:59:59.750Z.
    const std::int64_t totalMillis = floorDiv(micros, 1000);
    const std::int64_t seconds = floorDiv(totalMillis, 1000);
    const auto millis = static_cast<std::uint32_t>(totalMillis - seconds * 1000);
    const std::int64_t days = floorDiv(seconds, 86400);
    const auto secondOfDay = static_cast<std::uint32_t>(seconds - days * 86400);

    // A track writes a time per point, nearly all on the day of the one
    // before: the date's text is kept and only the clock written anew.
    thread_local std::int64_t keptDay = std::numeric_limits<std::int64_t>::min();
    thread_local char keptDate[32];
    thread_local std::size_t keptLength = 0;
    // keptDay starts at a value no accepted instant can reach, so a thread's first call fills the
    // text.
    if (days != keptDay) {
        keptLength = static_cast<std::size_t>(putISODate(keptDate, days) - keptDate);
        keptDay = days;
    }
    std::memcpy(at, keptDate, keptLength);
    at += keptLength;
    // `value` must be below 100 to yield two digits; the divisions and remainders below see to
    // that.
    const auto pair = [&](std::uint32_t value) {
        std::memcpy(at, kDigitPairs + 2 * value, 2);
        at += 2;
    };
    *at++ = 'T';
    pair(secondOfDay / 3600);
    *at++ = ':';
    pair(secondOfDay / 60 % 60);
    *at++ = ':';
    pair(secondOfDay % 60);
    if (milliseconds) {
        *at++ = '.';
        *at++ = static_cast<char>('0' + millis / 100);
        pair(millis % 100);
    }
    *at++ = 'Z';
    return at;
}

void appendISO8601(std::string& out, Instant instant, bool milliseconds) {
    char text[kISO8601Room];
    out.append(text, writeISO8601(text, instant, milliseconds));
}

void appendISODate(std::string& out, std::int64_t day) {
    char text[48];
    out.append(text, putISODate(text, day));
}

namespace {

// A run of exactly `count` ASCII digits at `at`, as a number.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // Checked first, so the loop cannot read past the text. Callers ask for at most 9 digits,
    // which an int can hold.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> dayOfISODate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::optional<int> year = digitsAt(text, 0, 4);
    const std::optional<int> month = digitsAt(text, 5, 2);
    const std::optional<int> day = digitsAt(text, 8, 2);
    if (!year || !month || !day) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // Refuses well-formed texts that name no real day, such as 2026-02-30 or month 13.
    if (!date.ok()) return std::nullopt;
    return static_cast<std::int32_t>(sys_days{date}.time_since_epoch().count());
}

std::optional<Instant> parseISO8601(std::string_view text) {
    // "yyyy-MM-ddTHH:mm:ss", an optional fraction, then "Z".
    if (text.size() < 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text.back() != 'Z') {
        return std::nullopt;
    }
    const std::optional<std::int32_t> day = dayOfISODate(text.substr(0, 10));
    const std::optional<int> hour = digitsAt(text, 11, 2);
    const std::optional<int> minute = digitsAt(text, 14, 2);
    const std::optional<int> second = digitsAt(text, 17, 2);
    if (!day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    double fraction = 0.0;
    // What stands between the seconds and the "Z". For ".250", digitsAt gives 250 and the division
    // by 10^3 gives 0.25.
    const std::string_view rest = text.substr(19, text.size() - 20);
    if (!rest.empty()) {
        if (rest.size() < 2 || rest.size() > 10 || rest[0] != '.') return std::nullopt;
        const std::optional<int> digits = digitsAt(rest, 1, rest.size() - 1);
        if (!digits) return std::nullopt;
        fraction = *digits / std::pow(10.0, static_cast<double>(rest.size() - 1));
    }
    // Widened to 64 bits before multiplying: from 2038 on, the seconds exceed a 32-bit int.
    const std::int64_t seconds = std::int64_t{*day} * 86400 + *hour * 3600 + *minute * 60 + *second;
    return Instant(static_cast<double>(seconds) + fraction);
}

std::string iso8601(Instant instant, bool milliseconds) {
    std::string out;
    appendISO8601(out, instant, milliseconds);
    return out;
}

}  // namespace veltrana
