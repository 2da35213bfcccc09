/*
 * Records values under a sensor and field name and checks the minimum, maximum and last value read
 * back for that pair. Each getter returns an optional, empty when the pair holds no values.
 */
#include <gtest/gtest.h>

#include "Renderers/SessionSummaryTracker.hpp"

using namespace veltrana;

TEST(SessionSummaryTracker, MinMaxAndLastFollowTheRecordingOrder) {
    SessionSummaryTracker tracker;
    // The last value, 2.0, is neither the least nor the greatest, so a getter returning the wrong
    // one of the three would show.
    for (double v : {3.0, 1.0, 2.0}) tracker.recordValue("ESC", "RPM", v);
    EXPECT_EQ(tracker.getMin("ESC", "RPM"), 1.0);
    EXPECT_EQ(tracker.getMax("ESC", "RPM"), 3.0);
    EXPECT_EQ(tracker.getLast("ESC", "RPM"), 2.0);
}

TEST(SessionSummaryTracker, MissingPairsAndResetGiveNothing) {
    SessionSummaryTracker tracker;
    tracker.recordValue("ESC", "RPM", 5.0);
    EXPECT_EQ(tracker.getMin("ESC", "Voltage"), std::nullopt);  // sensor known, field never recorded
    EXPECT_EQ(tracker.getMax("esc", "RPM"), std::nullopt);      // keys are case-sensitive
    EXPECT_EQ(tracker.getLast("GPS_LOC", "RPM"), std::nullopt);
    // Clears the one pair that did hold a value, so the same lookups must now come back empty.
    tracker.reset();
    EXPECT_EQ(tracker.getMin("ESC", "RPM"), std::nullopt);
    EXPECT_EQ(tracker.getMax("ESC", "RPM"), std::nullopt);
    EXPECT_EQ(tracker.getLast("ESC", "RPM"), std::nullopt);
}

TEST(SessionSummaryTracker, ExtremesLeaveOutALoneGlitch) {
    SessionSummaryTracker tracker;
    // One 67 g accelerometer reading among readings of a few g.
    for (double v : {1.1, 2.4, -1.8, 67.0, 3.2, -2.9, 1.0}) tracker.recordValue("ACCELEROMETER", "gForceX", v);
    // 67.0 is left out and 3.2 is the next highest, while -2.9 stays as the minimum because it
    // lies near the other readings.
    EXPECT_EQ(tracker.getMax("ACCELEROMETER", "gForceX"), 3.2);
    EXPECT_EQ(tracker.getMin("ACCELEROMETER", "gForceX"), -2.9);
    EXPECT_EQ(tracker.getLast("ACCELEROMETER", "gForceX"), 1.0);
}
