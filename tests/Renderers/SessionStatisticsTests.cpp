#include <gtest/gtest.h>

#include "Renderers/SessionStatistics.hpp"

using namespace veltrana;

TEST(SessionStatistics, ESCNoValueStillCountsButLeavesTheExtremes) {
    SessionStatistics stats;
    ESCData esc;
    esc.RPM = 0xFFFF;
    esc.current = 0xFFFF;
    esc.temperatureFET = 0xFFFF;
    stats.update(esc);
    EXPECT_EQ(stats.escCount, 1);
    EXPECT_EQ(stats.maxRPM, std::nullopt);
    EXPECT_EQ(stats.maxCurrent, std::nullopt);
    EXPECT_EQ(stats.maxTempFET, std::nullopt);
    esc.RPM = 1200;
    esc.current = 4550;
    stats.update(esc);
    EXPECT_EQ(stats.maxRPM, 1200);
    EXPECT_DOUBLE_EQ(*stats.maxCurrent, 45.5);
}

TEST(SessionStatistics, GPSAltitudeExtremesComeFromTheFixesAlone) {
    SessionStatistics stats;
    // A position before the fix (one zero coordinate, 0 m), then a climb
    // across 1,000 m whose status lags the crossing.
    std::vector<TimedGPSLocation> locations(4);
    const double lows[] = {0.0, 950.5, 999.0, 20.0};
    for (std::size_t i = 0; i < locations.size(); ++i) {
        locations[i].ticks = static_cast<std::uint32_t>(100 * (i + 1));
        locations[i].location.latitude = i == 0 ? -0.10216667 : 47.25;
        locations[i].location.longitude = i == 0 ? 0.0 : 8.5;
        locations[i].location.altitudeLow = lows[i];
        stats.update(locations[i].location);
    }
    std::vector<TimedGPSStatus> statuses(2);
    statuses[0].ticks = 210;
    statuses[1].ticks = 410;  // still 0: the crossing is read from the previous fix
    statuses[0].status.speed = 10.0;
    for (const TimedGPSStatus& status : statuses) stats.update(status.status);
    stats.addGPSFixes(readGPSFixes(locations, statuses));
    EXPECT_DOUBLE_EQ(*stats.maxAltitude, 1020.0);
    EXPECT_DOUBLE_EQ(*stats.minAltitude, 950.5);
    EXPECT_DOUBLE_EQ(*stats.maxGroundSpeed, 5.14444);
    EXPECT_EQ(stats.gpsLocationCount, 4);
    EXPECT_EQ(stats.gpsStatusCount, 2);
}

TEST(SessionStatistics, AccelerometerAndReceiverExtremes) {
    SessionStatistics stats;
    AccelerometerData accel;
    accel.gForceX = 50;
    accel.gForceY = -250;
    accel.gForceZ = 100;
    stats.update(accel);
    StandardTelemetryData telemetry;
    telemetry.RSSI = -60;
    stats.update(telemetry);
    telemetry.RSSI = -45;
    stats.update(telemetry);
    stats.update(VariometerData{});  // other kinds change nothing
    EXPECT_DOUBLE_EQ(*stats.maxGForce, 2.5);
    EXPECT_EQ(stats.minRSSI, -60);
    EXPECT_EQ(stats.rxCount, 2);
    EXPECT_EQ(stats.accelCount, 1);
}
