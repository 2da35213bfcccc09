/*
 * Feeds hand-made payloads to a SessionStatistics and checks the counts and extremes it gives
 * back. Records are counted by update(), while GPS altitudes take a second step through
 * addGPSFixes() or addGPSFix(), once the fixes are known. An extreme is an optional that stays
 * empty until a usable reading arrives. The last test covers keep(), which hands out a shared
 * instance for statistics that hold nothing.
 */
#include <gtest/gtest.h>

#include "Core/Payloads/RawReadings.hpp"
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
    EXPECT_EQ(stats.maxRPM(), std::nullopt);
    EXPECT_EQ(stats.maxCurrent(), std::nullopt);
    EXPECT_EQ(stats.maxTempFET(), std::nullopt);
    // The same object now gets real readings: the current is in hundredths, so 4550 reads back as
    // 45.5.
    esc.RPM = 1200;
    esc.current = 4550;
    stats.update(esc);
    EXPECT_EQ(stats.maxRPM(), 1200);
    EXPECT_DOUBLE_EQ(*stats.maxCurrent(), 45.5);
}

TEST(SessionStatistics, GPSAltitudeExtremesComeFromTheFixesAlone) {
    SessionStatistics stats;
    // A position before the fix (one zero coordinate, 0 m), then a climb
    // across 1,000 m whose status lags the crossing.
    std::vector<TimedGPSLocation> locations(4);
    // Altitudes below 1,000 m only: the drop from 999.0 to 20.0 is the crossing, so the last fix
    // lies at 1020.0 m.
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
    // Needs both whole lists, as a fix's thousands depend on the statuses and on the fix before
    // it. The minimum of 950.5 shows that neither the 0.0 of the first position nor the raw 20.0
    // was taken as an altitude.
    stats.addGPSFixes(readGPSFixes(locations, statuses));
    EXPECT_DOUBLE_EQ(*stats.maxAltitude(), 1020.0);
    EXPECT_DOUBLE_EQ(*stats.minAltitude(), 950.5);
    EXPECT_DOUBLE_EQ(*stats.maxGroundSpeed(), 5.14444);
    // The position without a fix is left out of the extremes but still counted.
    EXPECT_EQ(stats.gpsLocationCount, 4);
    EXPECT_EQ(stats.gpsStatusCount, 2);
}

TEST(SessionStatistics, AccelerometerAndReceiverExtremes) {
    SessionStatistics stats;
    AccelerometerData accel;
    accel.gForceX = 50;
    accel.gForceY = -250;
    accel.gForceZ = 100;
    accel.maxGForceX = 50;
    accel.maxGForceY = 250;
    accel.maxGForceZ = 100;
    stats.update(accel);
    StandardTelemetryData telemetry;
    telemetry.RSSI = -60;
    stats.update(telemetry);
    telemetry.RSSI = -45;
    stats.update(telemetry);
    stats.update(VariometerData{});  // other kinds change nothing
    // The largest magnitude on any axis, sign dropped and in hundredths: -250 on Y gives 2.5.
    EXPECT_DOUBLE_EQ(*stats.maxGForce(), 2.5);
    EXPECT_EQ(stats.minSignalB(), -60);
    // dBm_A was never set, so this signal has no minimum although two receiver records were
    // counted.
    EXPECT_FALSE(stats.minSignalA());
    EXPECT_EQ(stats.rxCount, 2);
    EXPECT_EQ(stats.accelCount, 1);
}

// Each antenna's least signal on its own (a Flik-Wing log: the first
// antenna down to -127 dBm while the second never went below -82).
TEST(SessionStatistics, EachSignalHasItsOwnMinimum) {
    SessionStatistics stats;
    StandardTelemetryData telemetry;
    for (auto [a, b] : {std::pair<std::int8_t, std::int8_t>{-42, -13}, {-127, -60}, {-90, -82}, {-50, 0}}) {
        telemetry.dBm_A = a;
        telemetry.RSSI = b;  // 0: no reading
        stats.update(telemetry);
    }
    // The two minima come from different records: -127 from the second pair, -82 from the third.
    EXPECT_EQ(stats.minSignalA(), -127);
    EXPECT_EQ(stats.minSignalB(), -82);
}

TEST(SessionStatistics, ExtremesLeaveOutALoneGlitch) {
    SessionStatistics stats;
    GPSStatusData status;
    // Knots: one status of 680 knots, written twice in a row, among a flight's 50-70.
    for (double knots : {52.0, 61.5, 679.9, 679.9, 70.3, 66.0, 58.2}) {
        status.speed = knots;
        stats.addGPSStatus(status);
    }
    ESCData esc;
    for (std::uint16_t rpm : {4100, 4800, 65000, 5200, 5000, 4700}) {
        esc.RPM = rpm;
        stats.update(esc);
    }
    for (double altitude : {240.0, 310.0, 455.0, 649.2, 520.0, 300.0}) stats.addGPSFix(true, altitude);
    // Both 679.9 readings are dropped, so repeating a glitch does not make it count; 70.3 knots is
    // the highest left.
    EXPECT_DOUBLE_EQ(*stats.maxGroundSpeed(), 70.3 * kKnotsToMetresPerSecond);
    EXPECT_EQ(stats.maxRPM(), 5200);
    // A climb is the flight: its top is no glitch.
    EXPECT_DOUBLE_EQ(*stats.maxAltitude(), 649.2);
    EXPECT_DOUBLE_EQ(*stats.minAltitude(), 240.0);
}

TEST(SessionStatistics, EmptyStatisticsShareAnInstanceAndTheRestAreTheirOwn) {
    // An otherwise empty object with this flag set must not be mixed up with a plain empty one, so
    // each of the two states has its own shared instance.
    SessionStatistics read;
    read.gpsFixesRead = true;
    EXPECT_EQ(SessionStatistics::keep(read), SessionStatistics::keep(read));
    EXPECT_NE(SessionStatistics::keep(read), SessionStatistics::keep(SessionStatistics{}));
    EXPECT_FALSE(SessionStatistics::keep(SessionStatistics{})->gpsFixesRead);

    SessionStatistics counted;
    counted.escCount = 1;
    // The count is static and may include instances from elsewhere, so only the difference from
    // this starting value is checked.
    const std::size_t apart = SessionStatistics::keptApart();
    const auto kept = SessionStatistics::keep(counted);
    EXPECT_NE(kept, SessionStatistics::keep(counted));
    // One more, not two: the second copy was a temporary, released at the end of the line above,
    // while `kept` still holds the first.
    EXPECT_EQ(SessionStatistics::keptApart(), apart + 1);
    EXPECT_EQ(SessionStatistics::keep(read), SessionStatistics::keep(read));
    EXPECT_EQ(SessionStatistics::keptApart(), apart + 1);
    EXPECT_EQ(kept->escCount, 1);
    EXPECT_FALSE(kept->isEmpty());
    SessionStatistics withReading;
    withReading.addGPSFix(true, 120.0);
    EXPECT_FALSE(withReading.isEmpty());
}
