/*
 * Checks how sessions read from TLMX text are presented as telemetry records: timestamp text
 * becomes ticks, type names become sensor kinds, and attributes become typed payloads. Sessions
 * are either built in memory or parsed from text written to a temporary file, then moved into an
 * adapter that is asked for records by session number. The adapter decodes those records one at a
 * time, or state providers fold them into one state per time bucket. One rule runs through the
 * cases: a value that cannot be read costs a record its payload, its sensor byte or its time, but
 * the record stays in the list.
 */
#include "Parsers/TLMX/TLMXAdapter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Generators/Common/StateProviders.hpp"
#include "Generators/TLMX/TLMXRecordWriter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"
#include "Parsers/TLM/TLMRecord.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

TLMXSensorRecord tlmxAdapterRecord(std::string type, std::string timestamp, TLMXAttributes attributes = {}) {
    return TLMXSensorRecord(std::move(type), std::move(timestamp), std::move(attributes));
}

// The id is derived from the number, so two sessions made with the same number share their id too
// and differ only in model name and records.
TLMXSession tlmxAdapterSession(int number, std::string model, std::vector<TLMXSensorRecord> records) {
    TLMXSession session;
    session.id = "session_" + std::to_string(number);
    session.number = number;
    session.modelName = std::move(model);
    session.modelType = "Fixed Wing";
    session.bindInfo = "DSMX";
    session.records = std::move(records);
    return session;
}

// Goes through the real parser, so the adapter gets what a file would give it. The sessions are
// taken out of the parser and owned by the adapter, which therefore outlives both the parser and
// the directory, locals that end with this call. The shared pointer matters to callers that build
// state providers on the adapter.
std::shared_ptr<TLMXAdapter> tlmxAdapterFromText(const std::string& text) {
    test::TempDir dir;
    const std::string path = dir.file("adapter.tlmx");
    test::writeText(path, text);
    TLMXParser parser(std::make_shared<test::RecordingLogger>(), nullptr);
    parser.parse(path);
    return std::make_shared<TLMXAdapter>(parser.takeSessions());
}

