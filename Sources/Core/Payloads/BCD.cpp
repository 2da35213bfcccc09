/*
 * Turns BCD bytes into decimal text and such text into numbers. Text comes from appendText nibble
 * by nibble, and decimalValue places the decimal point by way of split before parseNumber reads
 * it.
 */
#include "Core/Payloads/BCD.hpp"

#include <charconv>

namespace veltrana::bcd {
namespace {

// Expects 0 to 15. A nibble of 13 first writes '1', then the remaining 3, giving "13".
void appendNibble(std::string& out, unsigned nibble) {
    if (nibble >= 10) {
        out.push_back('1');
        nibble -= 10;
    }
    out.push_back(static_cast<char>('0' + nibble));
}

}  // namespace

void appendText(std::string& out, std::uint8_t byte) {
    appendNibble(out, byte >> 4);
    appendNibble(out, byte & 0x0F);
}

std::string text(std::initializer_list<std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) appendText(out, b);
    return out;
}

double parseNumber(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // Requires the whole text to be used: "12x" stops at the x and gives 0, not 12.
    if (ec != std::errc() || ptr != end) return 0.0;
    return value;
}

std::uint8_t parseUInt8(std::string_view text) {
    std::uint8_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return 0;
    return value;
}

Split split(std::string_view text, std::size_t decimals) {
    if (text.size() <= decimals) return {"0", std::string(text)};
    return {std::string(text.substr(0, text.size() - decimals)), std::string(text.substr(text.size() - decimals))};
}

// "1234" with 2 decimals splits into "12" and "34" and is read as 12.34.
double decimalValue(std::string_view text, std::size_t decimals) {
    Split parts = split(text, decimals);
    return parseNumber(parts.whole + "." + parts.decimals);
}

}  // namespace veltrana::bcd
