/*
 * Checks how a FrSky CSV log travels from the command line to an open telemetry parser: which
 * mapping file is chosen, what is printed, and which sessions and records come out. Some tests run
 * the whole program inside the test process and read its captured output; others open the log
 * directly and query the parser. Working folder, time zone and standard output belong to the whole
 * process, so scoped objects change them for one test at a time. Most logs are generated from
 * lists of row times, in which a long gap starts a new session.
 */
#include "CLI/FrSkyInput.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CLI/Korvessarc.hpp"
#include "CLI/LogOpening.hpp"
#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

using test::TempDir;

// Runs in another working folder and goes back afterwards.
class ScopedWorkingFolder {
public:
    // The old folder is saved in the initialiser list, before the body changes it. Nested
    // instances unwind in reverse order, each going back to the folder it found. Declare one after
    // the TempDir it enters, so that the folder is left before the TempDir is destroyed.
    explicit ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedWorkingFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// 12 rows from 36000 to 36011, then 15 rows from 40000. The gap of 3989 seconds splits them into
// two sessions, and the counts of 12, 15 and 27 records expected below come from here.
std::string twoSessionLog() {
    std::vector<double> times = test::evenly(36000, 12, 1);
    for (double t : test::evenly(40000, 15, 1)) times.push_back(t);
    return test::altitudeLog(times);
}

// Only date, time and barometric altitude get a source. Naming a column that the log lacks
// therefore gives a mapping that finds no altitude, which shows which of two mapping files was
// used.
std::string mappingWithAltitudeFrom(const std::string& column) {
    return R"({"version": "t", "mappings": {"timestamp": {"date": ["Date"], "time": ["Time"]},
      "gps_altitude": {"sources": []}, "gps_latitude": {"sources": []}, "gps_longitude": {"sources": []},
      "gps_combined_lat_lon": {"sources": []}, "barometer_altitude": {"sources": [")" +
           column + R"("]}}})";
}

TEST(FrSkyCommandLine, ReadsACSVLogAndPrintsItsSessions) {
    test::ScopedTimeZone zone("UTC");
    TempDir dir;
    std::string path = dir.file("Cub-2024-05-12-100000.csv");
    test::writeText(path, twoSessionLog());
    int status = 0;
    test::StdoutCapture capture;
    {
        // The program is destroyed at the end of this block, before the capture is finished, so
        // that anything it still prints while closing down is captured too.
        cli::Korvessarc program;
        status = program.run({"korvessarc", path});
    }
    std::string out = capture.finish();
    EXPECT_EQ(status, cli::kSuccess) << out;
    // The command line prints the session report for every format.
    const auto first = out.find("=== Session #1: Cub ===");
    ASSERT_NE(first, std::string::npos) << out;
    // The search starts at the first header, so the sessions must also appear in order.
    EXPECT_NE(out.find("=== Session #2: Cub ===", first), std::string::npos) << out;
}

TEST(FrSkyCommandLine, RefusedLogFailsWithTheReadersText) {
    TempDir dir;
    // The upper-case extension must lead to the CSV reader as well: the message expected below is
    // its own.
    std::string path = dir.file("empty.CSV");
    test::writeText(path, "");
    int status = 0;
    test::StdoutCapture capture;
    {
        cli::Korvessarc program;
        status = program.run({"korvessarc", path});
    }
    std::string out = capture.finish();
    EXPECT_EQ(status, cli::kFailure);
    EXPECT_NE(out.find("[ERROR] Failed to read " + path +
                       ": Invalid CSV format - file must contain header row and at least one data row"),
              std::string::npos)
        << out;
}

TEST(FrSkyCommandLine, MappingIsTakenFromTheWorkingFolderThenBesideTheLog) {
    TempDir work;
    TempDir logs;
    std::string csv = logs.file("log.csv");
    test::writeText(csv, twoSessionLog());

    ScopedWorkingFolder inWork(work.path());
    // The log's folder is the answer although it holds no mapping file either, so the result does
    // not prove that a file exists there.
    EXPECT_EQ(fs::path(cli::frSkyMappingDirectory(csv)), logs.path());  // nothing in the working folder

    test::writeText(work.file("FrSkyMapping.json"), mappingWithAltitudeFrom("Alt(m)"));
    EXPECT_EQ(fs::path(cli::frSkyMappingDirectory(csv)), work.path());

    // Run in the log's own folder: that folder's copy is the one.
    ScopedWorkingFolder inLogs(logs.path());
    // A bare file name has no folder part, so the answer has to come from the current folder.
    EXPECT_EQ(fs::path(cli::frSkyMappingDirectory("log.csv")), logs.path());
}

