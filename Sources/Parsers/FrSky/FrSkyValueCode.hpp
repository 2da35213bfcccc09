#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "Core/Support/PlainDecimal.hpp"
#include "Parsers/FrSky/FrSkyRecord.hpp"

// A quantity of a FrSky row in four bytes. Nearly every number a log holds
// is a short plain decimal ("-42", "8.1", "54.357206"): kept as its digits
// and its count of decimals, it reads back through the very division that
// reading its text makes (plainDecimalValue), so as the same double, and
// reading a log divides nothing. Half a double's width: a long log's rows
// fill half as much fresh memory, which costs more than decoding them.
namespace veltrana::frsky {

// The low four bits: 1 + the count of decimals (so 1 to 15), the other 28
// bits the digits, signed. Low bits 0 mark the other codes: 0 no value (so
// that zeroed memory holds rows without quantities), 1 a negative zero, and
// n >= 2 a value kept apart, at index n - 2 of the rows' wide values (a
// number of more digits, with an exponent, or given as a double).
using ValueCode = std::uint32_t;

inline constexpr ValueCode kNoValueCode = 0;
inline constexpr ValueCode kNegativeZeroCode = 1u << 4;
// A row's value that its code cannot hold: in a row being made, the value
// waits beside the code (RowValues::wide) for a place among the wide values.
inline constexpr ValueCode kWideCode = 2u << 4;
inline constexpr std::uint32_t kWideIndexCount = (1u << 28) - 2;
inline constexpr std::uint64_t kLargestCodedDigits = (std::uint64_t{1} << 27) - 1;

inline bool isDecimalCode(ValueCode code) { return (code & 15u) != 0; }
inline bool isWideCode(ValueCode code) { return !isDecimalCode(code) && code >= kWideCode; }
inline std::uint32_t wideIndex(ValueCode code) { return (code >> 4) - 2; }
inline ValueCode codeOfWideIndex(std::uint32_t index) { return (index + 2) << 4; }

inline ValueCode decimalCode(std::int32_t digits, int decimals) {
    return (static_cast<ValueCode>(digits) << 4) | static_cast<ValueCode>(decimals + 1);
}

// The value of a decimal code: its digits over its power of ten, the
// division plainDecimalValue makes (the sign taken before or after it gives
// the same double).
inline double decimalCodeValue(ValueCode code) {
    static constexpr std::array<double, 16> kDivisors = {
        0.0, kExactPowersOfTen[0], kExactPowersOfTen[1], kExactPowersOfTen[2], kExactPowersOfTen[3],
        kExactPowersOfTen[4], kExactPowersOfTen[5], kExactPowersOfTen[6], kExactPowersOfTen[7], kExactPowersOfTen[8],
        kExactPowersOfTen[9], kExactPowersOfTen[10], kExactPowersOfTen[11], kExactPowersOfTen[12],
        kExactPowersOfTen[13], kExactPowersOfTen[14]};
    return static_cast<double>(static_cast<std::int32_t>(code) >> 4) / kDivisors[code & 15u];
}

// The code of a short plain decimal's parts; kWideCode, with its value in
// `wide`, when its digits do not fit.
inline ValueCode codeOfParts(const PlainDecimalParts& parts, double& wide) {
    if (parts.digits > kLargestCodedDigits) {
        wide = plainDecimalValue(parts);
        return kWideCode;
    }
    if (parts.digits == 0 && parts.negative) return kNegativeZeroCode;
    const auto digits = static_cast<std::int32_t>(parts.digits);
    return decimalCode(parts.negative ? -digits : digits, parts.decimals);
}

// A decimal code that reads back as exactly `value` (at most nine decimals),
// or the negative zero's; kWideCode when there is none.
inline ValueCode codeOfValue(double value) {
    if (value == 0.0) return std::signbit(value) ? kNegativeZeroCode : decimalCode(0, 0);
    if (!(std::fabs(value) <= static_cast<double>(kLargestCodedDigits))) return kWideCode;  // NaN too
    for (int decimals = 0; decimals <= 9; ++decimals) {
        const double scaled = std::nearbyint(value * kExactPowersOfTen[decimals]);
        if (std::fabs(scaled) > static_cast<double>(kLargestCodedDigits)) break;
        const ValueCode code = decimalCode(static_cast<std::int32_t>(scaled), decimals);
        if (decimalCodeValue(code) == value) return code;
    }
    return kWideCode;
}

// One row's quantities as they are decoded: each one's code, and the value
// of those whose code is kWideCode.
struct RowValues {
    std::array<ValueCode, kFrSkyFieldCount> codes{};
    std::array<double, kFrSkyFieldCount> wide{};

    void set(std::size_t k, ValueCode code, double wideValue) {
        codes[k] = code;
        wide[k] = wideValue;
    }
    void set(std::size_t k, double value) { set(k, codeOfValue(value), value); }
    // Quantity k's value; its code is not kNoValueCode.
    double value(std::size_t k) const {
        const ValueCode code = codes[k];
        if (isDecimalCode(code)) return decimalCodeValue(code);
        return code == kNegativeZeroCode ? -0.0 : wide[k];
    }
};

}  // namespace veltrana::frsky
