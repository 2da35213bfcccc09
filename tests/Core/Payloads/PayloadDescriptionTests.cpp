// The description texts are shown in the console, the text report and the
// exports, so they are compared here character for character.
#include <gtest/gtest.h>

#include <random>

#include "Core/Payloads/PayloadFields.hpp"
#include "Core/Payloads/SensorPayload.hpp"
#include "PayloadTestSupport.hpp"

using namespace veltrana;
using test::payload;

namespace {

// Decodes the bytes as a caller would and returns the text of whichever record came out, so each
// test checks the decoder and the wording together. A decode that gives no record becomes
// "<nothing>", a text no record prints here, so a refused payload can be compared like any other.
std::string describe(std::uint8_t sensor, const std::array<std::uint8_t, 14>& bytes, std::uint8_t recordNumber = 0) {
    std::optional<SensorPayload> decoded = decodeSensorPayload(sensor, recordNumber, bytes);
    if (!decoded) return "<nothing>";
    return asSensorData(*decoded).description();
}

}  // namespace

TEST(PayloadDescription, Accelerometer) {
    // Each pair of bytes is a signed number, high byte first, in hundredths of a g: 0x0064 is 100
    // and prints 1.00, 0xFFCE is -50 and prints -0.50, 0xFED4 is -300 and prints -3.00.
    EXPECT_EQ(describe(0x14, payload({0x00, 0x64, 0xFF, 0xCE, 0x03, 0xD5, 0x00, 0xFA, 0x00, 0x32, 0x04, 0xB0, 0xFE, 0xD4})),
              "G-Force: X=1.00, Y=-0.50, Z=9.81 | Max: X=2.50, Y=0.50, Z=12.00 | Min Z=-3.00");
}

// A record that cannot be an acceleration (AccelerometerData::isReading) is
// no reading in the summaries, and its line says so rather than print it as
// one (POST_474_1: X=52.00 beyond its peak of 2.00, a least Z above the
// greatest).
TEST(PayloadDescription, AccelerometerRecordThatIsNoReading) {
    // One impossible peak blanks all seven values, also those that would look sound alone, such as
    // the Z of 0x03D5 (9.81) in the second case.
    const char* noReading = "G-Force: X=n/a, Y=n/a, Z=n/a | Max: X=n/a, Y=n/a, Z=n/a | Min Z=n/a";
    struct Case {
        const char* what;
        std::array<std::uint8_t, 14> bytes;
    };
    // In the first payload the least Z is 0x0A28 (26.00) and the greatest 0x08FC (23.00). In the
    // second the only fault is the X peak, 0xFF9C or -1.00, below an X of 0.
    const Case cases[] = {
        {"POST_474_1 at 15:10.07", payload({0x14, 0x50, 0x00, 0x00, 0x03, 0x98, 0x00, 0xC8, 0x03, 0x20, 0x08, 0xFC,
                                            0x0A, 0x28})},
        {"a negative peak", payload({0x00, 0x00, 0x00, 0x00, 0x03, 0xD5, 0xFF, 0x9C, 0x00, 0x32, 0x04, 0xB0, 0xFE,
                                     0xD4})},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(0x14, c.bytes), noReading) << c.what;
}

TEST(PayloadDescription, StandardTelemetryWithReadings) {
    // Uptime and temperature count tenths, voltage hundredths: 0x3039 is 12345 or 1234.5 s, 0x0200
    // is 512 or 5.12 V, 0x00FD is 253 or 25.3 °C. The signal bytes are signed, so 0xB5 is -75 and
    // 0x50 is 80.
    EXPECT_EQ(describe(0x7E, payload({0x30, 0x39, 0x02, 0x00, 0x00, 0xFD, 0xB5, 0x50})),
              "Uptime: 1234.5s, Voltage: 5.12V, Temperature: 25.3°C (77.5°F), dBm_A: -75, RSSI: 80");
}

