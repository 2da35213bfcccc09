// korvessarc --detect-flight: the verdict of every session on the console
// and in the per-log configuration, and the configuration reloaded after.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Analyzers/FlightDetectionReport.hpp"
#include "Analyzers/FlightRecordFixtures.hpp"
#include "Analyzers/FlightVerdict.hpp"
#include "CLI/CliConfiguration.hpp"
#include "Core/Configuration/InputHandler.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/ProcessRunner.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

// One powered flight, then a session where the model only sat on the ground.
std::vector<synth::SessionTruth> writeFlightThenGround(const std::string& path) {
    synth::SyntheticFlightOptions options;
    options.seed = 21;
    options.fieldElevation = 180.0;
    synth::FlightSpec flight;
    flight.minutes = 4.0;
    synth::FlightSpec ground;
    ground.profile = synth::SessionProfile::ground;
    ground.minutes = 2.0;
    // The order here fixes the session numbers in the report: the flight becomes Session 1 and the
    // ground session Session 2, which the tests below rely on.
    options.sessions = {flight, ground};
    return synth::writeFlightLog(path, options);
}

// Seconds from a report time ("42.50" or "2:05.25").
double reportSeconds(const std::string& text) {
    // Text before the first colon counts as minutes: "2:05.25" gives 2 * 60 + 5.25 = 125.25, while
    // "42.50" is taken as plain seconds. std::stod throws on text that does not start with a
    // number, which fails the calling test.
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::stod(text);
    return std::stod(text.substr(0, colon)) * 60.0 + std::stod(text.substr(colon + 1));
}

// The report time that follows `prefix` on its line.
std::optional<double> reportedTime(const std::string& output, const std::string& prefix) {
    // A missing prefix gives nullopt rather than a time of 0. On a last line without a newline,
    // find returns npos and the count becomes huge; substr then cuts it to the end of the text.
    const auto at = output.find(prefix);
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + prefix.size();
    return reportSeconds(output.substr(start, output.find('\n', start) - start));
}

// Gives back the first line that begins with the prefix; a match further along a line does not
// count. An empty result means there is no such line, so the tests compare with "" to check
// presence or absence.
std::string lineStartingWith(const std::string& output, const std::string& prefix) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) return line;
    }
    return {};
}

