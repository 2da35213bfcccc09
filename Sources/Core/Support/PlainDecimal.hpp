#pragma once

#include <cstdint>
#include <string_view>

namespace veltrana {

// The parts of a short plain decimal ("-42", "8.1", "54.357206"): its
// digits as one whole number (at most fifteen of them, so below 2^53), how
// many of them follow the point, and its sign.
struct PlainDecimalParts {
    std::uint64_t digits = 0;
    int decimals = 0;
    bool negative = false;
};

// The short plain decimal at the start of [p, end), read up to the first
// byte that cannot continue it: where it ends, and its parts; null when
// none starts there or it has more than fifteen digits. A text is one
// exactly when it ends at the text's end.
inline const char* readShortPlainDecimalAt(const char* p, const char* const end, PlainDecimalParts& parts) {
    if (p == end) return nullptr;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    int count = 0;
    const char* const wholeStart = p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
        ++count;
        ++p;
    }
    if (p == wholeStart) return nullptr;
    int decimals = 0;
    if (p < end && *p == '.') {
        const char* const fractionStart = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
            ++count;
            ++p;
        }
        decimals = static_cast<int>(p - fractionStart);
        if (decimals == 0) return nullptr;
    }
    // Fifteen digits stay below 2^53. Longer texts may wrap the (unsigned)
    // sum, harmlessly: the count sends them to the full conversion.
    if (count > 15) return nullptr;
    parts = {digits, decimals, negative};
    return p;
}

// Whether the whole text is a short plain decimal, with its parts; false
// for any other text (white space, a sign "+", an exponent, more digits,
// "1." or ".5").
inline bool scanShortPlainDecimal(std::string_view text, PlainDecimalParts& parts) {
    if (text.empty()) return false;
    const char* const end = text.data() + text.size();
    PlainDecimalParts read;
    if (readShortPlainDecimalAt(text.data(), end, read) != end) return false;
    parts = read;
    return true;
}

// Powers of ten that are exact doubles, 10^0 to 10^15.
inline constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A short plain decimal, which is nearly every number a log holds: its
// digits as a whole number and its power of ten are both exact doubles, so
// their quotient is the correctly rounded value, the one the C library's
// conversion gives. False for any other text, which the full conversion
// then reads.
inline double plainDecimalValue(const PlainDecimalParts& parts) {
    const double quotient = static_cast<double>(parts.digits) / kExactPowersOfTen[parts.decimals];
    return parts.negative ? -quotient : quotient;
}

inline bool readShortPlainDecimal(std::string_view text, double& value) {
    PlainDecimalParts parts;
    if (!scanShortPlainDecimal(text, parts)) return false;
    value = plainDecimalValue(parts);
    return true;
}

}  // namespace veltrana
