#include "Parsers/FrSky/FrSkyValueCode.hpp"

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Parsers/FrSky/FrSkyLineReading.hpp"
#include "Parsers/FrSky/FrSkyRowDecoder.hpp"
#include "Parsers/FrSky/FrSkyRows.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The C library's reading in the C locale, when it takes the whole text.
std::optional<double> cLibrary(std::string_view text) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, c);
    if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

// Stores a number's code as the one quantity of a row and reads it back.
class OneQuantityRows {
public:
    std::optional<double> roundTrip(frsky::ValueCode code, double wide) {
        FrSkyRowDecoder::Values values;
        values.codes[kFrSkyCurrent] = code;
        values.wide[kFrSkyCurrent] = wide;
        rows_.appendRow(Instant(0.0), std::uint64_t{1} << kFrSkyCurrent, values);
        return rows_.value(rows_.size() - 1, kFrSkyCurrent);
    }

private:
    FrSkyRows rows_;
};

// A number cell's text, as the reader reads it, checked through its code
// and through rows holding it: the C library's value to the bit, or no
// value where the C library takes no number. Returns whether a decimal
// code (not a wide value) held it.
bool checkText(std::string_view text, OneQuantityRows& rows) {
    frsky::ValueCode code = frsky::kNoValueCode;
    double wide = 0.0;
    const bool read = FrSkyRowDecoder::parseNumberCode(text, code, wide);
    const std::optional<double> expected = cLibrary(text);
    EXPECT_EQ(read, expected.has_value()) << "'" << text << "'";
    if (!read || !expected) return false;
    EXPECT_NE(code, frsky::kNoValueCode) << text;
    const std::optional<double> stored = rows.roundTrip(code, wide);
    EXPECT_TRUE(stored && (sameBits(*stored, *expected) || (std::isnan(*stored) && std::isnan(*expected))))
        << "'" << text << "' reads back as " << stored.value_or(-1.0) << ", the C library reads " << *expected;
    return frsky::isDecimalCode(code);
}

// Every cell of every shared FrSky log, and each piece of a cell holding
// two numbers: what the reader keeps of it in four bytes reads back as the
// exact double the C library reads from the text.
TEST(FrSkyValueCode, EveryNumberOfTheSharedLogsReadsBackAsTheCLibraryReadsIt) {
    VELTRANA_REQUIRE_SHARED(shared);
    const fs::path root = shared / "realdata" / "frsky";
    if (!fs::is_directory(root)) GTEST_SKIP() << "no FrSky logs in the shared data";
    OneQuantityRows rows;
    std::size_t decimal = 0, numbers = 0;
    std::vector<std::string_view> cells;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".csv") continue;
        const std::string text = test::readText(entry.path().string());
        bool header = true;
        frsky::forEachLine(text, [&](std::string_view line) {
            if (std::exchange(header, false)) return;
            frsky::splitCells(line, cells);
            for (std::string_view cell : cells) {
                const std::string_view trimmed = FrSkyRowDecoder::trimWhitespace(cell);
                std::vector<std::string_view> texts = {trimmed};
                if (const std::size_t space = trimmed.find(' '); space != std::string_view::npos) {
                    texts.push_back(trimmed.substr(0, space));
                    texts.push_back(trimmed.substr(space + 1));
                }
                for (std::string_view t : texts) {
                    if (!cLibrary(t)) continue;
                    ++numbers;
                    if (checkText(t, rows)) ++decimal;
                    if (::testing::Test::HasFailure()) return;
                }
            }
        });
    }
    // The logs' numbers are nearly all short decimals.
    EXPECT_GT(numbers, 500000u);
    EXPECT_GT(decimal, numbers * 95 / 100);
}

