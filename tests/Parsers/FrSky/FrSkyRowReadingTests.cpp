#include "Parsers/FrSky/FrSkyRowPayloads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Parsers/FrSky/FrSkyRows.hpp"
#include "Parsers/FrSky/FrSkyValueCode.hpp"

namespace veltrana {
namespace {

using frsky::decimalCode;
using frsky::decimalCodeValue;
using frsky::kLargestReadings;
using frsky::RowFields;
using frsky::ValueCode;

constexpr std::int64_t kLargestDigits = (std::int64_t{1} << 27) - 1;

// Rows of one quantity each, quantity k holding each code in turn.
FrSkyRows rowsOf(std::size_t k, const std::vector<ValueCode>& codes) {
    FrSkyRows rows;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        FrSkyRows::Values values;
        values.set(k, codes[i], 0.0);
        rows.appendRow(Instant(1'700'000'000.0 + static_cast<double>(i)), std::uint64_t{1} << k, values);
    }
    return rows;
}

// A session's rows tell a reading from a code's digits, without its value:
// for every quantity, every count of decimals a code can hold and the
// digits on either side of each bound (and the largest a code holds), the
// answer is the one the value itself gives, and the one a decoded record
// gives.
TEST(FrSkyRowReading, DigitsAtEachBoundReadAsTheirValueDoes) {
    for (std::size_t k = 0; k < kFrSkyFieldCount; ++k) {
        std::vector<ValueCode> codes;
        for (int decimals = 0; decimals <= 14; ++decimals) {
            const double scaled = kLargestReadings[k] * std::pow(10.0, decimals);
            std::vector<std::int64_t> digits = {kLargestDigits, 0, 1};
            if (scaled <= static_cast<double>(kLargestDigits)) {
                const auto bound = static_cast<std::int64_t>(scaled);
                for (std::int64_t d : {bound - 1, bound, bound + 1}) {
                    if (d <= kLargestDigits) digits.push_back(d);
                }
            }
            for (std::int64_t d : digits) {
                codes.push_back(decimalCode(static_cast<std::int32_t>(d), decimals));
                codes.push_back(decimalCode(static_cast<std::int32_t>(-d), decimals));
            }
        }
        const FrSkyRows rows = rowsOf(k, codes);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const double value = decimalCodeValue(codes[i]);
            const bool expected = std::fabs(value) <= kLargestReadings[k];
            const std::string what = "quantity " + std::to_string(k) + ", value " + std::to_string(value) +
                                     " (code " + std::to_string(codes[i]) + ")";
            EXPECT_EQ(frsky::hasReading(RowFields{rows, i}, k), expected) << what;
            EXPECT_EQ(frsky::readingOf(RowFields{rows, i}, k).has_value(), expected) << what;
            const FrSkyRecord record = rows.row(i);
            EXPECT_EQ(frsky::hasReading(frsky::RecordFields{record}, k), expected) << what;
        }
    }
}

// Codes that are not decimal ones: no value is no reading, a negative zero
// and a wide value within the bound are readings, a wide value past it
// (or not finite) is none.
TEST(FrSkyRowReading, OtherCodesReadAsTheirValueDoes) {
    constexpr std::size_t k = kFrSkyLatitude;
    struct Case {
        double value;
        bool reading;
    };
    const Case cases[] = {
        {-0.0, true}, {89.123456789012345, true}, {90.00000000000001, false}, {-1e308, false}, {NAN, false},
    };
    FrSkyRows rows;
    for (const Case& c : cases) {
        FrSkyRows::Values values;
        values.set(k, c.value);
        rows.appendRow(Instant(1'700'000'000.0 + static_cast<double>(rows.size())), std::uint64_t{1} << k, values);
    }
    rows.appendRow(Instant(1'700'000'100.0), 0, FrSkyRows::Values{});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(frsky::isDecimalCode(rows.code(i, k))) << cases[i].value;
        EXPECT_EQ(frsky::hasReading(RowFields{rows, i}, k), cases[i].reading) << cases[i].value;
    }
    EXPECT_FALSE(frsky::hasReading(RowFields{rows, std::size(cases)}, k));
}

}  // namespace
}  // namespace veltrana
