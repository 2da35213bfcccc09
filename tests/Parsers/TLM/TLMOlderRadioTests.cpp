#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Core/Payloads/GPSStatusData.hpp"
#include "Core/Payloads/PayloadFields.hpp"
#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Support/Format.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

// A named namespace: test files are compiled together in batches.
namespace older_radio_tests {

using Block = std::array<std::uint8_t, MainHeader::kSize>;

Block headerBlock(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes, const char* name = nullptr,
                  std::size_t nameAt = 12) {
    Block b{};
    b[0] = b[1] = b[2] = b[3] = 0xFF;
    if (name) {
        for (std::size_t i = 0; name[i] && nameAt + i < b.size(); ++i) b[nameAt + i] = static_cast<std::uint8_t>(name[i]);
    }
    for (auto [at, value] : bytes) b[at] = value;
    return b;
}

// The main header of POST_30, an older radio's log: no 0x27, bytes 4 and 5 both 0.
Block olderMain() { return headerBlock({{6, 0x03}, {8, 0x56}, {9, 0x0E}, {10, 0x20}}, "Calmato"); }
Block endOfHeaders() { return headerBlock({{4, 0x17}, {5, 0x17}, {6, 0xFF}, {7, 0x01}}); }
Block supplemental(std::uint8_t kind) { return headerBlock({{4, kind}, {5, kind}, {6, 0xFF}, {7, 0x01}}); }

// Grown, then copied into: GCC 12 at -O3 warns falsely on the insert of a range.
void append(std::vector<std::uint8_t>& out, const Block& b) {
    const std::size_t at = out.size();
    out.resize(at + b.size());
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void appendRecord(std::vector<std::uint8_t>& out, std::uint32_t ticks, std::uint8_t kind,
                  std::array<std::uint8_t, 14> payload = {}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(ticks >> (8 * i)));
    out.push_back(kind);
    out.push_back(0);
    out.insert(out.end(), payload.begin(), payload.end());
}

struct Read {
    std::shared_ptr<test::RecordingLogger> logger = std::make_shared<test::RecordingLogger>();
    TLMParser parser{logger};
};

void read(Read& r, const test::TempDir& dir, const std::vector<std::uint8_t>& bytes) {
    synth::writeBytes(dir.file("older.TLM"), bytes);
    r.parser.parseFile(dir.file("older.TLM"));
}

double seconds(const std::string& utc) {
    return std::stod(utc.substr(0, 2)) * 3600 + std::stod(utc.substr(3, 2)) * 60 + std::stod(utc.substr(6));
}

}  // namespace older_radio_tests

using namespace older_radio_tests;

TEST(TLMOlderRadios, UnmarkedMainHeadersStartSessionsOnlyWhereAMainHeaderCanStand) {
    // Session 1 has no records (its end of headers is followed by the next
    // main header at once, as in POST_30); session 2 has two; an unmarked
    // block inside a header run stays a supplemental header.
    std::vector<std::uint8_t> bytes;
    append(bytes, olderMain());
    append(bytes, supplemental(0x7E));
    append(bytes, endOfHeaders());
    append(bytes, olderMain());
    append(bytes, headerBlock({{6, 0x03}}, "Inner"));  // bytes 4 and 5 both 0, like a main header
    append(bytes, endOfHeaders());
    appendRecord(bytes, 1000, 0x7E);
    appendRecord(bytes, 1273, 0x7F);
    test::TempDir dir;
    Read r;
    read(r, dir, bytes);
    ASSERT_EQ(r.parser.sessionCount(), 2u);
    EXPECT_EQ(r.parser.getRecords(1).size(), 0u);
    EXPECT_EQ(r.parser.getRecords(2).size(), 2u);
    EXPECT_EQ(r.parser.supplementalHeaders(r.parser.sessions()[1]).size(), 2u);
    EXPECT_EQ(r.parser.sessions()[1].modelName(), "Calmato");
    EXPECT_EQ(r.parser.sessions()[1].mainHeader().generation, HeaderGeneration::older);
}

