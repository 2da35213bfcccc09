/*
 * Runs the korvessarc program on a synthetic three-session log in a temporary folder and compares
 * the CSV files it leaves there with exact text. Both tests build the log through one helper. The
 * first puts a flight.json beside it to choose sessions, columns and bucket width; the second
 * leaves the folder bare to pin the defaults.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ProcessRunner.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// Three sessions with ESC records 0.5 s apart.
std::string writeCSVExportLog(const test::TempDir& dir) {
    // Session index and record index both go into the voltage, so a value names its origin: s = 1,
    // i = 2 gives 1202, printed as 12.02.
    std::vector<synth::SynthSession> sessions;
    for (int s = 0; s < 3; ++s) {
        synth::SynthSession session;
        session.modelName = "Cub";
        session.records = {synth::sessionStartRecord(100)};
        for (std::uint32_t i = 0; i < 4; ++i) {
            ESCData esc;
            esc.voltage = static_cast<std::uint16_t>(1100 + 100 * s + i);
            synth::SynthRecord r;
            // Hundredths of a second: 100, 150, 200 and 250 are 1.00 s to 2.50 s.
            r.timestamp = 100 + 50 * i;
            r.sensorID = 0x20;
            r.payload = synth::encodeESC(esc);
            session.records.push_back(r);
        }
        sessions.push_back(session);
    }
    synth::writeTLM(dir.file("flight.TLM"), sessions);
    return dir.file("flight.TLM");
}

}  // namespace

TEST(Report, ExportCSVWritesEveryEnabledSession) {
    test::TempDir dir;
    const std::string log = writeCSVExportLog(dir);
    test::writeText(dir.file("flight.json"), R"({"version": "1.0",
        "sessionControl": {
            "2": {"sessionEnable": true, "outputEnable": false},
            "3": {"sessionEnable": false, "outputEnable": true}},
        "csvSummary": {"timeBucketSeconds": 1.0,
            "columns": [{"sensor": "ESC", "fields": {}, "fieldOrder": ["voltage"]}]}})");
    auto result = test::runProcess(test::korvessarcPath(), {log, "--export-csv"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // A row carries the latest value at or before its time: 0:02.00 shows record 2 (11.02), having
    // passed 11.01 at 1.50 s, and 0:03.00 shows the record from 2.50 s. Session 1 has no
    // sessionControl entry and is still exported.
    EXPECT_EQ(test::readText(dir.file("flight_session1.csv")), "Time,ESC.voltage (V)\n0:01.00,11\n0:02.00,11.02\n0:03.00,11.03\n");
    // Session 2 lacks outputEnable and session 3 lacks sessionEnable; either flag set to false is
    // enough to suppress the file.
    EXPECT_FALSE(fs::exists(dir.file("flight_session2.csv")));
    EXPECT_FALSE(fs::exists(dir.file("flight_session3.csv")));
    EXPECT_NE(result.output.find("✓ CSV file created: flight_session1.csv"), std::string::npos) << result.output;
}

// A fresh folder has no configuration naming CSV columns: each session's
// table still comes, with the columns of the sensors it holds (ESC only
// here), and nothing is said to be missing.
TEST(Report, ExportCSVWithoutCSVSummaryWritesTheSessionsSensors) {
    test::TempDir dir;
    const std::string log = writeCSVExportLog(dir);
    auto result = test::runProcess(test::korvessarcPath(), {log, "-c"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("needs a csvSummary"), std::string::npos) << result.output;
    for (int s = 1; s <= 3; ++s) {
        const std::string csv = test::readText(dir.file("flight_session" + std::to_string(s) + ".csv"));
        ASSERT_FALSE(csv.empty()) << s;
        EXPECT_EQ(csv.substr(0, csv.find('\n')), "Time,ESC RPM,ESC Voltage (V),ESC Current (A),ESC Temp FET (°C),ESC Throttle (%)")
            << "no GPS, altimeter or receiver columns for a log without them";
    }
    EXPECT_NE(test::readText(dir.file("flight_session2.csv")).find("0:01.00,"), std::string::npos);
    // Record 2 of the second session, 1202 in hundredths of a volt.
    EXPECT_NE(test::readText(dir.file("flight_session2.csv")).find(",12.02,"), std::string::npos)
        << test::readText(dir.file("flight_session2.csv"));
    EXPECT_NE(result.output.find("=== Session #3: Cub ==="), std::string::npos);  // the report still comes
}