TEST(TLMXTimestamps, TicksFromText) {
    struct Case {
        std::string text;
        std::uint32_t ticks;
    };
    // The form of the text picks the unit. Plain digits are ticks already, while a decimal point
    // or an exponent marks seconds, at 100 ticks each: "1234" stays 1234, "1234.0" gives 123400
    // and "1e2" gives 10000. Fractions of a tick are dropped, so "0.019" is 1.9 ticks and gives 1.
    // Text that cannot be read, even for a single space at either end, gives 0, the same as a real
    // zero. The largest result is 4294967295, reached from either form.
    const std::vector<Case> cases = {
        {"1234", 1234},       {"12.34", 1234},     {"1234.0", 123400},        {"+5", 5},
        {"-0", 0},            {"-000", 0},         {"abc", 0},                {"", 0},
        {"-0.001", 0},        {"-0.009", 0},       {"0.019", 1},              {"4294967295", 4294967295u},
        {"1e2", 10000},       {" 12", 0},          {"12 ", 0},                {"42949672.95", 4294967295u},
        // Seconds that give no 32-bit tick count are unreadable.
        {"-5", 0},            {"-0.01", 0},        {"4294967296", 0},         {"42949672.96", 0},
        {"1e300", 0},         {"inf", 0},          {"-inf", 0},               {"nan", 0},
        {"99999999999999999999999", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TLMXRecordWrapper::ticksFromText(c.text), c.ticks) << c.text;
}

TEST(TLMXKinds, TypeNamesMapToKindsLowerCasedWithoutUnderscores) {
    struct Case {
        std::string type;
        SensorType kind;
    };
    // Only case and underscores are ignored, so "G_P_S_LOC" is looked up as "gpsloc". Hyphens and
    // spaces stay: "3-axis_gyro" becomes "3-axisgyro", which matches nothing, while "3axisgyro"
    // does. Several short forms share a kind, and any other text, the empty one included, gives
    // nullSensor.
    const std::vector<Case> cases = {
        // As the writer names them.
        {"gps_location", SensorType::gpsLocation},
        {"gps_status", SensorType::gpsStatus},
        {"varioaltimeter", SensorType::variometer},
        {"esc", SensorType::esc},
        {"accelerometer", SensorType::accelerometer},
        {"standard_telemetry", SensorType::standardTelemetry},
        {"rx_telemetry", SensorType::rxTelemetry},
        {"smart_battery", SensorType::smartBattery},
        {"radio_input", SensorType::radioInput},
        {"text_generator", SensorType::textGen},
        {"flight_controller_status", SensorType::flightCtrlStatus},
        {"3-axis_gyro", SensorType::nullSensor},
        {"altitude_zero", SensorType::nullSensor},
        {"null_sensor", SensorType::nullSensor},
        {"jetcat_sensor", SensorType::nullSensor},
        {"unknown", SensorType::nullSensor},
        // Other spellings.
        {"GPS_Location", SensorType::gpsLocation},
        {"gps location", SensorType::nullSensor},
        {"G_P_S_LOC", SensorType::gpsLocation},
        {"Vario", SensorType::variometer},
        {"variometer", SensorType::variometer},
        {"rxtelem", SensorType::rxTelemetry},
        {"accel", SensorType::accelerometer},
        {"3axisgyro", SensorType::gyro3Axis},
        {"gyro_3axis", SensorType::gyro3Axis},
        {"GYRO", SensorType::gyro3Axis},
        {"std_telem", SensorType::standardTelemetry},
        {"standardtelem", SensorType::standardTelemetry},
        {"textgen", SensorType::textGen},
        {"flight_ctrl_status", SensorType::flightCtrlStatus},
        {"smartbatt", SensorType::smartBattery},
        {"gps_stats", SensorType::gpsStatus},
        {"", SensorType::nullSensor},
    };
    for (const Case& c : cases) EXPECT_EQ(TLMXRecordWrapper::mapType(c.type), c.kind) << c.type;
}

TEST(TLMXAdapter, PresentsSessionsAndRecordsThroughTheInterfaces) {
    std::vector<TLMXSession> sessions;
    // Three records that differ in what they can give: a known type with values, a known type with
    // no attributes, and a type of no known kind that has values. Their timestamps also mix ticks
    // and seconds.
    sessions.push_back(tlmxAdapterSession(
        1, "Cub",
        {tlmxAdapterRecord("esc", "100",
                           {{"RPM", "1200"}, {"voltage", "1180"}, {"temperatureFET", "250"}, {"current", "45"},
                            {"throttle", "80"}, {"powerOut", "0"}}),
         tlmxAdapterRecord("standard_telemetry", "12.34"),
         tlmxAdapterRecord("3-axis_gyro", "1234.0",
                           {{"gyroX", "1"}, {"gyroY", "2"}, {"gyroZ", "3"}, {"maxGyroX", "4"}, {"maxGyroY", "5"},
                            {"maxGyroZ", "6"}})}));
    // Repeats number 1 with a single record at tick 7. It must appear in the list of sessions, yet
    // its record must not turn up when session 1 is asked for.
    sessions.push_back(tlmxAdapterSession(1, "Second with the same number", {tlmxAdapterRecord("esc", "7")}));
    sessions.push_back(tlmxAdapterSession(5, "Five", {}));
    auto adapter = std::make_shared<TLMXAdapter>(std::move(sessions));

    EXPECT_EQ(adapter->fileDate(), std::nullopt);
    auto all = adapter->sessions();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->sessionNumber(), 1);
    EXPECT_EQ(all[0]->modelName(), "Cub");
    EXPECT_EQ(all[0]->modelType(), "Fixed Wing");
    EXPECT_EQ(all[0]->bindInfo(), "DSMX");
    EXPECT_EQ(all[0]->headerOffset(), 0);
    EXPECT_EQ(all[0]->dataStartOffset(), std::optional<std::int64_t>(0));
    EXPECT_EQ(all[1]->modelName(), "Second with the same number");
    EXPECT_EQ(all[2]->sessionNumber(), 5);

    // The first session of a number answers for it.
    auto records = adapter->getSessionRecords(1);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->sensorType(), SensorType::esc);
    EXPECT_EQ(records[0]->sensorID(), 0x20);
    EXPECT_EQ(records[0]->timestamp(), 100u);
    EXPECT_EQ(records[1]->timestamp(), 1234u);
    EXPECT_EQ(records[1]->sessionTimestamp(), 1234u);
    EXPECT_EQ(records[2]->timestamp(), 123400u);
    // Offsets here are made from the record's index, 20 for each record: index 1 gives 20 and
    // index 2 gives 40. They are no positions in a file, as these sessions were never read from
    // one.
    EXPECT_EQ(records[2]->fileOffset(), 40);
    EXPECT_EQ(records[1]->fileOffset(), 20);

    auto esc = adapter->parseSensorData(*records[0]);
    ASSERT_TRUE(esc);
    EXPECT_EQ(std::get<ESCData>(*esc).RPM, 1200);
    // This record has a kind but no attributes to build a payload from, so a known kind does not
    // promise a payload. Callers have to test the result before using it.
    EXPECT_FALSE(adapter->parseSensorData(*records[1]));
    // Written as "3-axis_gyro": no kind, yet its values still make a gyro payload.
    EXPECT_EQ(records[2]->sensorType(), SensorType::nullSensor);
    EXPECT_EQ(records[2]->sensorID(), 0x00);
    // A run of records gives each one's sensor byte in one call.
    std::array<std::uint8_t, 3> ids{};
    // The first argument is the index to start from, and the array's length sets how many are
    // filled. The bytes must equal what sensorID() gives record by record, including 0x00 for the
    // one of no kind.
    records.sensorIDs(0, ids);
    EXPECT_EQ(ids, (std::array<std::uint8_t, 3>{0x20, records[1]->sensorID(), 0x00}));
    auto gyro = adapter->parseSensorData(*records[2]);
    ASSERT_TRUE(gyro);
    EXPECT_EQ(std::get<Gyro3AxisData>(*gyro).maxGyroZ, 6);

    // A session that exists without records and a number that no session has both give an empty
    // run, so the caller cannot tell them apart here.
    EXPECT_TRUE(adapter->getSessionRecords(5).empty());
    for (int number : {0, -1, 2, 6}) EXPECT_TRUE(adapter->getSessionRecords(number).empty()) << number;

    // A record of another reader is not this adapter's to decode.
    std::array<std::uint8_t, 14> bytes{};
    // It carries 0x20, the same sensor byte as the ESC record above, so a matching byte is not
    // enough for the adapter to decode a record.
    TLMRecord foreign(100, 0x20, 0, bytes, 0);
    EXPECT_FALSE(adapter->parseSensorData(foreign));
}

