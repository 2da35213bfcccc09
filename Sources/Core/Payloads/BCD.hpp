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

// The number the hexadecimal digits of `word` spell, when every one is a
// digit (0x1234 → 1234); nothing when any is 10 to 15. All eight nibbles
// are read side by side: a byte's two first, then pairs of bytes, then the
// two halves.
inline std::optional<std::uint32_t> packedDigits(std::uint32_t word) {
    const std::uint32_t low = word & 0x0F0F0F0Fu;
    const std::uint32_t high = (word >> 4) & 0x0F0F0F0Fu;
    // Adding 6 carries into bit 4 of its byte for a nibble of 10 to 15 only.
    if (((low + 0x06060606u) | (high + 0x06060606u)) & 0x10101010u) return std::nullopt;
    const std::uint32_t bytes = high * 10 + low;                                 // 0 to 99 each
    const std::uint32_t halves = ((bytes >> 8) & 0x00FF00FFu) * 100 + (bytes & 0x00FF00FFu);  // 0 to 9999 each
    return (halves >> 16) * 10000 + (halves & 0xFFFFu);
}

// The number the bytes' digits spell, in the order given (at most four
// bytes), when every nibble is a digit (0x12, 0x34 → 1234); nothing when any
// nibble is 10 to 15, whose texts the functions above read instead.
// Decoders take it as a fast path: the same digits read through a text give
// the same number. Inline: GPS records call it several times each, once per
// record read.
inline std::optional<std::uint32_t> digits(std::initializer_list<std::uint8_t> bytes) {
    std::uint32_t word = 0;
    for (std::uint8_t b : bytes) word = (word << 8) | b;
    return packedDigits(word);
}

// The number "whole.decimals" of a text split with `decimals` decimal places.
double decimalValue(std::string_view text, std::size_t decimals);

}  // namespace veltrana::bcd
