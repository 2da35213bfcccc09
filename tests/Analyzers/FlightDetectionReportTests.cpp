/*
 * Checks how a flight detection result becomes report lines and how its verdict is stored in a
 * log's JSON configuration. The report tests fill a result by hand, send it to a recording logger
 * and compare text, category and order of the lines. The storage tests write a configuration into
 * a temporary directory, apply verdicts singly or together, then read the file back to see what
 * changed and what stayed. Later tests cover refused files, a write made to fail, and edits of one
 * file from several threads. An interval is given as a start and a duration in seconds, so a
 * landing time is the sum of the two.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/FlightDetectionReport.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/InheritedSections.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
using test::CategoryRecordingLogger;
namespace fs = std::filesystem;

namespace {

struct ReportLine {
    std::string text;
    LogCategory category;
};

// The sizes are asserted first because the loop indexes both lists; on a mismatch the recorded
// texts are printed instead. The assertion leaves only this helper, so the calling test goes on
// after it.
void expectReportLines(const CategoryRecordingLogger& logger, const std::vector<ReportLine>& expected) {
    ASSERT_EQ(logger.lines.size(), expected.size()) << ::testing::PrintToString(logger.texts());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(logger.lines[i].text, expected[i].text);
        EXPECT_EQ(logger.lines[i].category, expected[i].category) << expected[i].text;
    }
}

// Makes hops that start two seconds apart, at 10.0, 12.0, 14.0 and so on. Each lasts 0.5 s, so
// they never overlap and all stay below the one-second mark that the GPS report uses.
std::vector<FlightInterval> shortIntervals(std::size_t count) {
    std::vector<FlightInterval> intervals;
    for (std::size_t i = 0; i < count; ++i) intervals.push_back({10.0 + 2.0 * static_cast<double>(i), 0.5});
    return intervals;
}

// A per-log configuration as users keep them: session entries with extra
// members, other sections, numbers of both kinds, text beyond ASCII.
const char* const kReportTestTCF = R"({
  "version": "1.0",
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": "0:10.00", "endTime": null,
          "flightDetection": "undefined", "note": "keep me"},
    "2": {"sessionEnable": true, "outputEnable": false, "startTime": null, "endTime": "5:00.00",
          "flightDetection": "undefined"},
    "4": {"sessionEnable": false, "outputEnable": true, "startTime": null, "endTime": null,
          "flightDetection": "undefined"}
  },
  "modelParameters": {"defaultModel": {"ESCMaxCurrent": 80.5, "batteryCapacityMAh": 2200}, "models": {}},
  "lastSelectedSession": 2,
  "zeta": [1, 2.5, "drei", {"n\u00e4me": "Z\u00fcrich \u2192 Gen\u00e8ve"}, null, true],
  "alpha": {"_inherit": true}
})";

OrderedJson readReportTestJson(const std::string& path) { return parseJsonDocument(test::readText(path)); }

}  // namespace

// ---- Time format.

TEST(FlightDetectionReport, TimesAreTruncatedToHundredths) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Truncation shows at 59.999, which gives 59.99 where rounding would give a full minute.
    // Minutes do not carry into hours in the text: 3725.5 s is 62 whole minutes (3720 s) and 5.5
    // s, hence 62:05.50.
    const Case cases[] = {{0.0, "0.00"},      {42.5, "42.50"},     {59.999, "59.99"},   {60.0, "1:00.00"},
                          {125.257, "2:05.25"}, {3725.5, "62:05.50"}, {600.0, "10:00.00"},
                          // A record's time, 121160 ticks: its double lies below 1211.6.
                          {121160 / 100.0, "20:11.60"},
                          // At the carries: a computed time a hair below a
                          // whole second carries into the second, the minute
                          // and the hour, never printing a hundredth of 100.
                          {59.995, "59.99"}, {60.0 - 1e-11, "1:00.00"}, {1022.995, "17:02.99"},
                          {1023.0 - 1e-10, "17:03.00"}, {3599.995, "59:59.99"}, {3600.0 - 1e-10, "60:00.00"},
                          {0.995, "0.99"}, {1.0 - 1e-12, "1.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FlightDetectionReport::formatTime(c.seconds), c.text);
    }
}

// ---- Report lines.

TEST(FlightDetectionReport, NoFlightWithABarometricGroundLevelOnly) {
    FlightDetectionResult result;
    result.sessionNumber = 2;
    result.reason = "No sustained ESC current detected";
    result.confidence = "low";
    // An empty list means the method ran and found nothing, while an unset optional means it gave
    // no result. Here the empty list brings no flight lines, yet the ground level is still
    // reported.
    result.barometricIntervals = std::vector<FlightInterval>{};
    result.barometricGroundAverage = 12.34;
    result.barometricGroundSigma = 1.5;
    CategoryRecordingLogger logger;
    FlightDetectionReport::reportResults(result, logger);
    expectReportLines(logger, {
        {"Session 2: No flight detected - No sustained ESC current detected", LogCategory::summary},
        {"Session 2: Barometric Altitude - Ground level: 12.3ft \u00b1 1.5ft", LogCategory::summary},
    });
}

TEST(FlightDetectionReport, NoFlightWithoutAnyVerdict) {
    // Goes through combineResults rather than a result filled by hand, so the reason in the
    // expected line is the one that function supplies when all three methods are absent.
    FlightDetectionResult result = combineResults(5, std::nullopt, std::nullopt, std::nullopt);
    CategoryRecordingLogger logger;
    FlightDetectionReport::reportResults(result, logger);
    expectReportLines(logger, {{"Session 5: No flight detected - No ESC data analyzed", LogCategory::summary}});
}

TEST(FlightDetectionReport, FlightListsEveryMethodsBlock) {
    FlightDetectionResult result;
    result.sessionNumber = 1;
    result.flightDetected = true;
    result.reason = "ESC current flight";
    result.confidence = "high";
    result.escIntervals = std::vector<FlightInterval>{{30.5, 120.3}, {200.0, 42.5}};
    result.escFirstTakeoffTime = 30.5;
    // The last landing is the start of the last interval plus its duration: 200.0 + 42.5 = 242.5
    // s, printed as 4:02.50. The barometric one follows the same way, 31.0 + 119.0 = 150.0 s or
    // 2:30.00.
    result.escLastLandingTime = 242.5;
    result.barometricIntervals = std::vector<FlightInterval>{{31.0, 119.0}};
    result.barometricFirstTakeoffTime = 31.0;
    result.barometricLastLandingTime = 150.0;
    result.barometricGroundAverage = 5.0;
    // Printed with one decimal as 0.8. The GPS average 3050.25 further down prints as 3050.2: both
    // values lie exactly halfway in binary, and the tie goes to the even digit.
    result.barometricGroundSigma = 0.75;
    // Sub-second GPS hops are left out of the list, not out of the times.
    result.gpsElevationIntervals = std::vector<FlightInterval>{{20.0, 0.4}, {32.0, 2.0}, {40.0, 0.5}, {60.0, 3.5}};
    // This takeoff belongs to the 0.4 s hop at 20.0, which the interval list omits. The report
    // must therefore use the stored time and not work it out from the listed intervals.
    result.gpsElevationFirstTakeoffTime = 20.0;
    result.gpsElevationLastLandingTime = 63.5;
    result.gpsElevationGroundAverage = 3050.25;
    result.gpsElevationGroundSigma = 4.0;
    CategoryRecordingLogger logger;
    FlightDetectionReport::reportResults(result, logger);
    // Order matters: the ESC block comes first, then barometric, then GPS, and the overall verdict
    // closes the report. That last line has category info, the method lines have summary.
    expectReportLines(logger, {
        {"Session 1: ESC - 2 interval(s) above current threshold: 120.3s, 42.5s", LogCategory::summary},
        {"Session 1: ESC - First takeoff at t=30.50", LogCategory::summary},
        {"Session 1: ESC - Last landing at t=4:02.50", LogCategory::summary},
        {"Session 1: Barometric Altitude - 1 flight interval(s): 119.0s", LogCategory::summary},
        {"Session 1: Barometric Altitude - First takeoff at t=31.00", LogCategory::summary},
        {"Session 1: Barometric Altitude - Last landing at t=2:30.00", LogCategory::summary},
        {"Session 1: Barometric Altitude - Ground level: 5.0ft \u00b1 0.8ft", LogCategory::summary},
        {"Session 1: GPS Elevation - 2 flight interval(s) \u22651s: 2.0s, 3.5s", LogCategory::summary},
        {"Session 1: GPS Elevation - First takeoff at t=20.00", LogCategory::summary},
        {"Session 1: GPS Elevation - Last landing at t=1:03.50", LogCategory::summary},
        {"Session 1: GPS Elevation - Ground level: 3050.2ft \u00b1 4.0ft", LogCategory::summary},
        {"Session 1: Flight detected (ESC current flight, confidence: high)", LogCategory::info},
    });
}

// When no GPS interval reaches one second, there is nothing left after filtering, so the report
// lists the short ones instead. At 100 intervals they are still listed; at 150 a single line calls
// the data too noisy.
TEST(FlightDetectionReport, NoisyGPSIntervalsAreListedOrSummarised) {
    struct Case {
        std::size_t count;
        std::string firstLine;
    };
    // The first duration is already in the text, so the loop adds the other 19 to make 20.
    std::string twenty = "Session 3: GPS Elevation - 20 flight interval(s): 0.5s";
    for (int i = 1; i < 20; ++i) twenty += ", 0.5s";
    const Case cases[] = {
        {20, twenty},
        {100, ""},
        {150, "Session 3: GPS Elevation - 150 intervals detected (all <1s, GPS data too noisy for reliable flight "
              "detection)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        FlightDetectionResult result;
        result.sessionNumber = 3;
        result.flightDetected = true;
        result.reason = "No sustained ESC current detected";
        result.confidence = "medium";
        result.escIntervals = std::vector<FlightInterval>{};  // analysed, nothing found: no ESC block
        result.gpsElevationIntervals = shortIntervals(c.count);
        CategoryRecordingLogger logger;
        FlightDetectionReport::reportResults(result, logger);
        // One GPS line and the verdict, nothing more: the takeoff and landing times and the ground
        // level are left unset and must not produce lines of their own. Asserted, because both
        // lines are indexed below.
        ASSERT_EQ(logger.lines.size(), 2u);
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // the line begins with this text. The limit is inclusive, so the case of 100 is checked
        // here.
        if (c.count <= 100) {
            EXPECT_EQ(logger.lines[0].text.rfind("Session 3: GPS Elevation - " + std::to_string(c.count) +
                                                     " flight interval(s): 0.5s, ", 0),
                      0u);
        }
        // The whole line is compared only for cases that spell it out; the case of 100 rests on
        // the prefix check above.
        if (!c.firstLine.empty()) {
            EXPECT_EQ(logger.lines[0].text, c.firstLine);
        }
        EXPECT_EQ(logger.lines[1].text,
                  "Session 3: Flight detected (No sustained ESC current detected, confidence: medium)");
    }
}

// ---- Per-log update.

TEST(FlightDetectionReport, UpdateRecordsTheVerdictAndKeepsEverythingElse) {
    test::TempDir dir;
    const std::string path = dir.file("flight_20250601.json");
    test::writeText(path, kReportTestTCF);
    // Taken before the first update, so that the expected document starts from what the file held
    // and an unplanned change elsewhere in it shows as a difference.
    const OrderedJson before = readReportTestJson(path);

    CategoryRecordingLogger logger;
    FlightDetectionReport::updateSessionInTCF(1, path, true, "ESC flight", logger);
    FlightDetectionReport::updateSessionInTCF(2, path, false, "No sustained ESC current detected", logger);
    FlightDetectionReport::updateSessionInTCF(3, path, true, "ESC flight", logger);   // no entry yet
    FlightDetectionReport::updateSessionInTCF(4, path, true, "ESC flight", logger);   // disabled by the user
    FlightDetectionReport::updateSessionInTCF(5, path, false, "quiet", logger);       // no entry yet

    OrderedJson expected = before;
    // The verdict is stored as the text true or false, not as a JSON boolean. A flight changes
    // this member alone; sessionEnable is left as the user set it.
    expected["sessionControl"]["1"]["flightDetection"] = "true";
    expected["sessionControl"]["2"]["flightDetection"] = "false";
    // A verdict of no flight also switches the session off. Its outputEnable was already false in
    // the template and is not touched.
    expected["sessionControl"]["2"]["sessionEnable"] = false;
    // A session the file did not know gets the template's entry: it is written out.
    expected["sessionControl"]["3"] = OrderedJson{{"sessionEnable", true},    {"outputEnable", true},
                                                  {"startTime", nullptr},     {"endTime", nullptr},
                                                  {"flightDetection", "true"}, {"gpxOutputEnable", false}};
    // The user had switched session 4 off, and a detected flight does not switch it on again: only
    // the verdict changes.
    expected["sessionControl"]["4"]["flightDetection"] = "true";
    // A new entry made for a session without a flight starts out disabled, but with output enabled
    // like the one for session 3.
    expected["sessionControl"]["5"] = OrderedJson{{"sessionEnable", false},    {"outputEnable", true},
                                                  {"startTime", nullptr},      {"endTime", nullptr},
                                                  {"flightDetection", "false"}, {"gpxOutputEnable", false}};
    // Compared as plain JSON: member order is the writer's (sorted), values exact.
    EXPECT_EQ(nlohmann::json(readReportTestJson(path)), nlohmann::json(expected));
    // The file must also match byte for byte what the writer makes of its own content, which fixes
    // the layout and not just the values.
    EXPECT_EQ(test::readText(path), AtomicFileWriter::jsonText(readReportTestJson(path)));

    // Each update logs one line, in call order. The line does not tell a newly made entry from an
    // edited one, as sessions 3 and 5 show.
    expectReportLines(logger, {
        {"Session 1 marked as flight in TCF", LogCategory::info},
        {"Session 2 marked as no-flight and disabled in TCF (reason: No sustained ESC current detected)",
         LogCategory::info},
        {"Session 3 marked as flight in TCF", LogCategory::info},
        {"Session 4 marked as flight in TCF", LogCategory::info},
        {"Session 5 marked as no-flight and disabled in TCF (reason: quiet)", LogCategory::info},
    });
    // A key edit, not a replacement of the user's file: no History copy.
    EXPECT_FALSE(fs::exists(dir.path() / "History"));
}

// Many sessions' verdicts in one write leave the file exactly as the same
// updates made one at a time do, and each session is reported the same way.
TEST(FlightDetectionReport, VerdictsStoredTogetherEqualOneByOneUpdates) {
    test::TempDir dir;
    const std::string oneByOne = dir.file("one_by_one.json");
    const std::string together = dir.file("together.json");
    test::writeText(oneByOne, kReportTestTCF);
    test::writeText(together, kReportTestTCF);
    // Covers both existing entries (1 and 2) and ones that must be created (5 and 3), with the new
    // ones given out of numeric order.
    const std::vector<FlightDetectionReport::SessionVerdict> verdicts = {
        {1, true, "ESC flight"}, {2, false, "No sustained ESC current detected"}, {5, false, "quiet"}, {3, true, "x"}};

    CategoryRecordingLogger singly;
    for (const auto& v : verdicts) {
        FlightDetectionReport::updateSessionInTCF(v.sessionNumber, oneByOne, v.flightDetected, v.reason, singly);
    }
    // Storing returns an outcome and takes no logger, so one write can serve many sessions;
    // reportStored later turns that outcome into a line for each verdict.
    const FlightDetectionReport::StoreOutcome outcome = FlightDetectionReport::storeVerdictsInTCF(together, verdicts);
    ASSERT_TRUE(outcome.stored) << outcome.error;
    EXPECT_EQ(test::readText(together), test::readText(oneByOne));

    CategoryRecordingLogger jointly;
    for (const auto& v : verdicts) FlightDetectionReport::reportStored(v, outcome, jointly);
    ASSERT_EQ(jointly.lines.size(), singly.lines.size());
    // Only the texts are compared here; the categories of the lines are not.
    for (std::size_t i = 0; i < singly.lines.size(); ++i) EXPECT_EQ(jointly.lines[i].text, singly.lines[i].text);

    // A file that cannot be edited fails every session with the one error.
    const FlightDetectionReport::StoreOutcome missing =
        FlightDetectionReport::storeVerdictsInTCF(dir.file("absent.json"), verdicts);
    // A failed store must say why in the outcome and must not create the file it could not find.
    EXPECT_FALSE(missing.stored);
    EXPECT_EQ(missing.error, "Cannot update session: TCF file not found at " + dir.file("absent.json"));
    EXPECT_FALSE(fs::exists(dir.file("absent.json")));
}

// A flown session keeps its flights beside its status, as session time
// texts a reopened log reads back; any other verdict takes them away.
TEST(FlightDetectionReport, FlightsAreStoredWithAFlightAndRemovedWithout) {
    test::TempDir dir;
    const std::string path = dir.file("flights.json");
    test::writeText(path, kReportTestTCF);
    FlightDetectionReport::SessionVerdict flown{1, true, "two flights"};
    // Each pair is takeoff and duration, while the file holds takeoff and landing. The first gives
    // 73.84 + 305.46 = 379.30 s, stored as 6:19.30; the second gives 400.0 + 60.5 = 460.5 s,
    // stored as 7:40.50.
    flown.flights = {{73.84, 305.46}, {400.0, 60.5}};
    ASSERT_TRUE(FlightDetectionReport::storeVerdictsInTCF(path, {flown}).stored);
    const OrderedJson stored = readReportTestJson(path)["sessionControl"]["1"]["flights"];
    // As plain JSON the order of members within a flight does not count, but the order of the
    // flights in the array does.
    EXPECT_EQ(nlohmann::json(stored), nlohmann::json::parse(R"([{"landing": "6:19.30", "takeoff": "1:13.84"},
                                                               {"landing": "7:40.50", "takeoff": "6:40.00"}])"));
    ConfigurationManager manager;
    manager.loadConfiguration(path);
    const std::vector<ConfigurationManager::SessionFlight> flights = manager.getSessionFlights(1);
    ASSERT_EQ(flights.size(), 2u);
    // Compared with a tolerance, because the times have been through text with two decimals and
    // the landing is a floating-point sum.
    EXPECT_NEAR(flights[0].takeoff, 73.84, 1e-9);
    EXPECT_NEAR(flights[0].landing, 379.30, 1e-9);
    // Session 2 has an entry but no flights member, which reads as an empty list and not as an
    // error.
    EXPECT_TRUE(manager.getSessionFlights(2).empty());

    // Two verdicts without a flight: a plain negative, and one that also sets the member after the
    // reason. Both must remove the stored flights.
    for (const FlightDetectionReport::SessionVerdict& again :
         {FlightDetectionReport::SessionVerdict{1, false, "quiet"},
          FlightDetectionReport::SessionVerdict{1, false, "cannot tell", true}}) {
        // The flights are stored anew in each pass. Without this the second verdict would find
        // them already removed by the first, and its check would prove nothing.
        ASSERT_TRUE(FlightDetectionReport::storeVerdictsInTCF(path, {flown}).stored);
        ASSERT_TRUE(FlightDetectionReport::storeVerdictsInTCF(path, {again}).stored);
        EXPECT_FALSE(readReportTestJson(path)["sessionControl"]["1"].contains("flights")) << again.reason;
    }
}

// A "flights" member the program did not write whole is read for what it
// holds: an element that is not a pair of time texts is passed over, and
// the rest of the file still reads.
TEST(FlightDetectionReport, StoredFlightsThatDoNotReadArePassedOver) {
    test::TempDir dir;
    const std::string path = dir.file("odd.json");
    // Of the five elements only the first is usable. The others have a number for a takeoff, are a
    // bare string, have a landing that is no time, or land at 3:00.00 before taking off at
    // 4:00.00. Session 2 has a string where the list belongs.
    test::writeText(path, R"({"version": "1.0", "sessionControl": {
        "1": {"sessionEnable": true, "outputEnable": false, "flightDetection": "true", "startTime": "1:00.00",
              "flights": [{"takeoff": "1:00.00", "landing": "2:00.00"}, {"takeoff": 5}, "x",
                          {"takeoff": "3:00.00", "landing": "soon"}, {"takeoff": "4:00.00", "landing": "3:00.00"}]},
        "2": {"sessionEnable": true, "outputEnable": false, "flights": "none"}}})");
    ConfigurationManager manager;
    manager.loadConfiguration(path);
    // The one good pair converts to seconds: 1:00.00 is 60.0 and 2:00.00 is 120.0.
    EXPECT_EQ(manager.getSessionFlights(1), (std::vector<ConfigurationManager::SessionFlight>{{60.0, 120.0}}));
    EXPECT_TRUE(manager.getSessionFlights(2).empty());
    // The odd elements must not cost the session its other settings, so its start time is still
    // read from the same entry.
    EXPECT_EQ(manager.getSessionTimeRange(1)->start, "1:00.00");
}

TEST(FlightDetectionReport, UpdateRefusesFilesItCannotEdit) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // absent: no file
        std::string line;                    // exact, or a prefix ending in ": "
    };
    // The last case asks for session 1, whose own entry is sound; the malformed entry of session 2
    // is enough to refuse the whole file. Text that does not parse gets the other message, which
    // starts with Failed.
    const Case cases[] = {
        {"missing file", std::nullopt, "Cannot update session: TCF file not found at "},
        {"not JSON", std::string("{\"sessionControl\": {"), "Failed to update session in TCF: "},
        {"top-level array", std::string("[]"), "Cannot update session: Invalid TCF format"},
        {"empty object", std::string("{}"), "Cannot update session: Invalid TCF format"},
        {"no sessionControl", std::string(R"({"version": "1.0"})"), "Cannot update session: Invalid TCF format"},
        {"sessionControl not an object", std::string(R"({"sessionControl": []})"),
         "Cannot update session: Invalid TCF format"},
        {"an entry that is not an object",
         std::string(R"({"sessionControl": {"1": {"sessionEnable": true}, "2": true}})"),
         "Cannot update session: Invalid TCF format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("log.json");
        if (c.content) test::writeText(path, *c.content);
        CategoryRecordingLogger logger;
        FlightDetectionReport::updateSessionInTCF(1, path, false, "none", logger);
        // A refusal logs a single error and no success line beside it.
        ASSERT_EQ(logger.lines.size(), 1u);
        EXPECT_EQ(logger.lines[0].category, LogCategory::error);
        if (!c.content) {
            // For a missing file the path completes the message, so the full line can be compared,
            // and the refused update must not create the file.
            EXPECT_EQ(logger.lines[0].text, c.line + path);
            EXPECT_FALSE(fs::exists(path));
        } else {
            EXPECT_EQ(logger.lines[0].text.rfind(c.line, 0), 0u) << logger.lines[0].text;
            // The refused file keeps its exact text; it is not repaired, reformatted or given a
            // sessionControl section.
            EXPECT_EQ(test::readText(path), *c.content);
        }
    }
}

TEST(FlightDetectionReport, AFailedWriteLeavesTheFileAsItWas) {
    test::TempDir dir;
    const std::string path = dir.file("log.json");
    test::writeText(path, kReportTestTCF);
    CategoryRecordingLogger logger;
    {
        // The injected failure lasts as long as this object, so the inner braces confine it to the
        // one update. The hook returns an error text to fail a stage and nothing to let it pass.
        AtomicFileWriter::FailureInjection failure(
            [](FileWriteStage stage, const std::string&) -> std::optional<std::string> {
                // Failing at the replace stage, and letting the others pass, tests that the old
                // file is still in place when the new content cannot take over.
                if (stage == FileWriteStage::replace) return std::string("No space left on device");
                return std::nullopt;
            });
        FlightDetectionReport::updateSessionInTCF(2, path, false, "none", logger);
    }
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].category, LogCategory::error);
    EXPECT_EQ(logger.lines[0].text.rfind("Failed to update session in TCF: ", 0), 0u);
    // The cause given by the failed stage must reach the log, after the general prefix.
    EXPECT_NE(logger.lines[0].text.find("No space left on device"), std::string::npos);
    EXPECT_EQ(test::readText(path), kReportTestTCF);
}

// Twelve verdicts and one unrelated edit hit the same file from separate threads. If two of them
// read the same old content, the later write would drop the earlier change, and one of the checks
// after the join would fail.
TEST(FlightDetectionReport, ConcurrentUpdatesLoseNothing) {
    // The template knows sessions 1, 2 and 4, so the twelve threads both edit existing entries and
    // create new ones.
    constexpr int kSessions = 12;
    // A race may not show in a single run, so the test is repeated, each time with a fresh
    // directory and file.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        test::TempDir dir;
        const std::string path = dir.file("log.json");
        OrderedJson document = parseJsonDocument(kReportTestTCF);
        test::writeText(path, AtomicFileWriter::jsonText(document));

        std::vector<std::thread> threads;
        for (int n = 1; n <= kSessions; ++n) {
            // The number is captured by value because the loop goes on changing it while the
            // threads run. The path may be a reference, since the threads are joined before it
            // goes out of scope. Each thread has a logger of its own, so the file is what they
            // share.
            threads.emplace_back([&path, n] {
                CategoryRecordingLogger logger;
                FlightDetectionReport::updateSessionInTCF(n, path, n % 2 == 0, "quiet", logger);
            });
        }
        // Another kind of edit of the same file at the same time.
        threads.emplace_back([&path] { EXPECT_TRUE(markPilotSectionsAsInherited(path, true)); });
        // The joins must come before the file is read, and before a thread object is destroyed:
        // destroying one that is still joinable ends the program.
        for (std::thread& thread : threads) thread.join();

        const OrderedJson after = readReportTestJson(path);
        for (int n = 1; n <= kSessions; ++n) {
            const OrderedJson& entry = after["sessionControl"][std::to_string(n)];
            // Compared as text: GCC 12 at -O3 warns falsely (-Warray-bounds)
            // on a JSON value compared with a C string.
            EXPECT_EQ(entry["flightDetection"].dump(), n % 2 == 0 ? R"("true")" : R"("false")") << n;
            // Only odd sessions get a verdict of no flight, which disables them. The even ones are
            // not checked for being enabled, because session 4 is off in the template and stays
            // off.
            if (n % 2 == 1) {
                EXPECT_EQ(entry["sessionEnable"], false) << n;
            }
        }
        EXPECT_EQ(after["sessionControl"]["1"]["note"], "keep me");
        EXPECT_EQ(after["zeta"], document["zeta"]);
        // The concurrent edit replaces the section's content with the inherit mark alone. Finding
        // it beside the twelve verdicts shows that neither kind of edit overwrote the other.
        EXPECT_EQ(after["modelParameters"], (OrderedJson{{"_inherit", true}}));
    }
}
