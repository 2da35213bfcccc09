#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/Support/DecimalText.hpp"
#include "Core/Support/Format.hpp"

using namespace veltrana;

TEST(DecimalText, ShortestDecimalKeepsWholeValuesAndAvoidsExponentsForOrdinaryMagnitudes) {
    const std::pair<double, const char*> cases[] = {
        {35.0, "35.0"},
        {47.3769, "47.3769"},
        {-8.5, "-8.5"},
        {100000.0, "100000.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {-2.5e-07, "-2.5e-07"},
        {123456789.125, "123456789.125"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(shortestDecimal(value), text) << value;
}

TEST(DecimalText, ShortestDecimalReadsBackAsTheSameDouble) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> exponent(-8.0, 20.0);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(rng) * std::pow(10.0, exponent(rng));
        const std::string text = shortestDecimal(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

TEST(DecimalText, FixedMatchesPrintfInTheCLocaleIncludingTies) {
    const std::pair<double, int> cases[] = {
        {47.5, 8},   {0.125, 2}, {0.375, 2}, {2.5, 0},     {3.5, 0},       {-0.05, 1}, {1e21, 1},
        {-0.0, 1},   {0.0, 8},   {5.145, 2}, {412.36, 1},  {-179.99999999, 8}, {1234.5678, 0},
    };
    for (const auto& [value, decimals] : cases) {
        EXPECT_EQ(fixedDecimal(value, decimals), cformat("%.*f", decimals, value)) << value << " " << decimals;
    }
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> any(-1000.0, 1000.0);
    for (int i = 0; i < 20000; ++i) {
        const double value = any(rng);
        const int decimals = i % 9;
        ASSERT_EQ(fixedDecimal(value, decimals), cformat("%.*f", decimals, value)) << value;
    }
}

// Short fixed texts are written by exact integer arithmetic rather than the
// library's routine; both must give printf's digits at every magnitude and
// precision, at exact ties, at the edge where the library takes over again,
// and for numbers too small to show.
TEST(DecimalText, FixedMatchesPrintfAcrossMagnitudesTiesAndTheFastRangesEdges) {
    const std::pair<double, int> cases[] = {
        {0.5, 0},          {1.5, 0},          {-2.5, 0},        {0.045, 2},      {1.005, 2},
        {999999999.5, 0},  {999999999.9999, 3}, {1e9, 2},      {-1e9 + 0.5, 9}, {999999999.123456789, 9},
        {4.9e-324, 9},     {-4.9e-324, 2},    {2.2250738585072014e-308, 1}, {0.0000000005, 9},
        {0.0000000015, 9}, {0.0000000025, 9}, {123.456, 10},   {0.1, 17},      {9.5, 0},
    };
    for (const auto& [value, decimals] : cases) {
        EXPECT_EQ(fixedDecimal(value, decimals), cformat("%.*f", decimals, value)) << value << " " << decimals;
    }
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_int_distribution<int> exponent(-40, 34);
    for (int i = 0; i < 200000; ++i) {
        // Random mantissas over about 24 binary orders of magnitude on each
        // side of 1, positive and negative.
        const double value = std::ldexp(static_cast<double>(bits(rng) >> 11), exponent(rng) - 53) *
                             (i % 2 ? -1.0 : 1.0);
        const int decimals = i % 11;
        ASSERT_EQ(fixedDecimal(value, decimals), cformat("%.*f", decimals, value)) << value << " " << decimals;
    }
    // Exact ties at every precision: odd multiples of a half unit that
    // binary doubles hold exactly.
    for (int decimals = 0; decimals <= 9; ++decimals) {
        for (int k = 1; k < 2000; k += 2) {
            const double value = std::ldexp(static_cast<double>(k), -(decimals + 1)) ;
            ASSERT_EQ(fixedDecimal(value, decimals), cformat("%.*f", decimals, value)) << value << " " << decimals;
        }
    }
}

TEST(DecimalText, TextsDoNotFollowTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(shortestDecimal(12.5), "12.5");
    EXPECT_EQ(fixedDecimal(12.5, 2), "12.50");
    std::setlocale(LC_ALL, saved.c_str());
}

// The report's data lines print through this one; whatever printf wrote
// before, including every non-finite form, it must write now.
TEST(DecimalText, FixedAsPrintedMatchesPrintfAlsoForNonFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double value : {nan, -nan, inf, -inf, -0.0, 0.005, -0.05, 2.675, 1e300, -1e-300}) {
        for (int decimals : {0, 1, 2, 7}) {
            std::string out = "x";
            appendFixedAsPrinted(out, value, decimals);
            std::string expected = "x";
            expected += cformat("%.*f", decimals, value);
            EXPECT_EQ(out, expected) << value << " " << decimals;
        }
    }
}

namespace {

// Every value a report line's number can take that needs care: ties at each
// precision, negative zero, the fast range's edges, subnormals, magnitudes
// printed by the library, and the non-finite forms.
std::vector<double> awkwardValues() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,   -0.0,  0.5,    -0.5,   1.5,    2.5,      0.05,     -0.05,   0.125,
                                  0.375, 2.675, 1.005,  5.145,  0.045,  -179.99999995, 999999999.5, -999999999.5,
                                  1e9,   -1e9,  1e9 - 1e-7, 4294967295.5, 1e15,  1e21,    -1e300,  1.7976931348623157e308,
                                  4.9e-324, -4.9e-324, 2.2250738585072014e-308, 1e-300, 65535 / 100.0,
                                  -32768 / 10.0, -32768 / 10.0 * 9.0 / 5.0 + 32.0, 9999 / 10.0 * 1.15078,
                                  nan,   -nan,  inf,    -inf};
    for (int decimals = 0; decimals <= 9; ++decimals) {
        for (int k = 1; k < 40; k += 2) values.push_back(std::ldexp(static_cast<double>(k), -(decimals + 1)));
    }
    // Either side of 2^-11, where a scaled number's dropped bits stop
    // fitting the product's low word, and of the powers of two around it.
    for (int exponent = -13; exponent <= -9; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 1.0), 3 * power}) {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    return values;
}

std::string throughTail(std::size_t room, const std::function<void(TextTail&)>& write) {
    std::string out = "lead:";
    {
        TextTail tail(out, room);
        write(tail);
    }
    // The same pieces through a text buffer, whose room is not filled
    // first and which grows from a few characters on.
    TextBuffer buffer;
    buffer.append("lead:");
    {
        TextTail tail(buffer, room);
        write(tail);
    }
    EXPECT_EQ(buffer.view(), out) << "room " << room;
    return out;
}

}  // namespace

