/*
 * Tests the compact store of sensor elements: what append() and appendGPSValues() put in must come
 * back by index as kind, ticks, record bytes and payload. The yardstick for payloads is mostly
 * TLMXReconstructor run on the same attributes, so a list may pack values its own way but may not
 * change what they mean. Further tests carry lists through moves and over many blocks, and read
 * them through TLMXAdapter, whose record handles lead back to the session lists it took over.
 */
#include "Parsers/TLMX/TLMXRecords.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXReconstructor.hpp"

namespace veltrana {
namespace {

// A receiver status record as a log's records are written: sensor id, the
// record's bytes and their description.
constexpr std::array<std::uint8_t, 14> kLinkBytes = {0x00, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0x00, 0x03, 0x00, 0x04, 0x02, 0x46};
// The text spells the fourteen bytes of kLinkBytes. The two must change together, because the
// first test compares the stored bytes with the array and the payload with a decode of it.
const TLMXAttributes kLinkAttributes{{"sensorId", "0x7F"}, {"rawData", "00 01 00 02 FF FF FF FF 00 03 00 04 02 46"}};

const TLMXAttributes kFixAttributes{{"latitude", "47.123456"},  {"longitude", "-122.5"}, {"altitudeLow", "310.5"},
                                    {"course", "12.25"},         {"HDOP", "0.9"},        {"flags", "3"}};

TEST(TLMXRecords, RecordBytesAreKeptAndDecodedLikeATLMRecord) {
    TLMXRecords records;
    records.append("rx_telemetry", "1500", kLinkAttributes);
    records.append("gps_location", "15.05", kFixAttributes);
    records.finish();

    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.sensorType(0), static_cast<SensorType>(0x7F));
    EXPECT_EQ(records.ticks(0), 1500u);
    const std::span<const std::uint8_t> bytes = records.recordBytes(0);
    // Sixteen bytes are one for the sensor id, one for the record number and the fourteen of
    // rawData. The view starts at the id, so the payload begins at offset 2.
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 0x7F);
    EXPECT_EQ(bytes[1], 0);  // no record number written
    EXPECT_TRUE(std::equal(kLinkBytes.begin(), kLinkBytes.end(), bytes.begin() + 2));
    // Two routes must agree with the store: the binary decoder given id 0x7F, record number 0 and
    // the bare fourteen bytes, and the rebuild from the attribute texts.
    EXPECT_EQ(records.payload(0), decodeSensorPayload(0x7F, 0, kLinkBytes));
    EXPECT_EQ(records.payload(0), TLMXReconstructor::reconstructSensorData("rx_telemetry", kLinkAttributes));

    // Values written as decimal texts keep the payload rebuilt from them,
    // and no bytes.
    EXPECT_EQ(records.sensorType(1), SensorType::gpsLocation);
    // Timestamp texts come in two forms. "1500" above is taken as ticks as it stands, while
    // "15.05" has a decimal point and gives 1505, a hundred ticks to one unit.
    EXPECT_EQ(records.ticks(1), 1505u);
    EXPECT_TRUE(records.recordBytes(1).empty());
    const std::optional<SensorPayload> fix = records.payload(1);
    ASSERT_TRUE(fix);
    EXPECT_EQ(std::get<GPSLocationData>(*fix).latitude, 47.123456);
    EXPECT_EQ(fix, TLMXReconstructor::reconstructSensorData("gps_location", kFixAttributes));

    // Decoding into a payload gives the same, over whatever it held.
    SensorPayload into = ESCData{};
    // The variant starts as ESCData, then receives record 0 and after it record 1, so a call has
    // to replace an alternative of another type.
    ASSERT_TRUE(records.payloadInto(0, into));
    EXPECT_EQ(into, *records.payload(0));
    ASSERT_TRUE(records.payloadInto(1, into));
    EXPECT_EQ(into, *fix);
}

