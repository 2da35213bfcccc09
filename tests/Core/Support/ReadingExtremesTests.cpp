/*
 * Checks which extremes a run of values reports once a lone glitch at an end is set aside. The
 * table test feeds values one by one and reads back min and max, another test pins what counts as
 * one reading, and the last calls the underlying rule loneEnds directly with the two lowest and
 * two highest values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "Core/Support/ReadingExtremes.hpp"

using namespace veltrana;

namespace {

struct ExtremesCase {
    const char* name;
    std::vector<double> values;  // in recording order
    std::optional<double> min;
    std::optional<double> max;
};

}  // namespace

TEST(ReadingExtremes, LeavesOutALoneGlitchAtEitherEnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An end is left out when the full range is more than five times the range without it. For 28
    // to 33 with a 350, 322 exceeds 5 x 5, so 350 goes. For 0, 1, 2, 10 the range 10 equals 5 x 2,
    // so 10 stays.
    const std::vector<ExtremesCase> cases{
        {"nothing recorded", {}, std::nullopt, std::nullopt},
        {"fewer than five readings keep every end", {30, 31, 350, 32}, 30, 350},
        {"one 350 m/s speed among 30 m/s ones", {28, 30, 350, 31, 29, 33}, 28, 33},
        {"one -9,200 ft vario reading in a climb", {40, 120, -9200, 300, 460, 410}, 40, 460},
        {"a deep glitch, then a high one on what is left", {2, 5, -10000, 8, 100, 10, 0}, 0, 10},
        {"a sustained climb is the flight, not a glitch", {240, 300, 420, 560, 649.2, 600, 380, 250}, 240, 649.2},
        {"stretching the range five times exactly is no glitch", {0, 1, 2, 10, 1, 2}, 0, 10},
        {"a glitch written twice in a row is still one", {30, 31, 350, 350, 32, 29, 33}, 29, 33},
        {"the same glitch twice apart is two readings", {30, 350, 31, 32, 350, 29, 33}, 29, 350},
        {"a flat set has no glitch", {5, 5, 5, 5, 5, 5}, 5, 5},
        {"values that are not finite are no readings", {nan, 3, inf, 1, -inf, 2}, 1, 3},
    };
    for (const ExtremesCase& c : cases) {
        ReadingExtremes extremes;
        for (double value : c.values) extremes.add(value);
        EXPECT_EQ(extremes.min(), c.min) << c.name;
        EXPECT_EQ(extremes.max(), c.max) << c.name;
    }
}

// Only a change of value starts a new reading: the six values form the runs 1, 2, 1, which makes
// three. The closing 1.0 counts again because a 2.0 came between.
TEST(ReadingExtremes, CountsReadingsNotRepeats) {
    ReadingExtremes extremes;
    for (double value : {1.0, 1.0, 2.0, 2.0, 2.0, 1.0}) extremes.add(value);
    EXPECT_EQ(extremes.count(), 3u);
}

TEST(LoneEnds, FixedSidesAreNeverLone) {
    // lowest, second lowest, second highest, highest of 5...10 values
    EXPECT_TRUE(loneEnds(0, 100, 110, 1000, 10).high);
    // Without the low end 900 of the range of 1000 remains, so 0 is no outlier.
    EXPECT_FALSE(loneEnds(0, 100, 110, 1000, 10).low);
    // The last two arguments fix the low and the high side in that order; a fixed side is kept
    // however far out it lies.
    EXPECT_FALSE(loneEnds(0, 100, 110, 1000, 10, false, true).high);
    EXPECT_TRUE(loneEnds(-1000, 0, 10, 12, 10).low);
    EXPECT_FALSE(loneEnds(-1000, 0, 10, 12, 10, true, false).low);
    // The same values count as no glitch with four readings, because fewer than five say too
    // little.
    EXPECT_FALSE(loneEnds(0, 100, 110, 1000, 4).high);
    // The high end is judged on what the lone low end leaves.
    const LoneEnds both = loneEnds(-10000, 0, 10, 100, 10);
    EXPECT_TRUE(both.low);
    EXPECT_TRUE(both.high);
}