TEST(TLMXAdapter, BothStateProvidersFoldTheRebuiltPayloads) {
    std::string sensors;
    for (int second = 0; second < 10; ++second) {
        // Each second gets an ESC reading written in seconds and a variometer reading written in
        // ticks. For second 4 these are "4.5", which is 450 ticks, and "460", so both units must
        // land in the same bucket. The unknown record at 470 ticks has no readings to add.
        sensors += "<sensor type=\"esc\" timestamp=\"" + std::to_string(second) +
                   ".5\" RPM=\"1000\" voltage=\"" + std::to_string(1100 + second) +
                   "\" temperatureFET=\"250\" current=\"45\" throttle=\"80\" powerOut=\"10\"/>\n"
                   "<sensor type=\"varioaltimeter\" timestamp=\"" +
                   std::to_string(second * 100 + 60) +
                   "\" altitude=\"" + std::to_string(second * 10) +
                   "\" deltaAltitude_0250ms=\"0\" deltaAltitude_0500ms=\"0\" deltaAltitude_1000ms=\"0\" "
                   "deltaAltitude_1500ms=\"0\" deltaAltitude_2000ms=\"0\" deltaAltitude_3000ms=\"0\"/>\n"
                   "<sensor type=\"unknown\" timestamp=\"" +
                   std::to_string(second * 100 + 70) + "\" sensorId=\"0x7C\"/>\n";
    }
    auto adapter = tlmxAdapterFromText("<telemetry><session id=\"session_3\" number=\"3\"><records>" + sensors +
                                       "</records></session></telemetry>");

    std::unique_ptr<TelemetryStateProvider> rows;
    std::unique_ptr<TelemetryStateProvider> columns;
    {
        test::StdoutCapture quiet;  // the row provider prints its timings
        rows = makeStateProvider(*adapter, 3, 1.0, std::nullopt);
        columns = makeColumnOrientedStateProvider(*adapter, 3, 1.0, ModelParameters{14, "Cub"});
        quiet.finish();
    }
    // The makers were given a plain reference, and this drops the only shared pointer the test
    // holds. The weak one can stay valid only if a provider has taken shared ownership of its own.
    std::weak_ptr<TLMXAdapter> watch = adapter;
    adapter.reset();
    ASSERT_FALSE(watch.expired()) << "the providers keep the adapter alive";

    for (TelemetryStateProvider* provider : {rows.get(), columns.get()}) {
        EXPECT_EQ(provider->sessionNumber(), 3);
        EXPECT_EQ(provider->timeBucketSize(), 1.0);
        std::vector<double> times = provider->getStateTimestamps();
        ASSERT_EQ(times.size(), 10u);
        // Each second's readings (at .5 and .6) stand at the next whole second.
        EXPECT_EQ(times.front(), 1.0);
        EXPECT_EQ(times.back(), 10.0);
        TelemetryState state = provider->getState(5.0);
        ASSERT_TRUE(state.escVoltage.has_value());
        // The state at 5.0 comes from second 4, whose voltage was written as 1104. The payload
        // holds hundredths of a volt and the state holds volts, hence 11.04.
        EXPECT_NEAR(*state.escVoltage, 11.04, 1e-9);
        ASSERT_TRUE(state.altitudeBarometric.has_value());
    }
    // The two providers are held to each other exactly, so a change to how one of them converts or
    // folds altitude must be made in the other as well.
    EXPECT_EQ(rows->getState(5.0).altitudeBarometric, columns->getState(5.0).altitudeBarometric);

    std::unique_ptr<TelemetryStateProvider> none;
    {
        test::StdoutCapture quiet;
        // The locked pointer lives until the end of this statement, long enough for the call. The
        // assertion above has already ended the test if the adapter was gone. An unknown session
        // still yields a provider, one without timestamps, and not a null pointer.
        none = makeStateProvider(*watch.lock(), 99, 1.0, std::nullopt);
        quiet.finish();
    }
    EXPECT_TRUE(none->getStateTimestamps().empty());
}

