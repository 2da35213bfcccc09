#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Payloads/PayloadFields.hpp"
#include "Core/Support/WallClock.hpp"
#include "Generators/Common/SessionExport.hpp"
#include "Generators/ExportFixtures.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/FrSky/FrSkyRowPayloads.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

const Instant kRoundTripDay(1745762400.0);  // 2025-04-27 14:00:00 UTC

std::shared_ptr<FrSkyAdapter> frskyLogFrom(std::vector<FrSkySession> sessions) {
    test::StdoutCapture capture;
    auto log = std::make_shared<FrSkyAdapter>(std::move(sessions), ParserMetadataHelper(test::bundledMetadataManager()));
    capture.finish();
    return log;
}

std::shared_ptr<FrSkyAdapter> frskyLogFrom(std::vector<FrSkyRecord> rows) {
    FrSkySession session;
    session.sessionNumber = 1;
    session.modelName = "Cub";
    session.baseTimestamp = kRoundTripDay;
    session.records = std::move(rows);
    std::vector<FrSkySession> sessions;
    sessions.push_back(std::move(session));
    return frskyLogFrom(std::move(sessions));
}

struct TLMXReadBack {
    std::shared_ptr<TLMXAdapter> log;
    std::shared_ptr<test::RecordingLogger> output = std::make_shared<test::RecordingLogger>();
    bool inHalves = false;
};

TLMXReadBack readBackTLMX(const std::string& path) {
    TLMXReadBack back;
    TLMXParser parser(back.output, nullptr);
    parser.parse(path);
    back.inHalves = parser.lastReadInHalves();
    back.log = std::make_shared<TLMXAdapter>(parser.takeSessions(), parser.sourceWritten());
    return back;
}

std::shared_ptr<TLMXAdapter> throughTLMX(const TelemetryParserProtocol& log, const std::string& path) {
    test::writeText(path, TLMXGenerator::buildXML(log, "log.csv", std::nullopt, std::nullopt, Instant(0.0)));
    return readBackTLMX(path).log;
}

// The same record, field by field: a field the log does not carry (NaN)
// reads back as one it does not carry, which == on the records cannot say.
bool samePayload(const SensorPayload& a, const SensorPayload& b) {
    if (a.index() != b.index()) return false;
    const std::size_t count = payloadFields(a).size();
    for (std::size_t i = 0; i < count; ++i) {
        const FieldValue x = fieldValue(a, i);
        const FieldValue y = fieldValue(b, i);
        if (x == y) continue;
        const std::optional<double> nx = numericValue(x);
        const std::optional<double> ny = numericValue(y);
        if (!(nx && ny && std::isnan(*nx) && std::isnan(*ny))) return false;
    }
    return true;
}

// Every record of every session of `log` comes back from `back` as the same
// record: kind, time and every field (descriptions too). Adds the kinds met.
void expectRecordsRoundTrip(const TelemetryParserProtocol& log, const TelemetryParserProtocol& back,
                       std::set<SensorType>& kinds) {
    const auto sessions = log.sessions();
    ASSERT_EQ(back.sessions().size(), sessions.size());
    for (const TelemetrySessionProtocol* session : sessions) {
        const int number = session->sessionNumber();
        const SessionRecords original = log.getSessionRecords(number);
        const SessionRecords reread = back.getSessionRecords(number);
        ASSERT_EQ(reread.size(), original.size()) << "session " << number;
        for (std::size_t i = 0; i < original.size(); ++i) {
            SCOPED_TRACE("session " + std::to_string(number) + " record " + std::to_string(i));
            EXPECT_EQ(reread[i]->sensorType(), original[i]->sensorType());
            EXPECT_EQ(reread[i]->timestamp(), original[i]->timestamp());
            const std::optional<SensorPayload> first = log.parseSensorData(original[i]);
            const std::optional<SensorPayload> second = back.parseSensorData(reread[i]);
            ASSERT_TRUE(first.has_value());
            ASSERT_TRUE(second.has_value());
            kinds.insert(asSensorData(*first).sensorType());
            EXPECT_TRUE(samePayload(*second, *first)) << asSensorData(*first).description() << "\nread back as\n"
                                            << asSensorData(*second).description();
            EXPECT_EQ(asSensorData(*second).description(), asSensorData(*first).description());
        }
    }
}