// Elements whose payload can't be built are still stored. Each case must give a record with the
// right kind and ticks, while payload(), payloadInto() and recordBytes() have nothing to give.
TEST(TLMXRecords, ElementsWithoutAPayloadKeepTheirKindAndTime) {
    struct Case {
        std::string label;
        std::string type;
        TLMXAttributes attributes;
        SensorType kind;
    };
    // In these cases the kind comes from the type name or, for "unknown", from sensorId.
    // "gpslocationx" has neither and becomes nullSensor although it carries a position. Record
    // number 300 exceeds the 255 a byte can hold, which costs that record its bytes and payload
    // but not its kind.
    const std::vector<Case> cases = {
        {"described kind without values", "standard_telemetry", {}, SensorType::standardTelemetry},
        {"unknown kind with its id", "unknown", {{"sensorId", "0x7C"}}, static_cast<SensorType>(0x7C)},
        {"record number that is no byte", "rx_telemetry",
         {{"sensorId", "0x7F"}, {"recordNumber", "300"}, {"rawData", "00 01 00 02 FF FF FF FF 00 03 00 04 02 46"}},
         static_cast<SensorType>(0x7F)},
        {"required value missing", "gps_status", {{"timeUTC", "12:00:00.00"}}, SensorType::gpsStatus},
        {"name of no kind", "gpslocationx", {{"latitude", "1"}, {"longitude", "2"}}, SensorType::nullSensor},
    };
    for (const Case& c : cases) {
        TLMXRecords records;
        records.append(c.type, "42", c.attributes);
        records.finish();
        ASSERT_EQ(records.size(), 1u) << c.label;
        EXPECT_EQ(records.sensorType(0), c.kind) << c.label;
        EXPECT_EQ(records.ticks(0), 42u) << c.label;
        EXPECT_EQ(records.payload(0), std::nullopt) << c.label;
        // RPM 7 is a marker: a refused payloadInto() must leave the caller's variant as it was.
        // The std::get below would throw if the alternative had changed.
        ESCData held;
        held.RPM = 7;
        SensorPayload into = held;
        EXPECT_FALSE(records.payloadInto(0, into)) << c.label;
        EXPECT_EQ(std::get<ESCData>(into).RPM, 7) << c.label << ": left as it was";
        EXPECT_TRUE(records.recordBytes(0).empty()) << c.label;
    }
}

TEST(TLMXRecords, ManyRecordsOfManyNamesInTurnsReadBackInOrder) {
    // More type names in turn than are remembered at once, and more records
    // than fill several blocks: each record keeps its own kind and payload.
    const std::vector<std::pair<std::string, SensorType>> names = {
        {"esc", SensorType::esc},           {"ESC", SensorType::esc},
        {"gps_location", SensorType::gpsLocation}, {"gps_loc", SensorType::gpsLocation},
        {"varioaltimeter", SensorType::variometer}, {"vario_altimeter", SensorType::variometer},
        {"gyro_3axis", SensorType::gyro3Axis},     {"3-axis_gyro", SensorType::nullSensor},
        {"stdtelem", SensorType::standardTelemetry}, {"standard_telemetry", SensorType::standardTelemetry},
        {"Smart_Battery", SensorType::smartBattery}, {"nothing", SensorType::nullSensor},
    };
    // One attribute set serves the twelve names, so a difference between two payloads can come
    // only from the type name, not from the values.
    const TLMXAttributes values{{"RPM", "1"},         {"voltage", "2"},     {"temperatureFET", "3"},
                                {"current", "4"},     {"throttle", "5"},    {"powerOut", "6"},
                                {"latitude", "7.5"},  {"longitude", "8.5"}, {"altitude", "9"},
                                {"deltaAltitude_0250ms", "1"}, {"deltaAltitude_0500ms", "1"},
                                {"deltaAltitude_1000ms", "1"}, {"deltaAltitude_1500ms", "1"},
                                {"deltaAltitude_2000ms", "1"}, {"deltaAltitude_3000ms", "1"},
                                {"gyroX", "1"}, {"gyroY", "1"}, {"gyroZ", "1"}, {"maxGyroX", "1"},
                                {"maxGyroY", "1"}, {"maxGyroZ", "1"}};
    constexpr std::size_t kCount = 2500;
    TLMXRecords records;
    for (std::size_t i = 0; i < kCount; ++i) {
        // Names go round by index modulo 12, so neighbouring records differ in name. The index is
        // the timestamp too: record 2499 has name 3, "gps_loc", and ticks 2499, which lets the
        // loop below work out what each record must be.
        records.append(names[i % names.size()].first, std::to_string(i), values);
    }
    records.finish();
    TLMXRecords moved = std::move(records);  // taken over by a session wrapper
    ASSERT_EQ(moved.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        const auto& [type, kind] = names[i % names.size()];
        ASSERT_EQ(moved.sensorType(i), kind) << i << " " << type;
        ASSERT_EQ(moved.ticks(i), i) << i;
        ASSERT_EQ(moved.payload(i), TLMXReconstructor::reconstructSensorData(type, values)) << i << " " << type;
    }
}

