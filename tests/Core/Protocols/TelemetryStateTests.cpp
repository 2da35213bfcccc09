/*
 * Checks the optional-valued telemetry record from the outside: what a fresh one holds, how copies
 * separate, how numbered channels map to fields, and when the GPS data counts as usable. Each test
 * builds its own state and sets fields directly, so no test depends on another. The GPS tests run
 * tables of cases, one fresh state per row.
 */
#include <gtest/gtest.h>

#include "Core/Protocols/TelemetryState.hpp"

using namespace veltrana;

TEST(TelemetryState, NewStateHasOnlyItsSession) {
    TelemetryState state(3);
    EXPECT_EQ(state.timestamp, 0.0);
    EXPECT_EQ(state.sessionNumber, 3);
    EXPECT_FALSE(state.absoluteTime);
    // An optional is false only when empty, so a stored 0.0 would fail here: unset must stay
    // distinct from zero.
    EXPECT_FALSE(state.latitude);
    EXPECT_FALSE(state.vario_3000ms);
    EXPECT_FALSE(state.channel12);
    EXPECT_FALSE(state.batteryTemp);
    EXPECT_FALSE(state.gpsFixType);
}

TEST(TelemetryState, CopiesAreIndependent) {
    TelemetryState original(1);
    original.escVoltage = 12.0;
    TelemetryState copy = original.copy();
    // Changed on both sides in turn, since shared storage could show up in either direction.
    original.escVoltage = 11.0;
    EXPECT_EQ(copy.escVoltage, 12.0);
    copy.escVoltage = 10.0;
    EXPECT_EQ(original.escVoltage, 11.0);
}

TEST(TelemetryState, ChannelsByNumber) {
    TelemetryState state(1);
    state.channel12 = 1500;
    EXPECT_EQ(state.channel(12), 1500);
    // 0 and 13 sit just outside the accepted numbers 1 to 12; reading them gives an empty value.
    for (int n : {0, 13, -1}) EXPECT_FALSE(state.channel(n)) << n;

    TelemetryState before = state;
    state.setChannel(13, 1500);
    state.setChannel(0, 1500);
    // Comparing whole states shows that a rejected number changes no other compared field either.
    EXPECT_EQ(state, before);

    state.setChannel(1, 1100);
    EXPECT_EQ(state.channel1, 1100);
    state.setChannel(1, std::nullopt);
    EXPECT_FALSE(state.channel1);
}

TEST(TelemetryState, GPSValidityNeedsSatellitesAndAWallClockTime) {
    const TelemetryState::Time someTime = std::chrono::system_clock::from_time_t(1'700'000'000);
    struct Case {
        std::optional<std::int64_t> satellites;
        std::optional<TelemetryState::Time> time;
        bool valid;
    };
    // One satellite is enough, but zero counts the same as no count at all.
    const Case cases[] = {
        {0, someTime, false}, {std::nullopt, someTime, false}, {5, std::nullopt, false}, {1, someTime, true},
    };
    for (const Case& c : cases) {
        TelemetryState state(1);
        state.gpsNumSatellites = c.satellites;
        state.absoluteTime = c.time;
        EXPECT_EQ(state.gpsValid(), c.valid);
    }
}

TEST(TelemetryState, ValidLocationNeedsNonZeroCoordinatesAndAnAltitude) {
    struct Case {
        double latitude;
        double longitude;
        std::optional<double> altitude;
        bool present;
    };
    // -0.0 equals 0.0 in floating point, so a negative zero coordinate is refused too.
    const Case cases[] = {
        {47.0, 8.0, 500.0, true}, {0.0, 8.0, 500.0, false}, {-0.0, 8.0, 500.0, false},
        {47.0, -0.0, 500.0, false}, {47.0, 8.0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        TelemetryState state(1);
        state.gpsNumSatellites = 6;
        // The epoch itself is a present time, so the location must not depend on it being
        // non-zero.
        state.absoluteTime = std::chrono::system_clock::from_time_t(0);
        state.latitude = c.latitude;
        state.longitude = c.longitude;
        state.altitude = c.altitude;
        std::optional<GPSPosition> location = state.validGPSLocation();
        EXPECT_EQ(location.has_value(), c.present) << c.latitude << "," << c.longitude;
        if (location) {
            // Only the first row expects a location, so its values can be written out here.
            EXPECT_EQ(*location, (GPSPosition{47.0, 8.0, 500.0}));
        }
    }
    // Everything but the time is set, so the missing time alone must withhold the location.
    TelemetryState noTime(1);
    noTime.gpsNumSatellites = 6;
    noTime.latitude = 47.0;
    noTime.longitude = 8.0;
    noTime.altitude = 1.0;
    EXPECT_FALSE(noTime.validGPSLocation());
}

TEST(TelemetryState, FixTypeFromRawValue) {
    EXPECT_EQ(gpsFixTypeFromRaw(0), GPSFixType::noFix);
    EXPECT_EQ(gpsFixTypeFromRaw(1), GPSFixType::fix2D);
    EXPECT_EQ(gpsFixTypeFromRaw(2), GPSFixType::fix3D);
    EXPECT_EQ(gpsFixTypeFromRaw(3), GPSFixType::dgps);
    // 4 and -1 border the known range 0 to 3 and give no type instead of the nearest one.
    EXPECT_FALSE(gpsFixTypeFromRaw(4));
    EXPECT_FALSE(gpsFixTypeFromRaw(-1));
    EXPECT_EQ(rawValue(GPSFixType::dgps), 3);
}