// A row holding the quantities a case sets.
using FrSkyRowFill = std::function<void(FrSkyRecord&)>;

FrSkyRecord frskyRowAt(double secondsAfterBase, const FrSkyRowFill& fill) {
    FrSkyRecord row;
    row.absoluteTimestamp = kRoundTripDay + secondsAfterBase;
    fill(row);
    return row;
}

}  // namespace

// One case per kind of record the FrSky reader makes, each with the values
// a .TLM payload has no room for (a fuel level, a distance, cells, a day,
// a speed that is no reading): written as TLMX, each reads back as the very
// record, every field and its time.
TEST(TLMXRoundTrip, EveryKindOfFrSkyRecordReadsBackAsTheSameRecord) {
    struct Case {
        const char* name;
        SensorType kind;
        FrSkyRowFill fill;
    };
    const std::vector<Case> cases = {
        {"GPS location with a heading and altitude", SensorType::gpsLocation,
         [](FrSkyRecord& r) {
             r.latitude = 47.440606;
             r.longitude = -12.598394;
             r.gpsAltitude = 412.5;
             r.gpsCourse = -296.56;
         }},
        {"GPS status with speed, satellites, distance and a day", SensorType::gpsStatus,
         [](FrSkyRecord& r) {
             r.latitude = 47.44;
             r.longitude = 12.59;
             r.gpsSpeed = 37.2;
             r.satellites = 11;
             r.distance = 1234.5;
         }},
        {"GPS status without a speed column", SensorType::gpsStatus,
         [](FrSkyRecord& r) {
             r.latitude = 47.44;
             r.longitude = 12.59;
             r.satellites = 7;
         }},
        {"variometer", SensorType::variometer,
         [](FrSkyRecord& r) {
             r.baroAltitude = 123.4;
             r.verticalSpeed = -2.5;
         }},
        {"standard telemetry with both signals and a temperature", SensorType::standardTelemetry,
         [](FrSkyRecord& r) {
             r.rssiPrimary = 87;
             r.rssiSecondary = 64;
             r.temp1 = 41.5;
         }},
        {"standard telemetry with the second temperature only", SensorType::standardTelemetry,
         [](FrSkyRecord& r) { r.temp2 = -7.25; }},
        {"RX telemetry with voltage and frame rate", SensorType::rxTelemetry,
         [](FrSkyRecord& r) {
             r.rxVoltage = 5.12;
             r.vfrSecondary = 93;
         }},
        {"a link's secondary signal in dBm", SensorType::standardTelemetry,
         [](FrSkyRecord& r) { r.rssiSecondary = -71; }},
        {"ESC with current, pack voltage and fuel", SensorType::esc,
         [](FrSkyRecord& r) {
             r.current = 18.25;
             r.batteryVoltage = 11.87;
             r.fuelPercent = 64;
         }},
        {"accelerometer", SensorType::accelerometer,
         [](FrSkyRecord& r) {
             r.accelX = 0.12;
             r.accelY = -1.5;
             r.accelZ = std::numeric_limits<double>::quiet_NaN();
         }},
        {"smart battery of three cells", SensorType::smartBattery,
         [](FrSkyRecord& r) {
             r.lipoCell[0] = 4.11;
             r.lipoCell[1] = 4.09;
             r.lipoCell[3] = 3.98;
         }},
    };

    // Every kind the reader can make has a case.
    std::set<SensorType> covered;
    for (const Case& c : cases) covered.insert(c.kind);
    for (SensorType kind : frsky::kExpansionOrder) EXPECT_TRUE(covered.count(kind)) << sensorTypeName(kind);

    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = frskyLogFrom({frskyRowAt(0.0, c.fill), frskyRowAt(1.37, c.fill)});
        const SessionRecords records = log->getSessionRecords(1);
        const bool madeKind = std::any_of(records.begin(), records.end(),
                                          [&](RecordView r) { return r->sensorType() == c.kind; });
        ASSERT_TRUE(madeKind) << "the row gives no record of the case's kind";
        std::set<SensorType> kinds;
        expectRecordsRoundTrip(*log, *throughTLMX(*log, dir.file("kind.tlmx")), kinds);
        EXPECT_TRUE(kinds.count(c.kind));
    }
}

