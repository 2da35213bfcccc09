#pragma once

#include <cstdint>
#include <string_view>

namespace veltrana {

// A short plain decimal ("-42", "8.1", "54.357206"), which is nearly every
// number a log holds: its digits as a whole number and its power of ten
// are both exact doubles, so their quotient is the correctly rounded value,
// the one the C library's conversion gives. False for any other text (white
// space, a sign "+", an exponent, more than fifteen digits), which the full
// conversion then reads.
inline bool readShortPlainDecimal(std::string_view text, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p == end) return false;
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
    if (p == wholeStart) return false;
    int decimals = 0;
    if (p < end && *p == '.') {
        const char* const fractionStart = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
            ++count;
            ++p;
        }
        decimals = static_cast<int>(p - fractionStart);
        if (decimals == 0) return false;
    }
    // Fifteen digits stay below 2^53. Longer texts may wrap the (unsigned)
    // sum, harmlessly: the count sends them to the full conversion.
    if (p != end || count > 15) return false;
    const double quotient = static_cast<double>(digits) / kPowersOfTen[decimals];
    value = negative ? -quotient : quotient;
    return true;
}

}  // namespace veltrana
