/*
 * Checks small functions that turn sessions, a configuration or plain numbers into what the home
 * view shows, with no view involved. Of the things tested, SessionsSplit keeps state between
 * calls: once a drag is accepted, its fraction replaces the computed one. The order of the drags
 * in that test therefore matters.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/home/TelemetryHomeState.hpp"
#include "model/session/SessionModels.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;

using HomeStateFakeSession = apptest::SessionDataFakeSession;

TEST(TelemetryHomeTexts, SessionCountModelNameAndPercent)
{
    EXPECT_EQ(sessionCountText(0), QStringLiteral("0 Sessions"));
    EXPECT_EQ(sessionCountText(1), QStringLiteral("1 Session"));
    EXPECT_EQ(sessionCountText(12), QStringLiteral("12 Sessions"));

    const HomeStateFakeSession named(1, "Extra 300"), unnamed(1, "");
    EXPECT_EQ(homeModelNameText({}), QStringLiteral("\u2014"));
    EXPECT_EQ(homeModelNameText({&unnamed}), QStringLiteral("\u2014"));
    // Every model the log flies, once, not the first session's name for all.
    EXPECT_EQ(homeModelNameText({&unnamed, &named}), QStringLiteral("Extra 300"));
    EXPECT_EQ(homeModelNameText({&named, &unnamed}), QStringLiteral("Extra 300"));
    const HomeStateFakeSession pro(1, "450 Pro"), gaui(2, "Gaui X5"), goblin(3, "Goblin 700"), again(4, "450 Pro");
    EXPECT_EQ(homeModelNameText({&pro, &gaui, &goblin, &again}), QStringLiteral("450 Pro, Gaui X5, Goblin 700"));
    EXPECT_TRUE(sessionsFlySeveralModels({&pro, &gaui}));
    // The repeated name and the session without a name do not count as further models.
    EXPECT_FALSE(sessionsFlySeveralModels({&pro, &again, &unnamed}));

    // 0.425 is 42.5 percent and gives 42, so the half is not rounded up.
    EXPECT_EQ(progressPercentText(0.425), QStringLiteral("42%"));
    EXPECT_EQ(progressPercentText(0.0), QStringLiteral("0%"));
    EXPECT_EQ(progressPercentText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(progressPercentText(NAN), QString());
    EXPECT_EQ(progressPercentText(INFINITY), QString());
}

TEST(TelemetryHomeTexts, FlightDetectionAppliedNeedsOneExactTrue)
{
    QTemporaryDir dir;
    const QString tcf = dir.filePath(QStringLiteral("log.json"));
    apptest::writeViewModelTestFile(tcf, R"({"version": "1.0", "sessionControl": {
        "1": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "false"},
        "2": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "True"},
        "3": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"}}})");
    ConfigurationManager config;
    config.loadConfiguration(tcf.toStdString());
    const HomeStateFakeSession s1(1, "m"), s2(2, "m"), s3(3, "m"), s4(4, "m");
    // The file gives session 1 "false", session 2 "True" and session 3 "true". Session 3 alone
    // makes this true: with session 4, which the file does not mention, in its place, the result
    // below is false, so the capital letter is not accepted.
    EXPECT_TRUE(isFlightDetectionApplied(true, {&s1, &s2, &s3}, config));
    EXPECT_FALSE(isFlightDetectionApplied(false, {&s1, &s2, &s3}, config));
    EXPECT_FALSE(isFlightDetectionApplied(true, {&s1, &s2, &s4}, config));
    EXPECT_FALSE(isFlightDetectionApplied(true, {}, config));
}

TEST(SessionsSplit, AutomaticUntilDraggedThenClamped)
{
    SessionsSplit split;
    // Three rows of 24 plus 60 make 132 of 600, or 0.22. Thirty rows would need 780 of 600, so the
    // upper limit of two thirds applies.
    EXPECT_DOUBLE_EQ(split.fraction(3, 600), (3 * 24 + 60) / 600.0);
    EXPECT_DOUBLE_EQ(split.fraction(30, 600), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(split.fraction(0, 0.5), 2.0 / 3.0);  // no height: measured against 1
    EXPECT_DOUBLE_EQ(split.fraction(1, 10000), 84 / 10000.0);  // no lower limit
    // The last two arguments replace the default 24 and 60: 136 of 600.
    EXPECT_DOUBLE_EQ(split.fraction(3, 600, 22, 70), (3 * 22 + 70) / 600.0);

    split.drag(300, 0);  // a split with no height keeps what it had
    EXPECT_FALSE(split.userFraction());
    split.drag(NAN, 600);
    EXPECT_FALSE(split.userFraction());

    // 30 of 600 is 0.05 and is raised to 0.15; 590 of 600 is about 0.98 and is lowered to 0.85.
    split.drag(30, 600);
    EXPECT_DOUBLE_EQ(split.fraction(3, 600), 0.15);
    split.drag(590, 600);
    EXPECT_DOUBLE_EQ(split.fraction(3, 600), 0.85);
    split.drag(300, 600);
    EXPECT_DOUBLE_EQ(split.fraction(30, 900), 0.5);  // rows and height no longer matter
    // A negative height is ignored like a height of zero, so the 0.5 of the drag before stays.
    split.drag(300, -5);
    EXPECT_DOUBLE_EQ(*split.userFraction(), 0.5);
}
