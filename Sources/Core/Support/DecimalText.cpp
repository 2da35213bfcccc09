#include "Core/Support/DecimalText.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace veltrana {
namespace {

bool appendNonFinite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

}  // namespace

void appendShortestDecimal(std::string& out, double value) {
    if (appendNonFinite(out, value)) return;
    // The scientific form carries the shortest round-trip digits; the
    // layout is then chosen here, since the library's own choice would
    // write 100000.0 as "1e+05".
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* p = buffer;
    const char* end = result.ptr;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[24];
    int digitCount = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[digitCount++] = *p;
        ++p;
    }
    int exponent = 0;
    if (p < end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    char text[64];
    int n = 0;
    if (negative) text[n++] = '-';
    if (exponent < -4 || exponent >= 16) {
        text[n++] = digits[0];
        if (digitCount > 1) {
            text[n++] = '.';
            std::memcpy(text + n, digits + 1, static_cast<std::size_t>(digitCount - 1));
            n += digitCount - 1;
        }
        text[n++] = 'e';
        text[n++] = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) text[n++] = '0';
        n = static_cast<int>(std::to_chars(text + n, text + sizeof text, magnitude).ptr - text);
    } else if (exponent < 0) {
        text[n++] = '0';
        text[n++] = '.';
        for (int i = 0; i < -exponent - 1; ++i) text[n++] = '0';
        std::memcpy(text + n, digits, static_cast<std::size_t>(digitCount));
        n += digitCount;
    } else {
        const int integerDigits = exponent + 1;
        for (int i = 0; i < integerDigits; ++i) text[n++] = i < digitCount ? digits[i] : '0';
        text[n++] = '.';
        if (digitCount > integerDigits) {
            std::memcpy(text + n, digits + integerDigits, static_cast<std::size_t>(digitCount - integerDigits));
            n += digitCount - integerDigits;
        } else {
            text[n++] = '0';
        }
    }
    out.append(text, static_cast<std::size_t>(n));
}

std::string shortestDecimal(double value) {
    std::string out;
    appendShortestDecimal(out, value);
    return out;
}

namespace {

constexpr int kFastDecimals = 9;
constexpr std::uint64_t kPowersOfTen[kFastDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// |value| × 10^decimals rounded to an integer the way the library's exact
// routine rounds (to nearest, ties to even, on the double's exact binary
// value): the double is mantissa × 2^-shift, so the product with the power
// of ten is an exact integer and the shifted-out bits decide the rounding.
// Only for magnitudes below 10^9 and at most nine decimals, which keeps the
// result below 10^18; the library's routine writes every other number.
bool scaleExactly(double magnitude, int decimals, std::uint64_t& scaled) {
    if (decimals < 0 || decimals > kFastDecimals || !(magnitude < 1e9)) return false;
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const auto biasedExponent = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // subnormal: mantissa × 2^-1074
    if (biasedExponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biasedExponent;  // at least 23, since magnitude < 2^30
    }
    if (shift >= 127) {
        scaled = 0;  // the product is below 2^83, far below half a unit
        return true;
    }
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[decimals];
    const unsigned __int128 whole = product >> shift;
    const unsigned __int128 rest = product - (whole << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    scaled = static_cast<std::uint64_t>(whole) + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
    return true;
}

// Writes "whole.fraction" of a scaled value backwards from `end`, with a
// constant divisor per precision.
template <int Decimals>
char* writeScaled(char* end, std::uint64_t scaled) {
    constexpr std::uint64_t unit = kPowersOfTen[Decimals];
    std::uint64_t whole = scaled / unit;
    std::uint64_t fraction = scaled % unit;
    char* p = end;
    for (int i = 0; i < Decimals; ++i) {
        *--p = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    if constexpr (Decimals > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    return p;
}

char* writeScaled(char* end, std::uint64_t scaled, int decimals) {
    switch (decimals) {
        case 0: return writeScaled<0>(end, scaled);
        case 1: return writeScaled<1>(end, scaled);
        case 2: return writeScaled<2>(end, scaled);
        case 3: return writeScaled<3>(end, scaled);
        case 4: return writeScaled<4>(end, scaled);
        case 5: return writeScaled<5>(end, scaled);
        case 6: return writeScaled<6>(end, scaled);
        case 7: return writeScaled<7>(end, scaled);
        case 8: return writeScaled<8>(end, scaled);
        default: return writeScaled<9>(end, scaled);
    }
}

}  // namespace

void appendFixed(std::string& out, double value, int decimals) {
    if (appendNonFinite(out, value)) return;
    std::uint64_t scaled = 0;
    if (scaleExactly(std::fabs(value), decimals, scaled)) {
        char text[32];
        char* end = text + sizeof text;
        char* p = writeScaled(end, scaled, decimals);
        if (std::signbit(value)) *--p = '-';
        out.append(p, end);
        return;
    }
    char buffer[400];  // the largest double has 309 integer digits
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

void appendFixedAsPrinted(std::string& out, double value, int decimals) {
    if (std::isnan(value) && std::signbit(value)) {
        out += "-nan";
        return;
    }
    appendFixed(out, value, decimals);
}

std::string fixedDecimal(double value, int decimals) {
    std::string out;
    appendFixed(out, value, decimals);
    return out;
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace veltrana