// The edges of a code: the largest digits it holds and the first it does
// not, fifteen digits, fourteen decimals, zeros of either sign, texts that
// are numbers only to the C library, and many random plain decimals.
TEST(FrSkyValueCode, EdgesOfTheCodeReadBackAsTheCLibraryReadsThem) {
    OneQuantityRows rows;
    struct Case {
        const char* text;
        bool decimalCode;
    };
    const Case cases[] = {
        {"0", true},          {"-0", false},          {"-0.000", false},      {"0.000", true},
        {"134217727", true},  {"-134217727", true},   {"13421772.7", true},   {"0.0134217727", true},
        {"134217728", false}, {"-134217728", false},  {"1342177.28", false},  {"999999999999999", false},
        {"0.00000000000001", true}, {"-0.00000000000009", true}, {"9.99999999999999", false},
        {"00000000000007", true}, {"1e3", false},     {"+5", false},          {"0x10", false},
        {"inf", false},       {"-nan", false},        {"1234567890123456789", false}, {"4.9e-324", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(checkText(c.text, rows), c.decimalCode);
    }
    std::mt19937_64 random(20250412);
    for (int i = 0; i < 50000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int whole = 1 + static_cast<int>(random() % 9);
        for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
        if (const int fraction = static_cast<int>(random() % 9)) {
            text += '.';
            for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + random() % 10);
        }
        checkText(text, rows);
        if (HasFailure()) break;
    }
}

// A double given as such (a record appended to rows) reads back as itself,
// whether a decimal code holds it or it is kept apart.
TEST(FrSkyValueCode, ValuesGivenAsDoublesReadBackAsThemselves) {
    const double values[] = {0.0, -0.0, 8.1, -1.264146, 54.357206, 47.000017, 0.1 + 0.2, 1.0 / 3.0,
                             134217727.0, 134217728.0, 1e300, -5e-324, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    FrSkyRows rows;
    for (double v : values) {
        FrSkyRecord record;
        record.rxVoltage = v;
        rows.push_back(record);
    }
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const std::optional<double> back = rows.value(i, kFrSkyRxVoltage);
        ASSERT_TRUE(back) << values[i];
        EXPECT_TRUE(sameBits(*back, values[i]) || (std::isnan(values[i]) && std::isnan(*back))) << values[i];
    }
    EXPECT_TRUE(frsky::isDecimalCode(frsky::codeOfValue(8.1)));
    EXPECT_TRUE(frsky::isDecimalCode(frsky::codeOfValue(-1.264146)));
    EXPECT_EQ(frsky::codeOfValue(1.0 / 3.0), frsky::kWideCode);
}

// Rows filled from several threads at once, each with its own cursor, keep
// every wide value in its row; copies and slices read them, and rows
// appending to values a copy shares leave the copy's as they were.
TEST(FrSkyValueCode, WideValuesFilledFromSeveralThreadsStayWithTheirRows) {
    constexpr std::size_t kRows = 20000;
    constexpr unsigned kThreads = 4;
    auto wideValue = [](std::size_t i) { return 1.0 / 3.0 + static_cast<double>(i); };
    FrSkyRows rows;
    rows.prepareRows(kRows, std::uint64_t{1} << kFrSkyLatitude | std::uint64_t{1} << kFrSkyCurrent);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            FrSkyRows::WideCursor cursor;
            FrSkyRowDecoder::Values values;
            for (std::size_t i = t; i < kRows; i += kThreads) {
                values.codes[kFrSkyLatitude] = frsky::kWideCode;
                values.wide[kFrSkyLatitude] = wideValue(i);
                values.codes[kFrSkyCurrent] = frsky::decimalCode(static_cast<std::int32_t>(i), 1);
                const std::uint64_t present =
                    std::uint64_t{1} << kFrSkyLatitude | (i % 3 ? std::uint64_t{1} << kFrSkyCurrent : 0);
                rows.setRow(i, Instant(static_cast<double>(i)), present, values, cursor);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    auto check = [&](const FrSkyRows& r, std::size_t first) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::size_t row = first + i;
            ASSERT_EQ(r.value(i, kFrSkyLatitude), wideValue(row)) << row;
            EXPECT_EQ(r.has(i, kFrSkyCurrent), row % 3 != 0) << row;
            if (row % 3) {
                EXPECT_EQ(r.value(i, kFrSkyCurrent), static_cast<double>(row) / 10.0) << row;
            }
        }
    };
    check(rows, 0);
    FrSkyRows copy = rows;
    const FrSkyRows slice = rows.slice(100, 200);
    FrSkyRecord extra;
    extra.latitude = 2.0 / 3.0;
    rows.push_back(extra);
    copy.push_back(extra);
    check(slice, 100);
    copy.resize(kRows);
    check(copy, 0);
    EXPECT_EQ(rows.value(kRows, kFrSkyLatitude), 2.0 / 3.0);
    EXPECT_FALSE(rows.has(kRows, kFrSkyCurrent));
}

}  // namespace
}  // namespace veltrana
