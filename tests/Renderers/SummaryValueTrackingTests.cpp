/*
 * Checks which telemetry readings reach the session summary tracker, and in what unit. Each case
 * fills a decoded payload, hands it to recordSummaryValues under a sensor name, then asks the
 * tracker for the last value by sensor and field. A field without a reading must leave the tracker
 * as it was, so the first case keeps one tracker throughout to show that earlier values survive,
 * while the position case starts a new one per row.
 */
#include <gtest/gtest.h>

#include "Renderers/TelemetryRenderer.hpp"

using namespace veltrana;

TEST(SummaryValueTracking, ConvertsAndSkipsNoValueMarkers) {
    SessionSummaryTracker t;
    ESCData esc;
    // Tens of electrical RPM, divided by the pole pairs: 700 * 10 * 2 / 14 poles = 1000.
    esc.RPM = 700;
    esc.voltage = 0xFFFF;  // no reading: not recorded
    esc.current = 1234;
    esc.temperatureFET = 0xFFFF;
    esc.throttle = 151;  // half-percent steps, whole numbers
    esc.powerOut = 0xFF;
    recordSummaryValues(t, "ESC", esc, false);
    EXPECT_EQ(t.getLast("ESC", "RPM"), 1000.0);
    EXPECT_EQ(t.getLast("ESC", "Voltage"), std::nullopt);
    EXPECT_EQ(t.getLast("ESC", "Current"), 12.34);
    EXPECT_EQ(t.getLast("ESC", "TempFET"), std::nullopt);
    EXPECT_EQ(t.getLast("ESC", "TempBEC"), std::nullopt);  // absent in the payload
    EXPECT_EQ(t.getLast("ESC", "Throttle"), 75.0);
    EXPECT_EQ(t.getLast("ESC", "Power"), std::nullopt);

    RXTelemetryData rx;
    // 130 is expected as 2, which is 128 less, while 4 passes unchanged.
    rx.rx1_frameloss = 130;
    rx.rx2_frameloss = 4;
    rx.rxVoltage = 512;
    recordSummaryValues(t, "RX_TELEM", rx, false);
    EXPECT_EQ(t.getLast("RX_TELEM", "rx1_frameloss"), 2.0);
    EXPECT_EQ(t.getLast("RX_TELEM", "rx2_frameloss"), 4.0);
    EXPECT_EQ(t.getLast("RX_TELEM", "rx3_frameloss"), std::nullopt);
    EXPECT_EQ(t.getLast("RX_TELEM", "RXVoltage"), 5.12);
    // The marker must not overwrite the 2 recorded above.
    rx.rx1_frameloss = 0xFFFF;
    recordSummaryValues(t, "RX_TELEM", rx, false);
    EXPECT_EQ(t.getLast("RX_TELEM", "rx1_frameloss"), 2.0);

    StandardTelemetryData st;
    // Tenths of a degree Celsius, tracked in Fahrenheit: 25.0 * 9 / 5 + 32 = 77.
    st.temperature = 250;
    st.voltage = 0xFFFF;
    st.uptime = 36;
    recordSummaryValues(t, "STANDARD_TELEM", st, false);
    EXPECT_EQ(t.getLast("STANDARD_TELEM", "TemperatureF"), 77.0);
    EXPECT_EQ(t.getLast("STANDARD_TELEM", "Voltage"), std::nullopt);
    EXPECT_DOUBLE_EQ(*t.getLast("STANDARD_TELEM", "Uptime"), 3.6);

    RadioInputData radio;
    radio.channels = WordList{1000, 1500, 2000};
    recordSummaryValues(t, "RADIO_INPUT", radio, false);
    EXPECT_EQ(t.getLast("RADIO_INPUT", "Channel1"), 1000.0);
    EXPECT_EQ(t.getLast("RADIO_INPUT", "Channel3"), 2000.0);

    VariometerData vario;
    // Tenths of a metre, tracked in feet: -10.0 * 3.28084 = -32.8084.
    vario.altitude = -100;
    recordSummaryValues(t, "VARIO_ALTIMETER", vario, false);
    EXPECT_DOUBLE_EQ(*t.getLast("VARIO_ALTIMETER", "altitude"), -32.8084);
    // A glitch the session's judgement found is no reading; its rates still are.
    vario.altitude = 25093;
    vario.deltaAltitude_1000ms = 7;
    recordSummaryValues(t, "VARIO_ALTIMETER", vario, false, nullptr, true);
    EXPECT_DOUBLE_EQ(*t.getLast("VARIO_ALTIMETER", "altitude"), -32.8084);
    EXPECT_DOUBLE_EQ(*t.getLast("VARIO_ALTIMETER", "Rate_1000ms"), 0.7 * 3.28084);
}

TEST(SummaryValueTracking, PositionNeedsAValidStatusAndAGoodFix) {
    GPSLocationData fix;
    fix.latitude = 47.5;
    fix.longitude = 8.5;
    fix.HDOP = 1.2;
    fix.altitudeLow = 100.0;
    struct Case { bool statusValid; double hdop; bool tracked; };
    // Only the middle row is tracked: the first lacks a valid status, the last has an HDOP of 5.0.
    // HDOP and altitude are recorded in all three.
    const Case cases[] = {{false, 1.2, false}, {true, 1.2, true}, {true, 5.0, false}};
    for (const Case& c : cases) {
        SessionSummaryTracker t;
        fix.HDOP = c.hdop;
        GPSFixReading reading;
        reading.isFix = true;
        reading.altitude = 100.0;
        recordSummaryValues(t, "GPS_LOC", fix, c.statusValid, &reading);
        EXPECT_EQ(t.getLast("GPS_LOC", "Latitude").has_value(), c.tracked);
        EXPECT_EQ(t.getLast("GPS_LOC", "Longitude").has_value(), c.tracked);
        EXPECT_EQ(t.getLast("GPS_LOC", "HDOP"), c.hdop);  // always
        EXPECT_DOUBLE_EQ(*t.getLast("GPS_LOC", "altitude"), 328.084);
    }
}