// Report lines are written through a tail on their buffer: its numbers must
// be the very texts of the appending functions (and so of printf), whatever
// room is left when a number starts, including none.
TEST(DecimalText, TailWritesTheSameNumbersAsTheAppendingFunctions) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{23}, std::size_t{200}}) {
        for (const double value : awkwardValues()) {
            for (int decimals = 0; decimals <= 10; ++decimals) {
                std::string expected = "lead:x";
                appendFixedAsPrinted(expected, value, decimals);
                expected += "|";
                appendFixedAsPrinted(expected, value, decimals);
                const std::string written = throughTail(room, [&](TextTail& tail) {
                    tail.character('x');
                    tail.fixed(value, decimals);
                    tail.text("|");
                    tail.fixed(value, decimals);
                });
                ASSERT_EQ(written, expected) << value << " " << decimals << " room " << room;
                ASSERT_EQ(written, "lead:x" + cformat("%.*f|%.*f", decimals, value, decimals, value))
                    << value << " " << decimals;
            }
        }
    }
    std::mt19937_64 rng(23);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_int_distribution<int> exponent(-40, 34);
    std::string expected = "lead:";
    std::vector<std::pair<double, int>> values;
    for (int i = 0; i < 100000; ++i) {
        const double value =
            std::ldexp(static_cast<double>(bits(rng) >> 11), exponent(rng) - 53) * (i % 2 ? -1.0 : 1.0);
        values.emplace_back(value, i % 10);
        appendFixedAsPrinted(expected, value, i % 10);
        expected += ' ';
    }
    // One tail over all of them: it grows many times on the way.
    EXPECT_EQ(throughTail(3,
                          [&](TextTail& tail) {
                              for (const auto& [value, decimals] : values) {
                                  tail.fixed(value, decimals);
                                  tail.character(' ');
                              }
                          }),
              expected);
}

