/*
 * Pins the text TimeFormat gives for spans, stored session bounds and times of day, so that a
 * change in its rounding shows up here. The span tests walk tables of input and expected text,
 * while the others check single calls. A number that cannot be written gives a dash, whereas a
 * session bound that is missing or unreadable gives an empty optional, so a caller of sessionBound
 * has to handle absence.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>

#include "model/time/TimeFormat.hpp"

namespace veltrana::app {
namespace {

struct ShellClockCase {
    double seconds;
    const char* expected;
};

// One table of spans for the whole application: the Telemetry table, Grid,
// Graph, Map, battery sheet, tooltips and exported images all write a span
// through these, so a span that reads differently on two pages is a bug here.
TEST(TimeFormatTest, SpansRoundToTheNearestSecondAndAddHoursFromOneHour)
{
    // Rounding comes before the split into units: 3599.5 becomes 3600 and reads 1:00:00, not
    // 59:60. Hours run on past a day, and -0.4 loses its sign once it rounds to zero.
    const ShellClockCase cases[] = {
        {0, "0:00"},         {5, "0:05"},          {13.92, "0:14"},     {13.49, "0:13"},     {65, "1:05"},
        {65.9, "1:06"},      {59.999, "1:00"},     {310.4, "5:10"},     {311.6, "5:12"},     {3599.4, "59:59"},
        {3599.5, "1:00:00"}, {3600, "1:00:00"},    {3725, "1:02:05"},   {86399, "23:59:59"}, {90000, "25:00:00"},
        {-65, "-1:05"},      {-0.4, "0:00"},       {-3725, "-1:02:05"},
    };
    for (const ShellClockCase& c : cases) EXPECT_EQ(TimeFormat::mmss(c.seconds), QString::fromUtf8(c.expected)) << c.seconds;
}

TEST(TimeFormatTest, TenthsRoundToTheNearestTenthAndFoldHoursLikeSeconds)
{
    // Halves go away from zero on both sides: -65.25 is -652.5 tenths and reads -1:05.3.
    const ShellClockCase cases[] = {
        {0.05, "0:00.1"},  {0.04, "0:00.0"},      {9.96, "0:10.0"},     {125.0, "2:05.0"}, {75.37, "1:15.4"},
        {59.99, "1:00.0"}, {104.49, "1:44.5"},    {3725.5, "1:02:05.5"}, {-0.5, "-0:00.5"}, {-65.25, "-1:05.3"},
    };
    for (const ShellClockCase& c : cases) EXPECT_EQ(TimeFormat::mmssT(c.seconds), QString::fromUtf8(c.expected)) << c.seconds;
}

TEST(TimeFormatTest, StoredSessionBoundsReadInTenths)
{
    EXPECT_EQ(TimeFormat::sessionBound(std::string("1:44.49")), QStringLiteral("1:44.5"));
    EXPECT_EQ(TimeFormat::sessionBound(std::string("0:05.00")), QStringLiteral("0:05.0"));
    // Minutes past 59 may be stored unfolded; these 3725.5 seconds come back with an hour.
    EXPECT_EQ(TimeFormat::sessionBound(std::string("62:05.50")), QStringLiteral("1:02:05.5"));
    EXPECT_EQ(TimeFormat::sessionBound(std::string("soon")), std::nullopt);
    EXPECT_EQ(TimeFormat::sessionBound(std::nullopt), std::nullopt);
}

TEST(TimeFormatTest, TimeOfDayRoundsToTheSecond)
{
    // Built in local time, so the expected clock text holds in whichever zone the test runs.
    const QDateTime base = QDateTime(QDate(2025, 6, 1), QTime(14, 5, 9)).toUTC();
    const double seconds = static_cast<double>(base.toSecsSinceEpoch());
    EXPECT_EQ(TimeFormat::timeOfDay(seconds), QStringLiteral("14:05:09"));
    EXPECT_EQ(TimeFormat::timeOfDay(seconds + 0.4), QStringLiteral("14:05:09"));
    EXPECT_EQ(TimeFormat::timeOfDay(seconds + 0.6), QStringLiteral("14:05:10"));
    EXPECT_EQ(TimeFormat::timeOfDay(std::nan("")), QStringLiteral("\u2014"));
}

TEST(TimeFormatTest, ValuesWithoutAnIntegerFormGiveADash)
{
    // -2^63 would fit a signed 64-bit integer but is expected to give a dash too.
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