TEST(TLMXAdapter, TextWhereNumbersBelongSuppressesPayloadsNotRecords) {
    // One bad value is enough to lose a whole payload: the ESC record has five good numbers beside
    // RPM "fast". The last record has a number but a type that maps to no kind.
    auto adapter = tlmxAdapterFromText(
        "<t><session number=\"2\">"
        "<sensor type=\"esc\" timestamp=\"1\" RPM=\"fast\" voltage=\"1180\" temperatureFET=\"250\" current=\"45\" "
        "throttle=\"80\" powerOut=\"0\"/>"
        "<sensor type=\"gps_location\" timestamp=\"2\" latitude=\"north\" longitude=\"8.5\"/>"
        "<sensor type=\"gps_status\" timestamp=\"3\" timeUTC=\"12:00:00.00\" numSats=\"many\"/>"
        "<sensor type=\"warp_drive\" timestamp=\"5\" power=\"9000\"/>"
        "</session></t>");
    auto records = adapter->getSessionRecords(2);
    ASSERT_EQ(records.size(), 4u);
    // The kind comes from the type name alone, so it stands even where the values are unreadable.
    // A known kind with no payload is thus a normal state for a record.
    const std::vector<SensorType> kinds = {SensorType::esc, SensorType::gpsLocation, SensorType::gpsStatus,
                                           SensorType::nullSensor};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->sensorType(), kinds[i]) << i;
        EXPECT_FALSE(adapter->parseSensorData(*records[i])) << i;
    }
    EXPECT_EQ(records[0]->timestamp(), 1u);
    EXPECT_EQ(records[1]->timestamp(), 2u);
    EXPECT_EQ(records[2]->timestamp(), 3u);
    EXPECT_EQ(records[3]->timestamp(), 5u);
}

}  // namespace