TEST(FlightDetectionCommand, RecordsEachVerdictInThePerLogFileAndChangesNothingElse) {
    test::TempDir dir;
    const std::string log = dir.file("field_20250601.TLM");
    const std::vector<synth::SessionTruth> truth = writeFlightThenGround(log);
    ASSERT_EQ(truth.size(), 2u);

    // The per-log file must exist before detection runs, since --detect-flight on its own creates
    // none.
    auto generated = test::runProcess(test::korvessarcPath(), {log, "--gen-tlm-config"});
    ASSERT_EQ(generated.exitStatus, 0) << generated.output;
    const std::string tcf = dir.file("field_20250601.json");
    Json before = Json::parse(test::readText(tcf));
    // Something of the user's that must survive the update.
    before["sessionControl"]["1"]["startTime"] = "0:05.00";
    // Both edits reach the disk before detection runs, and `before` keeps them, so the final
    // comparison fails if either is lost.
    before["lastSelectedSession"] = 2;
    test::writeText(tcf, before.dump(2));

    auto run = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::string& out = run.output;

    // Session 1: the ESC flight from the take-off run to the descent.
    const double t0 = truth[0].startTimestamp / 100.0;
    EXPECT_NE(lineStartingWith(out, "[SUMMARY] Session 1: ESC - 1 interval(s) above current threshold: "), "") << out;
    auto takeoff = reportedTime(out, "[SUMMARY] Session 1: ESC - First takeoff at t=");
    auto landing = reportedTime(out, "[SUMMARY] Session 1: ESC - Last landing at t=");
    ASSERT_TRUE(takeoff && landing) << out;
    // The truth gives these moments as offsets from the session start, while the report counts on
    // the log's clock. So t0, the start timestamp in hundredths of a second divided by 100, is
    // added first. Detection may be off by up to 2.5 seconds either way.
    EXPECT_NEAR(*takeoff, t0 + *truth[0].takeoffRunStart, 2.5);
    EXPECT_NEAR(*landing, t0 + *truth[0].descentStart, 2.5);
    // The verdict rests on every method that saw the flight, the ESC current among them.
    EXPECT_NE(lineStartingWith(out, "[INFO] Session 1: Flight detected (ESC current, "), "") << out;
    EXPECT_NE(lineStartingWith(out, "[INFO] Session 1: Flight detected").find("confidence: high)"), std::string::npos);
    EXPECT_NE(lineStartingWith(out, "[SUMMARY] Session 1: Flights - 1 flight(s): "), "") << out;

    // Session 2: nothing flew.
    EXPECT_NE(lineStartingWith(out, "[SUMMARY] Session 2: No flight detected - No sustained ESC current detected"), "")
        << out;
    EXPECT_EQ(lineStartingWith(out, "[INFO] Session 2: Flight detected"), "");
    EXPECT_NE(lineStartingWith(out, "[INFO] Session 2 marked as no-flight and disabled in TCF (reason: "), "");

    Json after = Json::parse(test::readText(tcf));
    // Starting from the file as the user left it and applying only the changes detection may make
    // turns the last comparison into a check of every key.
    Json expected = before;
    // The verdict is stored as text, "true" or "false", whereas sessionEnable is a JSON boolean.
    // Session 1 keeps the sessionEnable it had.
    expected["sessionControl"]["1"]["flightDetection"] = "true";
    expected["sessionControl"]["2"]["flightDetection"] = "false";
    expected["sessionControl"]["2"]["sessionEnable"] = false;
    // The flight is kept beside the verdict, as the report gave its takeoff and landing.
    const auto flightTime = [&](const char* prefix) {
        // The rest of the line is compared as text, so file and report must agree in format as
        // well as in time. Without such a line, substr starts past the end of an empty string and
        // throws, failing the test.
        return lineStartingWith(out, prefix).substr(std::string(prefix).size());
    };
    const Json& flights = after["sessionControl"]["1"]["flights"];
    // A missing flights key ends here too: operator[] on a non-const Json inserts null, whose size
    // is 0.
    ASSERT_EQ(flights.size(), 1u) << after.dump(2);
    EXPECT_EQ(flights[0]["takeoff"], flightTime("[SUMMARY] Session 1: Flights - First takeoff at t="));
    EXPECT_EQ(flights[0]["landing"], flightTime("[SUMMARY] Session 1: Flights - Last landing at t="));
    // Taken over from the result, so that an array already checked above does not count as a
    // difference.
    expected["sessionControl"]["1"]["flights"] = flights;
    EXPECT_EQ(after, expected) << Json::diff(expected, after).dump(2);
}

// Two minutes of an altitude that stays at `metres`, and nothing else a
// flight could be read from.
void writeFlatFrSkyAltitude(const std::string& path, const std::string& metres) {
    std::string csv = "Date,Time,Alt(m),RxBt(V)\n";
    // 120 rows, one second apart, from 36000 seconds after midnight, which is 10:00:00. The
    // altitude goes in as text, so "0" and "0.00" reach the parser in different spellings.
    for (double s : test::evenly(36000, 120, 1)) csv += "2024-05-12," + test::timeOfDay(s) + "," + metres + ",5.1\n";
    test::writeText(path, csv);
}

void writeFlatTLMAltitude(const std::string& path, std::int16_t tenths) {
    VariometerData vario;
    vario.altitude = tenths;
    std::vector<synth::SynthRecord> records;
    // (12000 - 100) / 50 + 1 = 239 records. Ticks are hundredths of a second, so they lie half a
    // second apart and span 119 seconds, like the FrSky log. The altitude is in tenths of a metre:
    // 125 stands for 12.5 m.
    for (std::uint32_t tick = 100; tick <= 12000; tick += 50) {
        records.push_back(test::flightFixtureRecord(tick, SensorType::variometer, synth::encodeVariometer(vario)));
    }
    synth::writeTLM(path, {test::flightFixtureSession(records)});
}

