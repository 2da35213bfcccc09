#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace veltrana::bcd {

// The decimal texts of the byte's high and low nibble, concatenated. A
// proper BCD byte gives its two digits (0x47 → "47"); a nibble of 10 to 15
// gives two characters (0xA5 → "105"), so a text may be longer than the
// number of digits the field was meant to hold.
void appendText(std::string& out, std::uint8_t byte);

// The texts of several bytes in the order given.
std::string text(std::initializer_list<std::uint8_t> bytes);

// A text read as a plain decimal number; 0 when it does not parse.
double parseNumber(std::string_view text);

// A text read as an unsigned 8-bit integer; 0 when it does not parse or is above 255.
std::uint8_t parseUInt8(std::string_view text);

// Splits a text into its whole part and its last `decimals` characters; a
// text of at most `decimals` characters has the whole part "0".
struct Split {
    std::string whole;
    std::string decimals;
};
Split split(std::string_view text, std::size_t decimals);

// The number the bytes' digits spell, in the order given, when every
// nibble is a digit (0x12, 0x34 → 1234); nothing when any nibble is 10 to
// 15, whose texts the functions above read instead. Decoders take it as a
// fast path: the same digits read through a text give the same number.
// Inline: GPS records call it several times each, once per record read.
inline std::optional<std::uint32_t> digits(std::initializer_list<std::uint8_t> bytes) {
    std::uint32_t value = 0;
    unsigned invalid = 0;
    for (std::uint8_t b : bytes) {
        const unsigned high = b >> 4;
        const unsigned low = b & 0x0F;
        // Adding 6 carries into bit 4 for a nibble of 10 to 15 only.
        invalid |= ((high + 6) | (low + 6)) & 0x10;
        value = value * 100 + high * 10 + low;
    }
    if (invalid) return std::nullopt;
    return value;
}

// The number "whole.decimals" of a text split with `decimals` decimal places.
double decimalValue(std::string_view text, std::size_t decimals);

}  // namespace veltrana::bcd
