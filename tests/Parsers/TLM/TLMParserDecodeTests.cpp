#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "Parsers/TLM/TLMParser.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

namespace {

using synth::makeRecord;

// 123.4 m low part at 47°36.1234' N, 122°10' E.
constexpr std::array<std::uint8_t, 14> kLocation{0x34, 0x12, 0x34, 0x12, 0x36, 0x47, 0x00,
                                                 0x00, 0x10, 0x22, 0x55, 0x27, 0x15, 0x07};
// Status with altitudeHigh 1 (byte 7).
constexpr std::array<std::uint8_t, 14> kStatus{0x12, 0x34, 0x37, 0x09, 0x05, 0x14, 0x09, 0x01};

class TLMParserDecode : public ::testing::Test {
protected:
    void SetUp() override {
        synth::SynthSession s;
        s.records = {
            synth::sessionStartRecord(1000),
            makeRecord(1001, 0x16, kLocation),
            makeRecord(1002, 0x17, kStatus),
            makeRecord(1003, 0x7F, {0x00, 0x05}),
            makeRecord(1004, 0x7A, {0x05, 0xDC}, 0),
            makeRecord(1005, 0x7A, {0x05, 0xDD}, 1),
            makeRecord(1006, 0x7A, {0x05, 0xDE}, 2),
            makeRecord(1007, 0x04, {0xAB}),
            makeRecord(1008, 0x20, {0, 0, 0, 0, 0, 0, 0, 0x02}),  // byte 7 reads as altitudeHigh 2
            makeRecord(1009, 0x17, kLocation),                    // a location payload under the status byte
        };
        synth::writeTLM(dir_.file("decode.tlm"), {s});
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        parser_ = std::make_unique<TLMParser>(logger);
        parser_->parseFile(dir_.file("decode.tlm"));
        ASSERT_EQ(parser_->records().size(), 10u);
    }

    TLMRecord at(std::size_t i) const { return parser_->records()[i]; }
    std::optional<GPSLocationData> joined(std::size_t location, std::size_t status) const {
        const TLMRecord statusRecord = at(status);
        return parser_->parseGPSLocationData(at(location), &statusRecord);
    }

    test::TempDir dir_;
    std::unique_ptr<TLMParser> parser_;
};

}  // namespace

TEST_F(TLMParserDecode, DecodesEachRecordByItsKind) {
    EXPECT_FALSE(parser_->parseSensorData(at(0)));  // session start
    std::optional<SensorPayload> decoded = parser_->parseSensorData(at(1));
    ASSERT_TRUE(decoded);
    const GPSLocationData* location = std::get_if<GPSLocationData>(&*decoded);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->altitudeHigh, 0);  // alone, a location knows only its low part
    EXPECT_DOUBLE_EQ(location->altitude(), 123.4);
    EXPECT_TRUE(std::holds_alternative<GPSStatusData>(*parser_->parseSensorData(at(2))));
    std::optional<SensorPayload> rx = parser_->parseSensorData(at(3));
    ASSERT_TRUE(std::holds_alternative<RXTelemetryData>(*rx));
    EXPECT_EQ(asSensorData(*rx).sensorType(), SensorType::rxTelemetry);
    EXPECT_EQ(std::get<RXTelemetryData>(*rx).rx1_frameloss, 5);
}

TEST_F(TLMParserDecode, RadioInputOnlyForRecordNumbersZeroAndOne) {
    EXPECT_EQ(std::get<RadioInputData>(*parser_->parseSensorData(at(4))).channels[0], 1500);
    EXPECT_EQ(std::get<RadioInputData>(*parser_->parseSensorData(at(5))).channels[0], 1501);
    EXPECT_FALSE(parser_->parseSensorData(at(6)));
}

TEST_F(TLMParserDecode, UnknownSensorByteGivesNullSensorData) {
    std::optional<SensorPayload> p = parser_->parseSensorData(at(7));
    ASSERT_TRUE(p);
    EXPECT_EQ(asSensorData(*p).sensorType(), SensorType::nullSensor);
    EXPECT_EQ(asSensorData(*p).description(), "Null Sensor - Raw: AB 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(TLMParserDecode, EveryCallGivesAFreshEqualValue) {
    EXPECT_EQ(parser_->parseSensorData(at(1)), parser_->parseSensorData(at(1)));
}

TEST_F(TLMParserDecode, GPSLocationWithStatusGrowsByOneThousandPerStep) {
    std::optional<GPSLocationData> alone = parser_->parseGPSLocationData(at(1));
    ASSERT_TRUE(alone);
    EXPECT_DOUBLE_EQ(alone->altitude(), 123.4);

    std::optional<GPSLocationData> full = joined(1, 2);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->altitudeHigh, 1);
    EXPECT_DOUBLE_EQ(full->altitude(), 1123.4);
    EXPECT_NEAR(full->latitude, 47.6020567, 5e-8);

    // The status record's own sensor byte is not checked: its payload is read as a status.
    EXPECT_DOUBLE_EQ(joined(1, 8)->altitude(), 2123.4);
}

TEST_F(TLMParserDecode, GPSLocationNeedsTheLocationSensorByte) {
    // Record 9 holds a location payload under the status byte: not a location.
    EXPECT_FALSE(parser_->parseGPSLocationData(at(9)));
    EXPECT_FALSE(joined(9, 2));
    EXPECT_FALSE(joined(2, 2));
}