// An altitude column that never leaves 0 is a logger filling a column it
// has no sensor for: nothing says the model stayed on the ground, so the
// session stays enabled. The same altitude held anywhere else is a reading
// of a model that never left it.
TEST(FlightDetectionCommand, AltitudeThatNeverLeavesZeroCannotTellAndKeepsTheSessionEnabled) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        // True when the constant altitude counts as a real reading, so that the session is judged
        // as not flown and gets disabled.
        bool reading;
    };
    const std::vector<Case> cases = {
        {"FrSky.csv", [](const std::string& p) { writeFlatFrSkyAltitude(p, "0"); }, false},
        {"FrSkyDecimals.csv", [](const std::string& p) { writeFlatFrSkyAltitude(p, "0.00"); }, false},
        {"Vario.TLM", [](const std::string& p) { writeFlatTLMAltitude(p, 0); }, false},
        {"FrSkyHeld.csv", [](const std::string& p) { writeFlatFrSkyAltitude(p, "12.5"); }, true},
        {"VarioHeld.TLM", [](const std::string& p) { writeFlatTLMAltitude(p, 125); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string log = dir.file(c.name);
        c.write(log);
        // With both options in one run, the verdict must land in the file that the same process
        // has just created.
        auto run = test::runProcess(test::korvessarcPath(), {log, "--gen-tlm-config", "--detect-flight"});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        const Json entry = Json::parse(test::readText(fs::path(log).replace_extension(".json").string()))
                               ["sessionControl"]["1"];
        if (c.reading) {
            EXPECT_NE(lineStartingWith(run.output, "[SUMMARY] Session 1: No flight detected - "), "") << run.output;
            EXPECT_EQ(entry["flightDetection"], "false");
            EXPECT_EQ(entry["sessionEnable"], false);
            continue;
        }
        EXPECT_NE(lineStartingWith(run.output, "[INFO]   Barometric altitude never leaves 0 in "), "") << run.output;
        EXPECT_EQ(lineStartingWith(run.output, "[SUMMARY] Session 1: "),
                  std::string("[SUMMARY] Session 1: ") + kCannotTellReason)
            << run.output;
        EXPECT_NE(lineStartingWith(run.output, "[INFO] Session 1 left enabled in TCF (cannot tell: "), "");
        EXPECT_EQ(entry["flightDetection"], kFlightStatusCannotTell);
        EXPECT_EQ(entry["sessionEnable"], true);
    }
}

TEST(FlightDetectionCommand, WithoutAPerLogFileOnlyReportsAndWritesNothing) {
    test::TempDir dir;
    const std::string log = dir.file("solo.TLM");
    writeFlightThenGround(log);
    auto run = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(lineStartingWith(run.output, "[INFO] Session 1: Flight detected"), "");
    EXPECT_NE(lineStartingWith(run.output, "[SUMMARY] Session 2: No flight detected"), "");
    // Without a per-log file the output may not mention one at all, not even to say that the
    // update was skipped.
    EXPECT_EQ(run.output.find("TCF"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir.file("solo.json")));
}

TEST(FlightDetectionCommand, ConfiguredESCRatingAndFlyingStyleAreUsed) {
    test::TempDir dir;
    const std::string log = dir.file("rated.TLM");
    synth::SyntheticFlightOptions options;
    options.seed = 4;
    synth::FlightSpec flight;
    flight.minutes = 3.0;
    // With no current reading the analysis has to estimate it from voltage sag, and that is where
    // the rating and the style enter.
    flight.escCurrentMissing = true;
    options.sessions = {flight};
    synth::writeFlightLog(log, options);
    // flightDetection starts as "undefined", so the "true" read back at the end must come from the
    // run. The limits expected below follow the 80 A rating: 16.0 A is 0.2 * 80 and 40.0 A is 0.5
    // * 80.
    test::writeText(dir.file("rated.json"), R"({"version": "1.0",
        "modelParameters": {"defaultModel": {"ESCMaxCurrent": 80.0, "flyingStyle": "aggressive"}, "models": {}},
        "sessionControl": {"1": {"sessionEnable": true, "outputEnable": true, "startTime": null,
                                 "endTime": null, "flightDetection": "undefined"}}})");
    auto run = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("[INFO]   ESC: using estimated current from voltage sag (aggressive style, 80A ESC)"),
              std::string::npos)
        << run.output;
    // The estimate is judged with the configured rating (the verdict itself
    // rests on the clean altitude and speed readings).
    EXPECT_NE(run.output.find("lower=16.0A/10.0s, upper=40.0A/3.0s"), std::string::npos);
    Json after = Json::parse(test::readText(dir.file("rated.json")));
    EXPECT_EQ(after["sessionControl"]["1"]["flightDetection"], "true");
}

