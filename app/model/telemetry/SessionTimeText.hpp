#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace veltrana::app {

// A session time in hundredths of a second as stored in the per-log file's
// "startTime" and "endTime": minutes (not limited to 59), two-digit seconds
// and two-digit hundredths, "1:15.23".
QString sessionTimeText(std::uint32_t hundredths);

// The stored text back to hundredths: "m:s.h", each piece a decimal integer
// (a sign is accepted per piece) and the hundredths counted as given
// ("1:02.5" is 6205). Texts of another shape, and values that are negative
// or do not fit 32 bits, give nothing.
std::optional<std::uint32_t> parseSessionTimeText(const QString& text);

// Seconds as stored hundredths, truncated toward zero; a time outside the
// 32-bit range is limited to it (`limited` says so) and one that is not a
// number gives nothing.
struct SessionHundredths {
    std::optional<std::uint32_t> value;
    bool limited = false;
};
SessionHundredths sessionHundredthsFromSeconds(double seconds);

}  // namespace veltrana::app