// The values the reader keeps beyond the fields of a record's older lines
// are written only where a record has them: a .TLM log's GPS and ESC lines
// stay as they were.
TEST(TLMXRoundTrip, ValuesBeyondAnOlderLineAreWrittenOnlyWhereARecordHasThem) {
    struct Case {
        const char* name;
        FrSkyRowFill fill;
        const char* expected;
        const char* absent;
    };
    const std::vector<Case> cases = {
        {"fuel", [](FrSkyRecord& r) { r.current = 1.0; r.fuelPercent = 50; }, " fuelPercent=\"50\"", nullptr},
        {"no fuel", [](FrSkyRecord& r) { r.current = 1.0; }, nullptr, "fuelPercent"},
        {"distance and day",
         [](FrSkyRecord& r) {
             r.gpsSpeed = 10;
             r.distance = 80.5;
         },
         " distance=\"80.5\" utcDate=\"2025-04-27\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = frskyLogFrom({frskyRowAt(0.0, c.fill)});
        const std::string xml = TLMXGenerator::buildXML(*log, "log.csv", std::nullopt, std::nullopt, Instant(0.0));
        if (c.expected) {
            EXPECT_TRUE(test::contains(xml, c.expected)) << xml;
        }
        if (c.absent) {
            EXPECT_FALSE(test::contains(xml, c.absent)) << xml;
        }
    }
}

// A record's lines as files already written hold them read as before: an
// RX telemetry line by its older attribute names, a status line without
// the day or a distance, a standard telemetry line whose signal fields come
// from the signs of its two signal bytes.
TEST(TLMXRoundTrip, LinesOfFilesAlreadyWrittenReadAsBefore) {
    test::TempDir dir;
    test::writeText(dir.file("old.tlmx"),
                    "<telemetry><session number=\"1\"><records>"
                    "<sensor type=\"rx_telemetry\" timestamp=\"10\" A=\"3\" fades=\"4\" holds=\"0\" rxVoltage=\"512\"/>"
                    "<sensor type=\"gps_status\" timestamp=\"20\" speed=\"12.5\" timeUTC=\"10:00:01.50\" numSats=\"9\" "
                    "altitudeHigh=\"0\"/>"
                    "<sensor type=\"standard_telemetry\" timestamp=\"30\" uptime=\"5\" voltage=\"1180\" "
                    "temperature=\"250\" dBm_A=\"-70\" RSSI=\"45\"/>"
                    "</records></session></telemetry>");
    const TLMXReadBack back = readBackTLMX(dir.file("old.tlmx"));
    const SessionRecords records = back.log->getSessionRecords(1);
    ASSERT_EQ(records.size(), 3u);
    const auto link = std::get<RXTelemetryData>(*back.log->parseSensorData(records[0]));
    EXPECT_EQ(link.rx1_frameloss, 3);
    EXPECT_EQ(link.rxCombined_frameloss, 4);
    EXPECT_EQ(link.rxVoltage, 512);
    EXPECT_FALSE(link.rx2_frameloss);
    const auto status = std::get<GPSStatusData>(*back.log->parseSensorData(records[1]));
    EXPECT_EQ(status.timeUTC, "10:00:01.50");
    EXPECT_FALSE(status.utcDay);
    EXPECT_FALSE(status.distance);
    const auto signals = std::get<StandardTelemetryData>(*back.log->parseSensorData(records[2]));
    EXPECT_EQ(signals.rssi_rx1_dbm, std::optional<std::int8_t>(-70));
    EXPECT_EQ(signals.rssi_rx2_percent, std::optional<std::int8_t>(45));
    EXPECT_FALSE(back.log->sourceWritten());
}

// The date of the source travels in the file: a track made from the TLMX
// file, whenever that file was written, is the track made from the source.
// A file written before the date was kept, or with a date that does not
// read, is dated by its own time as before.
TEST(TLMXRoundTrip, TheSourcesDateDatesTheTracksOfItsTLMXFile) {
    test::TempDir dir;
    const std::string source = dir.file("flight.TLM");
    const auto log = test::readExportFixtureTLM(source, {test::exportFixtureFlightSession("Cub", 4)});
    const auto sourceTime = fs::file_time_type::clock::from_sys(std::chrono::sys_days{std::chrono::June / 1 / 2025} +
                                                                std::chrono::hours{13} + std::chrono::milliseconds{250});
    fs::last_write_time(source, sourceTime);
    fs::create_directory(dir.file("from-log"));
    fs::create_directory(dir.file("from-tlmx"));
    test::RecordingLogger output;
    SessionExportRequest request;
    request.logPath = source;
    request.folder = dir.file("from-log");
    request.formats = {SessionFileFormat::tlmx, SessionFileFormat::gpx, SessionFileFormat::kml};
    request.clock = test::exportFixtureClock();
    ASSERT_TRUE(exportSessions(*log.wrapper, request, output).ok);
    const std::string tlmx = dir.file("from-log/flight_session1.tlmx");
    EXPECT_TRUE(test::contains(test::readText(tlmx), " sourceWritten=\"2025-06-01T13:00:00.250Z\""));

    const TLMXReadBack back = readBackTLMX(tlmx);
    ASSERT_TRUE(back.log->sourceWritten());
    EXPECT_NEAR(back.log->sourceWritten()->secondsSince1970, fileWrittenTime(source)->secondsSince1970, 1e-6);
    request.logPath = tlmx;  // written today
    request.folder = dir.file("from-tlmx");
    request.formats = {SessionFileFormat::gpx, SessionFileFormat::kml};
    ASSERT_TRUE(exportSessions(*back.log, request, output).ok);
    for (const char* kind : {"gpx", "kml"}) {
        const std::string made = test::readText(dir.file(std::string("from-log/flight_session1.") + kind));
        EXPECT_TRUE(test::contains(made, "2025-06-01")) << kind;
        EXPECT_EQ(test::readText(dir.file(std::string("from-tlmx/flight_session1_session1.") + kind)), made) << kind;
    }

    // Files without the attribute, or with one that is no date-time.
    struct Case {
        const char* name;
        const char* root;
    };
    for (const Case& c : {Case{"older file", "<telemetry>"},
                          Case{"unreadable date", "<telemetry sourceWritten=\"June 1st\">"},
                          Case{"date without a zone", "<telemetry sourceWritten=\"2025-06-01T09:00:00\">"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("older.tlmx");
        test::writeText(path, std::string(c.root) + "<session number=\"1\"/></telemetry>");
        const TLMXReadBack older = readBackTLMX(path);
        EXPECT_FALSE(older.log->sourceWritten());
        EXPECT_EQ(logWrittenTime(*older.log, path), fileWrittenTime(path));
    }
}

// A sensor element whose timestamp gives no time has no place in its
// session: it is left out, and the reader says in one line how many were.
TEST(TLMXRoundTrip, RecordsWithoutATimeAreCountedInOneWarning) {
    struct Case {
        const char* name;
        std::size_t goodRecords;  // before and after each bad one
        std::vector<const char*> badTimestamps;
    };
    const std::vector<Case> cases = {
        {"none bad", 3, {}},
        {"one unreadable", 3, {"abc"}},
        {"every kind of bad time", 2, {"", "abc", "nan", "-7", "1e300", "4294967296", " 12"}},
        // Large enough to be read as two halves side by side.
        {"bad times in a long document", 6000, {"inf", "x", "-0.5"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = "<telemetry><session number=\"1\"><records>\n";
        std::uint32_t tick = 0;
        auto good = [&] {
            for (std::size_t i = 0; i < c.goodRecords; ++i) {
                xml += "<sensor type=\"varioaltimeter\" timestamp=\"" + std::to_string(++tick) +
                       "\" altitude=\"1\" deltaAltitude_0250ms=\"0\" deltaAltitude_0500ms=\"0\" "
                       "deltaAltitude_1000ms=\"0\" deltaAltitude_1500ms=\"0\" deltaAltitude_2000ms=\"0\" "
                       "deltaAltitude_3000ms=\"0\"/>\n";
            }
        };
        good();
        for (const char* bad : c.badTimestamps) {
            xml += std::string("<sensor type=\"esc\" timestamp=\"") + bad +
                   "\" RPM=\"1\" voltage=\"1\" temperatureFET=\"1\" current=\"1\" throttle=\"1\" powerOut=\"1\"/>\n";
            good();
        }
        xml += "</records></session></telemetry>\n";
        const std::string path = dir.file("times.tlmx");
        test::writeText(path, xml);
        const TLMXReadBack back = readBackTLMX(path);
        if (c.goodRecords > 1000) {
            EXPECT_TRUE(back.inHalves);
        }
        const SessionRecords records = back.log->getSessionRecords(1);
        EXPECT_EQ(records.size(), c.goodRecords * (c.badTimestamps.size() + 1));
        for (RecordView record : records) EXPECT_EQ(record->sensorType(), SensorType::variometer);
        const std::size_t warnings = static_cast<std::size_t>(
            std::count_if(back.output->lines.begin(), back.output->lines.end(),
                          [](const std::string& line) { return line.rfind("[WARNING]", 0) == 0; }));
        if (c.badTimestamps.empty()) {
            EXPECT_EQ(warnings, 0u);
        } else {
            EXPECT_EQ(warnings, 1u);
            EXPECT_TRUE(back.output->has("[WARNING] Skipped " + std::to_string(c.badTimestamps.size()) +
                                         " TLMX record(s) whose timestamp gives no time"));
        }
    }
}

// Every shared FrSky log, written as TLMX and read back, gives every one of
// its records again: kind, time and values.
TEST(TLMXRoundTrip, EverySharedFrSkyLogReadsBackWithAllItsRecords) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::ScopedTimeZone zone("UTC");
    const fs::path root = shared / "realdata" / "frsky";
    if (!fs::is_directory(root)) GTEST_SKIP() << "no FrSky logs in the shared data";
    const std::vector<fs::path> files = test::csvFilesUnder(root);
    FrSkyMappingConfig mapping = test::bundledMapping();
    mapping.validate();
    test::TempDir dir;
    std::size_t logsWithRecords = 0;
    std::set<SensorType> kinds;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::optional<std::vector<FrSkySession>> sessions = test::quietFrSkySessions(file.string(), mapping);
        if (!sessions) continue;  // refused by the reader: nothing to write
        auto log = frskyLogFrom(std::move(*sessions));
        std::size_t records = 0;
        for (const TelemetrySessionProtocol* session : log->sessions()) {
            records += log->getSessionRecords(session->sessionNumber()).size();
        }
        if (records > 0) ++logsWithRecords;
        expectRecordsRoundTrip(*log, *throughTLMX(*log, dir.file("shared.tlmx")), kinds);
    }
    EXPECT_GE(logsWithRecords, 7u);
    for (SensorType kind : {SensorType::rxTelemetry, SensorType::standardTelemetry, SensorType::esc,
                            SensorType::gpsLocation, SensorType::gpsStatus, SensorType::variometer}) {
        EXPECT_TRUE(kinds.count(kind)) << sensorTypeName(kind);
    }
}

}  // namespace veltrana
