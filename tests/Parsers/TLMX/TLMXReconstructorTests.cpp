/*
 * Checks how TLMXReconstructor turns a sensor type name and a set of text attributes into a typed
 * telemetry payload, and how the TLMXAttributes map underneath behaves. Most tests start from a
 * complete attribute set, alter one value, and pass it through rebuiltAs, which unpacks the
 * expected record from the returned variant. Where no payload is expected, they usually call
 * reconstructSensorData directly. Together the cases fix one contract: a required value that is
 * missing or unreadable suppresses the whole payload, while an unreadable optional value only
 * leaves its own field empty or at a default.
 */
#include "Parsers/TLMX/TLMXReconstructor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace veltrana {
namespace {

using Attrs = TLMXAttributes;

// Holds just the six attributes an ESC payload requires and none of the optional ones, so a test
// that changes or drops one entry knows which value caused the outcome. The "0" for powerOut also
// shows that zero counts as a value, not as an absent one.
const Attrs kTLMXEscAttributes{{"RPM", "1200"},   {"voltage", "1180"}, {"temperatureFET", "250"},
                               {"current", "45"}, {"throttle", "80"},  {"powerOut", "0"}};

// Takes the map by value, so the edit lands on a copy and the shared constant sets stay unchanged
// between cases. A name already in the map gets its value replaced; a new name is added.
Attrs withTLMXAttribute(Attrs attributes, std::string_view name, std::string_view value) {
    attributes.set(name, value);
    return attributes;
}

// Returns nullopt both when there is no payload and when the payload holds a different record
// type. Only the second case also records a test failure, so an expected absence can be tested
// through this helper without noise.
template <class Record>
std::optional<Record> rebuiltAs(std::string_view type, const Attrs& attributes) {
    auto payload = TLMXReconstructor::reconstructSensorData(type, attributes);
    if (!payload) return std::nullopt;
    // The pointer refers into the local payload, so the record has to be returned as a copy before
    // the function ends.
    const Record* record = std::get_if<Record>(&*payload);
    EXPECT_NE(record, nullptr) << "another payload kind for " << type;
    if (!record) return std::nullopt;
    return *record;
}

TEST(TLMXReconstruction, ESCWithAndWithoutBECValues) {
    auto esc = rebuiltAs<ESCData>("esc", kTLMXEscAttributes);
    ASSERT_TRUE(esc);
    // Comparing against a whole default-built record also checks that the optional BEC and fuel
    // fields stay untouched when their attributes are missing.
    ESCData expected;
    expected.RPM = 1200;
    expected.voltage = 1180;
    expected.temperatureFET = 250;
    expected.current = 45;
    expected.throttle = 80;
    expected.powerOut = 0;
    EXPECT_EQ(*esc, expected);

    Attrs withBEC = kTLMXEscAttributes;
    // "N/A" in either letter case gives an empty optional, the same result as fuelPercent, which
    // is never set here.
    withBEC.set("temperatureBEC", "N/A");
    withBEC.set("currentBEC", "12");
    withBEC.set("voltageBEC", "n/a");
    auto bec = rebuiltAs<ESCData>("Esc", withBEC);
    ASSERT_TRUE(bec);
    EXPECT_EQ(bec->temperatureBEC, std::nullopt);
    EXPECT_EQ(bec->currentBEC, std::optional<std::uint8_t>(12));
    EXPECT_EQ(bec->voltageBEC, std::nullopt);
    EXPECT_EQ(bec->fuelPercent, std::nullopt);

    // An optional value that does not read is left out; the payload stays.
    auto badOptional = rebuiltAs<ESCData>("ESC", withTLMXAttribute(kTLMXEscAttributes, "currentBEC", "300"));
    // 300 is above 255, the largest value the std::uint8_t field can hold, so currentBEC counts as
    // unreadable.
    ASSERT_TRUE(badOptional);
    EXPECT_EQ(badOptional->currentBEC, std::nullopt);
}

TEST(TLMXReconstruction, RequiredValuesThatDoNotReadSuppressThePayload) {
    // The voltage member is compared only in cases that rebuild and alter the voltage attribute;
    // elsewhere it keeps its default and is ignored.
    struct Case {
        std::string attribute;
        std::string value;
        bool rebuilt;
        std::uint16_t voltage = 0;
    };
    // Integer texts must be plain decimal digits with an optional sign and must fit the field. So
    // "+00012" gives 12 and "-0" gives 0, while "-5" and 65536 fall outside 0 to 65535.
    // Surrounding spaces, decimal points, hex and exponents are all refused, and so is "N/A",
    // which is only tolerated for optional values.
    const std::vector<Case> cases = {
        {"voltage", "-0", true, 0},   {"voltage", "+00012", true, 12}, {"voltage", "65535", true, 65535},
        {"voltage", "-5", false},     {"voltage", "65536", false},     {"voltage", "abc", false},
        {"voltage", "", false},       {"voltage", " 5", false},        {"voltage", "5 ", false},
        {"voltage", "5.0", false},    {"voltage", "0x10", false},      {"voltage", "1e3", false},
        {"voltage", "N/A", false},    {"throttle", "256", false},      {"RPM", "\xEF\xBC\x95", false},
        {"powerOut", "-", false},     {"current", "99999999999999999999999", false},
    };
    for (const Case& c : cases) {
        auto esc = rebuiltAs<ESCData>("esc", withTLMXAttribute(kTLMXEscAttributes, c.attribute, c.value));
        EXPECT_EQ(esc.has_value(), c.rebuilt) << c.attribute << "=" << c.value;
        if (esc && c.attribute == "voltage") {
            EXPECT_EQ(esc->voltage, c.voltage) << c.value;
        }
    }
    // Rebuilds the set without one required name per pass, proving that each of the six is needed
    // on its own.
    for (const char* name : {"RPM", "voltage", "temperatureFET", "current", "throttle", "powerOut"}) {
        Attrs missing;
        for (auto [n, v] : kTLMXEscAttributes.entries()) {
            if (n != name) missing.set(n, v);
        }
        EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("esc", missing)) << name;
    }
}

