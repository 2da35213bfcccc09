/*
 * Tests the command line side of the program: parsing arguments, resolving the input to a list of
 * files, deriving default configuration paths and formatting times. parseArguments only records
 * options and complains about their form; validate then looks at the file system and fills
 * inputFiles. Messages go to standard output, so the tests capture it and compare the exact text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/Configuration/InputHandler.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {
// Changes the working directory for one scope. saved is initialised before the constructor body
// runs, so it holds the old directory, and the destructor restores it even when an assertion
// leaves the test early.
struct Cwd {
    fs::path saved = fs::current_path();
    explicit Cwd(const fs::path& p) { fs::current_path(p); }
    ~Cwd() { fs::current_path(saved); }
};
}  // namespace

TEST(InputHandler, ArgumentTable) {
    struct Case {
        std::vector<std::string> args;
        bool help, error, tlmx, gpx, kml, csv, detect;
        std::optional<std::string> input, prog, tlm;
        std::string printed;
    };
    // The booleans stand in the order help, error, tlmx, gpx, kml, csv, detect, and {} means that
    // no path was set. The leading "k" takes the place of the program name and is never treated as
    // input. An unknown option does not stop parsing: in the second row a.tlm and -k still count.
    // With several inputs the last one wins, and the others are listed in the order given.
    const Case cases[] = {
        {{"k", "flight.tlm", "-t", "-g"}, false, false, true, true, false, false, false, "flight.tlm", {}, {}, ""},
        {{"k", "-x", "a.tlm", "-k"}, true, true, false, false, true, false, false, "a.tlm", {}, {}, "[WARNING] Unknown option: -x\n"},
        {{"k", "--prog-config", "p.json", "log.tlm"}, false, false, false, false, false, false, false, "log.tlm", "p.json", {}, ""},
        {{"k", "log.tlm", "--tlm-config"}, true, true, false, false, false, false, false, "log.tlm", {}, {}, "[ERROR] --tlm-config requires a file path\n"},
        {{"k", "a.tlm", "b.tlm", "--export-csv", "--detect-flight"}, false, false, false, false, false, true, true, "b.tlm", {}, {},
         "[WARNING] Only the last input named is processed (b.tlm); ignored: a.tlm. To process several logs, name the "
         "folder that holds them.\n"},
        {{"k", "missing.tlm", "-t", "b.tlm", "c.tlm"}, false, false, true, false, false, false, false, "c.tlm", {}, {},
         "[WARNING] Only the last input named is processed (c.tlm); ignored: missing.tlm, b.tlm. To process several "
         "logs, name the folder that holds them.\n"},
        {{"k", "--help"}, true, false, false, false, false, false, false, {}, {}, {}, ""},
        {{"k"}, false, false, false, false, false, false, false, {}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        // A fresh handler for each row, because parseArguments stores its results in members and
        // flags from an earlier row could otherwise remain.
        InputHandler h;
        test::StdoutCapture capture;
        h.parseArguments(c.args);
        std::string printed = capture.finish();
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "none");
        EXPECT_EQ(h.showHelp, c.help);
        EXPECT_EQ(h.argumentError, c.error);
        EXPECT_EQ(h.exportTLMX, c.tlmx);
        EXPECT_EQ(h.exportGPX, c.gpx);
        EXPECT_EQ(h.exportKML, c.kml);
        EXPECT_EQ(h.exportCSV, c.csv);
        EXPECT_EQ(h.detectFlight, c.detect);
        EXPECT_EQ(h.inputFilePath, c.input);
        EXPECT_EQ(h.programConfigPath, c.prog);
        EXPECT_EQ(h.tlmConfigPath, c.tlm);
        EXPECT_EQ(printed, c.printed);
    }
}

TEST(InputHandler, ValidateWithoutInput) {
    InputHandler gen;
    // Writing a template needs no log, so validation passes without any input path.
    gen.generateProgramTemplate = true;
    EXPECT_TRUE(gen.validate());

    InputHandler none;
    test::StdoutCapture capture;
    EXPECT_FALSE(none.validate());
    std::string out = capture.finish();
    EXPECT_EQ(out, "[ERROR] No input file or directory specified\n" + InputHandler::usageText() + "\n");
}

TEST(InputHandler, FolderInputListsTelemetryLogsInPathOrder) {
    test::TempDir dir;
    // The files are created out of order and with mixed-case extensions. The result must be sorted
    // by path, match the extension in any case and leave out c.txt.
    for (const char* n : {"b.TLM", "a.tlm", "c.txt", "d.Tlm"}) test::writeText(dir.file(n), "x");
    // Declared after dir, so it is destroyed first and the process has left the folder before the
    // folder's own object goes away.
    Cwd cwd(dir.path());
    InputHandler h;
    h.inputFilePath = ".";
    test::StdoutCapture capture;
    ASSERT_TRUE(h.validate());
    std::string out = capture.finish();
    EXPECT_TRUE(h.isDirectory);
    // Read back from the system instead of taken from dir, since the two spellings can differ when
    // the temporary path contains a symbolic link.
    const std::string base = fs::current_path().string();
    EXPECT_EQ(h.inputFiles, (std::vector<std::string>{base + "/a.tlm", base + "/b.TLM", base + "/d.Tlm"}));
    EXPECT_EQ(out, "Found 3 .tlm file(s) in directory\n  - a.tlm\n  - b.TLM\n  - d.Tlm\n");
}

TEST(InputHandler, ValidateFailures) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "empty");
    struct Case { std::string input; std::string line; };
    // A folder without logs is a failure, not an empty success. Both messages repeat the path as
    // it was given.
    const Case cases[] = {
        {dir.file("missing.tlm"), "[ERROR] Path not found: " + dir.file("missing.tlm") + "\n"},
        {dir.file("empty"), "[ERROR] No .tlm files found in directory: " + dir.file("empty") + "\n"},
    };
    for (const Case& c : cases) {
        InputHandler h;
        h.inputFilePath = c.input;
        test::StdoutCapture capture;
        EXPECT_FALSE(h.validate());
        EXPECT_EQ(capture.finish(), c.line);
    }
    // The extension filter applies to folders only: a file named directly is accepted whatever its
    // extension, and its content is not examined here.
    test::writeText(dir.file("any.bin"), "x");
    InputHandler file;
    file.inputFilePath = dir.file("any.bin");
    EXPECT_TRUE(file.validate());
    EXPECT_EQ(file.inputFiles, std::vector<std::string>{dir.file("any.bin")});
}

TEST(InputHandler, DefaultConfigurationPaths) {
    InputHandler h;
    EXPECT_EQ(h.getDefaultTLMConfigPath(std::string("/logs/flight.tlm")), "/logs/flight.json");
    // Without an argument the path is derived from inputFilePath, so there is no answer until that
    // is set. The extension is replaced whatever its case, and the files need not exist.
    EXPECT_FALSE(h.getDefaultTLMConfigPath().has_value());
    h.inputFilePath = "/x/y.TLM";
    EXPECT_EQ(h.getDefaultTLMConfigPath(), "/x/y.json");
    // The program configuration is looked for in the working directory, not beside the log in /x.
    EXPECT_EQ(h.getDefaultProgramConfigPath(), (fs::current_path() / "KorvessaRC.json").string());
}

TEST(InputHandler, UsageTextShape) {
    const std::string& usage = InputHandler::usageText();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(usage.rfind("Korvessa RC - RC Telemetry File Analyzer\n\nUsage:\n", 0), 0u);
    EXPECT_TRUE(usage.ends_with("\nFor more information, see the README or documentation."));
    // The line that looks blank holds four spaces, so trimming trailing whitespace in the usage
    // text would fail this check.
    EXPECT_NE(usage.find("\n    \n    <filename>.json          TLM-specific"), std::string::npos);
    EXPECT_NE(usage.find("    --export-csv, -c         Export telemetry data to CSV format (csvSummary in PCF, else default columns)\n"),
              std::string::npos);
}

TEST(DataValidator, FormatTimeForTCF) {
    DataValidator v(nullptr);
    // 75.5 seconds is one minute and 15.5 seconds. Hours appear only when there are some, and the
    // minutes are then padded to two digits: 3725.25 gives 1:02:05.25. Negative times are shown as
    // zero.
    EXPECT_EQ(v.formatTimeForTCF(75.5), "1:15.50");
    EXPECT_EQ(v.formatTimeForTCF(3725.25), "1:02:05.25");
    EXPECT_EQ(v.formatTimeForTCF(0), "0:00.00");
    EXPECT_EQ(v.formatTimeForTCF(-3), "0:00.00");
    // The per-log file's own conversion: no hundredth lost below a whole
    // one, and a carry into the second, minute and hour.
    const std::pair<double, const char*> carries[] = {
        {121160 / 100.0, "20:11.60"}, {59.995, "0:59.99"},          {60.0 - 1e-11, "1:00.00"},
        {1022.995, "17:02.99"},       {1023.0 - 1e-10, "17:03.00"}, {3599.995, "59:59.99"},
        {3600.0 - 1e-10, "1:00:00.00"},
    };
    // Hundredths are cut off, not rounded, so 59.995 stays at 0:59.99. A value only a rounding
    // error below a whole hundredth counts as having reached it: 60.0 - 1e-11 gives 1:00.00, and
    // the carry must never leave 60 in the seconds place.
    for (const auto& [seconds, text] : carries) EXPECT_EQ(v.formatTimeForTCF(seconds), text) << seconds;
}
