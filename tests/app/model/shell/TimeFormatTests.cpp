/*
 * Pins down how seconds become clock text, once as whole seconds with hours and once with tenths
 * and no hours. Both forms cut what they don't show, and both give a dash for a value that can't
 * be turned into a 64-bit integer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/TimeFormat.hpp"

namespace veltrana::app {
namespace {

struct ShellClockCase {
    double seconds;
    const char* expected;
};

TEST(TimeFormatTest, MinutesAndSecondsCutFractionsAndAddHoursFromOneHour)
{
    // Cutting goes toward zero and each part keeps its sign: -65 splits into -1 minute and -5
    // seconds, hence "-1:-5".
    const ShellClockCase cases[] = {
        {0, "0:00"},        {5, "0:05"},        {65, "1:05"},          {65.9, "1:05"},     {59.999, "0:59"},
        {3599.9, "59:59"},  {3600, "1:00:00"},  {3725, "1:02:05"},     {86399, "23:59:59"}, {90000, "25:00:00"},
        {-65, "-1:-5"},
    };
    for (const ShellClockCase& c : cases) EXPECT_EQ(TimeFormat::mmss(c.seconds), QString::fromUtf8(c.expected)) << c.seconds;
}

TEST(TimeFormatTest, TenthsAreCutNotRoundedAndMinutesNeverBecomeHours)
{
    // Rounding would turn 9.96 into 10.0. For 3725.5 the minutes run on to 62.
    const ShellClockCase cases[] = {
        {0.05, "0:00.0"}, {9.96, "0:09.9"},  {125.0, "2:05.0"},   {75.37, "1:15.3"},
        {59.99, "0:59.9"}, {3725.5, "62:05.5"}, {-0.5, "0:00.-5"},
    };
    for (const ShellClockCase& c : cases) EXPECT_EQ(TimeFormat::mmssT(c.seconds), QString::fromUtf8(c.expected)) << c.seconds;
}

TEST(TimeFormatTest, ValuesWithoutAnIntegerFormGiveADash)
{
    // 2^63 is the first double past the signed 64-bit range. Its negative would still fit but gets
    // the dash as well.
    const double outside[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::nan(""), 9223372036854775808.0, -9223372036854775808.0, 1e300};
    for (double value : outside) {
        EXPECT_EQ(TimeFormat::mmss(value), QStringLiteral("\u2014")) << value;
        EXPECT_EQ(TimeFormat::mmssT(value), QStringLiteral("\u2014")) << value;
    }
    // The largest double below 2^63 still converts.
    EXPECT_NE(TimeFormat::mmss(9223372036854774784.0), QStringLiteral("\u2014"));
}

}  // namespace
}  // namespace veltrana::app