TEST(TLMXRecords, ALongTrackReadsBackAcrossHeapAndMappedBlocks) {
    // Enough locations and statuses that each list outgrows the blocks it
    // takes from the heap and continues in mapped ones, several mappings
    // deep, ending in a part-filled block; read back after a move, and
    // after a second list is assigned over the first.
    constexpr std::size_t kCount = 700'001;
    // Even indices are locations and odd ones statuses, so 700,001 records make 350,001 locations
    // and 350,000 statuses, and the last record is a location.
    TLMXRecords records;
    for (std::size_t i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2 == 0) {
            // The index goes into the values as well: record 12 gets latitude "47.12" and record
            // 33 gets 13 satellites. Such values repeat ("47.10" and "47.100" are one number), but
            // the ticks differ for each record.
            records.append("gps_location", n, {{"latitude", "47." + n}, {"longitude", "8.5"}, {"flags", "1"}});
        } else {
            records.append("gps_status", n, {{"timeUTC", "10:00:00.00"}, {"numSats", std::to_string(i % 20)}});
        }
    }
    records.finish();
    TLMXRecords moved = std::move(records);
    TLMXRecords assigned;
    // The target already holds a record, so the move assignment has to replace contents, not fill
    // an empty list. The size check below would show a record left over.
    assigned.append("gps_location", "1", kFixAttributes);
    assigned = std::move(moved);
    ASSERT_EQ(assigned.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        // ASSERT stops at the first mismatch; with EXPECT, one shifted block could report a great
        // many failures.
        ASSERT_EQ(assigned.ticks(i), i);
        const std::optional<SensorPayload> payload = assigned.payload(i);
        ASSERT_TRUE(payload.has_value()) << i;
        if (i % 2 == 0) {
            ASSERT_EQ(assigned.sensorType(i), SensorType::gpsLocation);
            ASSERT_EQ(std::get<GPSLocationData>(*payload).latitude, std::stod("47." + n)) << i;
        } else {
            ASSERT_EQ(assigned.sensorType(i), SensorType::gpsStatus);
            ASSERT_EQ(std::get<GPSStatusData>(*payload).numSats, i % 20) << i;
        }
    }
}

