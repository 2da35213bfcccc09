/*
 * Feeds TLMX logs to the command line inside the test process and looks at the exit status and the
 * captured standard output. A shared two-session document is written to a temporary folder, and
 * one helper runs the program object on it, with or without record dumps. The last test skips the
 * command line and calls openTLMXLog directly, to see the decoded values and the exception behind
 * the printed errors.
 */
#include "CLI/TLMXInput.hpp"

#include <gtest/gtest.h>

#include <string>

#include "CLI/Korvessarc.hpp"
#include "Parsers/TLMX/TLMXError.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using test::TempDir;

// Session 1 holds a fully described sensor and one of type "unknown" that has only a sensor id;
// session 2 has an empty modelType and a record with text instead of attributes. The differing
// record counts, 2 and 1, show which session a lookup returned.
const char* const kTLMXCommandLineLog =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<telemetry xmlns=\"urn:veltrana:tlmx:1\" version=\"1.0\" generator=\"Veltrana 1.0\" "
    "created=\"2026-05-04T13:07:09Z\">\n"
    "  <metadata>\n"
    "    <source>Cub.TLM</source>\n"
    "    <sessions count=\"2\">\n"
    "      <session number=\"1\" model=\"Cub\" modelType=\"Fixed Wing\" records=\"2\" source=\"Cub.TLM\"/>\n"
    "      <session number=\"2\" model=\"Cub\" records=\"1\" source=\"Cub.TLM\"/>\n"
    "    </sessions>\n"
    "    <notes>Converted from telemetry file via universal protocol</notes>\n"
    "  </metadata>\n"
    "  <session id=\"session_1\" number=\"1\">\n"
    "    <metadata>\n"
    "      <model>Cub</model>\n"
    "      <modelType>Fixed Wing</modelType>\n"
    "      <bindInfo>DSMX</bindInfo>\n"
    "    </metadata>\n"
    "    <records>\n"
    "      <sensor type=\"varioaltimeter\" timestamp=\"150\" altitude=\"123\" deltaAltitude_0250ms=\"1\" "
    "deltaAltitude_0500ms=\"2\" deltaAltitude_1000ms=\"3\" deltaAltitude_1500ms=\"4\" deltaAltitude_2000ms=\"5\" "
    "deltaAltitude_3000ms=\"6\"/>\n"
    "      <sensor type=\"unknown\" timestamp=\"200\" sensorId=\"0x7C\"/>\n"
    "    </records>\n"
    "  </session>\n"
    "\n"
    "  <session id=\"session_2\" number=\"2\">\n"
    "    <metadata>\n"
    "      <model>Cub</model>\n"
    "      <modelType></modelType>\n"
    "      <bindInfo>DSM2</bindInfo>\n"
    "    </metadata>\n"
    "    <records>\n"
    "      <sensor type=\"text_generator\" timestamp=\"300\">Line 1: hello</sensor>\n"
    "    </records>\n"
    "  </session>\n"
    "\n"
    "</telemetry>\n";

struct TLMXCommandLineRun {
    int status;
    std::string out;
};

// Takes the arguments by value because the program name is inserted in front of them, as in a real
// argument list.
TLMXCommandLineRun runKorvessarcOnTLMX(std::vector<std::string> arguments) {
    test::StdoutCapture capture;
    int status;
    {
        // The inner block destroys the program before the capture is finished, so anything it
        // prints while shutting down still lands in the result.
        cli::Korvessarc program;
        arguments.insert(arguments.begin(), "korvessarc");
        status = program.run(arguments);
    }
    return {status, capture.finish()};
}

TEST(TLMXCommandLine, PrintsTheSessionsOfATLMXLog) {
    TempDir dir;
    const std::string path = dir.file("Cub.tlmx");
    test::writeText(path, kTLMXCommandLineLog);
    TLMXCommandLineRun run = runKorvessarcOnTLMX({path});
    EXPECT_EQ(run.status, cli::kSuccess) << run.out;
    // The command line prints the session report for every format.
    const auto first = run.out.find("=== Session #1: Cub ===");
    // An ASSERT, because the next search starts at this position; that search then also proves
    // that session 2 comes after session 1.
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("=== Session #2: Cub ===", first), std::string::npos) << run.out;
    // A dumped record starts its line with the session number and "t=", so this prefix would
    // betray one from session 1.
    EXPECT_EQ(run.out.find("\n1, t="), std::string::npos) << "records only with --dump-records";
}

TEST(TLMXCommandLine, DumpRecordsShowsEveryRecordWithItsRebuiltPayload) {
    TempDir dir;
    // The extension is in capitals here, so its case must not matter.
    const std::string path = dir.file("Cub.TLMX");
    test::writeText(path, kTLMXCommandLineLog);
    TLMXCommandLineRun run = runKorvessarcOnTLMX({"--dump-records", path});
    EXPECT_EQ(run.status, cli::kSuccess) << run.out;
    // Timestamps count hundredths of a second: 150 becomes 0:01.50.
    EXPECT_NE(run.out.find("\n1, t=0:01.50: VarioAltimeter: "), std::string::npos) << run.out;
    // The unknown record keeps the sensor id it was written with (0x7C).
    EXPECT_NE(run.out.find("\n1, t=0:02.00: Session Start: (no payload)\n"), std::string::npos) << run.out;
    // The text inside the element is not turned back into payload bytes, so the record appears
    // with none.
    EXPECT_NE(run.out.find("\n2, t=0:03.00: Text Generator: (no payload)\n"), std::string::npos) << run.out;
}

TEST(TLMXCommandLine, MalformedLogFailsWithTheReadersText) {
    TempDir dir;
    const std::string path = dir.file("broken.tlmx");
    // The session element is still open when telemetry is closed, which the XML parser reports as
    // a mismatched tag.
    test::writeText(path, "<telemetry><session></telemetry>");
    TLMXCommandLineRun run = runKorvessarcOnTLMX({path});
    EXPECT_EQ(run.status, cli::kFailure) << run.out;
    EXPECT_NE(run.out.find("[ERROR] Failed to read " + path + ": XML parsing error: mismatched tag"),
              std::string::npos)
        << run.out;
}

TEST(TLMXCommandLine, OpenTLMXLogGivesTheAdapterOrTheReadersError) {
    TempDir dir;
    const std::string path = dir.file("Cub.tlmx");
    test::writeText(path, kTLMXCommandLineLog);
    auto logger = std::make_shared<test::RecordingLogger>();
    std::shared_ptr<TelemetryParserProtocol> log = cli::openTLMXLog(path, logger, nullptr);
    ASSERT_TRUE(log);
    ASSERT_EQ(log->sessions().size(), 2u);
    // Sessions are numbered from 1 here: two records come back, whereas session 2 has just one.
    auto records = log->getSessionRecords(1);
    ASSERT_EQ(records.size(), 2u);
    auto vario = log->parseSensorData(*records[0]);
    ASSERT_TRUE(vario);
    // The altitude attribute has gone from text to a raw record and back through the decoder.
    // std::get would throw if the record had been decoded as another sensor.
    EXPECT_EQ(std::get<VariometerData>(*vario).altitude, 123);

    try {
        // Reaching the line after this call means nothing was thrown; an exception of another type
        // would escape the catch and fail the test as well.
        cli::openTLMXLog(dir.file("absent.tlmx"), logger, nullptr);
        ADD_FAILURE() << "a missing file must fail";
    } catch (const TLMXError& e) {
        EXPECT_STREQ(e.what(), "TLMX file not found");
    }
}

}  // namespace
}  // namespace veltrana