TEST(PayloadDescription, StandardTelemetryMarkersShowNA) {
    // Only six bytes are given and the rest are zero, which is why both signals are absent too.
    // The spelling differs on purpose of the comparison: "N/A" for the first three fields, "n/a"
    // for the signals.
    EXPECT_EQ(describe(0x7E, payload({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF})),
              "Uptime: N/A, Voltage: N/A, Temperature: N/A, dBm_A: n/a, RSSI: n/a");
    // 80 00 is a marker too (this once read -3276.8 °C), as is a voltage of 0x8000 (327.68 V).
    EXPECT_EQ(describe(0x7E, payload({0, 0, 0x80, 0x00, 0x80, 0x00})),
              "Uptime: 0.0s, Voltage: N/A, Temperature: N/A, dBm_A: n/a, RSSI: n/a");
    // A voltage of 0x7FFF is a marker as well, but 0x8001 lies one step above the temperature
    // marker 0x8000 and must still print as a value: -32767 tenths.
    EXPECT_EQ(describe(0x7E, payload({0, 0, 0x7F, 0xFF, 0x80, 0x01})),
              "Uptime: 0.0s, Voltage: N/A, Temperature: -3276.7°C (-5866.1°F), dBm_A: n/a, RSSI: n/a");
}

// A signal byte of 0 is no signal: every status of a receiver without a
// signal sensor sends 0 there (POST_429, GPS-Sample), never a reading of
// 0 dBm; a level and a quality keep their sign.
TEST(PayloadDescription, StandardTelemetrySignalsOfZeroAreNoReading) {
    const struct {
        std::uint8_t a, b;
        const char* text;
    } cases[] = {
        {0x00, 0x00, "dBm_A: n/a, RSSI: n/a"},
        {0xB5, 0x00, "dBm_A: -75, RSSI: n/a"},
        {0x00, 0x50, "dBm_A: n/a, RSSI: 80"},
        {0xB5, 0xB0, "dBm_A: -75, RSSI: -80"},
    };
    for (const auto& c : cases) {
        // The other fields are filled with their markers, so the start of the line is the same in
        // every case and only the signals vary.
        const std::string text = describe(0x7E, payload({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, c.a, c.b}));
        EXPECT_EQ(text, std::string("Uptime: N/A, Voltage: N/A, Temperature: N/A, ") + c.text);
        const StandardTelemetryData status = *StandardTelemetryData::from(payload({0, 0, 0, 0, 0, 0, c.a, c.b}));
        const SensorPayload decoded(status);
        // The field lookup by name must agree with the printed text: a field is FieldAbsent
        // exactly when its byte is 0, and one absent signal must not hide the other.
        EXPECT_EQ(std::holds_alternative<FieldAbsent>(*findField(decoded, "dBm_A")), c.a == 0) << text;
        EXPECT_EQ(std::holds_alternative<FieldAbsent>(*findField(decoded, "RSSI")), c.b == 0) << text;
    }
}

// A count just below 65536 is a counter gone below zero, never tens of
// thousands of lost frames (POST_517_1: RX2=65516, RX1=65533); 0xFEFF is
// still a count.
TEST(PayloadDescription, RXTelemetryWrappedCountsAreNoReading) {
    // The third count, 0xFF00 (65280), is the lowest taken as wrapped, and the fourth, 0xFEFF
    // (65279), the highest still printed, so the pair pins the limit from both sides. The combined
    // count, 0xFFFE, follows the same rule.
    const auto bytes = payload({0xFF, 0xFD, 0xFF, 0xEC, 0xFF, 0x00, 0xFE, 0xFF, 0xFF, 0xFE, 0x00, 0x05, 0x02, 0x56});
    EXPECT_EQ(describe(0xFF, bytes),
              "RX1=n/a, RX2=n/a, RX3=n/a, RX4=65279, Combined Frameloss=n/a, Holds=5, RX Voltage=5.98V");
}

TEST(PayloadDescription, RXTelemetryAbsentReceiversShowNA) {
    // RX3 has a count of 0, which is a reading and must stay apart from the 0xFFFF of an absent
    // receiver. The same bytes are described under both receiver telemetry sensor bytes.
    const auto bytes = payload({0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x07, 0x00, 0x01, 0x02, 0x56});
    const std::string expected = "RX1=3, RX2=n/a, RX3=0, RX4=n/a, Combined Frameloss=7, Holds=1, RX Voltage=5.98V";
    EXPECT_EQ(describe(0xFF, bytes), expected);
    EXPECT_EQ(describe(0x7F, bytes), expected);
}

