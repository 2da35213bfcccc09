/*
 * Runs the session exporter over synthetic logs and checks which files it writes, what it logs and
 * what its summary reports. A request carries the log path, the formats, an optional folder and
 * configuration, and hooks for finished and failed files; exportSessions takes the sessions in
 * order and, within each, the formats. A file ends up written, failed, or neither when the session
 * has nothing for that format, and only a failure clears the summary's ok. Sessions with records
 * that the configuration turns off are listed as skipped. File names come from the log's name and
 * the session number, so tests that write use a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/Common/SessionExport.hpp"
#include "Generators/ExportFixtures.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// Three sessions: GPS in the first and third, none in the second.
test::ExportFixtureTLM sessionExportLog(const std::string& path) {
    synth::SynthSession withGPS = test::exportFixtureFlightSession("Cub", 3);
    synth::SynthSession noGPS = withGPS;
    // Only the copy loses its records of sensors 0x16 and 0x17. Its other records stay, so the
    // second session still gives a TLMX file and a CSV table, but no GPX track.
    std::erase_if(noGPS.records, [](const synth::SynthRecord& r) { return r.sensorID == 0x16 || r.sensorID == 0x17; });
    return test::readExportFixtureTLM(path, {withGPS, noGPS, withGPS});
}

// The request of one format for the log at `path`, under a per-log
// configuration of these session entries.
struct ControlledExport {
    // The request holds only a raw pointer to this manager, so the manager has to live as long as
    // the request is used.
    std::shared_ptr<ConfigurationManager> manager = std::make_shared<ConfigurationManager>();
    SessionExportRequest request;

    ControlledExport(const std::string& path, SessionFileFormat format, const char* sessionControl) {
        control(sessionControl);
        request.logPath = path;
        request.formats = {format};
        request.configuration = manager.get();
    }
    // The argument is pasted in as the value of sessionControl, so it must be a complete JSON
    // object. The document goes into the same manager, so a later call changes what the existing
    // request exports without touching the request.
    void control(const char* sessionControl) {
        manager->loadConfigurationDocument(
            OrderedJson::parse(std::string(R"({"version": "1.0", "sessionControl": )") + sessionControl + "}"),
            std::nullopt);
    }
};

}  // namespace

TEST(SessionExport, WritesEachSessionsFilesInOrderUnderOneNamePattern) {
    test::TempDir dir;
    const auto log = sessionExportLog(dir.file("flight.TLM"));
    fs::create_directory(dir.file("out"));
    test::RecordingLogger output;
    std::vector<SessionFileOutcome> files;
    SessionExportRequest request;
    request.logPath = dir.file("flight.TLM");
    request.folder = dir.file("out");
    request.formats = {SessionFileFormat::gpx, SessionFileFormat::tlmx};
    request.clock = test::exportFixtureClock();
    // Collects the outcomes in the order they are reported, which the index checks below rely on.
    request.fileDone = [&](const SessionFileOutcome& file) { files.push_back(file); };

    const SessionExportSummary summary = exportSessions(*log.wrapper, request, output);
    EXPECT_TRUE(summary.ok);
    EXPECT_TRUE(summary.anyEnabled);

    // The export's own lines and what a writer warns of, without the
    // writers' progress lines. The session without GPS gives no track,
    // says why, and is no failure.
    std::vector<std::string> lines;
    // rfind with position 0 is a prefix test. The lines kept are successes, warnings and the
    // "Generating" lines of the export loop; those containing " file for " come from the writers
    // and are dropped.
    std::copy_if(output.lines.begin(), output.lines.end(), std::back_inserter(lines), [](const std::string& l) {
        return l.rfind("[SUCCESS]", 0) == 0 || l.rfind("[WARNING]", 0) == 0 ||
               (l.rfind("[INFO] Generating ", 0) == 0 && l.find(" file for ") == std::string::npos);
    });
    const std::vector<std::string> expected{
        "[INFO] Generating GPX for session 1...",       "[SUCCESS]   Saved to: flight_session1.gpx",
        "[INFO] Generating TLMX for session 1...",      "[SUCCESS]   Saved to: flight_session1.tlmx",
        "[INFO] Generating GPX for session 2...",       "[WARNING] Warning: No GPS data found in session 2",
        "[INFO] Generating TLMX for session 2...",      "[SUCCESS]   Saved to: flight_session2.tlmx",
        "[INFO] Generating GPX for session 3...",       "[SUCCESS]   Saved to: flight_session3.gpx",
        "[INFO] Generating TLMX for session 3...",      "[SUCCESS]   Saved to: flight_session3.tlmx"};
    EXPECT_EQ(lines, expected);
    // Three sessions times two formats make six outcomes, the formats running fastest, so index 2
    // is the GPX of session 2.
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0].path, dir.file("out/flight_session1.gpx"));
    EXPECT_EQ(files[2].sessionNumber, 2);
    EXPECT_FALSE(files[2].written);
    EXPECT_FALSE(files[2].failed);
    // An outcome names its path even when no file was written, so the disk can be compared with
    // the flag for all six.
    for (const SessionFileOutcome& file : files) EXPECT_EQ(fs::exists(file.path), file.written) << file.path;
    // The source element holds the log's bare file name, without the folder it was read from.
    EXPECT_TRUE(test::contains(test::readText(dir.file("out/flight_session3.tlmx")), "<source>flight.TLM</source>"));
    // With a folder given, nothing may land beside the log, which is where files go when the
    // request names no folder.
    EXPECT_FALSE(fs::exists(dir.file("flight_session1.gpx")));
}

TEST(SessionExport, SkipsWhatThePerLogFileTurnsOff) {
    test::TempDir dir;
    const auto log = sessionExportLog(dir.file("f.TLM"));
    // Session 2 has no entry here and is still exported below: a session is left out only when an
    // entry turns it off.
    ControlledExport controlled(dir.file("f.TLM"), SessionFileFormat::kml, R"({
        "1": {"sessionEnable": false, "outputEnable": true},
        "3": {"sessionEnable": true, "outputEnable": false}})");
    const SessionExportRequest& request = controlled.request;
    test::RecordingLogger output;
    const SessionExportSummary some = exportSessions(*log.wrapper, request, output);
    // Either flag being false is enough to leave a session out, and the reason names the flag that
    // did it.
    EXPECT_EQ(some.skipped, (std::vector<SkippedSession>{{1, "sessionEnable is false"}, {3, "outputEnable is false"}}));
    EXPECT_TRUE(output.has("[INFO] Skipping session 1 (sessionEnable is false)"));
    EXPECT_TRUE(output.has("[INFO] Skipping session 3 (outputEnable is false)"));
    EXPECT_TRUE(output.has("[INFO] Generating KML for session 2..."));
    EXPECT_FALSE(fs::exists(dir.file("f_session1.kml")));
    EXPECT_FALSE(fs::exists(dir.file("f_session3.kml")));

    // Nothing left on: the caller learns that no session was enabled.
    controlled.control(R"({
        "1": {"sessionEnable": false, "outputEnable": true}, "2": {"sessionEnable": true, "outputEnable": false},
        "3": {"sessionEnable": false, "outputEnable": false}})");
    // The request still points at the same manager, so this second run works under the entries
    // just loaded. Leaving every session out is not a failure, hence ok stays true while
    // anyEnabled turns false.
    const SessionExportSummary none = exportSessions(*log.wrapper, request, output);
    EXPECT_FALSE(none.anyEnabled);
    EXPECT_TRUE(none.ok);
}

// A session of headers alone has no flight to leave out.
TEST(SessionExport, OnlySessionsWithRecordsCountAsLeftOut) {
    test::TempDir dir;
    synth::SynthSession headersOnly = test::exportFixtureFlightSession("Cub", 3);
    // The session keeps its headers but has no records left.
    headersOnly.records.clear();
    const auto log = test::readExportFixtureTLM(dir.file("f.TLM"), {headersOnly, test::exportFixtureFlightSession("Cub", 3)});
    // The empty session must still be listed, or the one with records would become number 1 and
    // the entries below would apply to the wrong sessions.
    ASSERT_EQ(log.wrapper->sessions().size(), 2u);
    const ControlledExport controlled(dir.file("f.TLM"), SessionFileFormat::tlmx, R"({
        "1": {"sessionEnable": true, "outputEnable": false}, "2": {"sessionEnable": true, "outputEnable": false}})");
    test::RecordingLogger output;
    // Both sessions have outputEnable false, yet only number 2 is reported, since number 1 had
    // nothing to lose.
    EXPECT_EQ(exportSessions(*log.wrapper, controlled.request, output).skipped,
              (std::vector<SkippedSession>{{2, "outputEnable is false"}}));
}

TEST(SessionExport, TheSentenceOfSessionsLeftOutGroupsThemByReason) {
    // Groups stand in the order in which their reasons first appear, not by session number alone:
    // in the last case session 1 brings sessionEnable first, so 7 joins it ahead of 4, 5 and 9.
    // Two numbers are joined by "and", longer lists by commas with "and" before the last, and an
    // empty list gives no sentence at all.
    const struct {
        std::vector<SkippedSession> skipped;
        const char* sentence;
    } cases[] = {
        {{}, ""},
        {{{4, "outputEnable is false"}}, "session 4 left out (outputEnable is false)"},
        {{{4, "outputEnable is false"}, {5, "outputEnable is false"}}, "sessions 4 and 5 left out (outputEnable is false)"},
        {{{1, "sessionEnable is false"}, {4, "outputEnable is false"}, {5, "outputEnable is false"}, {7, "sessionEnable is false"},
          {9, "outputEnable is false"}},
         "sessions 1 and 7 left out (sessionEnable is false); sessions 4, 5 and 9 left out (outputEnable is false)"},
    };
    for (const auto& c : cases) EXPECT_EQ(skippedSessionsSentence(c.skipped), c.sentence);

    std::vector<SkippedSession> noted;
    // The list is changed in place, and noting the same session with the same reason again must
    // leave it at one entry.
    noteSkippedSession(noted, {4, "outputEnable is false"});
    noteSkippedSession(noted, {4, "outputEnable is false"});  // the CSV's pass leaves it out again
    EXPECT_EQ(noted.size(), 1u);
}

TEST(SessionExport, AFailedFileIsToldThroughTheCallersHookAndTheRestWritten) {
    test::TempDir dir;
    const auto log = sessionExportLog(dir.file("f.TLM"));
    // A regular file cannot be opened for writing where a folder of that name stands, so session 1
    // fails while the other two can go on.
    fs::create_directory(dir.file("f_session1.tlmx"));  // a folder where the file should go
    test::RecordingLogger output;
    std::vector<int> failedSessions;
    SessionExportRequest request;
    request.logPath = dir.file("f.TLM");
    request.formats = {SessionFileFormat::tlmx};
    // Without a logFailure hook the exporter writes the error line itself.
    const SessionExportSummary byDefault = exportSessions(*log.wrapper, request, output);
    EXPECT_FALSE(byDefault.ok);
    EXPECT_TRUE(std::any_of(output.lines.begin(), output.lines.end(),
                            [](const std::string& l) { return l.rfind("[ERROR]   Export failed: ", 0) == 0; }))
        << testing::PrintToString(output.lines);

    // The first run's error line has to go, or the check that no "Export failed" line appears
    // would find it.
    output.lines.clear();
    // A set hook takes the place of the default error line, so telling the user is then up to the
    // caller.
    request.logFailure = [&](const SessionFileOutcome& file, const std::exception&) {
        failedSessions.push_back(file.sessionNumber);
        EXPECT_EQ(file.path, dir.file("f_session1.tlmx"));
        EXPECT_TRUE(file.failed);
    };
    const SessionExportSummary hooked = exportSessions(*log.wrapper, request, output);
    EXPECT_FALSE(hooked.ok);
    EXPECT_EQ(failedSessions, std::vector<int>{1});
    EXPECT_FALSE(std::any_of(output.lines.begin(), output.lines.end(),
                             [](const std::string& l) { return l.find("Export failed") != std::string::npos; }));
    // The log was cleared, so this line comes from the second run, which writes the remaining
    // sessions again over the files of the first.
    EXPECT_TRUE(output.has("[SUCCESS]   Saved to: f_session2.tlmx"));
    EXPECT_TRUE(fs::is_regular_file(dir.file("f_session3.tlmx")));
}

// Each session's table goes through the same loop, skip rule and names as
// the other formats: the configuration's csvSummary when it has one, else
// the writer's default columns of the session's own sensors.
TEST(SessionExport, WritesEachSessionsCSVTable) {
    struct Case {
        const char* what;
        const char* log;
        // This text is placed between the version and csvSummary, so an entry such as
        // sessionControl has to bring its own trailing comma.
        const char* configuration;  // none: no per-log configuration
        const char* blocked;        // a folder where this file should go
        std::vector<std::string> written;
        std::vector<std::pair<int, std::string>> failed;
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, std::string>> titleLines;
    };
    // The columns come from fieldOrder although fields is empty, and in that order: the expected
    // titles are Time, ESC.voltage (V), ESC.RPM.
    const std::string anyTwoColumns = R"("csvSummary": {"timeBucketSeconds": 1.0,
        "columns": [{"sensor": "ESC", "fields": {}, "fieldOrder": ["voltage", "RPM"]}]})";
    // In the first case only the last extension is cut off, so my.log.tlm gives
    // my.log_session1.csv. Its default columns depend on the session: the titles of session 2 go
    // straight from Time to the ESC values because it has no GPS records.
    const std::vector<Case> cases{
        {"named after the log, default columns per session", "my.log.tlm", nullptr, nullptr,
         {"my.log_session1.csv", "my.log_session2.csv", "my.log_session3.csv"},
         {},
         {"[INFO] Generating CSV for session 1...", "[SUCCESS]   Saved to: my.log_session1.csv",
          "[SUCCESS]   Saved to: my.log_session3.csv"},
         {{"my.log_session1.csv", "Time,Latitude,Longitude,GPS Altitude (m),Course (°),GPS Speed (km/h),Satellites,ESC RPM,"
                                  "ESC Voltage (V),ESC Current (A),ESC Temp FET (°C),ESC Throttle (%)"},
          {"my.log_session2.csv", "Time,ESC RPM,ESC Voltage (V),ESC Current (A),ESC Temp FET (°C),ESC Throttle (%)"}}},
        {"sessions the enables turn off, configured columns", "f.TLM",
         R"("sessionControl": {"1": {"sessionEnable": false, "outputEnable": true},
             "3": {"sessionEnable": true, "outputEnable": false}}, )",
         nullptr,
         {"f_session2.csv"},
         {},
         {"[INFO] Skipping session 1 (sessionEnable is false)", "[INFO] Skipping session 3 (outputEnable is false)",
          "[INFO] Generating CSV for session 2...", "[SUCCESS]   Saved to: f_session2.csv"},
         {{"f_session2.csv", "Time,ESC.voltage (V),ESC.RPM"}}},
        {"a destination that cannot be written", "f.TLM", "", "f_session2.csv",
         {"f_session1.csv", "f_session3.csv"},
         {{2, "f_session2.csv"}},
         {"[INFO] Generating CSV for session 2...", "[SUCCESS]   Saved to: f_session3.csv"},
         {{"f_session3.csv", "Time,ESC.voltage (V),ESC.RPM"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const auto log = sessionExportLog(dir.file(c.log));
        std::shared_ptr<ConfigurationManager> manager;
        if (c.configuration) {
            manager = std::make_shared<ConfigurationManager>();
            manager->loadConfigurationDocument(
                OrderedJson::parse(std::string(R"({"version": "1.0", )") + c.configuration + anyTwoColumns + "}"),
                std::nullopt);
        }
        // The folder has to be in place before the export for the write to fail.
        if (c.blocked) fs::create_directory(dir.file(c.blocked));
        test::RecordingLogger output;
        std::vector<std::pair<int, std::string>> failed;
        SessionExportRequest request;
        request.logPath = dir.file(c.log);
        request.formats = {SessionFileFormat::csv};
        // get() gives null when the case has no configuration, and the exporter then falls back to
        // the default columns.
        request.configuration = manager.get();
        // Only the file name is kept, because the temporary folder in front of it is not known to
        // the table of cases.
        request.logFailure = [&](const SessionFileOutcome& file, const std::exception&) {
            failed.emplace_back(file.sessionNumber, fs::path(file.path).filename().string());
        };

        const SessionExportSummary summary = exportSessions(*log.wrapper, request, output);
        // Sessions turned off by the configuration leave ok true; only a failed file makes it
        // false.
        EXPECT_EQ(summary.ok, c.failed.empty());
        EXPECT_TRUE(summary.anyEnabled);
        EXPECT_EQ(failed, c.failed);
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            // The blocking folder also ends in .csv, so the regular file test is what keeps it out
            // of the list.
            if (entry.is_regular_file() && entry.path().extension() == ".csv")
                written.push_back(entry.path().filename().string());
        }
        // A directory iterator gives its entries in no set order, so they are sorted before being
        // compared.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written);
        for (const std::string& line : c.lines) EXPECT_TRUE(output.has(line)) << line;
        for (const auto& [file, titles] : c.titleLines) {
            const std::string text = test::readText(dir.file(file));
            EXPECT_EQ(text.substr(0, text.find('\n')), titles) << file;
            // One newline ends the titles, so a count of two means that at least one row follows.
            EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 2) << file << ": rows follow the titles";
        }
    }
}

// A log of thousands of sessions of headers alone (a crafted log) gives no
// file for any of them in any format: each says it has no records, and the
// one session with records is written as before.
TEST(SessionExport, ASessionWithoutRecordsGivesNoFile) {
    test::TempDir dir;
    synth::SynthSession empty;
    empty.modelName = "Crafted";
    // 500 empty sessions, one with records and 500 more make 1001, which puts the one with records
    // at number 501.
    std::vector<synth::SynthSession> sessions(500, empty);
    sessions.push_back(test::exportFixtureFlightSession("Cub", 3));
    sessions.insert(sessions.end(), 500, empty);
    const auto log = test::readExportFixtureTLM(dir.file("crafted.TLM"), sessions);
    ASSERT_EQ(log.wrapper->sessions().size(), 1001u);
    fs::create_directory(dir.file("out"));
    test::RecordingLogger output;
    std::size_t written = 0;
    SessionExportRequest request;
    request.logPath = dir.file("crafted.TLM");
    request.folder = dir.file("out");
    request.formats = {SessionFileFormat::tlmx, SessionFileFormat::gpx, SessionFileFormat::kml,
                       SessionFileFormat::csv};
    request.clock = test::exportFixtureClock();
    request.fileDone = [&](const SessionFileOutcome& file) { written += file.written ? 1 : 0; };

    const SessionExportSummary summary = exportSessions(*log.wrapper, request, output);
    EXPECT_TRUE(summary.ok);
    // One session with records times four formats gives 4 files.
    EXPECT_EQ(written, 4u);
    // Counting the folder's entries as well catches a file that was created but not reported as
    // written, such as an empty one left behind.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.file("out")), fs::directory_iterator())), 4u);
    for (const char* extension : {"tlmx", "gpx", "kml", "csv"}) {
        EXPECT_TRUE(fs::exists(dir.file(std::string("out/crafted_session501.") + extension))) << extension;
    }
    // The warning comes once for each of the four formats. A count of 4 needs whole lines to be
    // compared, because the warnings for sessions 10 and 1000 begin with the same text.
    EXPECT_EQ(output.count("[WARNING] Warning: No records found in session 1"), 4u);
    EXPECT_EQ(output.count("[WARNING] Warning: No records found in session 1001"), 4u);
}
