/*
 * Checks how configuration reaches the command line program and how it reports a configuration it
 * can't load. The first test calls the merge directly on two JSON documents; the others run the
 * program as a child process inside temporary folders. Each of those writes a log, puts JSON files
 * beside it or in the working folder, runs the program, and judges it by exit status, printed
 * output and, where one is expected, the text log on disk. Files stay in the folder between runs
 * of one test, so a later run sees what earlier steps wrote unless it was overwritten or removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "CLI/CliConfiguration.hpp"
#include "support/ProcessRunner.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

using test::kLogRule;

// Returns the full path, though most callers drop it and pass the bare name, because the program
// runs with `dir` as its working folder.
std::string writeLog(const test::TempDir& dir, const std::string& name) {
    synth::writeTLM(dir.file(name), {synth::simpleSession("Cub", 100, 5)});
    return dir.file(name);
}

// A file with no session header: the reader logs an error and carries on.
std::string writeNoise(const test::TempDir& dir, const std::string& name) {
    // The fixed seed gives the same 1024 bytes on every run, and the mask keeps each of them below
    // 0x80.
    std::mt19937 rng(3);
    std::vector<std::uint8_t> noise(1024);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng() & 0x7F);
    synth::writeBytes(dir.file(name), noise);
    return dir.file(name);
}

// `messageTypes` is pasted in as raw JSON, so it must already be a complete object such as
// `{"DEBUG": {...}}`.
std::string outputSettings(const std::string& messageTypes) {
    return R"({"version": "1.0", "outputSettings": {"messageTypes": )" + messageTypes + R"(, "format": "text"}})";
}

using test::contains;
using test::occurrences;

// Relative names in `args` resolve against `dir`, and the program's messages repeat them as typed:
// "flight.tlm" here, a full path where a test passes one.
test::ProcessResult run(const test::TempDir& dir, std::vector<std::string> args) {
    return test::runProcess(test::korvessarcPath(), args, dir.path().string());
}

}  // namespace

// Each member takes a different route through the merge: a null or `"_inherit": true` in the
// per-log document keeps the program's value, and anything else there replaces it.
TEST(CliConfiguration, MergeTakesPerLogMembersUnlessInherited) {
    const OrderedJson program = parseJsonDocument(R"({"version": "p", "lastSelectedSession": 1,
        "outputSettings": {"messageTypes": {}, "format": "text"},
        "sensorFilter": {"ESC": {"enabled": false, "fields": []}},
        "gridDisplay": {"columns": []}, "userNames": {"_inherit": true}})");
    const OrderedJson perLog = parseJsonDocument(R"({"version": "l", "lastSelectedSession": null,
        "outputSettings": {"_inherit": true},
        "sensorFilter": {"GPS_LOC": {"enabled": true, "fields": []}},
        "gridDisplay": {"columns": [], "_inherit": false}, "columnNames": {"ESC.RPM": "Motor"}})");
    const OrderedJson merged = cli::CliConfiguration::merge(program, perLog);
    EXPECT_EQ(merged["version"], "l");
    EXPECT_EQ(merged["lastSelectedSession"], 1);
    EXPECT_EQ(merged["outputSettings"], program["outputSettings"]);
    // Replaced whole, not combined: the program's ESC entry is gone and only GPS_LOC remains.
    EXPECT_EQ(merged["sensorFilter"], perLog["sensorFilter"]);
    EXPECT_EQ(merged["gridDisplay"], perLog["gridDisplay"]);
    EXPECT_EQ(merged["columnNames"], perLog["columnNames"]);
    // The program's value is nothing but the inherit marker and the per-log document has no such
    // member, so the result leaves it out.
    EXPECT_FALSE(merged.contains("userNames"));
}

TEST(CliConfiguration, DisabledDebugLeavesInfoOnStandardOutput) {
    test::TempDir dir;
    writeLog(dir, "flight.tlm");
    // This run without a configuration is the control: it proves debug lines do appear, so their
    // absence later is due to flight.json.
    auto plain = run(dir, {"flight.tlm"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.output;
    ASSERT_TRUE(contains(plain.output, "\n[DEBUG] ")) << "without configuration debug lines are printed";

    test::writeText(dir.file("flight.json"), outputSettings(R"({"DEBUG": {"enabled": false, "destination": "console"}})"));
    auto configured = run(dir, {"flight.tlm"});
    EXPECT_EQ(configured.exitStatus, 0) << configured.output;
    EXPECT_FALSE(contains(configured.output, "[DEBUG] ")) << configured.output;
    EXPECT_TRUE(contains(configured.output, "[INFO] Opening TLM file: flight.tlm\n"));
    EXPECT_TRUE(contains(configured.output, "[INFO] Using configuration - filtering enabled sensors only"));
    // No message type is routed to a file here, so no text log may be created.
    EXPECT_FALSE(fs::exists(dir.file("flight_log.txt")));
}

TEST(CliConfiguration, ErrorRoutedToAllOpensTheLogBesideTheLog) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "logs");
    test::TempDir elsewhere;  // run from another folder
    const std::string log = writeNoise(dir, "logs/noise.TLM");
    test::writeText(dir.file("logs/noise.json"), outputSettings(R"({"ERROR": {"enabled": true, "destination": "all"}})"));
    auto result = run(elsewhere, {log});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    const std::string logFile = dir.file("logs/noise_log.txt");
    EXPECT_TRUE(contains(result.output, "Log file will be created at: " + logFile)) << result.output;
    // Both counts are exact, one on the console and two in the file, so a change in how often
    // either place receives the error fails the test.
    EXPECT_EQ(occurrences(result.output, "[ERROR] No sessions found - cannot parse file"), 1u);
    EXPECT_TRUE(contains(result.output, "Log written to: " + logFile));

    const std::string text = test::readText(logFile);
    // `rfind` with position 0 is a prefix test: the file has to open with a blank line, the rule
    // and the title.
    EXPECT_EQ(text.rfind("\n" + kLogRule + "\nKorvessaRC Log - ", 0), 0u) << text;
    EXPECT_EQ(occurrences(text, "[ERROR] No sessions found - cannot parse file\n"), 2u);
    // Only ERROR was given a destination that includes the file, so info lines must stay out of
    // it.
    EXPECT_FALSE(contains(text, "[INFO] "));
}

TEST(CliConfiguration, ProgramConfigurationAppliesUnlessTheLogOverrides) {
    test::TempDir dir;
    writeLog(dir, "a.tlm");
    writeLog(dir, "b.tlm");
    // KorvessaRC.json in the current folder: INFO off.
    test::writeText(dir.file("KorvessaRC.json"), outputSettings(R"({"INFO": {"enabled": false, "destination": "console"}})"));
    // a.json inherits the output settings; b.json brings its own.
    test::writeText(dir.file("a.json"), R"({"version": "2", "outputSettings": {"_inherit": true}})");
    // These settings replace the program's as a block, so INFO prints again for b.tlm although
    // KorvessaRC.json turns it off.
    test::writeText(dir.file("b.json"), outputSettings(R"({"DEBUG": {"enabled": false, "destination": "console"}})"));

    auto a = run(dir, {"a.tlm"});
    EXPECT_EQ(a.exitStatus, 0) << a.output;
    EXPECT_FALSE(contains(a.output, "[INFO] ")) << a.output;
    EXPECT_FALSE(contains(a.output, "[SUCCESS] "));
    EXPECT_TRUE(contains(a.output, "[DEBUG] "));

    auto b = run(dir, {"b.tlm"});
    EXPECT_EQ(b.exitStatus, 0) << b.output;
    EXPECT_TRUE(contains(b.output, "[INFO] Opening TLM file: b.tlm"));
    EXPECT_FALSE(contains(b.output, "[DEBUG] "));

    // A named program configuration replaces the one in the current folder.
    test::writeText(dir.file("other.json"), outputSettings(R"({"WARNING": {"enabled": false, "destination": "console"}})"));
    fs::remove(dir.file("a.json"));
    auto named = run(dir, {"a.tlm", "--prog-config", "other.json"});
    EXPECT_EQ(named.exitStatus, 0) << named.output;
    // KorvessaRC.json still disables INFO at this point, so seeing the line proves it was not
    // applied underneath other.json.
    EXPECT_TRUE(contains(named.output, "[INFO] Opening TLM file: a.tlm"));
}

TEST(CliConfiguration, LoadFailuresNameTheFileAndSetTheStatus) {
    test::TempDir dir;
    writeLog(dir, "good.tlm");
    writeLog(dir, "bad.tlm");
    test::writeText(dir.file("bad.json"), "not json at all");

    // A failing per-log configuration skips that log only.
    auto folder = run(dir, {dir.path().string()});
    // One failed log is enough for status 1, even though good.tlm in the same folder was still
    // opened.
    EXPECT_EQ(folder.exitStatus, 1) << folder.output;
    EXPECT_TRUE(contains(folder.output, "[ERROR] Failed to load configuration file " + dir.file("bad.json") +
                                       ": UnifiedConfig error 4: Invalid data at '': "))
        << folder.output;
    EXPECT_FALSE(contains(folder.output, "Opening TLM file: " + dir.file("bad.tlm")));
    EXPECT_TRUE(contains(folder.output, "Opening TLM file: " + dir.file("good.tlm")));

    // A failing program configuration stops before any log.
    test::writeText(dir.file("KorvessaRC.json"), R"({"version": 1})");
    // Valid JSON with a number as its version: the type is checked, not only the syntax.
    auto program = run(dir, {"good.tlm"});
    EXPECT_EQ(program.exitStatus, 1);
    EXPECT_TRUE(contains(program.output, "[ERROR] Failed to load configuration file " + dir.file("KorvessaRC.json") +
                                        ": UnifiedConfig error 2: Type mismatch for 'version': expected String\n"))
        << program.output;
    EXPECT_FALSE(contains(program.output, "Opening TLM file"));

    // Named files that do not exist fail as well.
    fs::remove(dir.file("KorvessaRC.json"));
    auto missingProgram = run(dir, {"good.tlm", "--prog-config", "nowhere.json"});
    EXPECT_EQ(missingProgram.exitStatus, 1);
    EXPECT_TRUE(contains(missingProgram.output, "[ERROR] Failed to load configuration file nowhere.json: "));
    EXPECT_FALSE(contains(missingProgram.output, "Opening TLM file"));

    // With KorvessaRC.json removed, the only configuration that can fail here is the one named on
    // the command line.
    auto missingLog = run(dir, {"good.tlm", "--tlm-config", "nowhere.json"});
    EXPECT_EQ(missingLog.exitStatus, 1);
    EXPECT_TRUE(contains(missingLog.output, "[ERROR] Failed to load configuration file nowhere.json: "));
    EXPECT_FALSE(contains(missingLog.output, "Opening TLM file"));

    // bad.json belongs to the other log by name, but naming it for good.tlm makes this run fail as
    // well.
    auto missingKey = run(dir, {"good.tlm", "--tlm-config", "bad.json"});
    EXPECT_EQ(missingKey.exitStatus, 1);
    test::writeText(dir.file("noversion.json"), R"({"sessionControl": {}})");
    auto noVersion = run(dir, {"good.tlm", "--tlm-config", "noversion.json"});
    EXPECT_EQ(noVersion.exitStatus, 1);
    EXPECT_TRUE(contains(noVersion.output,
                    "[ERROR] Failed to load configuration file noversion.json: UnifiedConfig error 1: Missing required key 'version' at: \n"))
        << noVersion.output;
}