// Divisions drop the remainder rather than round: 10000 ÷ 7 is 1428.57 and prints 1428, and 201
// half-percent steps are 100.5 and print 100%.
TEST(PayloadDescription, ESCWithoutBECValues) {
    // RPM 1000 with 14 poles is 1000 × 10 ÷ 7; throttle 201 half-percent steps is 100 %.
    EXPECT_EQ(describe(0x20, payload({0x03, 0xE8, 0x04, 0x9C, 0x00, 0xFA, 0x11, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 201, 50})),
              "RPM: 1428 (14 poles), Voltage: 11.80V, Current: 45.12A, Temp FET: 25.0°C, Temp BEC: n/a, "
              "Current BEC: n/a, Voltage BEC: n/a, Throttle: 100%, Power: 25%, Fuel: n/a");
}

TEST(PayloadDescription, ESCWithBECValuesAndFuel) {
    // The BEC temperature and current are in tenths: 0x0163 is 355 or 35.5 °C, and 12 is 1.2 A.
    // The BEC voltage prints as the bare byte, without a unit. A power of 1 is half a percent and
    // comes out as 0%.
    ESCData esc = *ESCData::from(payload({0x03, 0xE8, 0x04, 0x9C, 0x00, 0xFA, 0x11, 0xA0, 0x01, 0x63, 12, 60, 0, 1}));
    // Set by hand because the other fields use up all fourteen bytes of the payload, leaving none
    // for fuel.
    esc.fuelPercent = 40;
    EXPECT_EQ(esc.description(),
              "RPM: 1428 (14 poles), Voltage: 11.80V, Current: 45.12A, Temp FET: 25.0°C, Temp BEC: 35.5°C, "
              "Current BEC: 1.2A, Voltage BEC: 60, Throttle: 0%, Power: 0%, Fuel: 40%");
}

TEST(PayloadDescription, ESCFormatWithPoles) {
    // A record built without decoding has zeros in its plain fields and nothing in the optional
    // ones, hence the "n/a" for the BEC values and fuel in the shared tail of the text.
    ESCData esc;
    esc.RPM = 1000;
    const std::string rest =
        ", Voltage: 0.00V, Current: 0.00A, Temp FET: 0.0°C, Temp BEC: n/a, Current BEC: n/a, Voltage BEC: n/a, "
        "Throttle: 0%, Power: 0%, Fuel: n/a";
    // The electrical speed is held in tens, so 1000 means 10000, divided by the pole pairs. Two
    // poles are one pair and leave it at 10000; twelve are six pairs and give 1666.
    EXPECT_EQ(esc.formatWithPoles(2), "RPM: 10000 (2 poles)" + rest);
    EXPECT_EQ(esc.formatWithPoles(3), "RPM: 10000 (3 poles)" + rest);  // one pole pair
    EXPECT_EQ(esc.formatWithPoles(12), "RPM: 1666 (12 poles)" + rest);
    // The plain description assumes 14 poles; a change to that default alters every ESC line
    // expected in these tests.
    EXPECT_EQ(esc.description(), esc.formatWithPoles(14));
    // Fewer than two poles leave no pole pair to divide by.
    EXPECT_EQ(esc.formatWithPoles(1), "RPM: n/a (1 poles)" + rest);
    // Zero and negative counts must be caught before the division, and the count is still printed
    // as it was given.
    EXPECT_EQ(esc.formatWithPoles(0), "RPM: n/a (0 poles)" + rest);
    EXPECT_EQ(esc.formatWithPoles(-4), "RPM: n/a (-4 poles)" + rest);
}

TEST(PayloadDescription, Gyro) {
    // The last two bytes, 0x1234, belong to no printed value and must not show up in the text.
    EXPECT_EQ(describe(0x1A, payload({0xFF, 0xFB, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x2C, 0x80, 0x00, 0x7F, 0xFF, 0x12, 0x34})),
              "Gyro: X=-5, Y=10, Z=0 | Max: X=300, Y=n/a, Z=n/a");  // once -32768 and 32767
}

