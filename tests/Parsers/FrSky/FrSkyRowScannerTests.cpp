#include "Parsers/FrSky/FrSkyRowScanner.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"
#include "Parsers/FrSky/FrSkyLineReading.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"

namespace veltrana {
namespace {

// Columns a mapping reads, by position: Date and Time, a position cell of
// both numbers when `position` is given, and any others as quantities of
// the row (two of them the same cell when `others` repeats one).
ColumnIndices columnsAt(std::size_t date, std::size_t time, std::optional<std::size_t> position,
                        const std::vector<std::size_t>& others) {
    ColumnIndices indices;
    indices.dateIndex = date;
    indices.timeIndex = time;
    indices.gpsCombinedLatLonIndex = position;
    std::optional<std::size_t>* slots[] = {&indices.rxVoltageIndex,   &indices.currentIndex,
                                           &indices.rssiPrimaryIndex, &indices.fuelPercentIndex,
                                           &indices.temp1Index,       &indices.accelXIndex,
                                           &indices.distanceIndex,    &indices.gpsAltitudeIndex};
    for (std::size_t n = 0; n < others.size() && n < std::size(slots); ++n) *slots[n] = others[n];
    return indices;
}

// A cell's text: mostly a plain decimal, sometimes empty, with white
// space, a sign, an exponent, too many digits or no number at all.
std::string cellText(std::mt19937& random) {
    static const char* const kOdd[] = {"",       "",    " 7",  "7 ",  "+5",    "1e3",  "-0",     "-0.00",
                                       "1.",     ".5",  "nan", "0x1F", "--1",  "OK",   "\"ANGL\"", "12345678901234567",
                                       "134217727", "134217728", "-134217728", "0.00000000000001", "9.99999999999999",
                                       "1\xC2\xA0"};
    if (random() % 4 == 0) return kOdd[random() % std::size(kOdd)];
    std::string text = random() % 3 == 0 ? "-" : "";
    const std::size_t whole = 1 + random() % 6;
    for (std::size_t k = 0; k < whole; ++k) text += static_cast<char>('0' + random() % 10);
    if (random() % 2) {
        text += '.';
        const std::size_t decimals = 1 + random() % 8;
        for (std::size_t k = 0; k < decimals; ++k) text += static_cast<char>('0' + random() % 10);
    }
    return text;
}

// A data line of `count` cells for `indices`: a date and time (now and
// then an unreadable one), two numbers in the position cell (now and then
// something else), other cells from cellText.
std::string lineOf(std::size_t count, const ColumnIndices& indices, std::mt19937& random) {
    std::string line;
    for (std::size_t c = 0; c < count; ++c) {
        if (c) line += ',';
        if (c == indices.dateIndex) {
            line += random() % 50 ? "2025-04-12" : "2025-13-12";
        } else if (c == indices.timeIndex) {
            line += random() % 50 ? "13:46:07.920" : "13:46";
        } else if (indices.gpsCombinedLatLonIndex && c == *indices.gpsCombinedLatLonIndex) {
            line += random() % 10 ? cellText(random) + " " + cellText(random) : cellText(random);
        } else {
            line += cellText(random);
        }
    }
    return line;
}

struct Decoded {
    std::size_t cells = 0;
    std::string failure;
    Instant instant;
    std::uint64_t present = 0;
    FrSkyRowDecoder::Values values;
};

// What the line cut at every comma gives decodeRow.
Decoded throughPlainCut(std::string_view line, std::size_t cellCount, const FrSkyRowDecoder::Plan& plan) {
    Decoded d;
    std::vector<std::string_view> cells;
    frsky::splitCells(line, cells);
    d.cells = cells.size();
    if (d.cells != cellCount) return d;
    try {
        FrSkyRowDecoder::LocalClock clock;
        FrSkyRowDecoder::decodeRow(cells, plan, &clock, d.instant, d.present, d.values);
    } catch (const FrSkyError& e) {
        d.failure = e.what();
    }
    return d;
}

Decoded throughScanner(std::string_view line, const frsky::RowScanner& scanner) {
    Decoded d;
    std::vector<std::string_view> cells(scanner.cellCount());
    try {
        FrSkyRowDecoder::LocalClock clock;
        d.cells = scanner.decode(line, &clock, d.instant, d.present, d.values, cells);
    } catch (const FrSkyError& e) {
        d.cells = scanner.cellCount();
        d.failure = e.what();
    }
    return d;
}

// Reading a line in one walk gives the cell count of a plain cut and, when
// that is the header's, the row (or the failure) decodeRow makes from the
// cut, to the bit: wherever the read cells and the commas fall against the
// blocks of bytes compared at once (a line shorter than a block, long runs
// of unread cells, read cells only at the end), with cells that are not
// plain decimals, a cell read twice, and lines of one cell more or fewer.
TEST(FrSkyRowScanner, CountAndRowAreThoseOfAPlainCutDecoded) {
    test::ScopedTimeZone zone("UTC");
    struct Case {
        const char* label;
        std::size_t cellCount;
        ColumnIndices indices;
    };
    const Case cases[] = {
        {"three short cells", 3, columnsAt(0, 1, std::nullopt, {2})},
        {"read cells first, many unread after", 70, columnsAt(0, 1, 21, {2, 3, 12, 25})},
        {"read cells only at the end", 70, columnsAt(66, 67, 68, {69})},
        {"read cells spread", 130, columnsAt(0, 1, 64, {20, 41, 65, 100, 129})},
        {"a cell read twice", 30, columnsAt(0, 1, 2, {24, 24, 29})},
        {"date and time last, numbers first", 12, columnsAt(10, 11, std::nullopt, {0, 1, 5})},
    };
    std::mt19937 random(7);
    std::size_t rows = 0, failures = 0, miscounted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FrSkyRowDecoder::Plan plan(c.indices);
        const frsky::RowScanner scanner(c.cellCount, plan);
        for (int n = 0; n < 600; ++n) {
            const std::size_t count = c.cellCount + (n % 7 == 3 ? 1 : 0) - (n % 11 == 5 ? 1 : 0);
            const std::string line = lineOf(count, c.indices, random);
            const Decoded expected = throughPlainCut(line, c.cellCount, plan);
            const Decoded got = throughScanner(line, scanner);
            ASSERT_EQ(got.cells, expected.cells) << line;
            if (got.cells != c.cellCount) {
                ++miscounted;
                continue;
            }
            ASSERT_EQ(got.failure, expected.failure) << line;
            if (!got.failure.empty()) {
                ++failures;
                continue;
            }
            ++rows;
            EXPECT_EQ(got.instant, expected.instant) << line;
            ASSERT_EQ(got.present, expected.present) << line;
            for (std::size_t k = 0; k < kFrSkyFieldCount; ++k) {
                if (!((got.present >> k) & 1)) continue;
                const double a = got.values.value(k), b = expected.values.value(k);
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "quantity " << k << " of " << line;
            }
        }
    }
    // Every way out was taken.
    EXPECT_GT(rows, 1000u);
    EXPECT_GT(failures, 50u);
    EXPECT_GT(miscounted, 200u);
}

}  // namespace
}  // namespace veltrana
