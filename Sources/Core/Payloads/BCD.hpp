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
// Whether every nibble of the word is a digit: up to eight bytes of a
// payload checked at once, before their numbers are read each by
// packedValue.
inline bool allDigits(std::uint64_t word) {
    const std::uint64_t low = word & 0x0F0F0F0F0F0F0F0Full;
    const std::uint64_t high = (word >> 4) & 0x0F0F0F0F0F0F0F0Full;
    // Adding 6 carries into bit 4 of its byte for a nibble of 10 to 15 only.
    return (((low + 0x0606060606060606ull) | (high + 0x0606060606060606ull)) & 0x1010101010101010ull) == 0;
}

// The number the digits of `word` spell, as packedDigits reads it, for a
// word that allDigits accepts.
// Each byte's two digits as its number, 0 to 99, in its place.
inline std::uint32_t packedBytes(std::uint32_t word) {
    const std::uint32_t low = word & 0x0F0F0F0Fu;
    const std::uint32_t high = (word >> 4) & 0x0F0F0F0Fu;
    return high * 10 + low;
}

inline std::uint32_t packedValue(std::uint32_t word) {
    const std::uint32_t bytes = packedBytes(word);                                 // 0 to 99 each
    const std::uint32_t halves = ((bytes >> 8) & 0x00FF00FFu) * 100 + (bytes & 0x00FF00FFu);  // 0 to 9999 each
    return (halves >> 16) * 10000 + (halves & 0xFFFFu);
}

inline std::optional<std::uint32_t> packedDigits(std::uint32_t word) {
    if (!allDigits(word)) return std::nullopt;
    return packedValue(word);
}

// The bytes from `at` on as one word, the first in the lowest bits: the
// digits of a field stored lowest byte first read in their order.
inline std::uint32_t lowFirst32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}
inline std::uint32_t lowFirst16(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}
inline std::uint64_t lowFirst64(const std::uint8_t* at) {
    return static_cast<std::uint64_t>(lowFirst32(at)) | (static_cast<std::uint64_t>(lowFirst32(at + 4)) << 32);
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
