/*
 * Runs the korvessarc executable as a separate process and checks its exit status and printed
 * text. One test goes through command line mistakes and unusable inputs; the other gives it a
 * folder of small synthetic logs and follows the report from log to log. Expected texts are
 * searched for within the output, so other lines around them do no harm.
 */
#include <gtest/gtest.h>

#include <random>

#include "Core/Configuration/InputHandler.hpp"
#include "support/ProcessRunner.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

namespace {

std::string writeSmallLog(const test::TempDir& dir, const std::string& name) {
    synth::SynthSession a = synth::simpleSession("Cub", 100, 10);
    synth::SynthSession b = a;
    b.modelName = "Cub 2";
    b.modelTypeCode = 1;
    // Keeps the first three records, two of them ESC, so that the second session's counts (3 and
    // 2) differ from the first's (11 and 10) and a mix-up would show.
    b.records.resize(3);
    synth::writeTLM(dir.file(name), {a, b});
    return dir.file(name);
}

}  // namespace

TEST(Korvessarc, ExitStatusesAndMessages) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "nologs");
    synth::writeBytes(dir.file("empty.TLM"), {});
    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng() & 0x7F);  // no FF FF FF FF blocks
    synth::writeBytes(dir.file("noise.TLM"), noise);

    struct Case { std::vector<std::string> args; int status; std::string expect; };
    // Status 2 stands for a command line mistake and 1 for a path or file that cannot be used. The
    // noise file ends with 0 although an [ERROR] line is printed: it could be read but held no
    // sessions.
    const Case cases[] = {
        {{"--help"}, 0, InputHandler::usageText()},
        {{}, 2, "[ERROR] No input file or directory specified\n" + InputHandler::usageText()},
        {{"-x", dir.file("noise.TLM")}, 2, "[WARNING] Unknown option: -x\n"},
        {{"--tlm-config"}, 2, "[ERROR] --tlm-config requires a file path\n"},
        {{dir.file("missing.TLM")}, 1, "[ERROR] Path not found: " + dir.file("missing.TLM")},
        {{dir.file("nologs")}, 1, "[ERROR] No .tlm files found in directory: " + dir.file("nologs")},
        {{dir.file("empty.TLM")}, 1, "[ERROR] File is empty (0 bytes)"},
        {{dir.file("noise.TLM")}, 0, "[ERROR] No sessions found - cannot parse file"},
    };
    for (const Case& c : cases) {
        auto result = test::runProcess(test::korvessarcPath(), c.args);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_NE(result.output.find(c.expect), std::string::npos) << result.output;
    }
}

TEST(Korvessarc, PrintsTheSessionReportOfEveryLogInAFolder) {
    test::TempDir dir;
    // Written in reverse order and with both spellings of the extension, so the order checked at
    // the end is not that of creation.
    writeSmallLog(dir, "b.TLM");
    writeSmallLog(dir, "a.tlm");
    auto result = test::runProcess(test::korvessarcPath(), {dir.path().string()});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // Each log's report: both sessions with their record counts, then the
    // summary of each session.
    const std::string report =
        "[INFO] Using configuration - filtering enabled sensors only\n"
        "[INFO] \n=== Session #1: Cub ===\n"
        "[INFO] Model: Cub\n"
        "[INFO] Total records in session: 11\n"
        "[INFO] Sensor record counts:\n"
        "[INFO]   ESC: 10\n";
    // The line break stands inside the message, after its tag, so "[INFO] " ends up alone on the
    // line above the header.
    const std::string session2 =
        "[INFO] \n=== Session #2: Cub 2 ===\n"
        "[INFO] Model: Cub 2\n"
        "[INFO] Total records in session: 3\n"
        "[INFO] Sensor record counts:\n"
        "[INFO]   ESC: 2\n";
    const std::string summaries =
        "[SUMMARY] \n=== Session Summaries ===\n"
        "[SUMMARY] Session 1: ESC: 10 records, Max RPM: 0, Max Current: 0.0 A, Max Temp: 0.0°C\n"
        "[SUMMARY] \n"
        "[SUMMARY] Session 2: ESC: 2 records, Max RPM: 0, Max Current: 0.0 A, Max Temp: 0.0°C\n"
        "[SUMMARY] \n";
    auto first = result.output.find(report);
    ASSERT_NE(first, std::string::npos) << result.output;
    // Searching from first + 1 finds only a second copy of the report, the one for the other log.
    EXPECT_NE(result.output.find(report, first + 1), std::string::npos);  // both logs
    EXPECT_NE(result.output.find(session2), std::string::npos);
    EXPECT_NE(result.output.find(summaries), std::string::npos);
    EXPECT_NE(result.output.find("Session 2, t=0:01.10s: ESC: "), std::string::npos);
    // Folder order: a.tlm read and reported before b.TLM is opened.
    const auto openA = result.output.find("Opening TLM file: " + dir.file("a.tlm"));
    const auto openB = result.output.find("Opening TLM file: " + dir.file("b.TLM"));
    ASSERT_NE(openA, std::string::npos);
    ASSERT_NE(openB, std::string::npos);
    // The first report must lie between the two opening lines, which rules out opening both logs
    // before reporting.
    EXPECT_LT(openA, first);
    EXPECT_LT(first, openB);
}