TEST(TLMOlderRadios, SupplementalAndEndBlocksNeverStartASession) {
    struct Case {
        const char* what;
        Block block;
        bool startsSession;
    };
    const Case cases[] = {
        {"older main header", olderMain(), true},
        {"supplemental header", supplemental(0x7E), false},
        {"supplemental header carrying 0x27", headerBlock({{4, 0x7E}, {5, 0x7E}, {15, 0x27}}), false},
        {"end of headers", endOfHeaders(), false},
        {"end of headers after an unknown byte 4", headerBlock({{4, 0x01}, {5, 0x17}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MainHeader::from(c.block, 0).has_value(), c.startsSession);
    }
}

TEST(TLMOlderRadios, AHeaderRunWithoutItsEndStillEndsWhereTheRecordsStart) {
    std::vector<std::uint8_t> bytes;
    append(bytes, olderMain());
    append(bytes, olderMain());  // garbled repeats, as in POST_144
    append(bytes, supplemental(0x7F));
    for (std::uint32_t t = 0; t < 5; ++t) appendRecord(bytes, 100 + t, 0x7E);
    test::TempDir dir;
    Read r;
    read(r, dir, bytes);
    ASSERT_EQ(r.parser.sessionCount(), 1u);
    EXPECT_EQ(r.parser.getRecords(1).size(), 5u);
    EXPECT_EQ(r.parser.sessions()[0].startOffset(), 3 * static_cast<std::int64_t>(MainHeader::kSize));
}

TEST(TLMOlderRadios, OlderClockTicksAreReadAsHundredthsOfASecond) {
    std::vector<std::uint8_t> bytes;
    append(bytes, olderMain());
    append(bytes, endOfHeaders());
    appendRecord(bytes, 2730, 0x7C);  // session start
    appendRecord(bytes, 2730 + 273 * 60, 0x7E);
    test::TempDir dir;
    Read r;
    read(r, dir, bytes);
    const auto records = r.parser.getRecords(1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].timestamp(), 1000u);
    EXPECT_EQ(records[1].timestamp(), 7000u);
    EXPECT_EQ(records[1].sessionTimestamp(), 6000u);
    EXPECT_EQ(r.parser.sessions()[0].startTimestamp(), 1000u);
}

TEST(TLMOlderRadios, ModelNameFromByteTwelveThenByteTen) {
    struct Case {
        const char* what;
        Block block;
        const char* name;
    };
    const Case cases[] = {
        {"name at byte 12 (every real log)", headerBlock({{6, 0x00}, {10, 0x03}}, "Omega"), "Omega"},
        {"byte 6 is 0xB2", headerBlock({{6, 0xB2}}, "Maxion"), "Maxion"},
        {"only byte 10 holds text", headerBlock({}, "Ab", 10), "Ab"},
        {"one stray character at byte 10 (POST_153)", headerBlock({{11, 0x00}, {13, 0xA5}}, "J", 10), "Unknown"},
        {"one character at byte 12", headerBlock({}, "X"), "Unknown"},
        {"nothing printable", headerBlock({{10, 0x03}, {12, 0x80}, {13, 0x61}}), "Unknown"},
        {"empty", headerBlock({}), "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(modelNameOfMainHeader(HeaderBlock::read(c.block.data())), c.name);
    }
}

// Sessions and records as a reader of header runs finds them (FF FF FF FF
// blocks up to the end-of-headers block, then 20-byte records up to the next
// FF FF FF FF block), measured over ../shared/realdata/tlm, with the model
// name from byte 12 of the main header. POST_124 holds 520 bytes of zeros
// among its first session's records (26 records' places), which are none.
TEST(TLMOlderRadios, EveryRealLogHasTheSessionsAHeaderRunReaderFinds) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* file;
        std::size_t sessions;
        std::size_t records;
        const char* model;
    };
    const Case cases[] = {
        {"GPS-Sample.TLM", 1, 37841, "Maxion"},     {"POST_101.TLM", 3, 12351, "Beam2"},
        {"POST_113.TLM", 3, 84768, "Trex 600EF"},   {"POST_120.TLM", 5, 48279, "FBL-trx450"},
        {"POST_124.TLM", 2, 59331, "T-REX 700"},    {"POST_144.TLM", 1, 8766, "Unknown"},
        {"POST_153.TLM", 1, 5116, "Unknown"},        {"POST_24.TLM", 3, 1466, "Stinson"},
        {"POST_26.TLM", 1, 2258, "KDS450BX"},       {"POST_30.TLM", 4, 77781, "Calmato"},
        {"POST_339.TLM", 1, 1530, "Spitfire Green wing"}, {"POST_383.TLM", 1, 7584, "2  Diabolo"},
        {"POST_422.TLM", 1, 17634, "Omega"},        {"POST_429.TLM", 5, 56087, "Toledo Special"},
        {"POST_454.TLM", 13, 32382, "Trex 700N"},   {"POST_469.TLM", 1, 3276, "Polaris"},
        {"POST_474_1.TLM", 1, 16017, "TRex 550 3digi"}, {"POST_474_2.TLM", 1, 18987, "TRex 700 Beast"},
        {"POST_49.TLM", 166, 127231, "Cessna 182"}, {"POST_517_1.TLM", 4, 65855, "Polaris"},
        {"POST_517_2.TLM", 3, 78293, "M2k C"},      {"POST_553.TLM", 68, 44824, "Antonov124"},
        {"POST_610.TLM", 7, 6379, "Macchiato"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Read r;
        r.parser.parseFile((shared / "realdata" / "tlm" / c.file).string());
        EXPECT_EQ(r.parser.sessionCount(), c.sessions);
        EXPECT_EQ(r.parser.totalRecordCount(), c.records);
        ASSERT_FALSE(r.parser.sessions().empty());
        EXPECT_EQ(r.parser.sessions().front().modelName(), c.model);
    }
}

// Session time against the GPS time of the log's own status records: a
// least-squares slope over each session's longest run of steady GPS time
// (GPS receivers report a made-up time until their first fix).
TEST(TLMOlderRadios, SessionTimeRunsAtTheGpsClock) {
    VELTRANA_REQUIRE_SHARED(shared);
    for (const char* file : {"POST_124.TLM", "POST_24.TLM", "POST_429.TLM", "GPS-Sample.TLM"}) {
        SCOPED_TRACE(file);
        Read r;
        r.parser.parseFile((shared / "realdata" / "tlm" / file).string());
        int measured = 0;
        for (const Session& session : r.parser.sessions()) {
            std::vector<std::vector<std::pair<double, double>>> runs(1);  // (utc, session seconds)
            for (const TLMRecord& record : r.parser.getRecords(session.sessionNumber())) {
                if (record.sensorType() != SensorType::gpsStatus) continue;
                const auto status = GPSStatusData::from(record.sensorData());
                if (!status || status->timeUTC.size() < 8 || status->timeUTC.starts_with("00:00:00")) continue;
                const double utc = seconds(status->timeUTC);
                if (!runs.back().empty() && (utc < runs.back().back().first - 1 || utc > runs.back().back().first + 60)) {
                    runs.emplace_back();
                }
                runs.back().emplace_back(utc, record.sessionTimestamp() / 100.0);
            }
            const auto& run = *std::max_element(runs.begin(), runs.end(),
                                                [](const auto& a, const auto& b) { return a.size() < b.size(); });
            if (run.size() < 20) continue;
            double mx = 0, my = 0;
            for (auto [x, y] : run) mx += x, my += y;
            mx /= run.size();
            my /= run.size();
            double sxx = 0, sxy = 0;
            for (auto [x, y] : run) sxx += (x - mx) * (x - mx), sxy += (x - mx) * (y - my);
            EXPECT_NEAR(sxy / sxx, 1.0, 0.01) << "session " << session.sessionNumber();
            ++measured;
        }
        EXPECT_GT(measured, 0);
    }
}

// The model type of every session of every shared log, against what its
// model name says it is: byte 5 of a header of either generation is 1 in
// every helicopter, 2 in every glider and 0 in every other aeroplane.
TEST(TLMOlderRadios, ModelTypeOfEverySharedLogComesFromByteFive) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* file;
        const char* type;
        HeaderGeneration generation;
    };
    constexpr HeaderGeneration older = HeaderGeneration::older;
    constexpr HeaderGeneration newer = HeaderGeneration::marked;
    const Case cases[] = {
        {"POST_113.TLM", "Helicopter", older}, {"POST_120.TLM", "Helicopter", older},
        {"POST_124.TLM", "Helicopter", older}, {"POST_26.TLM", "Helicopter", older},
        {"POST_454.TLM", "Helicopter", older}, {"POST_24.TLM", "Fixed Wing", older},
        {"POST_30.TLM", "Fixed Wing", older},  {"POST_383.TLM", "Fixed Wing", older},
        {"POST_469.TLM", "Fixed Wing", older}, {"POST_517_1.TLM", "Fixed Wing", older},
        {"POST_517_2.TLM", "Fixed Wing", older}, {"POST_553.TLM", "Fixed Wing", older},
        // Headers without a name carry no type either.
        {"POST_144.TLM", "Unknown", older},    {"POST_153.TLM", "Unknown", older},
        // Byte 4 of these is the model memory: 02, 03, 05, 09, 0C.
        {"POST_474_1.TLM", "Helicopter", newer}, {"POST_474_2.TLM", "Helicopter", newer},
        {"POST_101.TLM", "Helicopter", newer},   {"POST_49.TLM", "Fixed Wing", newer},
        {"POST_339.TLM", "Fixed Wing", newer},   {"POST_422.TLM", "Fixed Wing", newer},
        {"POST_429.TLM", "Fixed Wing", newer},   {"POST_610.TLM", "Glider", newer},
        {"GPS-Sample.TLM", "Glider", newer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Read r;
        r.parser.parseFile((shared / "realdata" / "tlm" / c.file).string());
        ASSERT_FALSE(r.parser.sessions().empty());
        for (const Session& session : r.parser.sessions()) {
            EXPECT_EQ(session.mainHeader().generation, c.generation);
            EXPECT_EQ(session.modelType(), c.type) << "session " << session.sessionNumber();
        }
    }
}