TEST(PayloadDescription, SmartBattery) {
    // The current is signed and in tenths, so 0xFFE7 is -25 or -2.5 A, while the voltage is in
    // hundredths: 0x0672 is 1650 or 16.50 V.
    EXPECT_EQ(describe(0x42, payload({0x06, 0x72, 0xFF, 0xE7, 0x04, 0xD2, 56, 4})),
              "Voltage: 16.50V, Current: -2.5A, Capacity Used: 1234mAh, Remaining: 56%, Cells: 4");
}

TEST(PayloadDescription, RadioInput) {
    // Channels have no marker: 0xFFFF prints as 65535, not "n/a".
    const auto bytes = payload({0x05, 0xDC, 0x03, 0xE8, 0x07, 0xD0, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x02});
    const std::string expected = "Ch1=1500, Ch2=1000, Ch3=2000, Ch4=0, Ch5=65535, Ch6=1, Ch7=2";
    EXPECT_EQ(describe(0x7A, bytes, 0), expected);
    EXPECT_EQ(describe(0x7A, bytes, 1), expected);
    // Records 0 and 1 are known for this sensor; a higher number gives no record at all.
    EXPECT_EQ(describe(0x7A, bytes, 2), "<nothing>");
}

TEST(PayloadDescription, Variometer) {
    // Altitude and climb are stored in tenths of a metre and printed in feet: 1000 is 100.0 m or
    // 328.1 ft, and 0xFFE7 is -2.5 m or -8.20 ft.
    EXPECT_EQ(describe(0x40, payload({0x03, 0xE8, 0x00, 0x0A, 0xFF, 0xE7, 0x00, 0x00, 0x00, 0x05, 0x00, 0x64, 0xFF, 0xFF})),
              "Altitude: 328.1ft, Rate: 0.25s=3.28, 0.50s=-8.20, 1.00s=0.00, 1.50s=1.64, 2.00s=32.81, 3.00s=-0.33 ft/sec");
}

TEST(PayloadDescription, FlightControllerModes) {
    // The named modes are 0 to 5 and 15. A byte outside them keeps its value in the text as two
    // upper-case hex digits, so 6 becomes 0x06.
    const std::pair<int, const char*> cases[] = {
        {0, "FM0"}, {1, "FM1"}, {2, "FM2"}, {3, "FM3"}, {4, "FM4"}, {5, "PANIC"},
        {15, "MASK"}, {6, "UNKNOWN(0x06)"}, {0xAB, "UNKNOWN(0xAB)"},
    };
    for (const auto& [mode, text] : cases) {
        EXPECT_EQ(describe(0x05, payload({mode})), std::string("Flight Mode: ") + text) << mode;
    }
}

TEST(PayloadDescription, TextGenerator) {
    // Leading spaces and trailing zero bytes are trimmed. In the next check a single byte above
    // 0x7F empties the whole text, yet the line number survives.
    EXPECT_EQ(describe(0x0C, payload({3, ' ', ' ', 'H', 'E', 'L', 'L', 'O', 0, 0, 0, 0, 0, 0})), "Line 3: HELLO");
    EXPECT_EQ(describe(0x0C, payload({1, 'A', 0x80, 'B'})), "Line 1: ");
}

TEST(PayloadDescription, AltitudeZero) {
    // The offset is the four bytes from the third on, high byte first: 00 00 30 39 is 12345. The
    // first two bytes and the last appear only in the raw dump.
    EXPECT_EQ(describe(0x7B, payload({0x00, 0x01, 0x00, 0x00, 0x30, 0x39, 0, 0, 0, 0, 0, 0, 0, 0xFF})),
              "Altitude Zero - Offset: 12345, Raw: 00 01 00 00 30 39 00 00 00 00 00 00 00 FF");
}