TEST(TLMXReconstruction, TypeNamesAreLowerCasedButOtherwiseExact) {
    // These attributes are enough for a GPS location, so the near-miss spellings below, such as
    // "gps-location", can only fail because of the name.
    const Attrs location{{"latitude", "47.3769"}, {"longitude", "8.5417"}};
    for (const char* name : {"gps_location", "GPS_Location", "gps_loc"}) {
        EXPECT_TRUE(rebuiltAs<GPSLocationData>(name, location)) << name;
    }
    for (const char* name : {"gps location", "gpslocation", "gps-location", "", "unknown", "null_sensor",
                             "session_start", "altitude_zero", "temperature_sensor"}) {
        EXPECT_FALSE(TLMXReconstructor::reconstructSensorData(name, location)) << name;
    }
}

TEST(TLMXReconstruction, VariometerAccelerometerGyroAndSmartBattery) {
    // -32768 is the lowest value of a signed 16-bit integer and must survive; 32768, tried further
    // down, is one past the highest and must suppress the payload.
    const Attrs vario{{"altitude", "-12"},           {"deltaAltitude_0250ms", "1"}, {"deltaAltitude_0500ms", "2"},
                      {"deltaAltitude_1000ms", "3"}, {"deltaAltitude_1500ms", "4"}, {"deltaAltitude_2000ms", "5"},
                      {"deltaAltitude_3000ms", "-32768"}};
    for (const char* name : {"varioaltimeter", "vario_altimeter"}) {
        auto v = rebuiltAs<VariometerData>(name, vario);
        ASSERT_TRUE(v) << name;
        EXPECT_EQ(v->altitude, -12);
        EXPECT_EQ(v->deltaAltitude_0250ms, 1);
        EXPECT_EQ(v->deltaAltitude_2000ms, 5);
        EXPECT_EQ(v->deltaAltitude_3000ms, -32768);
    }
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData(
        "varioaltimeter", withTLMXAttribute(vario, "deltaAltitude_1000ms", "32768")));

    const Attrs accel{{"gForceX", "10"},    {"gForceY", "-20"},   {"gForceZ", "100"},  {"maxGForceX", "30"},
                      {"maxGForceY", "40"}, {"maxGForceZ", "50"}, {"minGForceZ", "-60"}};
    auto a = rebuiltAs<AccelerometerData>("accelerometer", accel);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->gForceY, -20);
    EXPECT_EQ(a->minGForceZ, -60);

    // Both listed names lead to the same record, but the bare "gyro" gives nothing even with every
    // attribute present, since names are not matched by prefix.
    const Attrs gyro{{"gyroX", "1"}, {"gyroY", "-2"}, {"gyroZ", "3"}, {"maxGyroX", "4"}, {"maxGyroY", "5"},
                     {"maxGyroZ", "6"}};
    for (const char* name : {"3-axis_gyro", "gyro_3axis"}) {
        auto g = rebuiltAs<Gyro3AxisData>(name, gyro);
        ASSERT_TRUE(g) << name;
        EXPECT_EQ(g->gyroY, -2);
        EXPECT_EQ(g->maxGyroZ, 6);
    }
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("gyro", gyro));

    const Attrs battery{{"voltage", "1640"},
                        {"current", "-15"},
                        {"capacity", "2200"},
                        {"remainingCapacity", "80"},
                        {"cellCount", "4"}};
    auto b = rebuiltAs<SmartBatteryData>("smart_battery", battery);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->current, -15);
    EXPECT_EQ(b->cellCount, 4);
    // A decimal point makes an integer field unreadable even when the value is whole, so "4.0" is
    // not accepted as 4.
    EXPECT_FALSE(
        TLMXReconstructor::reconstructSensorData("smart_battery", withTLMXAttribute(battery, "cellCount", "4.0")));
}

