/*
 * Exports sessions to TLMX, GPX, KML and CSV and checks which files appear, what they are called,
 * what the run says and whether the XML is valid. Some tests start the program as a process and
 * read its output; others call the export functions directly with a logger that keeps its lines.
 * Each test works in its own temporary folder, and since exports land beside the log, listing that
 * folder shows what was written. XML files are gathered by extension and handed to xmllint
 * together, with a schema where one is given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CLI/Exports.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/ExportFixtures.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

using test::contains;

// Every file of the folder with the extension, sorted.
std::vector<std::string> filesWithExtension(const fs::path& folder, const std::string& extension) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    }
    // Directory iteration has no fixed order, so sorting keeps the xmllint arguments and any
    // failure output the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// One xmllint run over many files: nothing when all pass.
std::optional<std::string> xmllintAll(const std::vector<std::string>& files, const std::optional<std::string>& schema) {
    // An empty list counts as passing, so a test that expects files has to prove by other means
    // that they exist.
    if (files.empty()) return std::nullopt;
    // --noout leaves only the complaints in the output, and --nonet keeps xmllint from fetching
    // anything over the network.
    std::vector<std::string> args{"--noout", "--nonet"};
    if (schema) {
        args.push_back("--schema");
        args.push_back(*schema);
    }
    args.insert(args.end(), files.begin(), files.end());
    auto result = test::runProcess("/usr/bin/xmllint", args);
    if (result.exitStatus == 0) return std::nullopt;
    return result.output;
}

// Two sessions with GPS, and a folder where the first session's file of
// `extension` should go.
test::ExportFixtureTLM twoSessionsTheFirstBlocked(const test::TempDir& dir, const std::string& extension) {
    auto log = test::readExportFixtureTLM(dir.file("f.TLM"), {test::exportFixtureFlightSession("A", 2),
                                                               test::exportFixtureFlightSession("B", 2)});
    // A directory already standing at the export's path makes opening it as a file fail, even for
    // a user whom file permissions wouldn't stop.
    fs::create_directory(dir.file("f_session1." + extension));
    return log;
}

}  // namespace

TEST(Exports, CommandLineWritesEnabledSessionsAndSkipsTheOthers) {
    test::TempDir dir;
    // The ampersand in the name shows that the writer escapes it: the TLMX must hold &amp; for the
    // file to stay well formed.
    synth::SynthSession withGPS = test::exportFixtureFlightSession("Cub & Co", 4);
    synth::SynthSession noGPS = withGPS;
    // Session 2 loses its records of sensors 0x16 and 0x17 and with them its GPS data, so it still
    // gets a TLMX file but no GPX or KML.
    std::erase_if(noGPS.records, [](const synth::SynthRecord& r) { return r.sensorID == 0x16 || r.sensorID == 0x17; });
    synth::writeTLM(dir.file("flight.TLM"), {withGPS, noGPS, withGPS, withGPS});
    // The file shares the log's base name and is picked up without an option. Sessions 1 and 2
    // have no entry and are exported all the same; sessions 3 and 4 are copies of session 1, so
    // only their switches can explain their missing files.
    test::writeText(dir.file("flight.json"), R"({"version": "1.0", "sessionControl": {
        "3": {"sessionEnable": false, "outputEnable": true},
        "4": {"sessionEnable": true, "outputEnable": false}}})");

    auto result = test::runProcess(test::korvessarcPath(), {dir.file("flight.TLM"), "-t", "--export-gpx", "-k"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_TRUE(contains(out, "Skipping session 3 (sessionEnable is false)")) << out;
    EXPECT_TRUE(contains(out, "Skipping session 4 (outputEnable is false)")) << out;
    EXPECT_TRUE(contains(out, "[WARNING] Warning: No GPS data found in session 2")) << out;
    EXPECT_TRUE(contains(out, "[SUCCESS]   Saved to: flight_session1.gpx")) << out;

    // The complete folder in sorted order: the two inputs and four exports. Comparing the whole
    // list also catches a stray file, which looking for single names would miss.
    const std::vector<std::string> expected{"flight.TLM", "flight.json", "flight_session1.gpx", "flight_session1.kml",
                                            "flight_session1.tlmx", "flight_session2.tlmx"};
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(dir.path())) present.push_back(entry.path().filename().string());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected);
    EXPECT_TRUE(contains(test::readText(dir.file("flight_session1.tlmx")), "model=\"Cub &amp; Co\""));
    EXPECT_TRUE(contains(test::readText(dir.file("flight_session1.tlmx")), "<source>flight.TLM</source>"));

    EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".tlmx"), std::nullopt), std::nullopt);
    // The schema checks run only where the GPX schema is found; the well-formedness check of the
    // TLMX files above needs none.
    if (auto gpx = test::exportFixtureSchema("gpx.xsd")) {
        EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".gpx"), gpx), std::nullopt);
        EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".kml"), test::exportFixtureSchema("kml22/ogckml22.xsd")),
                  std::nullopt);
    }
}

// Scripts rely on the names: a second run writes over the first run's
// files under the same names, and says so for each, once it is in place.
TEST(Exports, ARunWritingOverAnEarlierFileKeepsTheNameAndSaysReplaced) {
    test::TempDir dir;
    synth::writeTLM(dir.file("flight.TLM"),
                    {test::exportFixtureFlightSession("Cub", 4), test::exportFixtureFlightSession("Cub", 3)});
    // In the order the run writes them.
    const std::vector<std::string> files{dir.file("flight_session1.tlmx"), dir.file("flight_session1.gpx"),
                                         dir.file("flight_session2.tlmx"), dir.file("flight_session2.gpx"),
                                         dir.file("flight_session1.csv"), dir.file("flight_session2.csv")};
    // Keeps the matching lines in output order, so comparing them with the expected list checks
    // the order of writing too.
    const auto replacedLines = [&](const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);) {
            if (contains(line, "Replaced ")) lines.push_back(line);
        }
        return lines;
    };
    const std::vector<std::string> arguments{dir.file("flight.TLM"), "-t", "-g", "-c"};
    auto first = test::runProcess(test::korvessarcPath(), arguments);
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    EXPECT_EQ(replacedLines(first.output), std::vector<std::string>{}) << first.output;
    // An earlier file the second run must not keep.
    test::writeText(files[1], "earlier");

    auto second = test::runProcess(test::korvessarcPath(), arguments);
    ASSERT_EQ(second.exitStatus, 0) << second.output;
    std::vector<std::string> expected;
    // The message carries the full path exactly as the file was named, one line for each of the
    // six exports.
    for (const std::string& file : files) expected.push_back("[INFO] Replaced " + file);
    EXPECT_EQ(replacedLines(second.output), expected) << second.output;
    EXPECT_TRUE(contains(test::readText(files[1]), "<gpx")) << "written over";
    std::size_t present = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++present;
    // Six exports and the log itself make seven entries; a numbered copy or a leftover temporary
    // file would raise the count.
    EXPECT_EQ(present, files.size() + 1) << "no file under another name";
}

TEST(Exports, AFileThatCannotBeWrittenIsReportedAndTheOthersStillWritten) {
    test::TempDir dir;
    const auto log = twoSessionsTheFirstBlocked(dir, "gpx");
    test::RecordingLogger logger;
    cli::ExportSelection selection;
    selection.gpx = true;
    // The result is false as soon as one session fails, although session 2 is still written, as
    // the last check shows.
    EXPECT_FALSE(cli::exportSessions(log.wrapper, dir.file("f.TLM"), selection, nullptr, logger));
    // rfind with position 0 can only match at the start, so this is a prefix test; the rest of the
    // message is left open.
    EXPECT_TRUE(std::any_of(logger.lines.begin(), logger.lines.end(),
                            [](const std::string& l) { return l.rfind("[ERROR]   Export failed: ", 0) == 0; }))
        << testing::PrintToString(logger.lines);
    EXPECT_TRUE(fs::is_directory(dir.file("f_session1.gpx")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("f_session2.gpx")));
}

// The CSV step keeps its own words: the writer's progress lines alone, and
// "Failed to write <path>: <what>" for a file that fails.
TEST(Exports, ACSVFileThatCannotBeWrittenIsToldWithItsPath) {
    test::TempDir dir;
    const auto log = twoSessionsTheFirstBlocked(dir, "csv");
    test::RecordingLogger logger;
    EXPECT_FALSE(cli::exportSessionsCSV(log.wrapper, dir.file("f.TLM"), logger, nullptr));
    const std::string failure = "[ERROR] Failed to write " + dir.file("f_session1.csv") + ": ";
    // Exactly one failure line is allowed: session 1 is blocked, and session 2 must not be
    // reported with it.
    EXPECT_EQ(std::count_if(logger.lines.begin(), logger.lines.end(),
                            [&](const std::string& l) { return l.rfind(failure, 0) == 0; }),
              1)
        << testing::PrintToString(logger.lines);
    EXPECT_TRUE(logger.has("[INFO] Generating CSV file for session 2..."));
    EXPECT_TRUE(logger.has("[INFO] ✓ CSV file created: f_session2.csv (0.3 KB, 3 rows)"))
        << testing::PrintToString(logger.lines);
    // These are phrases the CSV step must not add around the writer's own lines.
    for (const std::string& line : logger.lines) {
        EXPECT_FALSE(contains(line, "Generating CSV for") || contains(line, "Saved to")) << line;
    }
    EXPECT_TRUE(fs::is_regular_file(dir.file("f_session2.csv")));

    // With the empty directory gone the same call succeeds, which ties the earlier failure to that
    // one path. The logger still holds the first call's lines, so only files are checked from
    // here.
    fs::remove(dir.file("f_session1.csv"));
    EXPECT_TRUE(cli::exportSessionsCSV(log.wrapper, dir.file("f.TLM"), logger, nullptr));
    EXPECT_TRUE(fs::is_regular_file(dir.file("f_session1.csv")));
}

// Every real log with its sessions exported: what other programs read must
// pass their schemas, whatever the logs hold.
// The numbers of `text` written with an exponent or with more than twelve
// digits before the point: none a sensor gives. Lines that echo the log's
// rows as read, and the timings of the run, are no readings.
std::vector<std::string> absurdNumbersIn(const std::string& text) {
    // Scans each line character by character. wholeDigits counts the digits before the point of
    // the current number, and fraction tells that the point has been passed. A line enters the
    // result once for each number found in it, cut to 120 characters.
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Line ") || line.starts_with("[StateProvider]") || contains(line, "PROFILE")) continue;
        std::size_t wholeDigits = 0;
        bool fraction = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const bool digit = c >= '0' && c <= '9';
            // Testing for exactly 13 reports a long number once, not again for every further
            // digit. Digits after the point don't count, so 0.12345678901234 passes while
            // 1234567890123 is reported.
            if (digit && !fraction && ++wholeDigits == 13) found.push_back(line.substr(0, 120));
            // Needs digits before the letter and a sign and a digit after it: 1e+30 and 1.5e+30
            // are found, while 1e30 or the e of a word is not. The length test keeps i + 2 inside
            // the line.
            const bool exponent = (c == 'e' || c == 'E') && wholeDigits > 0 && i + 2 < line.size() &&
                                  (line[i + 1] == '+' || line[i + 1] == '-') && line[i + 2] >= '0' && line[i + 2] <= '9';
            if (exponent) found.push_back(line.substr(0, 120));
            // The point leaves wholeDigits as it is, so an exponent after a fraction is still
            // recognised; any other character that is not a digit ends the number and clears both.
            if (c == '.' && wholeDigits > 0) {
                fraction = true;
            } else if (!digit) {
                wholeDigits = 0;
                fraction = false;
            }
        }
    }
    return found;
}

// A FrSky log's row with an altitude of 1e308, an infinite speed and a
// barometer of 1e30: none is a reading anywhere, and the track is still
// valid GPX (its elevation was 309 digits long).
TEST(Exports, NumbersNoSensorGivesAreNoReadingsInAnyExport) {
    test::TempDir dir;
    std::string csv = "Date,Time,GPS,GAlt(m),GSpd(kmh),Alt(m)\n";
    constexpr int kRows = 12;
    for (int i = 0; i < kRows; ++i) {
        // Row 5 sits among ordinary rows, so the track has good points before and after it.
        const bool absurd = i == 5;
        // The strings from to_string live until the end of the whole statement, so their c_str()
        // pointers are still valid while cformat reads them.
        csv += cformat("2024-05-12,10:00:%02d.000,46.%06d 6.%06d,%s,%s,%s\n", i, 500000 + 10 * i, 600000 + 10 * i,
                       absurd ? "1e308" : std::to_string(400 + i).c_str(), absurd ? "inf" : "36",
                       absurd ? "1e30" : std::to_string(20 + i).c_str());
    }
    const std::string log = dir.file("Cub-2024-05-12-100000.csv");
    test::writeText(log, csv);
    auto result = test::runProcess(test::korvessarcPath(), {log, "-t", "-g", "-k", "-c"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(absurdNumbersIn(result.output), std::vector<std::string>{}) << result.output;

    const std::string gpx = test::readText(dir.file("Cub-2024-05-12-100000_session1.gpx"));
    std::size_t points = 0, elevations = 0;
    for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1)) ++points;
    for (std::size_t at = gpx.find("<ele>"); at != std::string::npos; at = gpx.find("<ele>", at + 1)) ++elevations;
    EXPECT_EQ(points, static_cast<std::size_t>(kRows));
    // All 12 rows keep their position, and only row 5 lacks an elevation, which leaves 11. A
    // missing value thus drops the element, not the point.
    EXPECT_EQ(elevations, points - 1) << gpx;
    // The .csv pass also reads the input log, which lies in the same folder; its 1e308 and 1e30
    // carry no sign after the e and so are not matched.
    for (const char* extension : {".gpx", ".kml", ".tlmx", ".csv"}) {
        for (const std::string& file : filesWithExtension(dir.path(), extension)) {
            EXPECT_EQ(absurdNumbersIn(test::readText(file)), std::vector<std::string>{}) << file;
        }
    }
    EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".tlmx"), std::nullopt), std::nullopt);
    if (auto schema = test::exportFixtureSchema("gpx.xsd")) {
        EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".gpx"), schema), std::nullopt);
        EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".kml"), test::exportFixtureSchema("kml22/ogckml22.xsd")),
                  std::nullopt);
    }
}

TEST(Exports, RealLogsExportToValidFiles) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    std::size_t gpxFiles = 0;
    for (const auto& entry : fs::directory_iterator(shared / "realdata" / "tlm")) {
        if (entry.path().extension() != ".TLM") continue;
        const std::string copy = dir.file(entry.path().filename().string());
        // The exports are written beside the path given to the exporter, so linking the log into
        // the temporary folder keeps them out of the shared data without copying it.
        fs::create_symlink(entry.path(), copy);
        auto logger = std::make_shared<test::RecordingLogger>();
        auto parser = std::make_shared<TLMParser>(logger);
        parser->parseFile(copy);
        cli::ExportSelection selection{true, true, true};
        EXPECT_TRUE(cli::exportSessions(std::make_shared<TLMParserWrapper>(parser), copy, selection, nullptr, *logger))
            << entry.path();
        // The folder gathers the files of all logs, so this is a running total and the last pass
        // leaves the final one.
        gpxFiles = filesWithExtension(dir.path(), ".gpx").size();
    }
    // Guards the checks below, which would pass with no files at all. The TLMX files are checked
    // for well-formedness only, the other two against their schemas.
    EXPECT_GT(gpxFiles, 3u);
    EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".tlmx"), std::nullopt), std::nullopt);
    EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".gpx"), (shared / "realdata/schema/gpx.xsd").string()),
              std::nullopt);
    EXPECT_EQ(xmllintAll(filesWithExtension(dir.path(), ".kml"),
                         (shared / "realdata/schema/kml22/ogckml22.xsd").string()),
              std::nullopt);
}

// Sessions of header blocks alone (a main header and a supplemental one,
// then the next main header) hold no record, so nothing is written for them.
TEST(Exports, SessionsOfHeadersAloneWriteNoFile) {
    test::TempDir dir;
    synth::SynthSession headersOnly;
    headersOnly.modelName = "Headers";
    headersOnly.endOfHeaders = false;
    headersOnly.supplemental = {{0x7E, 0x7E, {}}};
    synth::writeTLM(dir.file("flight.TLM"), {headersOnly, headersOnly, test::exportFixtureFlightSession("Cub", 2)});

    auto result = test::runProcess(test::korvessarcPath(), {dir.file("flight.TLM"), "-t", "-g", "-k"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // 4294967295, the largest unsigned 32-bit number, comes out as 11930:27:52.95 when read as
    // hundredths of a second. It must not be shown as a time for sessions that have no record to
    // take one from.
    EXPECT_FALSE(contains(result.output, "t=11930:27:52.95")) << result.output;
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(dir.path())) present.push_back(entry.path().filename().string());
    std::sort(present.begin(), present.end());
    // The header-only sessions still count, so the flight keeps number 3 in its file names.
    const std::vector<std::string> expected{"flight.TLM", "flight_session3.gpx", "flight_session3.kml",
                                            "flight_session3.tlmx"};
    EXPECT_EQ(present, expected);
}