TEST(PayloadDescription, RawOnlyKinds) {
    // Small values and letters together check that every byte takes two digits, zero padded and
    // upper case.
    const auto bytes = payload({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0xFD});
    const std::string hex = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C FD";
    const std::pair<int, const char*> cases[] = {
        {0x00, "Null Sensor - Raw: "},     {0x04, "Null Sensor - Raw: "},  // 0x04 names no kind
        {0x01, "Temperature Sensor - Raw: "}, {0x02, "Current Sensor - Raw: "},
        {0x03, "Power Box - Raw: "},       {0x11, "Airspeed Sensor - Raw: "},
        {0x12, "Altitude Sensor - Raw: "}, {0x15, "JetCat Sensor - Raw: "},
        {0x27, "SkyID GPS Sensor - Raw: "},
    };
    for (const auto& [sensor, prefix] : cases) {
        EXPECT_EQ(describe(static_cast<std::uint8_t>(sensor), bytes), prefix + hex) << sensor;
    }
}

TEST(PayloadDescription, GPSStatus) {
    // The digits are BCD with the low byte first: 12 34 reads 3412 or 341.2 knots, and 37 09 05 14
    // reads backwards as 14:05:09.37.
    EXPECT_EQ(describe(0x17, payload({0x12, 0x34, 0x37, 0x09, 0x05, 0x14, 0x09, 0x01})),
              "Speed: 341.2 knots (392.65 mph), Satellites: 9, UTC: 14:05:09.37, AltHigh: 1");
    GPSStatusData status = *GPSStatusData::from(payload({0x12, 0x34, 0x37, 0x09, 0x05, 0x14, 0x09, 0x01}));
    // Distance is not in the payload, and its part of the line appears only once a value is set,
    // rounded to one decimal.
    status.distance = 12.34;
    EXPECT_EQ(status.description(),
              "Speed: 341.2 knots (392.65 mph), Satellites: 9, UTC: 14:05:09.37, AltHigh: 1, Distance: 12.3 m");
}

TEST(PayloadDescription, GPSLocationValidFix) {
    // BCD, low byte first: 34 12 is 1234 or 123.4 m, and 34 12 36 47 is 47 degrees 36.1234
    // minutes, or 47.6020567°. The longitude bytes give only 22 degrees 10 minutes; the missing
    // hundred degrees comes from the flags byte, 0x07.
    const auto bytes = payload({0x34, 0x12, 0x34, 0x12, 0x36, 0x47, 0x00, 0x00, 0x10, 0x22, 0x55, 0x27, 0x15, 0x07});
    EXPECT_EQ(describe(0x16, bytes),
              "Lat: 47.6020567°, Lon: 122.1666667°, Alt: 123.4m (404.86 ft), Course: 275.5°, HDOP: 1.5, Flags: 0x07");
    GPSLocationData location = *GPSLocationData::from(bytes);
    // The payload's four altitude digits end at 999.9 m. altitudeHigh adds whole thousands of
    // metres, so 1 turns 123.4 into 1123.4, and the feet must follow.
    location.altitudeHigh = 1;
    EXPECT_EQ(location.description(),
              "Lat: 47.6020567°, Lon: 122.1666667°, Alt: 1123.4m (3685.70 ft), Course: 275.5°, HDOP: 1.5, Flags: 0x07");
}

TEST(PayloadDescription, GPSLocationInvalidForms) {
    // No fix: everything zero. Negating a zero latitude keeps IEEE's sign of zero.
    EXPECT_EQ(describe(0x16, payload({})),
              "GPS Location: Invalid (no satellite fix) - Lat: -0.0000000°, Lon: -0.0000000°, Alt: 0.0m (0.00 ft)");
    // A good position with HDOP 5.0 is not trusted.
    EXPECT_EQ(describe(0x16, payload({0x34, 0x12, 0x34, 0x12, 0x36, 0x47, 0x00, 0x00, 0x10, 0x22, 0x55, 0x27, 0x50, 0x07})),
              "GPS Location: Invalid (no satellite fix) - Lat: 47.6020567°, Lon: 122.1666667°, Alt: 123.4m (404.86 ft)");
}