// A record's kind is looked up by its sensor byte on every pass over a
// log: every byte must name the kind the byte names anywhere else, and a
// byte that names none the null sensor.
TEST(TLMParserKinds, EverySensorByteNamesItsKind) {
    synth::SynthSession s;
    s.records = {synth::sessionStartRecord(1000)};
    for (int sensor = 0; sensor < 256; ++sensor) {
        s.records.push_back(makeRecord(1001 + static_cast<std::uint32_t>(sensor), static_cast<std::uint8_t>(sensor),
                                       {0x12, 0x34}));
    }
    test::TempDir dir;
    synth::writeTLM(dir.file("kinds.tlm"), {s});
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    TLMParser parser(logger);
    parser.parseFile(dir.file("kinds.tlm"));
    ASSERT_EQ(parser.sessionCount(), 1u);
    std::array<bool, 256> seen{};
    for (RecordView record : parser.sessionRecords(1)) {
        const std::uint8_t sensor = record->sensorID();
        seen[sensor] = true;
        const SensorType expected = sensor == 0xFE ? SensorType::standardTelemetry
                                                   : sensorTypeFromRaw(sensor).value_or(SensorType::nullSensor);
        EXPECT_EQ(record->sensorType(), expected) << int(sensor);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

namespace {

// Every record's kind, timestamp and sensor byte as a pass over millions of records asks
// for them (a run at a time, and block by block through RecordKinds and
// RecordTimestamps) must equal what the record's own view says.
void expectRunsEqualRecords(const SessionRecords& records, const std::string& where) {
    std::vector<SensorType> kinds(records.size());
    records.sensorTypes(0, kinds);
    std::vector<std::uint32_t> times(records.size());
    records.timestamps(0, times);
    std::vector<std::uint8_t> ids(records.size());
    records.sensorIDs(0, ids);
    RecordKinds kindBlocks;
    RecordTimestamps timeBlocks;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RecordView record = records[i];
        const SensorType kind = record ? record->sensorType() : SensorType::nullSensor;
        const std::uint32_t time = record ? record->timestamp() : 0;
        ASSERT_EQ(kinds[i], kind) << where << " record " << i;
        ASSERT_EQ(times[i], time) << where << " record " << i;
        ASSERT_EQ(ids[i], record ? record->sensorID() : 0) << where << " record " << i;
        ASSERT_EQ(kindBlocks.at(records, i), kind) << where << " record " << i;
        ASSERT_EQ(timeBlocks.at(records, i), time) << where << " record " << i;
    }
    // Runs that start inside the session and cross a block's edge.
    for (std::size_t from : {std::size_t{1}, records.size() / 3, records.size() - 1}) {
        if (from >= records.size()) continue;
        std::vector<SensorType> tailKinds(records.size() - from);
        records.sensorTypes(from, tailKinds);
        std::vector<std::uint32_t> tailTimes(records.size() - from);
        records.timestamps(from, tailTimes);
        std::vector<std::uint8_t> tailIDs(records.size() - from);
        records.sensorIDs(from, tailIDs);
        for (std::size_t i = 0; i < tailKinds.size(); ++i) {
            ASSERT_EQ(tailKinds[i], kinds[from + i]) << where << " from " << from << " record " << i;
            ASSERT_EQ(tailTimes[i], times[from + i]) << where << " from " << from << " record " << i;
            ASSERT_EQ(tailIDs[i], ids[from + i]) << where << " from " << from << " record " << i;
        }
    }
}

}  // namespace

TEST(TLMParserKinds, RunsOfRecordsReadAsEachRecord) {
    // Three sessions, the middle one longer than a block, with every sensor
    // byte and timestamps that wrap past 2^24 ticks.
    std::vector<synth::SynthSession> sessions(3);
    for (std::size_t n = 0; n < sessions.size(); ++n) {
        const std::uint32_t start = 1000 + static_cast<std::uint32_t>(n) * 0x00FFFF00u;
        sessions[n].records = {synth::sessionStartRecord(start)};
        const int count = n == 1 ? 2600 : 300;
        for (int r = 0; r < count; ++r) {
            sessions[n].records.push_back(makeRecord(start + 1 + static_cast<std::uint32_t>(r) * 7,
                                                     static_cast<std::uint8_t>((r * 37 + 11) % 256), {0x12, 0x34}));
        }
    }
    test::TempDir dir;
    synth::writeTLM(dir.file("runs.tlm"), sessions);
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    TLMParser parser(logger);
    parser.parseFile(dir.file("runs.tlm"));
    ASSERT_EQ(parser.sessionCount(), 3u);
    for (int n = 1; n <= 3; ++n) expectRunsEqualRecords(parser.sessionRecords(n), "session " + std::to_string(n));

    // A list of views, a null one among them, of records of two sessions.
    std::vector<RecordView> views;
    for (RecordView record : parser.sessionRecords(2)) views.push_back(record);
    views.insert(views.begin() + 1500, RecordView());
    for (RecordView record : parser.sessionRecords(3)) views.push_back(record);
    expectRunsEqualRecords(SessionRecords(std::move(views)), "views");
    // No records (an unknown session, say): nothing is asked of any source.
    expectRunsEqualRecords(SessionRecords(), "no records");
    expectRunsEqualRecords(parser.sessionRecords(9), "unknown session");
}

TEST(TLMParserKinds, RunsOfRecordsReadAsEachRecordInRealLogs) {
    VELTRANA_REQUIRE_SHARED(shared);
    for (const char* name : {"POST_101.TLM", "GPS-Sample.TLM"}) {
        const auto path = shared / "realdata" / "tlm" / name;
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        TLMParser parser(logger);
        parser.parseFile(path.string());
        for (std::size_t n = 1; n <= parser.sessionCount(); ++n) {
            expectRunsEqualRecords(parser.sessionRecords(static_cast<int>(n)),
                                   std::string(name) + " session " + std::to_string(n));
        }
    }
}
