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

TEST(SessionStatistics, GPSAltitudeTakesTheThousandsOfTheLatestStatus) {
    SessionStatistics stats;
    GPSLocationData location;
    location.altitudeLow = 950.5;
    stats.update(location);  // no status yet: the low part alone
    EXPECT_DOUBLE_EQ(*stats.maxAltitude, 950.5);

    GPSStatusData status;
    status.altitudeHigh = 1;
    status.speed = 10.0;
    stats.update(status);
    location.altitudeLow = 20.0;
    stats.update(location);
    EXPECT_DOUBLE_EQ(*stats.maxAltitude, 1020.0);
    EXPECT_DOUBLE_EQ(*stats.minAltitude, 950.5);
    EXPECT_DOUBLE_EQ(*stats.maxGroundSpeed, 5.14444);
    EXPECT_EQ(stats.gpsLocationCount, 2);
    EXPECT_EQ(stats.gpsStatusCount, 1);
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
