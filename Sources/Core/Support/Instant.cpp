/*
 * Renders an instant as UTC text, or "invalid date" when it has no calendar form.
 */
#include "Core/Support/Instant.hpp"

#include <cmath>
#include <ctime>

#include "Core/Support/Format.hpp"

namespace veltrana {

std::string Instant::description() const {
    if (!std::isfinite(secondsSince1970)) return "invalid date";
    // Rounding down keeps moments before 1970 in their own second: -0.5 becomes -1, 23:59:59.
    std::time_t whole = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm{};
    if (!gmtime_r(&whole, &tm)) return "invalid date";
    return cformat("%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min, tm.tm_sec);
}

}  // namespace veltrana
