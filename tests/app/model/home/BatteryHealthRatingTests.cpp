/*
 * Checks, through two tables of cases, how a resistance in milliohms and a pack capacity become a
 * health level, and which text and colour that level shows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/home/BatteryHealthRating.hpp"

using namespace veltrana::app;

// Pairs of cases stand on both sides of a limit. At capacity 500, 30.0 is still excellent and
// 30.01 is good; at 25.0 mΩ, going from capacity 650 to 651 enters a stricter bracket and turns
// excellent into good. NAN compares false with any limit, so it has to end at the worst level,
// while -1.0 lies below the lowest limit.
TEST(BatteryHealthRating, BracketsAndLimitsAreInclusive)
{
    struct Case {
        double esr;
        int capacity;
        BatteryHealthRating::Level expected;
    };
    const Case cases[] = {
        {30.0, 500, BatteryHealthRating::excellent}, {30.01, 500, BatteryHealthRating::good},
        {100.0, 500, BatteryHealthRating::aging},    {100.01, 500, BatteryHealthRating::wornOut},
        {25.0, 650, BatteryHealthRating::excellent}, {25.0, 651, BatteryHealthRating::good},
        {12.0, 6500, BatteryHealthRating::good},     {12.0, 6501, BatteryHealthRating::aging},
        {7.5, 2200, BatteryHealthRating::excellent}, {18.0, 2200, BatteryHealthRating::good},
        {40.0, 2200, BatteryHealthRating::wornOut},  {35.0, 2800, BatteryHealthRating::aging},
        {35.01, 2800, BatteryHealthRating::wornOut}, {20.0, 100000, BatteryHealthRating::aging},
        // Zero and negative capacities take the smallest pack's limits.
        {30.0, 0, BatteryHealthRating::excellent},   {60.0, -500, BatteryHealthRating::good},
        {NAN, 2200, BatteryHealthRating::wornOut},   {-1.0, 2200, BatteryHealthRating::excellent},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not stop the loop, so the message names the pair that failed.
        EXPECT_EQ(BatteryHealthRating::rate(c.esr, c.capacity).level(), c.expected) << c.esr << " mΩ at " << c.capacity;
    }
}

TEST(BatteryHealthRating, EachLevelHasItsTextAndColour)
{
    struct Case {
        BatteryHealthRating::Level level;
        const char* text;
        HomeColor color;
    };
    const Case cases[] = {{BatteryHealthRating::excellent, "Excellent", HomeColor::green},
                          {BatteryHealthRating::good, "Good", HomeColor::primary},
                          {BatteryHealthRating::aging, "Aging", HomeColor::orange},
                          {BatteryHealthRating::wornOut, "Worn Out", HomeColor::red}};
    for (const Case& c : cases) {
        EXPECT_EQ(BatteryHealthRating(c.level).text(), QString::fromUtf8(c.text));
        EXPECT_EQ(BatteryHealthRating(c.level).color(), c.color);
    }
}