// A handle names a source and an index. The adapter must resolve those whose source it owns and
// refuse others, even when the records behind them are equal in content.
TEST(TLMXRecords, AdapterHandsOutItsOwnRecordsOnly) {
    auto session = [](int number) {
        TLMXSession s;
        s.number = number;
        s.compactRecords.append("rx_telemetry", "10", kLinkAttributes);
        s.compactRecords.append("gps_location", "20", kFixAttributes);
        s.compactRecords.finish();
        return s;
    };
    std::vector<TLMXSession> mine;
    mine.push_back(session(1));
    mine.push_back(session(2));
    // A second adapter gets a session of the same number and contents, so neither the number nor
    // the values can tell the two apart, only which adapter holds the list.
    std::vector<TLMXSession> theirs;
    theirs.push_back(session(1));
    const auto adapter = std::make_shared<TLMXAdapter>(std::move(mine));
    const auto other = std::make_shared<TLMXAdapter>(std::move(theirs));

    for (int number : {1, 2}) {
        const SessionRecords records = adapter->getSessionRecords(number);
        ASSERT_EQ(records.size(), 2u) << number;
        EXPECT_EQ(adapter->recordBytes(records[0]).size(), 16u) << number;
        EXPECT_TRUE(adapter->recordBytes(records[1]).empty()) << number;
        ASSERT_TRUE(adapter->parseSensorData(records[1])) << number;
        EXPECT_EQ(std::get<GPSLocationData>(*adapter->parseSensorData(records[1])).longitude, -122.5) << number;
        SensorPayload into;
        EXPECT_TRUE(adapter->parseSensorDataInto(records[0], into)) << number;
        EXPECT_EQ(into, *adapter->parseSensorData(records[0])) << number;
    }
    // The same records held by another adapter are not this one's.
    const SessionRecords foreign = other->getSessionRecords(1);
    ASSERT_EQ(foreign.size(), 2u);
    // The owner can read the handle, which shows that it is valid; the refusals that follow depend
    // on the adapter asked, not on a bad record.
    EXPECT_TRUE(other->parseSensorData(foreign[1]));
    EXPECT_FALSE(adapter->parseSensorData(foreign[1]));
    EXPECT_TRUE(adapter->recordBytes(foreign[0]).empty());
    SensorPayload into;
    EXPECT_FALSE(adapter->parseSensorDataInto(foreign[0], into));
    // A handle past a session's records is no record.
    const RecordView first = adapter->getSessionRecords(1)[0];
    // The session has records 0 and 1, so index 2 is the first past the end, on a source this
    // adapter does own.
    EXPECT_FALSE(adapter->parseSensorData(RecordView(first.source(), 2)));
    EXPECT_FALSE(adapter->parseSensorData(RecordView()));
}

}  // namespace
// A GPS element's values taken straight from its attribute pairs are kept
// exactly as the rebuilding rules keep them; the elements those values do
// not serve are left to append().
TEST(TLMXRecords, GPSValuesFromThePairsAreKeptAsTheRulesKeepThem) {
    using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
    // taken is what appendGPSValues() must return. True means that the element was dealt with, not
    // that it has a payload: one without a latitude is taken too, and is then compared with what
    // append() makes of it.
    struct Case {
        const char* name;
        std::string_view type;
        Pairs attributes;  // besides type and timestamp
        bool taken;
    };
    const std::string longTime(30, '1');
    const Case cases[] = {
        {"a full fix", "gps_location",
         {{"latitude", "47.123456"}, {"longitude", "-122.5"}, {"altitudeLow", "310.5"}, {"course", "12.25"},
          {"HDOP", "0.9"}, {"flags", "3"}},
         true},
        {"only the required", "gps_loc", {{"longitude", "8.5"}, {"latitude", "1e1"}}, true},
        {"unreadable and out of range values", "GPS_Location",
         {{"latitude", "47.5"}, {"longitude", "8.5"}, {"course", "north"}, {"HDOP", ""}, {"flags", "300"},
          {"altitudeLow", "nan"}, {"note", "kept elsewhere"}},
         true},
        {"a missing latitude", "gps_location", {{"longitude", "8.5"}, {"altitudeLow", "3"}}, true},
        {"an unreadable longitude", "gps_location", {{"latitude", "47.5"}, {"longitude", "8,5"}}, true},
        {"a full status", "gps_status",
         {{"speed", "12.5"}, {"timeUTC", "10:00:01.50"}, {"numSats", "9"}, {"altitudeHigh", "2"}}, true},
        {"a status with only its clock and satellites", "gps_stats", {{"timeUTC", ""}, {"numSats", "0"}}, true},
        {"unreadable status values", "gps_status",
         {{"timeUTC", "25:99"}, {"numSats", "12"}, {"speed", "fast"}, {"altitudeHigh", "-1"}}, true},
        {"no speed reading", "gps_status", {{"timeUTC", "10:00:01.50"}, {"numSats", "7"}, {"speed", "nan"}}, true},
        {"a status without satellites", "gps_status", {{"timeUTC", "10:00:01.50"}, {"speed", "3"}}, true},
        {"a status with unreadable satellites", "gps_status", {{"timeUTC", "10:00:01.50"}, {"numSats", "9.5"}}, true},
        {"a status without its clock", "gps_status", {{"numSats", "9"}}, true},
        {"a clock too long to keep inline", "gps_status", {{"timeUTC", longTime}, {"numSats", "9"}}, false},
        {"record bytes beside the values", "gps_location",
         {{"latitude", "47.5"}, {"longitude", "8.5"}, {"rawData", "00"}}, false},
        {"a kind without the values' rules", "esc", {{"RPM", "1000"}}, false},
        {"a name of no payload", "gpslocation", {{"latitude", "47.5"}, {"longitude", "8.5"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLMXAttributes others;
        // append() gets type and timestamp as arguments, so its attributes go without them, while
        // the pair list below has them in front.
        for (const auto& [name, value] : c.attributes) others.add(name, value);
        TLMXRecords byRules;
        byRules.append(c.type, "1234", others);
        // The element's own type and timestamp lie among its pairs.
        Pairs pairs{{"type", c.type}, {"timestamp", "1234"}};
        pairs.insert(pairs.end(), c.attributes.begin(), c.attributes.end());
        TLMXRecords byValues;
        ASSERT_EQ(byValues.appendGPSValues(c.type, "1234", pairs), c.taken);
        if (!c.taken) {
            // A refusal must store nothing, so that the element can still go to append() without
            // being recorded twice.
            EXPECT_TRUE(byValues.empty());
            continue;
        }
        ASSERT_EQ(byValues.size(), 1u);
        EXPECT_EQ(byValues.sensorType(0), byRules.sensorType(0));
        EXPECT_EQ(byValues.ticks(0), byRules.ticks(0));
        // Field by field: a "nan" read reads as itself.
        const std::optional<SensorPayload> values = byValues.payload(0);
        const std::optional<SensorPayload> rules = byRules.payload(0);
        ASSERT_EQ(values.has_value(), rules.has_value());
        if (!values) continue;
        // NaN is unequal to itself under IEEE rules, so comparing whole payloads with == would
        // fail for altitudeLow "nan" even if both sides kept it. Two NaNs count as the same here.
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        if (const auto* fix = std::get_if<GPSLocationData>(&*values)) {
            const auto& want = std::get<GPSLocationData>(*rules);
            EXPECT_TRUE(same(fix->latitude, want.latitude) && same(fix->longitude, want.longitude) &&
                        same(fix->altitudeLow, want.altitudeLow) && same(fix->course, want.course) &&
                        same(fix->HDOP, want.HDOP) && fix->flags == want.flags &&
                        fix->altitudeHigh == want.altitudeHigh);
        } else {
            const auto& status = std::get<GPSStatusData>(*values);
            const auto& want = std::get<GPSStatusData>(*rules);
            EXPECT_TRUE(same(status.speed, want.speed) && status.timeUTC == want.timeUTC &&
                        status.numSats == want.numSats && status.altitudeHigh == want.altitudeHigh &&
                        status.distance == want.distance && status.utcDay == want.utcDay);
        }
    }
}

}  // namespace veltrana
