/*
 * Runs the program in-process on a temporary file, once with random bytes and once with a
 * synthetic session, and checks its captured standard output for the no-session warning.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "CLI/Korvessarc.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

// A file that holds no log is no failure, but it must say so, once, and never
// read as a log that was read.
TEST(NoSessionWarning, AFileWithoutSessionsGetsOneWarningNamingIt) {
    // The fixed seed yields the same 3000 bytes on each run, so the outcome can't vary by chance.
    std::mt19937 random(55);
    std::vector<std::uint8_t> noise(3000);
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
    test::TempDir dir;
    const std::string path = dir.file("random.TLM");
    synth::writeBytes(path, noise);

    test::StdoutCapture capture;
    cli::Korvessarc program;
    EXPECT_EQ(program.run({"korvessarc", path}), cli::kSuccess);
    const std::string out = capture.finish();
    EXPECT_EQ(test::occurrences(out, "[WARNING] " + path + " holds no telemetry session this program can read\n"), 1u);
    // With the exact line already counted once, a total of one rules out a second warning in other
    // words.
    EXPECT_EQ(test::occurrences(out, "[WARNING]"), 1u);
    EXPECT_FALSE(test::contains(out, "[SUCCESS]"));
}

TEST(NoSessionWarning, ALogWithSessionsGetsNone) {
    test::TempDir dir;
    const std::string path = dir.file("one.TLM");
    synth::writeTLM(path, {synth::simpleSession("Cub", 100, 3, 0x20)});
    test::StdoutCapture capture;
    cli::Korvessarc program;
    EXPECT_EQ(program.run({"korvessarc", path}), cli::kSuccess);
    // Looks for the phrase alone, so a different warning would not fail this test.
    EXPECT_FALSE(test::contains(capture.finish(), "holds no telemetry session"));
}