// Byte 4 is the model memory's number in both generations; byte 5 the type.
TEST(TLMOlderRadios, ModelTypeComesFromByteFiveInBothGenerations) {
    struct Case {
        const char* what;
        std::uint8_t byte4, byte5;
        MainHeader::ModelType type;
    };
    using T = MainHeader::ModelType;
    const Case cases[] = {
        {"model memory 6, helicopter", 6, 1, T::helicopter},
        {"model memory 1, aeroplane", 0, 0, T::fixedWing},
        {"model memory 2, helicopter (no glider by byte 4)", 2, 1, T::helicopter},
        {"model memory 3, helicopter (no fixed wing by byte 4)", 3, 1, T::helicopter},
        {"model memory 2, aeroplane (no glider by byte 4)", 2, 0, T::fixedWing},
        {"model memory 9, glider", 9, 2, T::glider},
        {"other byte 5", 5, 132, T::unknown},
        {"byte 5 of 3", 1, 3, T::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Block block = headerBlock({{4, c.byte4}, {5, c.byte5}}, "Model");
        EXPECT_EQ(modelTypeOfMainHeader(block.data()), c.type);
    }
}

namespace older_radio_tests {

// 14 payload bytes from the first values given, the rest 0.
std::array<std::uint8_t, 14> payloadOf(std::initializer_list<std::uint8_t> bytes) {
    std::array<std::uint8_t, 14> p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

// One session of the given generation holding the records, read back.
void readSession(Read& r, const test::TempDir& dir, bool older,
                 const std::vector<std::pair<std::uint8_t, std::array<std::uint8_t, 14>>>& records) {
    std::vector<std::uint8_t> bytes;
    // A newer radio's main header carries 0x27 0x10 in bytes 8-9.
    append(bytes, older ? olderMain() : headerBlock({{4, 3}, {5, 0}, {6, 0x03}, {8, 0x10}, {9, 0x27}}, "Newer"));
    append(bytes, endOfHeaders());
    std::uint32_t ticks = 100;
    for (const auto& [kind, payload] : records) appendRecord(bytes, ticks++, kind, payload);
    read(r, dir, bytes);
}

}  // namespace older_radio_tests

// Payloads cut from the shared logs: POST_120 (older, 0xFE and 0xFF), POST_454
// (older, 0x7E and 0x7F), POST_101 (0xFE and 0xFF under a marked header).
TEST(TLMOlderRadios, StatusRecordsReadAsRpmPackVoltageAndFahrenheit) {
    struct Case {
        const char* what;
        bool older;
        std::uint8_t kind;
        std::array<std::uint8_t, 14> payload;
        std::optional<std::uint16_t> rpm;
        std::uint16_t voltage;       // hundredths of a volt, 0xFFFF none
        std::int16_t temperature;    // tenths of a degree Celsius, 0x7FFF none
        const char* description;
    };
    const Case cases[] = {
        {"POST_120 0xFE: a 3S pack at 38 F", true, 0xFE, payloadOf({0xFF, 0xFF, 0x04, 0xDB, 0x00, 0x26}),
         std::nullopt, 1243, 33, "RPM: n/a, Voltage: 12.43V, Temperature: 38°F (3.3°C)"},
        {"POST_101 0xFE: a 6S pack, no temperature", false, 0xFE, payloadOf({0xFF, 0xFF, 0x09, 0xC5, 0x7F, 0xFF}),
         std::nullopt, 2501, 0x7FFF, "RPM: n/a, Voltage: 25.01V, Temperature: n/a"},
        {"POST_454 0x7E: engine RPM and head temperature", true, 0x7E,
         payloadOf({0x0E, 0x83, 0x00, 0x00, 0x00, 0x7E}), std::uint16_t{3715}, 0, 522,
         "RPM: 3715, Voltage: 0.00V, Temperature: 126°F (52.2°C)"},
        {"POST_454 0x7E: the hottest reading", true, 0x7E, payloadOf({0x12, 0x5E, 0x00, 0x00, 0x00, 0xCF}),
         std::uint16_t{4702}, 0, 972, "RPM: 4702, Voltage: 0.00V, Temperature: 207°F (97.2°C)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        Read r;
        readSession(r, dir, c.older, {{c.kind, c.payload}});
        const SessionRecords records = r.parser.sessionRecords(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].sensorType(), SensorType::standardTelemetry);
        const std::optional<SensorPayload> payload = r.parser.parseSensorData(records[0]);
        ASSERT_TRUE(payload);
        const auto* status = std::get_if<StandardTelemetryData>(&*payload);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->rpm, c.rpm);
        EXPECT_EQ(status->uptime, StandardTelemetryData::kNoUptime);
        EXPECT_EQ(status->voltage, c.voltage);
        EXPECT_EQ(status->temperature, c.temperature);
        EXPECT_EQ(status->description(), c.description);
        // Bytes 6-7 are no signal bytes there: read by name, no reading.
        for (const char* signal : {"dBm_A", "RSSI", "rssi_rx1_dbm", "rssi_rx2_percent"}) {
            EXPECT_EQ(findField(*payload, signal), std::optional<FieldValue>(FieldAbsent{})) << signal;
        }
        // The record copy decodes alike.
        EXPECT_EQ(r.parser.parseSensorData(r.parser.getRecords(1)[0]), payload);
    }
}

TEST(TLMOlderRadios, NewerRadiosStatusRecordsReadAsBefore) {
    // The POST_454 payload under a newer radio's header keeps the uptime layout.
    test::TempDir dir;
    Read r;
    readSession(r, dir, false, {{0x7E, payloadOf({0x0E, 0x83, 0x00, 0x00, 0x00, 0x7E})}});
    const std::optional<SensorPayload> payload = r.parser.parseSensorData(r.parser.sessionRecords(1)[0]);
    ASSERT_TRUE(payload);
    const auto* status = std::get_if<StandardTelemetryData>(&*payload);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->uptime, 3715);
    EXPECT_EQ(status->temperature, 126);
    EXPECT_FALSE(status->rpm);
    // Its signal bytes of 0 are no signal.
    EXPECT_EQ(status->description(),
              "Uptime: 371.5s, Voltage: 0.00V, Temperature: 12.6°C (54.7°F), dBm_A: n/a, RSSI: n/a");
    EXPECT_EQ(findField(*payload, "dBm_A"), std::optional<FieldValue>(FieldAbsent{}));
}

