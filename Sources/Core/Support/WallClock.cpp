#include "Core/Support/WallClock.hpp"

#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdint>

namespace veltrana {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void appendDigits(std::string& out, std::int64_t value, int width) {
    char buffer[24];
    int n = 0;
    const bool negative = value < 0;
    std::uint64_t v = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    do {
        buffer[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width) buffer[n++] = '0';
    if (negative) out += '-';
    while (n > 0) out += buffer[--n];
}

}  // namespace

Instant systemTimeNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Instant(std::chrono::duration<double>(now).count());
}

WallClock fileWrittenClock(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return systemTimeNow;
    const auto since1970 = std::chrono::file_clock::to_sys(written).time_since_epoch();
    const Instant instant(std::chrono::duration<double>(since1970).count());
    return [instant] { return instant; };
}

void appendISO8601(std::string& out, Instant instant, bool milliseconds) {
    // Beyond about ±290 000 years the microsecond count no longer fits.
    if (!std::isfinite(instant.secondsSince1970) || std::fabs(instant.secondsSince1970) > 9.0e12) {
        out += "invalid date";
        return;
    }
    const auto micros = static_cast<std::int64_t>(std::llround(instant.secondsSince1970 * 1e6));
    const std::int64_t totalMillis = floorDiv(micros, 1000);
    const std::int64_t seconds = floorDiv(totalMillis, 1000);
    const std::int64_t millis = totalMillis - seconds * 1000;
    const std::int64_t days = floorDiv(seconds, 86400);
    const std::int64_t secondOfDay = seconds - days * 86400;

    using namespace std::chrono;
    const year_month_day date{sys_days{std::chrono::days{days}}};
    appendDigits(out, static_cast<int>(date.year()), 4);
    out += '-';
    appendDigits(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    appendDigits(out, static_cast<unsigned>(date.day()), 2);
    out += 'T';
    appendDigits(out, secondOfDay / 3600, 2);
    out += ':';
    appendDigits(out, secondOfDay / 60 % 60, 2);
    out += ':';
    appendDigits(out, secondOfDay % 60, 2);
    if (milliseconds) {
        out += '.';
        appendDigits(out, millis, 3);
    }
    out += 'Z';
}

std::string iso8601(Instant instant, bool milliseconds) {
    std::string out;
    appendISO8601(out, instant, milliseconds);
    return out;
}

}  // namespace veltrana
