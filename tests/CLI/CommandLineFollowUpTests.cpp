// korvessarc's answers around flight verdicts, skipped sessions and the
// generated program template: exit status and the lines a user reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ProcessRunner.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;

namespace {

// Counts whole lines equal to `line`: a hit inside a longer line is passed over, because a match
// must begin at the start of the output or after a newline, and end before a newline or at the
// end. The search goes on from the next character, so a rejected hit doesn't hide a later one.
std::size_t countOccurrencesOfLine(const std::string& output, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) {
        const bool startsLine = at == 0 || output[at - 1] == '\n';
        const bool endsLine = at + line.size() == output.size() || output[at + line.size()] == '\n';
        if (startsLine && endsLine) ++count;
    }
    return count;
}

}  // namespace

TEST(KorvessarcFollowUps, ExitStatusesAndLines) {
    test::TempDir dir;
    const std::string log = dir.file("cub.TLM");
    synth::SyntheticFlightOptions options;
    options.seed = 5;
    synth::FlightSpec flight;
    flight.minutes = 2.0;
    synth::FlightSpec ground;
    ground.profile = synth::SessionProfile::ground;
    ground.minutes = 1.0;
    // Session 1 is the flight and session 2 the ground one; the configurations and the expected
    // lines below rely on this order.
    options.sessions = {flight, ground};
    synth::writeFlightLog(log, options);

    // The program template written the way a user would, in the folder the
    // later runs start from.
    auto generated = test::runProcess(test::korvessarcPath(), {"--gen-prog-config"}, dir.path().string());
    // Stops here on failure, since the last case and the report at the end need the template in
    // the folder they start from.
    ASSERT_EQ(generated.exitStatus, 0) << generated.output;

    // Has a version but no sessionControl, so storing verdicts in it is expected to fail with
    // status 1.
    test::writeText(dir.file("no-control.json"), R"({"version": "1.0"})");
    test::writeText(dir.file("second-off.json"), R"({"version": "1.0", "sessionControl": {
        "1": {"sessionEnable": true, "outputEnable": true},
        "2": {"sessionEnable": false, "outputEnable": true}}})");

    // The two literals join into one line without a break, which the whole-line count needs.
    const std::string notStored =
        "[INFO] Flight verdicts were not stored: this log has no per-log configuration file "
        "(create it with --gen-tlm-config, e.g. together with --detect-flight)";
    const std::string skipSecond = "[INFO] Skipping session 2 (sessionEnable is false)";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> linesOnce;  // each exactly once
        std::vector<std::string> absent;     // text found nowhere
    };
    const Case cases[] = {
        {{log, "--detect-flight"}, 0, {notStored}, {"[ERROR]"}},
        {{log, "--detect-flight", "--tlm-config", dir.file("no-control.json")},
         1,
         {},
         {"Flight verdicts were not stored"}},
        {{log, "-c", "--tlm-config", dir.file("second-off.json")}, 0, {skipSecond}, {"[ERROR]"}},
        {{log, "-g", "--tlm-config", dir.file("second-off.json")}, 0, {skipSecond}, {"[ERROR]"}},
        // Every value the template asks the final summary for is printed.
        {{log}, 0, {}, {"never recorded", "[ERROR]"}},
    };
    for (const Case& c : cases) {
        std::string trace;
        // Only the last path component goes into the trace: the log shows as cub.TLM, and the
        // options stay as they are.
        for (const std::string& arg : c.args) trace += std::filesystem::path(arg).filename().string() + " ";
        SCOPED_TRACE(trace);
        auto result = test::runProcess(test::korvessarcPath(), c.args, dir.path().string());
        EXPECT_EQ(result.exitStatus, c.status) << result.output;
        for (const std::string& line : c.linesOnce) {
            EXPECT_EQ(countOccurrencesOfLine(result.output, line), 1u) << line << "\n" << result.output;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(result.output.find(text), std::string::npos) << text << "\n" << result.output;
        }
    }

    // Runs the second case again for its error line, which is expected twice for this log of two
    // sessions and so can't go into linesOnce.
    auto invalid = test::runProcess(test::korvessarcPath(), {log, "--detect-flight", "--tlm-config",
                                                             dir.file("no-control.json")},
                                    dir.path().string());
    EXPECT_EQ(countOccurrencesOfLine(invalid.output, "[ERROR] Cannot update session: Invalid TCF format"), 2u)
        << invalid.output;

    auto report = test::runProcess(test::korvessarcPath(), {log}, dir.path().string());
    const std::size_t line = report.output.find("[SUMMARY] Session 1: ");
    ASSERT_NE(line, std::string::npos) << report.output;
    // Cuts the report down to session 1's line, so a value printed for session 2 can't satisfy the
    // checks. If no newline follows, the length is huge and substr stops at the end of the output.
    const std::string session1 = report.output.substr(line, report.output.find('\n', line) - line);
    for (const char* value : {"ESC Voltage(min)=", "ESC Voltage(max)=", "ESC Current(max)=", "ESC TempFET(max)=",
                              "RX_TELEM RXVoltage(min)=", "RX_TELEM RXVoltage(max)=", "RX_TELEM Holds(last)="}) {
        EXPECT_NE(session1.find(value), std::string::npos) << value << "\n" << session1;
    }
}