TEST(TLMXReconstruction, RXTelemetryTakesShortAttributeNames) {
    // Distinct numbers reveal which attribute feeds which field: the 3 of "A" arrives in
    // rx1_frameloss, the 7 of "fades" in rxCombined_frameloss and the 4 of "B" in rx2_frameloss.
    // Mixed-case "n/A" still means absent.
    const Attrs rx{{"A", "3"}, {"fades", "7"}, {"holds", "1"}, {"rxVoltage", "510"}, {"B", "4"}, {"L", "n/A"}};
    auto r = rebuiltAs<RXTelemetryData>("rx_telemetry", rx);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rx1_frameloss, 3);
    EXPECT_EQ(r->rxCombined_frameloss, 7);
    EXPECT_EQ(r->holds, 1);
    EXPECT_EQ(r->rxVoltage, 510);
    EXPECT_EQ(r->rx2_frameloss, std::optional<std::uint16_t>(4));
    EXPECT_EQ(r->rx3_frameloss, std::nullopt);
    EXPECT_EQ(r->rx4_frameloss, std::nullopt);
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("rx_telemetry", withTLMXAttribute(rx, "holds", "x")));
}

TEST(TLMXReconstruction, StandardTelemetrySpareWordsAndSignalFields) {
    // Each receiver has a dBm and a percent field, and a reading fills only one of them: -70 lands
    // in the dBm field for rx1, 45 in the percent field for rx2. With no spare attribute, the list
    // defaults to two zero words.
    const Attrs base{{"uptime", "100"}, {"voltage", "500"}, {"temperature", "-35"}, {"dBm_A", "-70"}, {"RSSI", "45"}};
    auto plain = rebuiltAs<StandardTelemetryData>("standard_telemetry", base);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->temperature, -35);
    EXPECT_EQ(plain->spare, (WordList{0, 0}));
    EXPECT_EQ(plain->rssi_rx1_dbm, std::optional<std::int8_t>(-70));
    EXPECT_EQ(plain->rssi_rx1_percent, std::nullopt);
    EXPECT_EQ(plain->rssi_rx2_dbm, std::nullopt);
    EXPECT_EQ(plain->rssi_rx2_percent, std::optional<std::int8_t>(45));

    // A dBm_A of 0 leaves both rx1 fields empty but keeps the payload. An explicit "[]" stays an
    // empty list, unlike a missing spare attribute, which gives two zeros.
    Attrs zero = withTLMXAttribute(base, "dBm_A", "0");
    zero.set("spare", "[]");
    auto z = rebuiltAs<StandardTelemetryData>("standard_telemetry", zero);
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->spare.empty());
    EXPECT_EQ(z->rssi_rx1_dbm, std::nullopt);
    EXPECT_EQ(z->rssi_rx1_percent, std::nullopt);

    // Both "x" and the empty item after the trailing comma are skipped, leaving 1 and 3.
    auto listed = rebuiltAs<StandardTelemetryData>("standard_telemetry", withTLMXAttribute(base, "spare", "[1, x, 3,]"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->spare, (WordList{1, 3}));

    // -129 is one below the std::int8_t minimum of -128. The signal value is required, so the
    // payload is dropped instead of the field being left empty.
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("standard_telemetry",
                                                          withTLMXAttribute(base, "dBm_A", "-129")));
}

