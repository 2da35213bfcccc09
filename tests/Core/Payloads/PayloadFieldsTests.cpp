/*
 * Tests for the field tables that let a sensor payload be read and written by field name or index
 * instead of by struct member. They go from the tables themselves, through decoding fixed bytes
 * and looking values up, to writing values and reading them back as plain numbers. Several loops
 * run over allSensorTypes and skip a kind that yields no record, so a new kind is covered once it
 * joins that list. Row 0 of a non-empty table is the read-only sensorType, which is why the write
 * loops begin at 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "Core/Payloads/PayloadFields.hpp"
#include "PayloadTestSupport.hpp"

using namespace veltrana;
using test::payload;

namespace {

using F = FieldType;

// One wanted table row. A row written with two values leaves optional false, meaning the field
// must hold a value.
struct Expected {
    const char* name;
    FieldType type;
    bool optional = false;
};

// Takes the rows by value because it puts the shared sensorType row in front, so callers list just
// what follows it: seven accelerometer rows are compared with a table of eight. A size mismatch
// leaves this helper before table[i] could run past the end, but the calling test carries on with
// its next table.
void expectTable(std::span<const PayloadField> table, std::vector<Expected> fields) {
    fields.insert(fields.begin(), Expected{"sensorType", F::sensorType});
    ASSERT_EQ(table.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(table[i].name, fields[i].name);
        EXPECT_EQ(fieldTypeName(table[i].type), fieldTypeName(fields[i].type));
        EXPECT_EQ(table[i].mayBeAbsent, fields[i].optional);
    }
}

}  // namespace

// The order is part of the check, since fieldValue, setField and fieldReading also take a row's
// index. Adding, moving or retyping a field means changing its row here too.
TEST(PayloadFields, TablesListEveryFieldInDeclarationOrder) {
    expectTable(AccelerometerData::fields(), {{"gForceX", F::int16}, {"gForceY", F::int16}, {"gForceZ", F::int16},
                                              {"maxGForceX", F::int16}, {"maxGForceY", F::int16},
                                              {"maxGForceZ", F::int16}, {"minGForceZ", F::int16}});
    expectTable(StandardTelemetryData::fields(),
                {{"uptime", F::uint16}, {"voltage", F::uint16}, {"temperature", F::int16}, {"dBm_A", F::int8},
                 {"RSSI", F::int8}, {"spare", F::uint16List}, {"rssi_rx1_dbm", F::int8, true},
                 {"rssi_rx1_percent", F::int8, true}, {"rssi_rx2_dbm", F::int8, true},
                 {"rssi_rx2_percent", F::int8, true}, {"rssi_rx1_db", F::int8, true},
                 {"rssi_rx2_db", F::int8, true}, {"rpm", F::uint16, true},
                 {"linkQuality", F::uint8, true}, {"linkSNR", F::int8, true}, {"rfMode", F::uint8, true},
                 {"rfPower", F::uint16, true}, {"downlinkRSSI", F::int8, true},
                 {"downlinkQuality", F::uint8, true}, {"downlinkSNR", F::int8, true}, {"antenna", F::uint8, true}});
    expectTable(RXTelemetryData::fields(),
                {{"rx1_frameloss", F::uint16}, {"rx2_frameloss", F::uint16, true}, {"rx3_frameloss", F::uint16, true},
                 {"rx4_frameloss", F::uint16, true}, {"rxCombined_frameloss", F::uint16}, {"holds", F::uint16},
                 {"rxVoltage", F::uint16}});
    expectTable(ESCData::fields(),
                {{"RPM", F::uint16}, {"voltage", F::uint16}, {"temperatureFET", F::uint16}, {"current", F::uint16},
                 {"temperatureBEC", F::uint16, true}, {"currentBEC", F::uint8, true}, {"voltageBEC", F::uint8, true},
                 {"throttle", F::uint8}, {"powerOut", F::uint8}, {"fuelPercent", F::uint8, true}});
    expectTable(Gyro3AxisData::fields(), {{"gyroX", F::int16}, {"gyroY", F::int16}, {"gyroZ", F::int16},
                                          {"maxGyroX", F::int16}, {"maxGyroY", F::int16}, {"maxGyroZ", F::int16}});
    expectTable(SmartBatteryData::fields(), {{"voltage", F::uint16}, {"current", F::int16}, {"capacity", F::uint16},
                                             {"remainingCapacity", F::uint8}, {"cellCount", F::uint8},
                                             {"cell1", F::uint16, true}, {"cell2", F::uint16, true},
                                             {"cell3", F::uint16, true}, {"cell4", F::uint16, true},
                                             {"cell5", F::uint16, true}, {"cell6", F::uint16, true},
                                             {"cell7", F::uint16, true}, {"cell8", F::uint16, true}});
    expectTable(RadioInputData::fields(), {{"channels", F::uint16List}});
    expectTable(VariometerData::fields(),
                {{"altitude", F::int16}, {"deltaAltitude_0250ms", F::int16}, {"deltaAltitude_0500ms", F::int16},
                 {"deltaAltitude_1000ms", F::int16}, {"deltaAltitude_1500ms", F::int16},
                 {"deltaAltitude_2000ms", F::int16}, {"deltaAltitude_3000ms", F::int16}});
    expectTable(FlightCtrlStatusData::fields(), {{"rawData", F::uint8List}, {"flightMode", F::uint8}});
    expectTable(TextGenData::fields(), {{"lineNumber", F::uint8}, {"text", F::text}});
    expectTable(AltZeroData::fields(), {{"offsetValue", F::uint32}, {"rawData", F::uint8List}});
    for (SensorType raw : {SensorType::nullSensor, SensorType::temperature, SensorType::current, SensorType::powerBox,
                           SensorType::airspeed, SensorType::altitude, SensorType::jetCat, SensorType::skyID}) {
        expectTable(payloadFieldsForKind(raw), {{"rawData", F::uint8List}});
    }
    expectTable(GPSStatusData::fields(), {{"speed", F::float64}, {"timeUTC", F::text}, {"numSats", F::uint8},
                                          {"altitudeHigh", F::uint8}, {"distance", F::float64, true}});
    expectTable(GPSLocationData::fields(),
                {{"altitudeLow", F::float64}, {"altitudeHigh", F::uint8}, {"latitude", F::float64},
                 {"longitude", F::float64}, {"course", F::float64}, {"HDOP", F::float64}, {"flags", F::uint8}});
    EXPECT_TRUE(payloadFieldsForKind(SensorType::sessionStart).empty());
    // Comparing data pointers asks for the very same table, not just one with equal rows.
    EXPECT_EQ(payloadFieldsForKind(SensorType::rxTelemetryAlt).data(), RXTelemetryData::fields().data());
}

TEST(PayloadFields, EveryValueCarriesItsDeclaredType) {
    // All 14 bytes are given, and every kind is offered the same ones. The 0xFF runs among
    // ordinary bytes let optional fields come out absent as well as filled.
    const auto bytes = payload({0x12, 0x34, 0xFF, 0xFF, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03});
    for (SensorType kind : allSensorTypes) {
        std::optional<SensorPayload> decoded = decodeSensorPayload(rawValue(kind), 0, bytes);
        if (!decoded) continue;
        std::size_t seen = 0;
        forEachField(*decoded, [&](const PayloadField& field, const FieldValue& value) {
            SCOPED_TRACE(std::string(sensorTypeName(kind)) + "." + std::string(field.name));
            ++seen;
            // Absence is accepted just where the row allows it; the type comparison is left to
            // values that hold something.
            if (std::holds_alternative<FieldAbsent>(value)) {
                EXPECT_TRUE(field.mayBeAbsent);
            } else {
                EXPECT_EQ(fieldValueType(value), field.type);
            }
        });
        // An absent field still gets its callback, so the count must equal the table's length; a
        // skipped row would otherwise go unnoticed.
        EXPECT_EQ(seen, payloadFields(*decoded).size());
        // Compared with the record's own sensorType() and not with kind, since the two can differ:
        // the record made for rxTelemetryAlt reports rxTelemetry.
        EXPECT_EQ(std::get<SensorType>(*findField(*decoded, "sensorType")), asSensorData(*decoded).sensorType());
    }
}

TEST(PayloadFields, FindFieldByExactName) {
    // Big-endian ESC bytes: 0x03E8 is 1000 for RPM and 0x049C is 1180 for voltage. The 0xFFFF pair
    // makes temperatureBEC absent, while the single byte 12 becomes currentBEC.
    ESCData esc = *ESCData::from(payload({0x03, 0xE8, 0x04, 0x9C, 0, 0, 0, 0, 0xFF, 0xFF, 12, 0xFF, 80, 0}));
    SensorPayload p = esc;
    EXPECT_EQ(findField(p, "voltage"), FieldValue(std::uint16_t{1180}));
    EXPECT_EQ(findField(p, "currentBEC"), FieldValue(std::uint8_t{12}));
    // Two kinds of nothing are kept apart: a known field without a value gives an optional holding
    // FieldAbsent, an unknown name gives an empty optional.
    EXPECT_EQ(findField(p, "temperatureBEC"), FieldValue(FieldAbsent{}));  // a field that holds nothing
    EXPECT_FALSE(findField(p, "Voltage"));                                 // names are case-sensitive
    EXPECT_FALSE(findField(p, "altitude"));
    EXPECT_EQ(numericValue(*findField(p, "RPM")), 1000.0);
    EXPECT_FALSE(numericValue(*findField(p, "temperatureBEC")));
    EXPECT_FALSE(numericValue(*findField(p, "sensorType")));

    // These bytes carry decimal digits in their hex halves, lowest pair first: 0x12 0x34 reads as
    // 3412 tenths, so 341.2, and 0x37 0x09 0x05 0x14 reads backwards as 14:05:09.37.
    SensorPayload gps = *GPSStatusData::from(payload({0x12, 0x34, 0x37, 0x09, 0x05, 0x14, 0x09, 0x01}));
    EXPECT_EQ(findField(gps, "timeUTC"), FieldValue(std::string("14:05:09.37")));
    EXPECT_EQ(numericValue(*findField(gps, "speed")), 341.2);
    EXPECT_FALSE(numericValue(*findField(gps, "timeUTC")));
    // Two-byte words fill the 14-byte payload, hence seven channels. The first is 0x05DC, 1500;
    // the bytes not given here are 0.
    SensorPayload radio = *RadioInputData::fromRecord1(payload({0x05, 0xDC}));
    const WordList channels = std::get<WordList>(*findField(radio, "channels"));
    EXPECT_EQ(channels.size(), 7u);
    EXPECT_EQ(channels[0], 1500);
}

TEST(PayloadFields, SetFieldStoresValuesOfTheDeclaredType) {
    SensorPayload p = *makePayload(SensorType::esc);
    // The FieldValue must hold the exact alternative the row declares, which is why the numbers
    // are wrapped in std::uint16_t and std::uint8_t; a bare 1200 would be an int.
    EXPECT_EQ(setField(p, "RPM", FieldValue(std::uint16_t{1200})), SetFieldResult::ok);
    EXPECT_EQ(setField(p, "fuelPercent", FieldValue(std::uint8_t{55})), SetFieldResult::ok);
    EXPECT_EQ(std::get<ESCData>(p).RPM, 1200);
    EXPECT_EQ(std::get<ESCData>(p).fuelPercent, 55);
    EXPECT_EQ(setField(p, "fuelPercent", FieldValue(FieldAbsent{})), SetFieldResult::ok);
    EXPECT_FALSE(std::get<ESCData>(p).fuelPercent);

    EXPECT_EQ(setField(p, "RPM", FieldValue(std::uint8_t{12})), SetFieldResult::typeMismatch);  // width counts
    EXPECT_EQ(setField(p, "RPM", FieldValue(FieldAbsent{})), SetFieldResult::typeMismatch);      // not optional
    EXPECT_EQ(setField(p, "rpm", FieldValue(std::uint16_t{1})), SetFieldResult::unknownField);
    // Refused even though the value equals the kind this record already reports.
    EXPECT_EQ(setField(p, "sensorType", FieldValue(SensorType::esc)), SetFieldResult::readOnly);
    // The earlier 1200 survives, so the refused writes left the member as it was.
    EXPECT_EQ(std::get<ESCData>(p).RPM, 1200);

    SensorPayload text = *makePayload(SensorType::textGen);
    EXPECT_EQ(setField(text, "text", FieldValue(std::string("LANDING"))), SetFieldResult::ok);
    EXPECT_EQ(asSensorData(text).description(), "Line 0: LANDING");
}

TEST(PayloadFields, EveryFieldOfEveryRecordCanBeWrittenAndReadBack) {
    // One value for each field type, in that type's own alternative. None is zero or empty, so a
    // write that did nothing to a zero or empty member cannot pass the read-back.
    auto sample = [](FieldType type) -> FieldValue {
        switch (type) {
            case F::int8: return std::int8_t{-7};
            case F::int16: return std::int16_t{-1234};
            case F::uint8: return std::uint8_t{200};
            case F::uint16: return std::uint16_t{54321};
            case F::uint32: return std::uint32_t{4000000000u};
            case F::float64: return 12.5;
            case F::text: return std::string("abc");
            case F::uint8List: return ByteList{1, 2, 3};
            case F::uint16List: return WordList{1000, 2000};
            case F::sensorType: return SensorType::esc;
        }
        return FieldAbsent{};
    };
    for (SensorType kind : allSensorTypes) {
        std::optional<SensorPayload> p = makePayload(kind);
        if (!p) continue;
        std::span<const PayloadField> fields = payloadFields(*p);
        for (std::size_t i = 1; i < fields.size(); ++i) {
            SCOPED_TRACE(std::string(sensorTypeName(kind)) + "." + std::string(fields[i].name));
            const FieldValue value = sample(fields[i].type);
            EXPECT_EQ(setField(*p, fields[i].name, value), SetFieldResult::ok);
            // Written by name but read by index, so this also ties the name lookup to the same
            // row.
            EXPECT_EQ(fieldValue(*p, i), value);
            // Clearing goes by index. A field that may not be absent answers typeMismatch, as it
            // does for a value of the wrong width.
            EXPECT_EQ(setField(*p, i, FieldValue(FieldAbsent{})),
                      fields[i].mayBeAbsent ? SetFieldResult::ok : SetFieldResult::typeMismatch);
        }
    }
}

// A pass that reads numbers straight from the members must agree with the
// field values everything else goes by: a reading is its number, and a
// "no reading" marker, an absent field, a kind, a text or a list is none.
TEST(PayloadFields, FieldReadingIsTheNumberOfEveryReadingAndNothingElse) {
    // Ordinary numbers stand beside extremes such as 0xFFFF, 0x7FFF and 0x8000, which a field may
    // treat as no reading. No outcome is fixed per sample; the two reading paths are compared with
    // each other.
    auto samples = [](FieldType type) -> std::vector<FieldValue> {
        switch (type) {
            case F::int8: return {std::int8_t{-7}, std::int8_t{0}, std::int8_t{-128}};
            case F::int16: return {std::int16_t{-1234}, std::int16_t{0x7FFF}, std::int16_t{-1}};
            case F::uint8: return {std::uint8_t{200}, std::uint8_t{0xFF}};
            case F::uint16: return {std::uint16_t{54321}, std::uint16_t{0xFFFF}, std::uint16_t{0x8000}};
            case F::uint32: return {std::uint32_t{4000000000u}, std::uint32_t{0xFFFFFFFFu}, std::uint32_t{0x7FFFFFFFu}};
            // NaN never equals itself, so the comparison below passes for it only if both paths
            // return no reading at all.
            case F::float64: return {12.5, std::numeric_limits<double>::infinity(), std::nan("")};
            case F::text: return {std::string("abc")};
            case F::uint8List: return {ByteList{1, 2, 3}};
            case F::uint16List: return {WordList{1000, 2000}};
            case F::sensorType: return {};
        }
        return {};
    };
    for (SensorType kind : allSensorTypes) {
        std::optional<SensorPayload> p = makePayload(kind);
        if (!p) continue;
        const std::span<const PayloadField> fields = payloadFields(*p);
        EXPECT_FALSE(fieldReading(*p, 0)) << sensorTypeName(kind);
        EXPECT_FALSE(fieldReading(*p, fields.size())) << sensorTypeName(kind);
        for (std::size_t i = 1; i < fields.size(); ++i) {
            SCOPED_TRACE(std::string(sensorTypeName(kind)) + "." + std::string(fields[i].name));
            std::vector<FieldValue> values = samples(fields[i].type);
            // FieldAbsent is offered only to fields that accept it; for the rest setField would
            // answer typeMismatch and the ASSERT below would end the test.
            if (fields[i].mayBeAbsent) values.emplace_back(FieldAbsent{});
            for (const FieldValue& value : values) {
                ASSERT_EQ(setField(*p, i, value), SetFieldResult::ok);
                const std::optional<double> reading = fieldReading(*p, i);
                const std::optional<double> wanted = readingValue(fieldValue(*p, i));
                EXPECT_EQ(reading, wanted);
                // A GPSLocationData can also be passed directly, and must give the same answer as
                // the payload that holds it.
                if (auto* location = std::get_if<GPSLocationData>(&*p)) {
                    EXPECT_EQ(fieldReading(*location, i), reading);
                }
            }
        }
    }
    // An older radio's status carries no signal values whatever its bytes hold.
    StandardTelemetryData status;
    status.dBm_A = -60;
    status.olderRadioLayout = true;
    // Built while the flag is set. Once the flag is cleared on status, the second reading needs a
    // new SensorPayload, and the same -60 then counts as a number.
    const SensorPayload older = status;
    const std::size_t signalA = *fieldIndex(payloadFields(older), "dBm_A");
    EXPECT_FALSE(fieldReading(older, signalA));
    status.olderRadioLayout = false;
    EXPECT_EQ(fieldReading(SensorPayload(status), signalA), -60.0);
}

TEST(PayloadFields, MakePayloadGivesTheKindsRecordWithDefaults) {
    for (SensorType kind : allSensorTypes) {
        std::optional<SensorPayload> p = makePayload(kind);
        // sessionStart is the one kind without a record, and so the one that the makePayload loops
        // above skip.
        if (kind == SensorType::sessionStart) {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p);
        // Both receiver kinds share one record, which reports rxTelemetry, so the Alt kind cannot
        // be recovered from it.
        EXPECT_EQ(asSensorData(*p).sensorType(), kind == SensorType::rxTelemetryAlt ? SensorType::rxTelemetry : kind);
    }
    const StandardTelemetryData telemetry = std::get<StandardTelemetryData>(*makePayload(SensorType::standardTelemetry));
    EXPECT_EQ(telemetry.spare, (WordList{0, 0}));
    EXPECT_FALSE(telemetry.rssi_rx1_dbm);
}

TEST(PayloadFields, IntegerFieldValueChecksTheRange) {
    EXPECT_EQ(integerFieldValue(F::uint8, 255), FieldValue(std::uint8_t{255}));
    // 256 is one past the uint8 maximum and gives nothing; a plain cast would wrap it to 0.
    EXPECT_FALSE(integerFieldValue(F::uint8, 256));
    EXPECT_FALSE(integerFieldValue(F::uint16, -1));
    EXPECT_EQ(integerFieldValue(F::int8, -128), FieldValue(std::int8_t{-128}));
    EXPECT_FALSE(integerFieldValue(F::int16, 32768));
    EXPECT_EQ(integerFieldValue(F::uint32, 4294967295ll), FieldValue(std::uint32_t{4294967295u}));
    // A target that is no integer type is refused even for 1, which a double could hold exactly.
    EXPECT_FALSE(integerFieldValue(F::float64, 1));
    EXPECT_FALSE(integerFieldValue(F::text, 1));
    EXPECT_EQ(integerValue(FieldValue(std::int16_t{-5})), -5);
    EXPECT_FALSE(integerValue(FieldValue(2.5)));
}
