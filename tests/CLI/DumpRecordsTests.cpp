/*
 * Checks the record dump at two levels: how the option is taken out of an argument list, and what
 * a whole program run prints with and without it. The runs happen inside the test process, so
 * standard output is captured while they last. Both read the same two-session log and pick dump
 * lines out of the normal report by their leading digit, which is the session number.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "CLI/DumpRecords.hpp"
#include "CLI/Korvessarc.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

namespace {

using synth::makeRecord;

std::string writeFixture(const test::TempDir& dir) {
    synth::SynthSession first;
    first.modelName = "Dumper";
    // Times are in hundredths of a second, and the dump counts from the session's start: 23725 -
    // 5000 = 18725, printed as 3:07.25.
    first.records = {
        synth::sessionStartRecord(5000),
        makeRecord(5001, 0x20, {0x03, 0xE8, 0x04, 0x9C, 0x00, 0xFA, 0x11, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 201, 50}),
        makeRecord(23725, 0x7A, {0x05, 0xDC}, 2),  // the third radio input record carries nothing
    };
    synth::SynthSession second;
    second.modelName = "Dumper";
    // 360000 hundredths after the start is exactly one hour, which makes the dump show an hours
    // field, 1:00:00.00.
    second.records = {
        synth::sessionStartRecord(400000),
        makeRecord(400000 + 360000, 0x7E, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}),
    };
    const std::string path = dir.file("dump.tlm");
    synth::writeTLM(path, {first, second});
    return path;
}

// Works only while no other line of the report begins with a digit.
std::vector<std::string> linesStartingWithDigit(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(DumpRecords, OptionIsTakenOutBeforeTheOptionHandler) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
        bool found;
    };
    const Case cases[] = {
        {{"korvessarc", "a.tlm", "--dump-records"}, {"korvessarc", "a.tlm"}, true},
        {{"korvessarc", "--dump-records", "a.tlm", "-t"}, {"korvessarc", "a.tlm", "-t"}, true},
        {{"korvessarc", "a.tlm"}, {"korvessarc", "a.tlm"}, false},
        {{"--dump-records"}, {"--dump-records"}, false},  // the program name is never an option
        // A configuration path that happens to read like the option stays a path.
        {{"korvessarc", "a.tlm", "--prog-config", "--dump-records"}, {"korvessarc", "a.tlm", "--prog-config", "--dump-records"}, false},
        {{"korvessarc", "a.tlm", "--tlm-config", "x.json", "--dump-records"}, {"korvessarc", "a.tlm", "--tlm-config", "x.json"}, true},
    };
    for (const Case& c : cases) {
        // The call edits the list in place, so it gets a copy and the case stays as written.
        std::vector<std::string> args = c.in;
        EXPECT_EQ(cli::takeDumpRecordsOption(args), c.found);
        EXPECT_EQ(args, c.out);
    }
}

TEST(DumpRecords, PrintsOneLinePerRecordOfEverySession) {
    test::TempDir dir;
    const std::string path = writeFixture(dir);
    test::StdoutCapture capture;
    cli::Korvessarc program;
    const int status = program.run({"korvessarc", "--dump-records", path});
    const std::string out = capture.finish();
    EXPECT_EQ(status, cli::kSuccess);
    EXPECT_EQ(out.find("Unknown option"), std::string::npos);
    EXPECT_NE(out.find("=== Session #1: Dumper ==="), std::string::npos);  // the normal report still comes

    // The ESC line follows from the fixture's bytes: 0x049C is 1180, shown as 11.80V; 0x11A0 is
    // 4512, shown as 45.12A; 201 and 50 in half percent steps give 100% and 25%. Fields filled
    // with 0xFF print n/a.
    const std::vector<std::string> expected = {
        "1, t=0:00.00: Session Start: (no payload)",
        "1, t=0:00.01: ESC: RPM: 1428 (14 poles), Voltage: 11.80V, Current: 45.12A, Temp FET: 25.0°C, "
        "Temp BEC: n/a, Current BEC: n/a, Voltage BEC: n/a, Throttle: 100%, Power: 25%, Fuel: n/a",
        "1, t=3:07.25: Radio Input: (no payload)",
        "2, t=0:00.00: Session Start: (no payload)",
        "2, t=1:00:00.00: Standard Telemetry: Uptime: N/A, Voltage: N/A, Temperature: N/A, dBm_A: n/a, RSSI: n/a",
    };
    EXPECT_EQ(linesStartingWithDigit(out), expected);
}

TEST(DumpRecords, NothingIsDumpedWithoutTheOption) {
    test::TempDir dir;
    const std::string path = writeFixture(dir);
    test::StdoutCapture capture;
    cli::Korvessarc program;
    EXPECT_EQ(program.run({"korvessarc", path}), cli::kSuccess);
    EXPECT_TRUE(linesStartingWithDigit(capture.finish()).empty());
}