TEST(TLMXReconstruction, RadioInputNeedsExactlySevenChannels) {
    // Seven different values, so a swapped or shifted channel would show up in the comparison.
    const WordList ramp{1000, 1100, 1200, 1300, 1400, 1500, 1600};
    struct Case {
        std::string channels;
        std::optional<WordList> expected;
    };
    // Brackets may be missing or doubled, and blanks or tabs around items are ignored. The count
    // is taken over the items that read: eight entries with one bad word still give seven
    // channels, whereas 70000 is not accepted and leaves only six.
    const std::vector<Case> cases = {
        {"[1500, 1500, 1500, 1500, 1500, 1500, 1500]", WordList{1500, 1500, 1500, 1500, 1500, 1500, 1500}},
        {"1000,1100,1200,1300,1400,1500,1600", ramp},
        {"[[ 1000 ,\t1100, 1200, 1300, 1400, 1500, 1600 ]]", ramp},
        {"[1000, 1100, oops, 1200, 1300, 1400, 1500, 1600]", ramp},  // the bad item is skipped before counting
        {"[1000, 1100, 1200, 1300, 1400, 1500]", std::nullopt},
        {"[1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700]", std::nullopt},
        {"[1000, 1100, 1200, 1300, 1400, 1500, 70000]", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto radio = rebuiltAs<RadioInputData>("radio_input", Attrs{{"channels", c.channels}});
        EXPECT_EQ(radio.has_value(), c.expected.has_value()) << c.channels;
        if (radio && c.expected) {
            EXPECT_EQ(radio->channels, *c.expected) << c.channels;
        }
    }
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("radio_input", Attrs{}));
}

TEST(TLMXReconstruction, TextGeneratorAndFlightControllerStatus) {
    // Text is carried over unchanged, including its leading and trailing spaces, but the attribute
    // itself must be present.
    auto text = rebuiltAs<TextGenData>("text_generator", Attrs{{"lineNumber", "3"}, {"text", "  Hello & bye  "}});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->lineNumber, 3);
    EXPECT_EQ(text->text, "  Hello & bye  ");
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("text_generator", Attrs{{"lineNumber", "3"}}));

    // Only flightMode is required. Without rawData the byte list is empty, and an item such as
    // 256, too large for a byte, is dropped while the rest of the list is kept.
    auto noRaw = rebuiltAs<FlightCtrlStatusData>("flight_controller_status", Attrs{{"flightMode", "2"}});
    ASSERT_TRUE(noRaw);
    EXPECT_EQ(noRaw->flightMode, 2);
    EXPECT_TRUE(noRaw->rawData.empty());
    auto raw = rebuiltAs<FlightCtrlStatusData>("flight_controller_status",
                                               Attrs{{"flightMode", "1"}, {"rawData", "[1, 2, 255, 256]"}});
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->rawData, (ByteList{1, 2, 255}));
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("flight_controller_status", Attrs{{"rawData", "[1]"}}));
}

TEST(TLMXReconstruction, ListsLongerThanAPayloadCanHoldGiveNoPayload) {
    // Fourteen items is the most that both rawData and spare accept. One more rejects the whole
    // payload; the list is not cut short, in contrast to single bad items, which are merely
    // skipped.
    std::string fourteen = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14]";
    std::string fifteen = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]";
    auto full = rebuiltAs<FlightCtrlStatusData>("flight_controller_status",
                                                Attrs{{"flightMode", "0"}, {"rawData", fourteen}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->rawData.size(), 14u);
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("flight_controller_status",
                                                          Attrs{{"flightMode", "0"}, {"rawData", fifteen}}));
    const Attrs base{{"uptime", "1"}, {"voltage", "1"}, {"temperature", "1"}, {"dBm_A", "1"}, {"RSSI", "1"}};
    EXPECT_TRUE(TLMXReconstructor::reconstructSensorData("standard_telemetry",
                                                         withTLMXAttribute(base, "spare", fourteen)));
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("standard_telemetry",
                                                          withTLMXAttribute(base, "spare", fifteen)));
}

