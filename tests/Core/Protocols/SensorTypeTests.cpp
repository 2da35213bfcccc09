/*
 * Checks the mapping between raw identifier bytes and sensor kinds, and the two names each kind
 * has. The lookup is tried in both directions: from every listed kind to its byte and back, and
 * from all 256 bytes to a kind or nothing. recordSensorType is held to a stricter rule, as it must
 * give a kind for every byte.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Core/Protocols/SensorType.hpp"

using namespace veltrana;

TEST(SensorType, EveryKindConstructsBackFromItsRawValue) {
    std::unordered_set<SensorType> seen;
    for (SensorType type : allSensorTypes) {
        auto back = sensorTypeFromRaw(rawValue(type));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, type);
        seen.insert(type);
    }
    // The set drops duplicates, so 23 also proves that no kind is listed twice. A new kind changes
    // this number and the one in the next test.
    EXPECT_EQ(seen.size(), 23u);
}

TEST(SensorType, OnlyTheTwentyThreeKnownBytesConstruct) {
    int known = 0;
    // The counter is an int because a std::uint8_t could never reach 256. Each has_value() adds 0
    // or 1.
    for (int b = 0; b < 256; ++b) known += sensorTypeFromRaw(static_cast<std::uint8_t>(b)).has_value();
    EXPECT_EQ(known, 23);
    for (std::uint8_t b : {0x04, 0x7D, 0x80, 0xFE}) EXPECT_FALSE(sensorTypeFromRaw(b).has_value()) << int(b);
    EXPECT_EQ(sensorTypeFromRaw(0xFF), SensorType::rxTelemetry);
    EXPECT_EQ(sensorTypeFromRaw(0x7F), SensorType::rxTelemetryAlt);
    EXPECT_EQ(sensorTypeFromRaw(0x00), SensorType::nullSensor);
    // A record's kind: the byte's own, the standard telemetry's for the older
    // radios' status byte 0xFE, the null sensor's for every other byte.
    for (int b = 0; b < 256; ++b) {
        const auto raw = static_cast<std::uint8_t>(b);
        // 0xFE has to be picked out first: sensorTypeFromRaw knows no such byte, so value_or would
        // turn it into nullSensor, as it does for 0x04.
        const SensorType expected = raw == 0xFE ? SensorType::standardTelemetry
                                                : sensorTypeFromRaw(raw).value_or(SensorType::nullSensor);
        EXPECT_EQ(recordSensorType(raw), expected) << b;
    }
}

TEST(SensorType, BothRxKindsAreDistinctButShareTheirTexts) {
    EXPECT_NE(SensorType::rxTelemetry, SensorType::rxTelemetryAlt);
    std::hash<SensorType> h;
    // Stronger than a hash container needs, since unequal keys may share a hash; here the two must
    // differ.
    EXPECT_NE(h(SensorType::rxTelemetry), h(SensorType::rxTelemetryAlt));
    EXPECT_EQ(sensorTypeName(SensorType::rxTelemetryAlt), "RX Telemetry");
    EXPECT_EQ(sensorTypeConfigName(SensorType::rxTelemetry), "RX_TELEM");
    EXPECT_EQ(sensorTypeConfigName(SensorType::rxTelemetryAlt), "RX_TELEM");
}

TEST(SensorType, NamesAndConfigNames) {
    struct Case { SensorType type; const char* name; const char* config; };
    // The config name cannot be derived from the display name: "GPS Status" goes with "GPS_STATS",
    // and "3-Axis Gyro" with "GYRO".
    const Case cases[] = {
        {SensorType::variometer, "VarioAltimeter", "VARIO_ALTIMETER"},
        {SensorType::gpsStatus, "GPS Status", "GPS_STATS"},
        {SensorType::gpsLocation, "GPS Location", "GPS_LOC"},
        {SensorType::standardTelemetry, "Standard Telemetry", "STANDARD_TELEM"},
        {SensorType::gyro3Axis, "3-Axis Gyro", "GYRO"},
        {SensorType::flightCtrlStatus, "Flight Controller Status", "FLIGHT_CTRL_STATUS"},
        {SensorType::skyID, "SkyID GPS Sensor", "SKYID"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sensorTypeName(c.type), c.name);
        EXPECT_EQ(sensorTypeConfigName(c.type), c.config);
    }
}