TEST(TLMXAdapterRecords, AnUnknownRecordKeepsItsSensorIdThroughARoundTrip) {
    // The ids as the writer puts them beside records of no known kind.
    std::string written;
    for (std::uint8_t id : {std::uint8_t{0x7C}, std::uint8_t{0x55}}) {
        TLMXRecordWriter::appendUnknownLine(written, "100", id);
    }
    // The two added records test how the id text is read. Without the 0x prefix it is decimal, so
    // "18" is 18 and not 0x18, which would be 24.
    auto adapter = tlmxAdapterFromText("<t><session number=\"1\">" + written +
                                       "<sensor type=\"unknown\" timestamp=\"200\" sensorId=\"0xZZ\"/>"
                                       "<sensor type=\"unknown\" timestamp=\"300\" sensorId=\"18\"/>"
                                       "</session></t>");
    auto records = adapter->getSessionRecords(1);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->sensorID(), 0x7C);
    EXPECT_EQ(records[1]->sensorID(), 0x55);
    EXPECT_EQ(records[2]->sensorID(), 0x00);  // an id that is no byte: no kind
    EXPECT_EQ(records[3]->sensorID(), 18);

    std::string rewritten;
    // Only the first two records came from the writer, so only they are written again. The
    // comparison is of the whole text, so the writer's spelling of the id must survive as well as
    // its value.
    for (std::size_t i = 0; i < 2; ++i) {
        TLMXRecordWriter::appendUnknownLine(rewritten, "100", records[i]->sensorID());
    }
    EXPECT_EQ(rewritten, written);
}

TEST(TLMXAdapterRecords, AnOverlongHexSensorIdIsNoByteAndIsReadSafely) {
    // Ids of many hex digits beside raw bytes and without: each is no byte,
    // so the record has no kind, and reading it must not overflow.
    auto adapter = tlmxAdapterFromText(
        "<t><session number=\"1\">"
        "<sensor type=\"power_box\" timestamp=\"11\" sensorId=\"0x13EEEEEEEEEEEEEEEEEEEEEEEEEEEE\" "
        "rawData=\"00 02 00 00 00 00 00 00 00 00 00 00 00 00\"/>"
        "<sensor type=\"unknown\" timestamp=\"12\" sensorId=\"0xFFFFFFFFFFFFFFFFFFFFFFFF\"/>"
        "<sensor type=\"unknown\" timestamp=\"13\" sensorId=\"0x007F\"/>"
        "</session></t>");
    auto records = adapter->getSessionRecords(1);
    ASSERT_EQ(records.size(), 3u);
    // "0x007F" is the telling case: its value, 127, would fit in a byte, but it has four digits.
    // The number of digits decides, not the value, so leading zeros are not skipped.
    for (RecordView record : records) EXPECT_EQ(record->sensorID(), 0x00);
}

}  // namespace veltrana
