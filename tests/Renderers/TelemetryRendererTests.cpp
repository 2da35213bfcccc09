/*
 * Runs the session report end to end and compares the lines it logs. Synthetic sessions are
 * written to a TLM file in a temporary folder, parsed back and rendered into a recording logger,
 * whose lines are checked whole or in part. A configuration given as JSON decides which sessions,
 * sensors and message types appear and whether the summary has its fixed or its configured form.
 * Two tests deal with the GPS debug hook instead, a process-wide function that has to be cleared
 * before a test ends. The last ones check the fixed summary's GPS figures with and without data
 * lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Renderers/SessionStatistics.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "support/RecordingLogger.hpp"
#include "support/SynthPayloads.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using veltrana::test::reportAccel, veltrana::test::reportChannels, veltrana::test::reportESC,
    veltrana::test::reportFix, veltrana::test::synthRecord, veltrana::test::reportStatus,
    veltrana::test::reportTelemetry;

namespace {

// Session 1 "Cub": ESC, radio input halves, a null-sensor record, a GPS fix
// without any status; session 2 "Cub 2": receiver telemetry and an accelerometer.
std::vector<synth::SynthSession> reportSessions() {
    // The total of 8 includes the start record and the one with sensor 0x00, but neither gets a
    // count line: 2 ESC + 1 GPS + 3 radio = 6. Stamps are hundredths of a second and are shown as
    // they are, not counted from the session start, so 6012 reads 1:00.12 although the session
    // starts at 100.
    synth::SynthSession a;
    a.modelName = "Cub";
    a.records = {
        synth::sessionStartRecord(100),
        synthRecord(6012, 0x20, reportESC(1000, 4512)),
        synthRecord(6013, 0x00, synth::Payload{}),
        synthRecord(6020, 0x7A, reportChannels(1000), 0),
        synthRecord(6021, 0x7A, reportChannels(2000), 1),
        synthRecord(6022, 0x7A, reportChannels(3000), 0),
        synthRecord(366012, 0x16, reportFix(47.5, 8.25, 512.3)),
        synthRecord(366020, 0x20, reportESC(0xFFFF, 0xFFFF)),
    };
    // Max G is the largest single axis without its sign, here 310 hundredths = 3.1; the length of
    // all three axes together would be about 3.4. The lower signal, -55, becomes the minimum.
    synth::SynthSession b;
    b.modelName = "Cub 2";
    b.records = {
        synth::sessionStartRecord(500),
        synthRecord(510, 0x7E, reportTelemetry(-40)),
        synthRecord(520, 0x7E, reportTelemetry(-55)),
        synthRecord(530, 0x14, reportAccel(120, -310, 45)),
    };
    return {a, b};
}

// What one report needs and leaves behind. The manager stays null when no configuration is given,
// and the logger stays reachable after rendering so that a test can look for single lines.
struct ReportRun {
    std::shared_ptr<test::RecordingLogger> logger = std::make_shared<test::RecordingLogger>();
    std::shared_ptr<ConfigurationManager> manager;
    std::shared_ptr<TLMParserWrapper> log;
};

// Writes the sessions as a TLM file, parses it and wraps the parser for the renderer. The file
// name matters: the default one holds 20240517, which the configured summary prints as 2024-05-17,
// so a test that wants no date passes another name.
ReportRun readReportLog(const test::TempDir& dir, const std::vector<synth::SynthSession>& sessions,
                        const std::optional<std::string>& configJson, const std::string& name = "flight_20240517.tlm") {
    ReportRun run;
    synth::writeTLM(dir.file(name), sessions);
    // The parser gets a logger of its own, so that its messages do not mix into the lines the
    // tests compare.
    auto quiet = std::make_shared<OutputLogger>();
    quiet->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(quiet);
    parser->parseFile(dir.file(name));
    run.log = std::make_shared<TLMParserWrapper>(parser);
    if (configJson) {
        run.manager = std::make_shared<ConfigurationManager>();
        run.manager->loadConfigurationDocument(OrderedJson::parse(*configJson), std::nullopt);
        run.logger->setConfigurationManager(run.manager);
    }
    return run;
}

// Returns a copy of the lines, while run.logger keeps them for later lookups; the renderer itself
// lives for one statement.
std::vector<std::string> renderReport(const ReportRun& run) {
    TelemetryRenderer(run.log, run.logger, run.manager).printSessionDetails();
    return run.logger->lines;
}

// Text of reportESC(1000, 4512): 1000 * 10 * 2 / 14 poles = 1428.57, cut to 1428, and 4512
// hundredths = 45.12 A. The fixed summary shows the stored 1000 instead. The remaining figures are
// what reportESC fills in by itself.
const std::string kESCDescription1 =
    "RPM: 1428 (14 poles), Voltage: 11.80V, Current: 45.12A, Temp FET: 25.0°C, Temp BEC: n/a, Current BEC: n/a, "
    "Voltage BEC: n/a, Throttle: 100%, Power: 25%, Fuel: n/a";

}  // namespace

TEST(TelemetryRenderer, ReportWithoutConfigurationIsExact) {
    test::TempDir dir;
    ReportRun run = readReportLog(dir, reportSessions(), std::nullopt);
    const std::vector<std::string> lines = renderReport(run);
    const std::vector<std::string> expected = {
        "[INFO] Using configuration - filtering enabled sensors only",
        "[INFO] \n=== Session #1: Cub ===",
        "[INFO] Model: Cub",
        "[INFO] Total records in session: 8",
        "[INFO] Sensor record counts:",
        "[INFO]   ESC: 2",
        "[INFO]   GPS Location: 1",
        "[INFO]   Radio Input: 3",
        "Session 1, t=1:00.12s: ESC: " + kESCDescription1,
        "Session 1, t=1:00.20s: Radio Input Record 0: Ch1=1000, Ch2=1001, Ch3=1002, Ch4=1003, Ch5=1004, Ch6=1005, Ch7=1006",
        "Session 1, t=1:00.21s: Radio Input Record 1: Ch1=2000, Ch2=2001, Ch3=2002, Ch4=2003, Ch5=2004, Ch6=2005, Ch7=2006",
        "Session 1, t=1:00.22s: Radio Input Record 0: Ch1=3000, Ch2=3001, Ch3=3002, Ch4=3003, Ch5=3004, Ch6=3005, Ch7=3006",
        "Session 1, t=1:01:00.12s: GPS Location: " + lines.at(12).substr(lines.at(12).find("GPS Location: ") + 14),
        "Session 1, t=1:01:00.20s: ESC: " + lines.at(13).substr(lines.at(13).find("ESC: ") + 5),
        "[INFO] \n=== Session #2: Cub 2 ===",
        "[INFO] Model: Cub 2",
        "[INFO] Total records in session: 4",
        "[INFO] Sensor record counts:",
        "[INFO]   Accelerometer: 1",
        "[INFO]   Standard Telemetry: 2",
        "Session 2, t=0:05.10s: Standard Telemetry: Uptime: N/A, Voltage: N/A, Temperature: N/A, dBm_A: n/a, RSSI: -40",
        "Session 2, t=0:05.20s: Standard Telemetry: Uptime: N/A, Voltage: N/A, Temperature: N/A, dBm_A: n/a, RSSI: -55",
        "Session 2, t=0:05.30s: Accelerometer: " + lines.at(22).substr(lines.at(22).find("Accelerometer: ") + 15),
        "[SUMMARY] \n=== Session Summaries ===",
        // No GPS status: no speed, the altitude is the location's alone;
        // the RPM is the stored value, 0xFFFF left out.
        "[SUMMARY] Session 1: GPS: 1 records, Max Alt: 512.3 m, Min Alt: 512.3 m, ESC: 2 records, Max RPM: 1000, "
        "Max Current: 45.1 A, Max Temp: 25.0°C",
        "[SUMMARY] ",
        "[SUMMARY] Session 2: Accel: 1 records, Max G: 3.1, RX: 2 records, Min Signal B: -55 dBm",
        "[SUMMARY] ",
    };
    EXPECT_EQ(lines, expected);
}

// Sensors send the same bytes over and over. Each such record still has its
// line and counts for the summary; a record between them that gives no
// line (a radio input's third part) does not stand for the one before.
TEST(TelemetryRenderer, RepeatedRecordsReadAsEveryOtherRecord) {
    // All five telemetry records count in the summary, repeats included, and -55 is the lowest
    // signal. The radio records at 525 and 527 carry the same part and channels, with a part-2
    // record between them.
    synth::SynthSession session;
    session.modelName = "Cub";
    session.records = {
        synth::sessionStartRecord(500),
        synthRecord(510, 0x7E, reportTelemetry(-40)),
        synthRecord(520, 0x7E, reportTelemetry(-40)),
        synthRecord(525, 0x7A, reportChannels(1000), 0),
        synthRecord(526, 0x7A, reportChannels(1000), 2),
        synthRecord(527, 0x7A, reportChannels(1000), 0),
        synthRecord(530, 0x7E, reportTelemetry(-55)),
        synthRecord(540, 0x7E, reportTelemetry(-40)),
        synthRecord(550, 0x7E, reportTelemetry(-40)),
    };
    test::TempDir dir;
    ReportRun run = readReportLog(dir, {session}, std::nullopt);
    std::vector<std::string> lines = renderReport(run);
    // Drops the header up to the first data line; rfind(..., 0) == 0 is a starts-with test.
    // Without any data line the list would end up empty and the comparison would fail.
    lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(),
                                            [](const std::string& line) { return line.rfind("Session 1, t=", 0) == 0; }));
    const std::string channels = "Ch1=1000, Ch2=1001, Ch3=1002, Ch4=1003, Ch5=1004, Ch6=1005, Ch7=1006";
    auto telemetry = [](const char* time, const char* rssi) {
        return std::string("Session 1, t=0:") + time + "s: Standard Telemetry: Uptime: N/A, Voltage: N/A, "
               "Temperature: N/A, dBm_A: n/a, RSSI: " + rssi;
    };
    // The number after "Radio Input Record" is not the part stored in the payload: both printed
    // records carry part 0, yet they read 0 and 1. It fits a number that swaps between 0 and 1
    // with each printed radio line, as the 0, 1, 0 of the exact report does; the part-2 record
    // does not move it.
    const std::vector<std::string> expected = {
        telemetry("05.10", "-40"),
        telemetry("05.20", "-40"),
        "Session 1, t=0:05.25s: Radio Input Record 0: " + channels,
        "Session 1, t=0:05.27s: Radio Input Record 1: " + channels,
        telemetry("05.30", "-55"),
        telemetry("05.40", "-40"),
        telemetry("05.50", "-40"),
        "[SUMMARY] \n=== Session Summaries ===",
        "[SUMMARY] Session 1: RX: 5 records, Min Signal B: -55 dBm",
        "[SUMMARY] ",
    };
    EXPECT_EQ(lines, expected);
}

TEST(TelemetryRenderer, TimeTextHasAnHourFieldFromOneHour) {
    // Ticks are hundredths of a second. 359999 and 360000 lie on either side of the hour, from
    // which the minutes have two digits. The largest 32-bit value is 42949672.95 s = 11930 h 27
    // min 52.95 s, so the hours must neither wrap at a day nor be cut to two digits.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0:00.00"}, {6012, "1:00.12"}, {359999, "59:59.99"}, {360000, "1:00:00.00"}, {366012, "1:01:00.12"},
        {4294967295u, "11930:27:52.95"},
    };
    for (const auto& [ticks, text] : cases) EXPECT_EQ(sessionTimeText(ticks), text) << ticks;
}

TEST(TelemetryRenderer, OutputDisabledSessionGetsOnlyTheTwoSkipLines) {
    test::TempDir dir;
    ReportRun run = readReportLog(dir, reportSessions(), R"({"version": "1.0", "sessionControl": {
        "1": {"sessionEnable": true, "outputEnable": false}}})");
    const std::vector<std::string> lines = renderReport(run);
    EXPECT_EQ(lines.at(1), "[DEBUG] Skipping DATA output for session 1 (outputEnable=false in TCF)");
    EXPECT_EQ(lines.at(2), "[INFO] \n=== Session #2: Cub 2 ===");
    EXPECT_TRUE(run.logger->has("[DEBUG] Skipping summary for session 1 (outputEnable=false in TCF)"));
    for (const std::string& line : lines) EXPECT_EQ(line.find("Session 1,"), std::string::npos) << line;
    EXPECT_TRUE(run.logger->has("[SUMMARY] Session 2: Accel: 1 records, Max G: 3.1, RX: 2 records, Min Signal B: -55 dBm"));
}

TEST(TelemetryRenderer, DisabledSensorsAndDataTypeLeaveNoDataLines) {
    test::TempDir dir;
    // The radio is filtered out; the ESC still counts in the record counts.
    ReportRun filtered = readReportLog(dir, reportSessions(), R"({"version": "1.0",
        "sensorFilter": {"RADIO_INPUT": {"enabled": false, "fields": []}}})");
    for (const std::string& line : renderReport(filtered)) EXPECT_EQ(line.find("Radio Input Record"), std::string::npos);
    // The counts do not go by the sensor filter: all 3 radio records are listed although none is
    // printed.
    EXPECT_TRUE(filtered.logger->has("[INFO]   Radio Input: 3"));

    // DATA switched off: the report has no data line, and no record was
    // decoded for one (only the summary pass decodes).
    test::TempDir dir2;
    ReportRun quiet = readReportLog(dir2, reportSessions(), R"({"version": "1.0", "outputSettings": {"format": "text",
        "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}})");
    const auto lines = renderReport(quiet);
    for (const std::string& line : lines) EXPECT_NE(line.rfind("Session 1, t=", 0), 0u) << line;
    EXPECT_TRUE(quiet.logger->has("[INFO]   ESC: 2"));
}

TEST(TelemetryRenderer, ConfiguredFinalSummaryIsExact) {
    test::TempDir dir;
    synth::SynthSession s;
    s.modelName = "Cub";
    // Only the fix at 400 is tracked: it follows a status with a clock and comes before the one at
    // 500 whose clock is 0. So the latitude's minimum and maximum are both 47.5; 47.499 or 47.501
    // would mean that a fix was taken at the wrong time. The status altitude of 1100 gives an
    // AltitudeHigh of 1, its whole thousands. For the ESC, 700 and 1400 become 1000 and 2000 RPM,
    // the third argument gives the VoltageBEC minimum of 59, and 1500 is the last current, 15.00.
    s.records = {
        synth::sessionStartRecord(100),
        // A fix before any status with a usable fix: position not tracked.
        synthRecord(200, 0x16, reportFix(47.499, 8.5, 100.0)),
        synthRecord(300, 0x17, reportStatus(6, 1234500, 1100.0)),
        synthRecord(400, 0x16, reportFix(47.5, 8.5, 120.5)),
        // A status without a clock: positions stop being tracked.
        synthRecord(500, 0x17, reportStatus(8, 0)),
        synthRecord(600, 0x16, reportFix(47.501, 8.5, 130.0)),
        synthRecord(700, 0x20, reportESC(700, 2000, 61)),
        synthRecord(800, 0x20, reportESC(1400, 1500, 59)),
        synthRecord(900, 0x7E, reportTelemetry(-40)),
    };
    // Analyses may be one string or a list and match in any letter case: "MAX" prints as max. An
    // unknown one such as "average" costs a debug line and the others still run. Sensor names are
    // stricter: "esc" finds nothing, though the date item works here in lower case and in capitals
    // in the next test.
    ReportRun run = readReportLog(dir, {s}, R"({"version": "1.0",
        "sensorFilter": {"STANDARD_TELEM": {"enabled": false, "fields": []}},
        "finalSummary": {"items": [
            {"sensor": "date", "fields": {}},
            {"sensor": "ESC", "fields": {"RPM": ["MAX", "average"], "VoltageBEC": "min", "Current": ["last"]}},
            {"sensor": "GPS_LOC", "fields": {"Latitude": ["min", "max"]}},
            {"sensor": "GPS_STATS", "fields": {"AltitudeHigh": "max"}},
            {"sensor": "esc", "fields": {"RPM": ["max", "min"]}}
        ]}})");
    const std::vector<std::string> lines = renderReport(run);
    auto summaryStart = std::find(lines.begin(), lines.end(), "[SUMMARY] \n=== Session Summaries (PCF-Configured) ===");
    ASSERT_NE(summaryStart, lines.end());
    const std::vector<std::string> summary(summaryStart, lines.end());
    const std::string sessionLine = "Session 1: Date: 2024-05-17  ESC RPM(max)=2000  ESC VoltageBEC(min)=59.00  "
                                    "ESC Current(last)=15.00  GPS_LOC Latitude(min)=47.500000  "
                                    "GPS_LOC Latitude(max)=47.500000  GPS_STATS AltitudeHigh(max)=1";
    // STANDARD_TELEM is reported as skipped and still named among the sensors found, so that list
    // does not go by the filter. The 5 configured sensors include date and both spellings of ESC.
    // esc.RPM appears once at the end although both of its analyses failed.
    const std::vector<std::string> expected = {
        "[SUMMARY] \n=== Session Summaries (PCF-Configured) ===",
        "[DEBUG] Generating session summary with 5 sensor(s) configured",
        "[DEBUG] Skipping disabled sensor: STANDARD_TELEM",
        "[DEBUG] Sensors found in session 1: ESC, GPS_LOC, GPS_STATS, STANDARD_TELEM",
        "[DEBUG] Processing summary for sensor: date",
        "[DEBUG] Added to summary: Date: 2024-05-17",
        "[DEBUG] Processing summary for sensor: ESC",
        "[DEBUG] Added to summary: ESC RPM(max)=2000",
        "[DEBUG] Unknown analysis type: average",
        "[DEBUG] Added to summary: ESC VoltageBEC(min)=59.00",
        "[DEBUG] Added to summary: ESC Current(last)=15.00",
        "[DEBUG] Processing summary for sensor: GPS_LOC",
        "[DEBUG] Added to summary: GPS_LOC Latitude(min)=47.500000",
        "[DEBUG] Added to summary: GPS_LOC Latitude(max)=47.500000",
        "[DEBUG] Processing summary for sensor: GPS_STATS",
        "[DEBUG] Added to summary: GPS_STATS AltitudeHigh(max)=1",
        "[DEBUG] Processing summary for sensor: esc",
        "[DEBUG] No data found for esc.RPM (max) - check sensor name matches data",
        "[DEBUG] No data found for esc.RPM (min) - check sensor name matches data",
        "[SUMMARY] " + sessionLine,
        "[SUMMARY] ",
        // Field names are looked up as written: "esc" never matches.
        "[INFO] Summary fields never recorded in this log: esc.RPM",
    };
    EXPECT_EQ(summary, expected);
}

TEST(TelemetryRenderer, FinalSummaryWithoutDataSaysSo) {
    test::TempDir dir;
    // No file date in this name; no ESC data in the session.
    ReportRun run = readReportLog(dir, reportSessions(), R"({"version": "1.0",
        "sessionControl": {"1": {"sessionEnable": true, "outputEnable": false}},
        "finalSummary": {"items": [{"sensor": "DATE", "fields": {}}, {"sensor": "ESC", "fields": {"RPM": []}}]}})",
                                  "flight.TLM");
    // Session 1 does hold ESC records, but its output is off, so they do not count as recorded and
    // ESC.RPM is listed at the end. The empty analysis list for RPM does not keep the field out of
    // that line.
    const std::vector<std::string> lines = renderReport(run);
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_TRUE(run.logger->has("[DEBUG] No file date available"));
    const std::vector<std::string> expected = {
        "[INFO] Session 2 summary: No data collected for configured parameters",
        "[INFO] Check that sensors are enabled in 'sensorFilter' and recorded data during session",
        "[SUMMARY] ",
        "[INFO] Summary fields never recorded in this log: ESC.RPM",
    };
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()), expected);
}

TEST(TelemetryRenderer, LogWithoutSessionsGivesTheHeaderLinesAlone) {
    // A parser with no sessions at all (a TLM file always has one).
    class NoSessions final : public TelemetryParserProtocol {
    public:
        // The empty list is the point of this parser: with nothing to number, count or summarise,
        // the report shrinks to its first line and the summary heading, without a closing blank
        // summary line.
        std::vector<const TelemetrySessionProtocol*> sessions() const override { return {}; }
        std::optional<std::string> fileDate() const override { return std::nullopt; }
        SessionRecords getSessionRecords(int) const override { return {}; }
        std::optional<SensorPayload> parseSensorData(RecordView) const override {
            return std::nullopt;
        }
    };
    auto logger = std::make_shared<test::RecordingLogger>();
    TelemetryRenderer(std::make_shared<NoSessions>(), logger).printSessionDetails();
    const std::vector<std::string> expected = {"[INFO] Using configuration - filtering enabled sensors only",
                                               "[SUMMARY] \n=== Session Summaries ==="};
    EXPECT_EQ(logger->lines, expected);
}

TEST(TelemetryRenderer, GPSDiagnosticHookWritesDataLinesToTheLatestLiveLogger) {
    auto first = std::make_shared<test::RecordingLogger>();
    auto second = std::make_shared<test::RecordingLogger>();
    {
        // Building a renderer installs the hook as a side effect. The log may be null here because
        // no report is printed.
        TelemetryRenderer renderer(nullptr, first);
    }
    GPSLocationData::debugOutput("fix lost");  // outlives the renderer
    TelemetryRenderer replacing(nullptr, second);
    GPSLocationData::debugOutput("fix back");
    EXPECT_EQ(first->lines, std::vector<std::string>{"fix lost"});
    EXPECT_EQ(second->lines, std::vector<std::string>{"fix back"});

    second.reset();  // held weakly: a call now does nothing
    GPSLocationData::debugOutput("nobody listens");
    // The hook is static and would otherwise stay in place for later tests in the same process.
    GPSLocationData::debugOutput.clear();
    EXPECT_FALSE(GPSLocationData::debugOutput.isInstalled());
}

TEST(TelemetryRenderer, GPSDiagnosticHookMayBeReplacedWhileOtherThreadsCallIt) {
    // Both are shared with the calling threads, hence atomic. The hook captures calls by
    // reference, so it must be cleared before this function returns.
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    auto counting = [&calls](std::string_view text) {
        if (text == "x") ++calls;
    };
    GPSLocationData::debugOutput.install(counting);
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i) {
        callers.emplace_back([&] {
            while (!stop) GPSLocationData::debugOutput("x");
        });
    }
    // Replacing it over and over while the callers run; every call lands in
    // a whole function (a torn replacement would crash or lose the count).
    long replaced = 0;
    // Both limits must be met: 2000 replacements alone could be over before the threads have
    // started, and 100 calls show that they really ran.
    while (replaced < 2000 || calls.load() < 100) {
        GPSLocationData::debugOutput.install(counting);
        ++replaced;
    }
    // The callers leave their loop only on this flag, so it has to be set before the joins. After
    // them the count can no longer move, which makes the last comparison exact.
    stop = true;
    for (auto& t : callers) t.join();
    const long counted = calls.load();
    GPSLocationData::debugOutput.clear();
    GPSLocationData::debugOutput("x");
    EXPECT_GE(counted, 100);
    EXPECT_EQ(calls.load(), counted);  // nothing after clearing
}

namespace {

// GPS sessions for the fixed summary: in time order, with statuses that lag
// their locations and roll the altitude's thousands; locations before any
// status; and one whose locations are not in time order.
std::vector<synth::SynthSession> gpsSummarySessions() {
    synth::SynthSession inOrder;
    inOrder.modelName = "In order";
    inOrder.records = {synth::sessionStartRecord(100)};
    // The altitude climbs from 990 to 1029 and starts over every 40 fixes, so it passes 1000 in
    // both directions. A status comes 20 ticks after its fix and every third one is missing: at i
    // = 50 the altitude is 1000, but the newest status is still that of i = 49 with 999.
    for (std::uint32_t i = 0; i < 400; ++i) {
        const std::uint32_t t = 1000 + i * 30;
        inOrder.records.push_back(synthRecord(t, 0x16, reportFix(47.5 + i * 1e-5, 8.25, 990.0 + (i % 40))));
        if (i % 3 != 2) inOrder.records.push_back(synthRecord(t + 20, 0x17, reportStatus(9, t, 990.0 + (i % 40))));
        // Puts another sensor among the GPS records. At i = 0 it is stamped 1005 but added after
        // the status at 1020; the GPS records by themselves stay in time order.
        if (i % 50 == 0) inOrder.records.push_back(synthRecord(t + 5, 0x7E, reportTelemetry(-40)));
    }
    // Three locations come before the first status at 950, one of them at 0, 0; only the one at
    // 3000 has a status before it.
    synth::SynthSession lateStatus;
    lateStatus.modelName = "Late status";
    lateStatus.records = {synth::sessionStartRecord(100),
                          synthRecord(200, 0x16, reportFix(47.5, 8.25, 1512.3)),
                          synthRecord(300, 0x16, reportFix(0.0, 0.0, 1513.0)),
                          synthRecord(900, 0x16, reportFix(47.501, 8.25, 1520.0)),
                          synthRecord(950, 0x17, reportStatus(7, 950, 1520.0)),
                          synthRecord(3000, 0x16, reportFix(47.502, 8.25, 1540.0))};
    // The location stamps go 500, 400, 800 while the altitude jumps from 312 to 2999 and back to
    // 330, so thousands taken from the wrong status would show in the maximum or minimum.
    synth::SynthSession outOfOrder;
    outOfOrder.modelName = "Out of order";
    outOfOrder.records = {synth::sessionStartRecord(100),
                          synthRecord(500, 0x16, reportFix(47.5, 8.25, 312.0)),
                          synthRecord(510, 0x17, reportStatus(8, 500, 312.0)),
                          synthRecord(400, 0x16, reportFix(47.501, 8.25, 2999.0)),
                          synthRecord(405, 0x17, reportStatus(8, 400, 2999.0)),
                          synthRecord(800, 0x16, reportFix(47.502, 8.25, 330.0))};
    return {inOrder, lateStatus, outOfOrder};
}

// Keeps the summary line of each session that has one. The heading does not match, since a line
// break follows its tag, and neither do the blank "[SUMMARY] " lines.
std::vector<std::string> summaryLines(const std::vector<std::string>& lines) {
    std::vector<std::string> summaries;
    for (const std::string& line : lines) {
        if (line.rfind("[SUMMARY] Session ", 0) == 0) summaries.push_back(line);
    }
    return summaries;
}

}  // namespace

// The data lines read the fixed summary's GPS fixes from the payloads they
// decode; the summary must read exactly as when it reads them itself (no
// data lines), whichever GPS kinds are taken.
TEST(TelemetryRenderer, FixedSummaryReadsTheSameWithAndWithoutDataLines) {
    for (const std::string& filter : {std::string("{}"), std::string(R"({"GPS_STATS": {"enabled": false, "fields": []}})"),
                                     std::string(R"({"GPS_LOC": {"enabled": false, "fields": []}})")}) {
        SCOPED_TRACE(filter);
        test::TempDir withData;
        ReportRun data = readReportLog(withData, gpsSummarySessions(),
                                       R"({"version": "1.0", "sensorFilter": )" + filter + "}");
        test::TempDir withoutData;
        ReportRun alone = readReportLog(withoutData, gpsSummarySessions(),
                                        R"({"version": "1.0", "sensorFilter": )" + filter +
                                            R"(, "outputSettings": {"format": "text",
            "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}})");
        const std::vector<std::string> withLines = summaryLines(renderReport(data));
        const std::vector<std::string> aloneLines = summaryLines(renderReport(alone));
        ASSERT_EQ(withLines.size(), 3u);
        EXPECT_EQ(withLines, aloneLines);
        // Fixed figures are looked for only when both GPS kinds are taken; with one filtered out,
        // the test asks just that both runs agree.
        if (filter == "{}") {
            EXPECT_NE(withLines[0].find("GPS: 400 records"), std::string::npos) << withLines[0];
            EXPECT_NE(withLines[2].find("GPS: 3 records"), std::string::npos) << withLines[2];
            EXPECT_NE(withLines[2].find("Max Alt"), std::string::npos) << withLines[2];
        }
    }
}

// Both ways of the fixed summary read their fixes in one pass; what they
// make of them must be what the fixes read as whole lists give, in time
// order or not, so that the summary agrees with the tracks.
TEST(TelemetryRenderer, FixedSummaryGPSFiguresAreThoseOfTheFixesReadAsLists) {
    for (const bool dataLines : {true, false}) {
        SCOPED_TRACE(dataLines ? "data lines" : "no data lines");
        test::TempDir dir;
        const std::string off = R"(, "outputSettings": {"format": "text",
            "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}})";
        ReportRun run = readReportLog(dir, gpsSummarySessions(), R"({"version": "1.0")" + (dataLines ? "" : off) + "}");
        const std::vector<std::string> lines = summaryLines(renderReport(run));
        ASSERT_EQ(lines.size(), 3u);
        for (int number = 1; number <= 3; ++number) {
            // Builds the expected figures apart from the report, from the same records. Session
            // numbers start at 1 and the summary lines at index 0, hence the minus one below.
            const SessionGPSFixes fixes = readSessionGPSFixes(*run.log, run.log->getSessionRecords(number));
            SessionStatistics listed;
            listed.addGPSFixes(fixes.readings);
            const std::string& line = lines[static_cast<std::size_t>(number) - 1];
            EXPECT_NE(line.find("GPS: " + std::to_string(fixes.locations.size()) + " records"), std::string::npos)
                << line;
            // Both are optional and are dereferenced below, so the test has to stop here if either
            // is empty.
            ASSERT_TRUE(listed.maxAltitude() && listed.minAltitude()) << number;
            EXPECT_NE(line.find(cformat("Max Alt: %.1f m", *listed.maxAltitude())), std::string::npos) << line;
            EXPECT_NE(line.find(cformat("Min Alt: %.1f m", *listed.minAltitude())), std::string::npos) << line;
        }
    }
}