TEST(FrSkyCommandLine, WorkingFolderMappingIsUsedForTheRead) {
    test::ScopedTimeZone zone("UTC");
    TempDir work;
    TempDir logs;
    std::string csv = logs.file("log.csv");
    test::writeText(csv, twoSessionLog());
    // A decoy: if this copy beside the log were read, the altitude line expected at the end could
    // not name 'Alt(m)'.
    test::writeText(logs.file("FrSkyMapping.json"), mappingWithAltitudeFrom("Nothing"));
    test::writeText(work.file("FrSkyMapping.json"), mappingWithAltitudeFrom("Alt(m)"));

    ScopedWorkingFolder inWork(work.path());
    test::StdoutCapture capture;
    auto logger = std::make_shared<OutputLogger>();
    const bool ok = cli::openLog(csv, logger, nullptr) != nullptr;
    std::string out = capture.finish();
    EXPECT_TRUE(ok) << out;
    EXPECT_NE(out.find("Using FrSky mapping file: " + (work.path() / "FrSkyMapping.json").string()),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  \u2713 Baro Altitude: 'Alt(m)' (index 2)"), std::string::npos) << out;
}

TEST(FrSkyCommandLine, DumpRecordsListsTheAdaptersRecords) {
    test::ScopedTimeZone zone("UTC");
    TempDir dir;
    // The rows carry no model name; the "Cub" in the session header comes from the file name.
    std::string path = dir.file("Cub-2024-05-12-100000.csv");
    std::string csv = "Date,Time,VFAS(V),GPS\n";
    // Each of the 12 rows becomes one GPS and one ESC record, which makes the 24 expanded records
    // expected below. The 8.2 V written here is expected back as 8.19V.
    for (int i = 0; i < 12; ++i) {
        csv += "2024-05-12," + test::timeOfDay(36000 + i) + ",8.2,46.52 6.63\n";
    }
    test::writeText(path, csv);
    int status = 0;
    test::StdoutCapture capture;
    {
        cli::Korvessarc program;
        status = program.run({"korvessarc", path, "--dump-records"});
    }
    std::string out = capture.finish();
    EXPECT_EQ(status, cli::kSuccess) << out;
    EXPECT_NE(out.find("=== Session #1: Cub ==="), std::string::npos) << out;
    EXPECT_NE(out.find("\n1, t=0:01.00: GPS Location: Lat: 46.5200000\u00B0, Lon: 6.6300000\u00B0, Alt: 0.0m"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n1, t=0:05.00: ESC: RPM: "), std::string::npos) << out;
    // A column the log does not have is no reading (this once printed 655.35A).
    EXPECT_NE(out.find(", Voltage: 8.19V, Current: n/a"), std::string::npos) << out;
    EXPECT_NE(out.find("[DEBUG] FrSkyAdapter initialized with 1 sessions, 24 expanded records"), std::string::npos)
        << out;
}

TEST(FrSkyCommandLine, OpenedLogIsATelemetryParser) {
    test::ScopedTimeZone zone("UTC");
    TempDir dir;
    std::string path = dir.file("Cub-2024-05-12-100000.csv");
    test::writeText(path, twoSessionLog());
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    test::StdoutCapture capture;
    std::shared_ptr<TelemetryParserProtocol> log = cli::openFrSkyLog(path, logger, nullptr);
    capture.finish();
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->sessions().size(), 2u);
    // sessions() is indexed from 0 while getSessionRecords takes the session number, so [1] and 2
    // mean the same session.
    EXPECT_EQ(log->sessions()[1]->modelName(), "Cub");
    EXPECT_EQ(log->fileDate(), std::optional<std::string>("20240512"));
    ASSERT_EQ(log->getSessionRecords(2).size(), 15u);  // one variometer record a row
    EXPECT_EQ(log->getSessionRecords(2)[0]->sensorType(), SensorType::variometer);

    test::writeText(path, "");
    // Opened directly, a refused log throws; the program itself turns that into an error line and
    // a failure status.
    EXPECT_THROW(cli::openFrSkyLog(path, logger, nullptr), FrSkyError);
}

// An open log keeps what it read: the file truncated, rewritten or removed
// on disk afterwards changes none of its records.
TEST(FrSkyCommandLine, OpenLogKeepsItsContentsWhenTheFileChangesOnDisk) {
    test::ScopedTimeZone zone("UTC");
    TempDir dir;
    std::string path = dir.file("Cub-2024-05-12-100000.csv");
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    // Decodes every record of every session anew on each call, so a parser that still depended on
    // the file would give different lines after the change.
    auto contents = [](const TelemetryParserProtocol& log) {
        std::vector<std::string> lines;
        for (const TelemetrySessionProtocol* session : log.sessions()) {
            for (RecordView record : log.getSessionRecords(session->sessionNumber())) {
                std::optional<SensorPayload> payload = log.parseSensorData(record);
                lines.push_back(std::to_string(record.timestamp()) + " " +
                                (payload ? asSensorData(*payload).description() : std::string("none")));
            }
        }
        return lines;
    };
    // The changes run later, on the `path` they hold by reference. The rewritten log has 20 rows
    // at other times, so its records could not pass for the original 27.
    const std::vector<std::function<void()>> changes = {
        [&] { fs::resize_file(path, 10); },
        [&] { test::writeText(path, test::altitudeLog(test::evenly(50000, 20, 1))); },
        [&] { fs::remove(path); },
    };
    for (std::size_t c = 0; c < changes.size(); ++c) {
        // Written anew each round, because the change before may have cut, replaced or removed the
        // file.
        test::writeText(path, twoSessionLog());
        test::StdoutCapture capture;
        std::shared_ptr<TelemetryParserProtocol> log = cli::openFrSkyLog(path, logger, nullptr);
        ASSERT_NE(log, nullptr);
        const std::vector<std::string> before = contents(*log);
        ASSERT_EQ(before.size(), 27u);
        changes[c]();
        EXPECT_EQ(contents(*log), before) << "change " << c;
        capture.finish();
    }
}

}  // namespace
}  // namespace veltrana