TEST(TLMOlderRadios, LinkRecordsRepeatingAnotherRecordKeepOnlyTheirVoltage) {
    using Payload = std::array<std::uint8_t, 14>;
    using Records = std::vector<std::pair<std::uint8_t, Payload>>;
    const Payload gpsLocation =  // POST_124: a GPS location, then the 0x7F repeating it
        payloadOf({0x46, 0x01, 0x01, 0x22, 0x40, 0x54, 0x60, 0x69, 0x18, 0x09, 0x75, 0x24, 0x03, 0x42});
    const Payload repeatingGps =
        payloadOf({0x46, 0x01, 0x01, 0x22, 0x40, 0x54, 0x60, 0x69, 0x18, 0x09, 0x75, 0x24, 0x03, 0x42});
    struct Case {
        const char* what;
        bool older;
        Records records;
        std::optional<std::uint16_t> rx1, rx2;
        std::uint16_t rxVoltage;
        std::optional<std::size_t> lookedAt{};  // else the last one
    };
    const Case cases[] = {
        {"POST_120 0xFF: two receivers", true,
         {{0xFF, payloadOf({0x00, 0x02, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x06})}}, 2, 1, 518},
        {"POST_454 0x7F: second receiver absent", true,
         {{0x7F, payloadOf({0x00, 0x2D, 0xFF, 0xFF, 0x00, 0x2D, 0xFF, 0xFF, 0, 0, 0, 0, 0x02, 0x54})}}, 45,
         std::nullopt, 596},
        {"POST_124 0x7F repeating the GPS location before it", true,
         {{0x16, gpsLocation}, {0x7F, repeatingGps}}, std::nullopt, std::nullopt, 0x0342},
        // POST_124 at 12:31.03: the copy written three records before the
        // GPS location it copies, its counts 12803 ... 30768 after a run of 0.
        {"POST_124 0x7F repeating the GPS location after it", true,
         {{0x7F, repeatingGps}, {0x7E, payloadOf({0x02, 0xFA, 0x11, 0x6F})}, {0x16, payloadOf({0x01})},
          {0x16, gpsLocation}},
         std::nullopt, std::nullopt, 0x0342, 0},
        // POST_124 at 7:48.62: the copy of a fix the log holds no record
        // of, moving between the fixes beside it.
        {"POST_124 0x7F holding the position of a fix beside it", true,
         {{0x16, payloadOf({0x38, 0x03, 0x00, 0x24, 0x40, 0x54, 0x36, 0x69, 0x18, 0x09, 0x31, 0x24, 0x03, 0x2F})},
          {0x7F, payloadOf({0x35, 0x03, 0x93, 0x23, 0x40, 0x54, 0x16, 0x69, 0x18, 0x09, 0x20, 0x24, 0x03, 0x34})}},
         std::nullopt, std::nullopt, 0x0334},
        {"counts beside a fix of zeros are counts", true,
         {{0x16, payloadOf({})}, {0x7F, payloadOf({0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x26})}}, 5, 0,
         0x0326},
        {"the same bytes after a record of another payload are counts", true,
         {{0x16, payloadOf({0x01})}, {0x7F, repeatingGps}}, 0x4601, 0x0122, 0x0342},
        {"no lost frames beside a null record of zeros", true,
         {{0x00, payloadOf({})}, {0x7F, payloadOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x07})}}, 0, 0, 519},
        {"POST_454 0x7F repeating its status", true,
         {{0x7E, payloadOf({0xFF, 0xFF, 0x00, 0x00, 0x00, 0xC1})},
          {0x7F, payloadOf({0xFF, 0xFF, 0x00, 0x00, 0x00, 0xC1, 0, 0, 0, 0, 0, 0, 0x02, 0x4C})}},
         std::nullopt, std::nullopt, 588},
        {"POST_101 0xFF holding its 0xFE's status", false,
         {{0xFF, payloadOf({0xFF, 0xFF, 0x09, 0x5A, 0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0x02, 0x3C})}}, std::nullopt,
         std::nullopt, 572},
        {"a newer radio's 0x7F repeating a GPS location reads as before", false,
         {{0x16, gpsLocation}, {0x7F, repeatingGps}}, 0x4601, 0x0122, 0x0342},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        Read r;
        readSession(r, dir, c.older, c.records);
        const SessionRecords records = r.parser.sessionRecords(1);
        ASSERT_EQ(records.size(), c.records.size());
        const std::size_t looked = c.lookedAt.value_or(records.size() - 1);
        const std::optional<SensorPayload> payload = r.parser.parseSensorData(records[looked]);
        ASSERT_TRUE(payload);
        const auto* link = std::get_if<RXTelemetryData>(&*payload);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->rxVoltage, c.rxVoltage);
        EXPECT_EQ(link->rx2_frameloss, c.rx2);
        if (c.rx1) {
            EXPECT_EQ(link->rx1_frameloss, *c.rx1);
        } else {
            // Every count is no reading.
            EXPECT_EQ(link->rx1_frameloss, RXTelemetryData::kNoReceiver);
            EXPECT_EQ(link->rxCombined_frameloss, RXTelemetryData::kNoReceiver);
            EXPECT_EQ(link->holds, RXTelemetryData::kNoReceiver);
            EXPECT_FALSE(link->rx3_frameloss);
            EXPECT_FALSE(link->rx4_frameloss);
            EXPECT_EQ(link->description(), "RX1=n/a, RX2=n/a, RX3=n/a, RX4=n/a, Combined Frameloss=n/a, Holds=n/a, "
                                           "RX Voltage=" + cformat("%.2f", c.rxVoltage / 100.0) + "V");
        }
        // The record copy decodes alike.
        EXPECT_EQ(r.parser.parseSensorData(r.parser.getRecords(1)[looked]), payload);
    }
}