TEST(TLMXReconstruction, GPSLocationDefaultsAndFloatingPointTexts) {
    auto minimal = rebuiltAs<GPSLocationData>("gps_location", Attrs{{"latitude", "47.3769"}, {"longitude", "-8.5"}});
    ASSERT_TRUE(minimal);
    // The equality is exact, so latitude must parse to the same double as the literal, and every
    // attribute not given must leave its field at the record's default.
    GPSLocationData expected;
    expected.latitude = 47.3769;
    expected.longitude = -8.5;
    EXPECT_EQ(*minimal, expected);

    // Floating-point fields accept forms that integer fields refuse: "1e1" reads as 10 and "0x10"
    // as 16.
    auto full = rebuiltAs<GPSLocationData>(
        "gps_location", Attrs{{"latitude", "1e1"}, {"longitude", "0x10"}, {"altitudeLow", "35.0"},
                              {"course", "bad"}, {"HDOP", "1.5"}, {"flags", "3"}, {"altitudeHigh", "9"}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->latitude, 10.0);
    EXPECT_EQ(full->longitude, 16.0);  // as the C library reads it
    EXPECT_EQ(full->altitudeLow, 35.0);
    EXPECT_EQ(full->course, 0.0);  // unreadable optional value: 0
    EXPECT_EQ(full->HDOP, 1.5);
    EXPECT_EQ(full->flags, 3);
    EXPECT_EQ(full->altitudeHigh, 0);  // never taken from the file

    // The whole text has to be consumed by the number. The C library's strtod skips leading blanks
    // and stops at trailing characters by itself, so " 47.1" and "47.1x" need to be refused
    // separately.
    for (const char* latitude : {" 47.1", "47.1 ", "47,1", "", "north", "47.1x"}) {
        EXPECT_FALSE(TLMXReconstructor::reconstructSensorData(
            "gps_location", Attrs{{"latitude", latitude}, {"longitude", "8"}}))
            << latitude;
    }
}

TEST(TLMXReconstruction, GPSStatusNeedsTimeAndSatellites) {
    // Here altitudeHigh is read from the attributes, unlike in the location record. A missing
    // distance stays an empty optional.
    auto status = rebuiltAs<GPSStatusData>(
        "gps_status", Attrs{{"speed", "12.5"}, {"timeUTC", "12:34:56.78"}, {"numSats", "9"}, {"altitudeHigh", "1"}});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->speed, 12.5);
    EXPECT_EQ(status->timeUTC, "12:34:56.78");
    EXPECT_EQ(status->numSats, 9);
    EXPECT_EQ(status->altitudeHigh, 1);
    EXPECT_EQ(status->distance, std::nullopt);

    // An empty timeUTC satisfies the requirement, since only its presence counts. A missing speed
    // becomes 0.0, not an empty optional as distance does.
    auto minimal = rebuiltAs<GPSStatusData>("gps_stats", Attrs{{"timeUTC", ""}, {"numSats", "0"}});
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->speed, 0.0);
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("gps_status", Attrs{{"timeUTC", "12:00:00.00"}}));
    EXPECT_FALSE(TLMXReconstructor::reconstructSensorData("gps_status", Attrs{{"numSats", "4"}}));
}

TEST(TLMXAttributeMap, SetFindReplaceAndCompare) {
    // Replacing "x" with a longer text must neither add an entry nor disturb the neighbouring one,
    // hence the size of 2 and the second lookup.
    Attrs a{{"x", "1"}, {"long name", "a longer value"}};
    a.set("x", "replaced value");
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a.find("x"), std::optional<std::string_view>("replaced value"));
    EXPECT_EQ(a.find("long name"), std::optional<std::string_view>("a longer value"));
    EXPECT_EQ(a.find("y"), std::nullopt);
    // An empty value is still an entry: find returns an empty text for it and nullopt only for a
    // name that was never set.
    a.set("empty", "");
    EXPECT_EQ(a.find("empty"), std::optional<std::string_view>(""));
    // Lists the same pairs in a different order than they were set in the first map, so equality
    // must depend on names and values, not on insertion order.
    Attrs b{{"empty", ""}, {"long name", "a longer value"}, {"x", "replaced value"}};
    EXPECT_EQ(a, b);
    b.set("x", "other");
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace veltrana