TEST(FlightDetectionCommand, ReloadSeesTheUpdatedPerLogFileThroughTheSameLogger) {
    test::TempDir dir;
    const std::string log = dir.file("reload.TLM");
    test::writeText(log, "");
    const std::string tcf = dir.file("reload.json");
    // Rewrites the whole file with only sessionEnable differing, so a changed answer from
    // isSessionEnabled(2) can only come from the reload.
    auto writeSession2 = [&](bool enabled) {
        test::writeText(tcf, std::string(R"({"version": "1.0", "sessionControl": {"2": {"sessionEnable": )") +
                                 (enabled ? "true" : "false") +
                                 R"(, "outputEnable": true, "startTime": null, "endTime": null,
                                 "flightDetection": "undefined"}}})");
    };
    writeSession2(true);
    InputHandler input;
    cli::CliConfiguration configuration(input);
    ASSERT_TRUE(configuration.loadProgramConfiguration());
    auto setup = configuration.setUpLog(log);
    ASSERT_TRUE(setup && setup->manager);
    EXPECT_TRUE(setup->manager->isSessionEnabled(2));
    EXPECT_EQ(configuration.perLogConfigurationPath(log), tcf);

    writeSession2(false);
    // Kept to show that the reload updates the setup in place and does not swap the logger for
    // another.
    auto logger = setup->logger;
    ASSERT_TRUE(configuration.reloadLog(log, *setup));
    EXPECT_EQ(setup->logger, logger);
    ASSERT_TRUE(setup->manager);
    EXPECT_FALSE(setup->manager->isSessionEnabled(2));

    // A per-log file that no longer loads leaves the setup as it was.
    auto kept = setup->manager;
    test::writeText(tcf, "{ not json");
    EXPECT_FALSE(configuration.reloadLog(log, *setup));
    // Equal pointers mean that the failed reload neither cleared the manager nor put a new one in
    // its place.
    EXPECT_EQ(setup->manager, kept);

    // The path is looked up on disk again: it was found above, and once the file is gone the
    // answer is empty.
    fs::remove(tcf);
    EXPECT_FALSE(configuration.perLogConfigurationPath(log));
}

TEST(FlightDetectionCommand, RealLogsAreAnalysedWithoutFailing) {
    VELTRANA_REQUIRE_SHARED(shared);
    const fs::path logs = shared / "realdata" / "tlm";
    if (!fs::is_directory(logs)) GTEST_SKIP() << "no real TLM logs";
    test::TempDir dir;
    std::size_t copied = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".tlm") continue;
        // Work on copies, because the runs below write their per-log files beside the logs and the
        // shared data must stay as it is.
        fs::copy_file(entry.path(), dir.path() / entry.path().filename());
        ++copied;
    }
    if (copied == 0) GTEST_SKIP() << "no real TLM logs";
    // A per-log file beside every log, so the update runs too.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        auto run = test::runProcess(test::korvessarcPath(), {entry.path().string(), "--gen-tlm-config"});
        // Status 1, a log that could not be read, is let through; status 2, given for command line
        // mistakes, is not.
        ASSERT_LT(run.exitStatus, 2) << entry.path() << run.output;
    }
    auto run = test::runProcess(test::korvessarcPath(), {dir.path().string(), "--detect-flight"});
    EXPECT_EQ(run.exitStatus, 0) << run.output.substr(0, 4000);
    EXPECT_EQ(run.output.find("Failed to update session"), std::string::npos);
    EXPECT_EQ(run.output.find("Cannot update session"), std::string::npos);
    std::size_t verdicts = 0;
    // No text is counted twice: the capital F of "Flight detected (" does not match the "flight"
    // in "No flight detected - ".
    for (const std::string marker : {"Flight detected (", "No flight detected - "}) {
        for (auto at = run.output.find(marker); at != std::string::npos; at = run.output.find(marker, at + 1)) {
            ++verdicts;
        }
    }
    // Integer division: 5 copied logs need more than 5 / 2 = 2 verdicts, so at least 3, and a
    // single log needs at least one.
    EXPECT_GT(verdicts, copied / 2);

    // The FrSky logs go through the same analysis behind the interfaces.
    const fs::path frsky = shared / "realdata" / "frsky";
    // A plain return, as the TLM checks above have already run and a skip would misreport them.
    if (!fs::is_directory(frsky)) return;
    for (const auto& entry : fs::directory_iterator(frsky)) {
        if (entry.path().extension() != ".csv") continue;
        const fs::path copy = dir.path() / entry.path().filename();
        fs::copy_file(entry.path(), copy);
        auto csv = test::runProcess(test::korvessarcPath(), {copy.string(), "--detect-flight"});
        // A log that the reader refuses gives 1 and is accepted; a crash or a usage error is not.
        EXPECT_TRUE(csv.exitStatus == 0 || csv.exitStatus == 1) << copy << csv.output.substr(0, 2000);
    }
}

}  // namespace
