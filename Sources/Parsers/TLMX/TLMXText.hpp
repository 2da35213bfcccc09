#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reading the texts of a TLMX document: numbers as the format writes them
// (independent of the process locale) and white space as Unicode defines it.
namespace veltrana::tlmx {

// A whole text that is a decimal integer: an optional "+" or "-" and then
// digits only, no spaces, with the value within [min, max]. So "-0" is 0 even
// for an unsigned range, while "-5" is not in one.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text, std::int64_t min, std::int64_t max);

// A whole text that the C library reads as a double in the "C" locale (so
// also "inf", "nan" and hexadecimal forms), without leading white space.
std::optional<double> parseCDouble(std::string_view text);

// The text without leading and trailing white space (Unicode space
// separators and tab), and without line breaks too when asked.
std::string_view trimWhitespace(std::string_view text, bool alsoLineBreaks);

}  // namespace veltrana::tlmx