// The report writes descriptions into room left open at the end of a line;
// whatever room a line has left, each kind must write the text the console
// gets, including kinds that have no writer of their own.
TEST(PayloadDescription, WrittenIntoALinesRoomAsAppended) {
    // A fixed seed repeats the same bytes on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int sensor = 0; sensor < 256; ++sensor) {
        for (int trial = 0; trial < 40; ++trial) {
            std::array<std::uint8_t, 14> bytes{};
            for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
            // Alternates between 0 and 1, so that both record numbers accepted for radio input are
            // written.
            const auto recordNumber = static_cast<std::uint8_t>(trial % 2);
            const std::optional<SensorPayload> decoded =
                decodeSensorPayload(static_cast<std::uint8_t>(sensor), recordNumber, bytes);
            if (!decoded) continue;
            const SensorData& data = asSensorData(*decoded);
            // No room at all, room that runs out within the text, and more room than the longest
            // text expected in these tests.
            for (const std::size_t room : {std::size_t{0}, std::size_t{5}, std::size_t{300}}) {
                std::string line = "Session 1, t=0:00.00s: ";
                {
                    // The inner block ends the tail's life before the line is compared. The "x "
                    // before the description and the bar after it show that the writer starts and
                    // stops at the right place, leaving nothing over from the room.
                    TextTail tail(line, room);
                    tail.text("x ");
                    data.writeDescription(tail);
                    tail.character('|');
                }
                ASSERT_EQ(line, "Session 1, t=0:00.00s: x " + data.description() + "|")
                    << "sensor " << sensor << " room " << room;
            }
        }
    }
}

// Each field's "no reading" marker reads "n/a" (once 655.35V, 3276.7, -32768,
// RX3=32767, Offset: 4294967295 and the like).
TEST(PayloadDescription, EveryMarkerReadsNA) {
    struct Case {
        const char* name;
        std::uint8_t sensor;
        std::array<std::uint8_t, 14> bytes;
        const char* expected;
    };
    // A marker blanks its own field only; the good values beside it still print. What counts as a
    // marker depends on the field: 0xFFFF is none for a gyro axis, where it reads -1, nor for a
    // climb rate, where it reads -0.33, but it is one for a battery's capacity.
    const Case cases[] = {
        {"accelerometer", 0x14, payload({0x7F, 0xFF, 0x80, 0x00, 0x00, 0x64, 0x7F, 0xFF, 0x00, 0x01, 0x80, 0x00, 0x7F, 0xFF}),
         "G-Force: X=n/a, Y=n/a, Z=1.00 | Max: X=n/a, Y=0.01, Z=n/a | Min Z=n/a"},
        {"gyro", 0x1A, payload({0x7F, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0x7F, 0xFF, 0x00, 0x01, 0x80, 0x00}),
         "Gyro: X=n/a, Y=n/a, Z=-1 | Max: X=n/a, Y=1, Z=n/a"},
        {"variometer", 0x40, payload({0x7F, 0xFF, 0x80, 0x00, 0x00, 0x0A, 0x7F, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0x7F, 0xFF}),
         "Altitude: n/a, Rate: 0.25s=n/a, 0.50s=3.28, 1.00s=n/a, 1.50s=n/a, 2.00s=-0.33, 3.00s=n/a ft/sec"},
        {"smart battery", 0x42, payload({0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "Voltage: n/a, Current: n/a, Capacity Used: n/a, Remaining: n/a, Cells: n/a"},
        {"receiver", 0xFF,
         payload({0x7F, 0xFF, 0x00, 0x02, 0x7F, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00}),
         "RX1=n/a, RX2=2, RX3=n/a, RX4=n/a, Combined Frameloss=n/a, Holds=n/a, RX Voltage=n/a"},
        // The current's one marker is every bit set (ESCData::isCurrentReading).
        {"ESC", 0x20, payload({0x7F, 0xFF, 0x80, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "RPM: n/a (14 poles), Voltage: n/a, Current: n/a, Temp FET: n/a, Temp BEC: n/a, Current BEC: n/a, "
         "Voltage BEC: n/a, Throttle: n/a, Power: n/a, Fuel: n/a"},
        {"altitude zero", 0x7B, payload({0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}),
         "Altitude Zero - Offset: n/a, Raw: 00 01 FF FF FF FF 00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(c.sensor, c.bytes), c.expected) << c.name;
}