// A link record's reading hangs on the records around it, so two link
// records of equal bytes can read apart: one repeating the GPS location just
// before it (its voltage alone), one far from any such record (its counts).
// A pass that reuses the payload of equal bytes must not carry the first
// reading over to the second, nor the second's to a later repeat.
TEST(TLMOlderRadios, EqualLinkBytesReadByTheirOwnNeighboursInEveryPass) {
    using Payload = std::array<std::uint8_t, 14>;
    const Payload location =  // POST_124's GPS location and the 0x7F repeating it
        payloadOf({0x46, 0x01, 0x01, 0x22, 0x40, 0x54, 0x60, 0x69, 0x18, 0x09, 0x75, 0x24, 0x03, 0x42});
    std::vector<std::pair<std::uint8_t, Payload>> records{{0x16, location}, {0x7F, location}};
    // Further than the reader looks for a repeated record, either way.
    for (std::uint8_t i = 0; i < 13; ++i) records.push_back({0x7E, payloadOf({0xFF, 0xFF, 0x09, i})});
    records.push_back({0x7F, location});
    for (std::uint8_t i = 0; i < 13; ++i) records.push_back({0x7E, payloadOf({0xFF, 0xFF, 0x0A, i})});
    records.push_back({0x16, location});
    records.push_back({0x7F, location});
    const std::size_t repeating = 1, far = 15, repeatingAgain = 30;

    test::TempDir dir;
    Read r;
    readSession(r, dir, true, records);
    const SessionRecords views = r.parser.sessionRecords(1);
    ASSERT_EQ(views.size(), records.size());
    std::vector<std::string> expected;
    for (std::size_t i : {repeating, far, repeatingAgain}) {
        const std::optional<SensorPayload> payload = r.parser.parseSensorData(views[i]);
        ASSERT_TRUE(payload);
        expected.push_back(asSensorData(*payload).description());
    }
    ASSERT_EQ(expected[0], expected[2]);
    ASSERT_NE(expected[0], expected[1]);
    EXPECT_EQ(expected[1].rfind("RX1=17921, RX2=290", 0), 0u) << expected[1];

    // The bytes handed out for reuse are those of records they alone decide.
    auto shared = std::make_shared<TLMParser>(std::make_shared<test::RecordingLogger>());
    shared->parseFile(dir.file("older.TLM"));
    auto log = std::make_shared<TLMParserWrapper>(shared);
    const SessionRecords wrapped = log->getSessionRecords(1);
    EXPECT_TRUE(log->recordBytes(wrapped[repeating]).empty());
    EXPECT_EQ(log->recordBytes(wrapped[far]).size(), 16u);
    EXPECT_TRUE(log->recordBytes(wrapped[repeatingAgain]).empty());

    // The report's lines of the three link records, in order.
    auto logger = std::make_shared<test::RecordingLogger>();
    TelemetryRenderer(log, logger, nullptr).printSessionDetails();
    std::vector<std::string> linkLines;
    for (const std::string& line : logger->lines) {
        if (line.find("RX Voltage=") != std::string::npos) linkLines.push_back(line);
    }
    ASSERT_EQ(linkLines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(linkLines[i]);
        EXPECT_TRUE(linkLines[i].ends_with(": " + expected[i]));
    }
}