TEST(DecimalText, TailWritesIntegersTextsAndHexBytesAsAppended) {
    const std::int64_t integers[] = {0, -1, 1, 9, 10, -128, 127, 65535, -32768, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    const std::uint64_t unsigneds[] = {0, 9, 10, 99, 100, 255, 65535, std::numeric_limits<std::uint64_t>::max()};
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF, 0x7E, 0x01};
    for (const std::size_t room : {std::size_t{0}, std::size_t{2}, std::size_t{64}}) {
        std::string expected = "lead:";
        for (const std::int64_t value : integers) {
            appendInteger(expected, value);
            expected += "°, ";
        }
        for (const std::uint64_t value : unsigneds) {
            appendUnsigned(expected, value);
            expected += std::string_view("ab");
        }
        for (std::size_t count = 0; count <= std::size(bytes); ++count) {
            for (std::size_t i = 0; i < count; ++i) {
                if (i) expected += ' ';
                expected += cformat("%02X", bytes[i]);
            }
            expected += '/';
        }
        EXPECT_EQ(throughTail(room,
                              [&](TextTail& tail) {
                                  for (const std::int64_t value : integers) {
                                      tail.integer(value);
                                      tail.text("°, ");
                                  }
                                  for (const std::uint64_t value : unsigneds) {
                                      tail.unsignedInteger(value);
                                      tail.text(std::string_view("abc", 2));
                                  }
                                  for (std::size_t count = 0; count <= std::size(bytes); ++count) {
                                      tail.hexBytes(bytes, count);
                                      tail.character('/');
                                  }
                              }),
                  expected)
            << "room " << room;
    }
}

