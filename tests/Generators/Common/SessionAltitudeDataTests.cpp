/*
 * Checks how heights above ground are worked out from barometric and GPS readings, each a raw
 * value plus its own correction, and how a sensor choice picks between them. Single points are
 * tested first, then lists of points that are searched by time, collected into samples or reduced
 * to a maximum. Points hold metres while the list functions return feet, hence the factor 3.28084.
 * The automatic choice falls back to GPS point by point, but its maximum does not.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Generators/Common/SessionAltitudeData.hpp"

namespace veltrana {
namespace {

using Choice = AltitudeSensorChoice;

// The braces set a point by position: time, raw barometric height, its correction, raw GPS height,
// its correction.
AltitudeDataPoint barometricPoint(double t, double raw, std::optional<double> correction) {
    return {t, raw, correction, std::nullopt, std::nullopt};
}
AltitudeDataPoint gpsPoint(double t, double raw, double correction) {
    return {t, std::nullopt, std::nullopt, raw, correction};
}

TEST(AltitudeDataPointPreference, EachChoiceTakesItsSensorAndOnlyAutomaticFallsBack) {
    struct Case {
        const char* name;
        AltitudeDataPoint point;
        std::optional<double> automatic, barometer, gps;  // metres
    };
    // In the first row 12.0 - 2.0 and 160.0 - 150.0 both give 10.0, so the choices agree; the
    // differing point after the loop tells the sensors apart.
    const Case cases[] = {
        {"both", {1.0, 12.0, -2.0, 160.0, -150.0}, 10.0, 10.0, 10.0 + 0.0},
        {"barometric only", barometricPoint(1.0, 7.0, -1.0), 6.0, 6.0, std::nullopt},
        {"GPS only", gpsPoint(1.0, 155.0, -150.0), 5.0, std::nullopt, 5.0},
        // A raw barometric value without its correction is no height: automatic falls back.
        {"barometric uncorrected", {1.0, 12.0, std::nullopt, 158.0, -150.0}, 8.0, std::nullopt, 8.0},
        {"nothing complete", {1.0, 12.0, std::nullopt, 158.0, std::nullopt}, std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.point.preferredAGLMeters(Choice::automatic), c.automatic);
        EXPECT_EQ(c.point.preferredAGLMeters(Choice::barometer), c.barometer);
        EXPECT_EQ(c.point.preferredAGLMeters(Choice::gps), c.gps);
        for (Choice choice : allAltitudeSensorChoices) {
            auto metres = c.point.preferredAGLMeters(choice);
            auto feet = c.point.preferredAGLFeet(choice);
            ASSERT_EQ(metres.has_value(), feet.has_value());
            if (metres) {
                EXPECT_DOUBLE_EQ(*feet, *metres * 3.28084);
            }
        }
    }
    // With both sensors, the barometer wins automatically even when GPS differs.
    AltitudeDataPoint differing{1.0, 12.0, -2.0, 170.0, -150.0};
    EXPECT_EQ(differing.preferredAGLMeters(Choice::automatic), 10.0);
    EXPECT_EQ(differing.preferredAGLMeters(Choice::gps), 20.0);
}

TEST(SessionAltitudeDataLookup, AltitudeAtTakesTheFirstPointStrictlyWithinTheTolerance) {
    SessionAltitudeData data;
    data.dataPoints = {gpsPoint(9.6, 160.0, -150.0), barometricPoint(10.0, 20.0, 0.0)};
    // 9.6 s comes first in the list and lies within 0.5 s: its value, not the nearer point's.
    EXPECT_EQ(data.altitudeAt(10.0, Choice::automatic, 0.5), 10.0 * 3.28084);
    // It lacks barometric values: nothing, although 10.0 s has them.
    EXPECT_EQ(data.altitudeAt(10.0, Choice::barometer, 0.5), std::nullopt);
    // At 0.25 s the first point, 0.4 s away, is out of reach, so the search goes on to the one at
    // 10.0 s.
    EXPECT_EQ(data.altitudeAt(10.0, Choice::barometer, 0.25), 20.0 * 3.28084);

    // A difference exactly equal to the tolerance is not a match.
    SessionAltitudeData exact;
    // Halves are exact in binary, so 10.0 - 9.5 is exactly 0.5 and the strict comparison is tested
    // without rounding.
    exact.dataPoints = {barometricPoint(9.5, 1.0, 0.0), barometricPoint(10.0, 2.0, 0.0)};
    EXPECT_EQ(exact.altitudeAt(10.0, Choice::barometer, 0.5), 2.0 * 3.28084);
    EXPECT_EQ(exact.altitudeAt(10.5, Choice::barometer, 0.5), std::nullopt);
    // A zero tolerance matches nothing, not even a point at the very time asked for, since 0 is
    // not less than 0.
    EXPECT_EQ(exact.altitudeAt(10.0, Choice::barometer, 0.0), std::nullopt);
    EXPECT_EQ(SessionAltitudeData{}.altitudeAt(0.0, Choice::automatic, 100.0), std::nullopt);
}

TEST(SessionAltitudeDataLookup, AGLValuesFallBackPerPointWhileMaxOfAutomaticLooksAtTheBarometerOnly) {
    SessionAltitudeData gpsOnly;
    gpsOnly.dataPoints = {gpsPoint(1.0, 151.0, -150.0), gpsPoint(2.0, 160.0, -150.0)};
    // The automatic maximum is empty here although the GPS heights are 1 m and 10 m.
    EXPECT_EQ(gpsOnly.max(Choice::automatic), std::nullopt);
    EXPECT_EQ(gpsOnly.max(Choice::barometer), std::nullopt);
    EXPECT_DOUBLE_EQ(gpsOnly.max(Choice::gps).value(), 10.0 * 3.28084);
    EXPECT_EQ(gpsOnly.getAGLValues(Choice::automatic),
              (TimedSamples{{1.0, 1.0 * 3.28084}, {2.0, 10.0 * 3.28084}}));
    EXPECT_TRUE(gpsOnly.getAGLValues(Choice::barometer).empty());

    SessionAltitudeData mixed;
    // The point at 3.0 s has neither a correction nor GPS values, so it gives no sample; the one
    // at 4.0 s gives 5 m from either sensor.
    mixed.dataPoints = {barometricPoint(1.0, 3.0, -1.0), gpsPoint(2.0, 190.0, -150.0),
                        barometricPoint(3.0, 30.0, std::nullopt), {4.0, 6.0, -1.0, 155.0, -150.0}};
    EXPECT_EQ(mixed.getAGLValues(Choice::automatic),
              (TimedSamples{{1.0, 2.0 * 3.28084}, {2.0, 40.0 * 3.28084}, {4.0, 5.0 * 3.28084}}));
    EXPECT_EQ(mixed.getAGLValues(Choice::gps), (TimedSamples{{2.0, 40.0 * 3.28084}, {4.0, 5.0 * 3.28084}}));
    // The 40 m GPS height is among the automatic samples above but not in this maximum, which
    // compares the barometric 2 m and 5 m.
    EXPECT_DOUBLE_EQ(mixed.max(Choice::automatic).value(), 5.0 * 3.28084);
    EXPECT_DOUBLE_EQ(mixed.max(Choice::barometer).value(), 5.0 * 3.28084);
    EXPECT_DOUBLE_EQ(mixed.max(Choice::gps).value(), 40.0 * 3.28084);
    // Heights below the ground are still heights: the largest of all-negative values.
    SessionAltitudeData below;
    // A running maximum that began at zero would return 0 here instead of -1 m.
    below.dataPoints = {barometricPoint(1.0, -3.0, 0.0), barometricPoint(2.0, -1.0, 0.0)};
    EXPECT_DOUBLE_EQ(below.max(Choice::barometer).value(), -1.0 * 3.28084);
}

}  // namespace
}  // namespace veltrana