// The evidence for the layout over the shared logs: pack voltages steady from
// one reading to the next and plausible for a pack, temperatures plausible.
TEST(TLMOlderRadios, OlderStatusReadingsArePlausibleInEverySharedLog) {
    VELTRANA_REQUIRE_SHARED(shared);
    for (const char* file : {"POST_101.TLM", "POST_113.TLM", "POST_120.TLM", "POST_124.TLM", "POST_454.TLM",
                             "POST_517_2.TLM", "POST_553.TLM", "POST_24.TLM", "POST_26.TLM"}) {
        SCOPED_TRACE(file);
        Read r;
        r.parser.parseFile((shared / "realdata" / "tlm" / file).string());
        std::vector<double> steps;
        std::size_t readings = 0;
        for (const Session& session : r.parser.sessions()) {
            std::optional<double> last;
            for (RecordView record : r.parser.sessionRecords(session.sessionNumber())) {
                if (record.sensorType() != SensorType::standardTelemetry) continue;
                const std::optional<SensorPayload> payload = r.parser.parseSensorData(record);
                ASSERT_TRUE(payload);
                const auto& status = std::get<StandardTelemetryData>(*payload);
                ++readings;
                if (status.temperature != StandardTelemetryData::kNoTemperature) {
                    EXPECT_GE(status.temperature, -200);
                    EXPECT_LE(status.temperature, 1200);
                }
                if (status.voltage == StandardTelemetryData::kNoVoltage || status.voltage == 0) continue;
                EXPECT_LE(status.voltage, 5100);
                if (last) steps.push_back(std::abs(status.voltage / 100.0 - *last));
                last = status.voltage / 100.0;
            }
        }
        EXPECT_GT(readings, 100u);
        if (steps.empty()) continue;
        std::sort(steps.begin(), steps.end());
        EXPECT_LE(steps[steps.size() / 2], 0.05);
        EXPECT_LE(steps[steps.size() * 99 / 100], 0.5);
    }
}