// A stretch writes the tail's texts through its own position, opening room
// only once: numbers the library writes (huge, not finite) must leave the
// room for the rest open again, whatever room the tail had to begin with.
TEST(DecimalText, StretchWritesWhatTheTailWrites) {
    const std::int64_t integers[] = {0, -1, 7, 42, 99, 100, -128, 65535, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    for (const std::size_t room : {std::size_t{0}, std::size_t{5}, std::size_t{300}}) {
        for (const double value : awkwardValues()) {
            std::string expected = "lead:";
            throughTail(room, [&](TextTail& tail) {
                tail.text("x=");
                tail.fixed<1>(value);
                tail.character(',');
                tail.fixed<2>(value);
                tail.text(std::string_view("°; "));
                tail.fixed<5>(value);
                tail.fixed<7>(-value);
                tail.fixed<8>(value);
                tail.text(" h");
                tail.hexBytes(reinterpret_cast<const std::uint8_t*>("\x3c"), 1);
                for (const std::int64_t integer : integers) {
                    tail.integer(integer);
                    tail.unsignedInteger(static_cast<std::uint64_t>(integer));
                }
                expected = std::string(tail.since(0));
            });
            const std::string written = throughTail(room, [&](TextTail& tail) {
                TailStretch<12 + 5 * kStretchNumberRoom + 4 + 20 * kStretchNumberRoom> out(tail);
                out.text("x=");
                out.fixed<1>(value);
                out.character(',');
                out.fixed<2>(value);
                out.text(std::string_view("°; "));
                out.fixed<5>(value);
                out.fixed<7>(-value);
                out.fixed<8>(value);
                out.text(" h");
                out.hexByte(0x3c);
                for (const std::int64_t integer : integers) {
                    out.integer(integer);
                    out.unsignedInteger(static_cast<std::uint64_t>(integer));
                }
            });
            ASSERT_EQ(written, expected) << value << " room " << room;
        }
    }
}

// A whole number of steps is written as its digits with the point put in;
// that must be the very text printf gives for the divided double, at both
// ends of the range and at every carry into the whole.
TEST(DecimalText, ScaledIntegerWritesWhatPrintfWritesForTheQuotient) {
    struct Case {
        std::int32_t raw;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, "0.0"},  // no sign: 0 / 10.0 is a positive zero
        {0, 2, "0.00"},
        {-1, 2, "-0.01"},
        {-9, 1, "-0.9"},
        {5, 2, "0.05"},
        {99, 2, "0.99"},
        {100, 2, "1.00"},
        {-100, 2, "-1.00"},
        {999, 1, "99.9"},
        {1000, 1, "100.0"},
        {65535, 2, "655.35"},
        {-32768, 1, "-3276.8"},
        {std::numeric_limits<std::int32_t>::max(), 1, "214748364.7"},
        {std::numeric_limits<std::int32_t>::min(), 4, "-214748.3648"},
        {std::numeric_limits<std::int32_t>::min() + 1, 3, "-2147483.647"},
    };
    auto scaled = [](std::int32_t raw, int decimals) {
        return throughTail(0, [&](TextTail& tail) {
            TailStretch<kStretchNumberRoom> out(tail);
            switch (decimals) {
                case 1: return out.scaledInteger<1>(raw);
                case 2: return out.scaledInteger<2>(raw);
                case 3: return out.scaledInteger<3>(raw);
                default: return out.scaledInteger<4>(raw);
            }
        });
    };
    auto printed = [](std::int32_t raw, int decimals) {
        const double divisor = decimals == 1 ? 10.0 : decimals == 2 ? 100.0 : decimals == 3 ? 1000.0 : 10000.0;
        return "lead:" + cformat("%.*f", decimals, raw / divisor);
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaled(c.raw, c.decimals), std::string("lead:") + c.text) << c.raw;
        EXPECT_EQ(printed(c.raw, c.decimals), std::string("lead:") + c.text) << c.raw;
    }
    // Every 16-bit field's value, signed and unsigned, at the precisions
    // the payloads use; a sweep of the wider range at the others.
    for (const int decimals : {1, 2}) {
        for (std::int32_t raw = -32768; raw <= 65535; ++raw) {
            ASSERT_EQ(scaled(raw, decimals), printed(raw, decimals)) << raw << " at " << decimals;
        }
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    for (int i = 0; i < 20000; ++i) {
        const std::int32_t raw = any(random);
        for (const int decimals : {1, 2, 3, 4}) {
            ASSERT_EQ(scaled(raw, decimals), printed(raw, decimals)) << raw << " at " << decimals;
        }
    }
}

// Whole numbers of up to eight digits are stored as one word with their
// leading zeros shifted out: every count of digits, both sides of each
// boundary, and a sweep, as the library writes them.
TEST(DecimalText, UnsignedIntegersOfEveryDigitCountAreWrittenAsTheLibraryWrites) {
    std::vector<std::uint64_t> values = {0, 1, 9, 10, 99, 100, 101, 109, 110, 190, 200, 999};
    for (std::uint64_t power = 1000; power <= 10000000000ULL; power *= 10) {
        for (const std::uint64_t value : {power - 1, power, power + 1, power * 2 - 1, power * 9 + 9}) values.push_back(value);
    }
    values.push_back(std::numeric_limits<std::uint32_t>::max());
    values.push_back(std::numeric_limits<std::uint64_t>::max());
    std::mt19937_64 random(11);
    for (int i = 0; i < 200000; ++i) values.push_back(random() % 100000000);
    for (const std::uint64_t value : values) {
        const std::string written = throughTail(0, [&](TextTail& tail) {
            TailStretch<kStretchNumberRoom + 1> out(tail);
            out.unsignedInteger(value);
            out.character('|');
        });
        ASSERT_EQ(written, "lead:" + std::to_string(value) + "|") << value;
    }
}
