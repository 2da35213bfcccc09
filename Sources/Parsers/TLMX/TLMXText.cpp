#include "Parsers/TLMX/TLMXText.hpp"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "Core/Support/PlainDecimal.hpp"

namespace veltrana::tlmx {

std::optional<std::int64_t> parseDecimalInteger(std::string_view text, std::int64_t min, std::int64_t max) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Magnitudes beyond this cannot be in any range asked for; stop there
    // instead of overflowing on a long run of digits.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (magnitude <= kLimit) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > kLimit) magnitude = kLimit + 1;
    }
    std::int64_t value;
    if (negative) {
        if (magnitude > kLimit) return std::nullopt;
        value = magnitude == kLimit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude >= kLimit) return std::nullopt;
        value = static_cast<std::int64_t>(magnitude);
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

namespace {

locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The code point encoded at the start of the text, with its length; nothing
// for a malformed sequence (which is then never white space).
struct CodePoint {
    char32_t value;
    std::size_t length;
};

std::optional<CodePoint> firstCodePoint(std::string_view s) {
    if (s.empty()) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || s.size() < length) return std::nullopt;
    char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return CodePoint{value, length};
}

std::optional<CodePoint> lastCodePoint(std::string_view s) {
    for (std::size_t length = 1; length <= 4 && length <= s.size(); ++length) {
        unsigned char b = static_cast<unsigned char>(s[s.size() - length]);
        if ((b & 0xC0) != 0x80) {
            auto cp = firstCodePoint(s.substr(s.size() - length));
            if (cp && cp->length == length) return cp;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isSpaceSeparatorOrTab(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == 0x0B || c == 0x0C || c == U'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// "-"? digits ("." digits)?
bool isPlainDecimal(std::string_view text) {
    std::size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
    const std::size_t wholeStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == wholeStart) return false;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    const std::size_t fractionStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i == text.size() && i > fractionStart;
}

}  // namespace

std::optional<double> parseCDouble(std::string_view text) {
    if (text.empty() || isAsciiSpace(text.front())) return std::nullopt;
    // The plain decimals a writer puts down ("-12.5") are read without a
    // copy: short ones by one exact division, longer ones by from_chars,
    // both rounding as strtod does. Anything else (signs, exponents, "inf",
    // hexadecimal) goes to the C library.
    if (double shortValue = 0.0; readShortPlainDecimal(text, shortValue)) return shortValue;
    if (isPlainDecimal(text)) {
        double value = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) return value;
    }
    const std::string copy(text);  // strtod needs a terminated text
    if (copy.find('\0') != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::string_view trimWhitespace(std::string_view text, bool alsoLineBreaks) {
    auto isTrimmed = [&](char32_t c) { return isSpaceSeparatorOrTab(c) || (alsoLineBreaks && isLineBreak(c)); };
    while (auto cp = firstCodePoint(text)) {
        if (!isTrimmed(cp->value)) break;
        text.remove_prefix(cp->length);
    }
    while (auto cp = lastCodePoint(text)) {
        if (!isTrimmed(cp->value)) break;
        text.remove_suffix(cp->length);
    }
    return text;
}

std::string_view keptText(std::string_view text) {
    if (text.size() <= kLongestText) return text;
    std::size_t end = kLongestText;
    // Back to the start of the character the cut falls in (a UTF-8
    // continuation byte is 10xxxxxx); a text of no UTF-8 loses at most three
    // bytes more.
    for (std::size_t back = 0; back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
    return text.substr(0, end);
}

}  // namespace veltrana::tlmx
