#pragma once

#include <cstddef>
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

// The longest text the reader keeps (a model's name, type or bind
// information, a session's id): names of a few dozen characters are what
// radios write, so a longer text is no name but damage or a crafted file,
// which pages and exports would otherwise carry whole.
inline constexpr std::size_t kLongestText = 1024;

// The deepest nesting of elements a document may have: far deeper than any
// the writer makes (four levels), and shallow enough that what a reader
// keeps of the elements open at once stays small.
inline constexpr int kDeepestNesting = 256;

// The most attributes of one element the reader takes, in document order:
// many times the dozen the writer gives any element, and few enough that
// the parser's list of them stays small. An element of millions is no
// record but damage or a crafted file.
inline constexpr std::size_t kMostAttributesRead = 256;

// The text as kept: whole when it is at most kLongestText bytes, else its
// first kLongestText bytes less a character they would cut in two.
std::string_view keptText(std::string_view text);

}  // namespace veltrana::tlmx
