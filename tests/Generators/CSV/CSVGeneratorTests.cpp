/*
 * These tests export synthetic telemetry sessions to CSV and check the written text, the return
 * value and the log lines, then test the cell, unit and field helpers on their own. A fixture
 * builds a session of ESC records, writes it as a TLM file in a temporary directory and parses it
 * back, so an export runs on data that has been through the real parser. The columns come from a
 * JSON summary, and an optional configuration manager adds time ranges and titles. The parser has
 * a silent logger of its own, which keeps parse messages out of the recording logger that the
 * tests inspect.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/CSV/CSVGenerator.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;

namespace {

// Voltage and current are raw hundredths, ticks are hundredths of a second and the temperature is
// in tenths: ticks 100, voltage 1200 and temperature 300 come out as 1.0 s, 12 V and 30 °C in the
// tables below.
synth::SynthRecord csvESCRecord(std::uint32_t ticks, std::uint16_t voltage, std::uint16_t current) {
    ESCData esc;
    // The query trace in the long-session test shows this raw 700 as escRPM=1000, so changing it
    // breaks that expectation.
    esc.RPM = 700;
    esc.voltage = voltage;
    esc.temperatureFET = 300;
    esc.current = current;
    esc.throttle = 0xFF;
    esc.powerOut = 0xFF;
    synth::SynthRecord r;
    r.timestamp = ticks;
    r.sensorID = 0x20;
    r.payload = synth::encodeESC(esc);
    return r;
}

// Holds what one export needs after parsing. The shared pointers keep the log and the logger alive
// after the fixture function returns, and each run starts with an empty logger, so line counts
// cover one test's exports.
struct CSVRun {
    std::shared_ptr<test::RecordingLogger> logger = std::make_shared<test::RecordingLogger>();
    std::shared_ptr<TLMParserWrapper> log;
    std::shared_ptr<ConfigurationManager> manager;
};

// ESC records 0.5 s apart from 1.0 s to 3.5 s (session start at 0.5 s).
CSVRun csvFixture(const test::TempDir& dir, std::size_t escRecords = 6, std::uint32_t stepTicks = 50) {
    // The session start at tick 50 is what gives the exporter the lower bound of 0.5 s, half a
    // second before the first reading.
    synth::SynthSession s;
    s.modelName = "Cub";
    s.records = {synth::sessionStartRecord(50)};
    for (std::size_t i = 0; i < escRecords; ++i) {
        // Each step lowers the voltage by 0.1 V and raises the current by 2.5 A, so a cell shows
        // which record it came from: 11.8 and 5 belong to i = 2 at 2.0 s. In the runs of 2500
        // records the values pass the ends of 16 bits (the voltage from i = 121, the current from
        // i = 263), and the casts wrap them modulo 65536.
        s.records.push_back(csvESCRecord(100 + static_cast<std::uint32_t>(i) * stepTicks,
                                         static_cast<std::uint16_t>(1200 - i * 10),
                                         static_cast<std::uint16_t>(250 * i)));
    }
    // The log is written to disk and read back because the parser takes a path; the caller's
    // TempDir must outlive this call.
    synth::writeTLM(dir.file("flight.TLM"), {s});
    auto quiet = std::make_shared<OutputLogger>();
    quiet->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(quiet);
    parser->parseFile(dir.file("flight.TLM"));
    CSVRun run;
    run.log = std::make_shared<TLMParserWrapper>(parser);
    return run;
}

// Wraps the fragment in a minimal document so that it passes through the same decoder as a full
// configuration. Malformed JSON makes parse throw, and a missing summary makes value() throw, so a
// broken fixture fails the test at once.
UnifiedConfig::CSVSummary csvSummaryFrom(const std::string& json) {
    return UnifiedConfig::decode(OrderedJson::parse(R"({"version": "1.0", "csvSummary": )" + json + "}"))
        .csvSummary.value();
}

// Takes a whole document, version included, unlike the summary helper above, which adds the
// envelope itself.
std::shared_ptr<ConfigurationManager> csvManager(const std::string& json) {
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(OrderedJson::parse(json), std::nullopt);
    return manager;
}

// The lower-case sensor and the mixed-case field show that lookup ignores case while the default
// title keeps the spelling given here, as in "esc.current". The unknown field "nosuch" must yield
// an empty cell and still keep its column. The title holds both a comma and quotes to force
// quoting.
const char* kCSVColumns = R"({"timeBucketSeconds": 1.0,
    "columns": [{"sensor": "esc", "fields": {}, "fieldOrder": ["Voltage", "current", "nosuch"]}],
    "columnNames": {"esc.Voltage": "Pack \"main\", volts"}})";

}  // namespace

TEST(CSVGenerator, WritesTheSessionTableByteForByte) {
    test::TempDir dir;
    CSVRun run = csvFixture(dir);
    const auto summary = csvSummaryFrom(kCSVColumns);
    const std::string out = dir.file("flight_session1.csv");
    // With a null manager there is no configured time range, so the session's own range applies,
    // and titles come from the summary alone.
    EXPECT_TRUE(CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), summary, nullptr, out, *run.logger));

    // A row holds the readings as they stood at its time: the record exactly
    // at 2.0 s is in the row 0:02.00, the one at 2.5 s is not. The title with
    // a comma and quotes is quoted, the others are not.
    EXPECT_EQ(test::readText(out),
              "Time,\"Pack \"\"main\"\", volts (V)\",esc.current (A),esc.nosuch\n"
              "0:01.00,12,0,\n"
              "0:02.00,11.8,5,\n"
              "0:03.00,11.6,10,\n"
              "0:04.00,11.5,12.5,\n");
    EXPECT_TRUE(run.logger->has("[INFO] Generating CSV file for session 1..."));
    // The session's own range ends at the row where its last reading (3.5 s) stands.
    EXPECT_TRUE(run.logger->has("[INFO] StateProvider returned 4 timestamps"));
    // The last reading is at 3.5 s, and with buckets of 1.0 s the row at 3.0 s would miss it, so
    // the rows run on to 4.0 s.
    EXPECT_TRUE(run.logger->has("[INFO]   First timestamp: 1.0s, Last: 4.0s"));
    EXPECT_TRUE(run.logger->has("[INFO] Filtered to 4 timestamps in range [0.5s - 4.0s]"));
    EXPECT_TRUE(run.logger->has("[INFO] ✓ CSV file created: flight_session1.csv (0.1 KB, 4 rows)"));
    // A row counts as having data as soon as one column has a value; the empty "nosuch" cells must
    // not trigger the warning.
    for (const std::string& line : run.logger->lines) EXPECT_EQ(line.find("rows have no data"), std::string::npos);
}

// Covers two ways to get no value: a field the ESC does not have, and a GPS sensor with no records
// in this log. The rows still appear with their time and separators, so the column count stays the
// same, and the export warns instead of dropping them.
TEST(CSVGenerator, RowsWithoutAnyValueAreWrittenAndCounted) {
    test::TempDir dir;
    CSVRun run = csvFixture(dir);
    const auto summary = csvSummaryFrom(R"({"timeBucketSeconds": 1.0, "columns": [
        {"sensor": "ESC", "fields": {}, "fieldOrder": ["fuel"]}, {"sensor": "GPS_LOC", "fields": {}, "fieldOrder": ["latitude"]}]})");
    CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), summary, nullptr, dir.file("empty.csv"),
                                *run.logger);
    EXPECT_EQ(test::readText(dir.file("empty.csv")),
              "Time,ESC.fuel,GPS_LOC.latitude\n0:01.00,,\n0:02.00,,\n0:03.00,,\n0:04.00,,\n");
    EXPECT_TRUE(run.logger->has("[WARNING] Warning: 4 of 4 rows have no data values"));
}

// The times parse to 3.0 s and 1.5 s. The reversed range must be reported as an error and return
// false, and no file may be left at the output path.
TEST(CSVGenerator, StartTimeAfterEndTimeWritesNoFile) {
    test::TempDir dir;
    CSVRun run = csvFixture(dir);
    auto manager = csvManager(R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true,
        "outputEnable": true, "startTime": "0:03.00", "endTime": "0:01.50"}}})");
    const std::string out = dir.file("flight_session1.csv");
    EXPECT_FALSE(CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), csvSummaryFrom(kCSVColumns),
                                             manager.get(), out, *run.logger));
    EXPECT_TRUE(run.logger->has("[ERROR] Error: Start time (3.0s) must be before end time (1.5s)"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The start of 1.5 s drops the row at 1.0 s, so the table begins at 0:02.00. The manager's "Amps"
// replaces the default title of the current column while the summary's own title for the voltage
// stays, and both still get their unit.
TEST(CSVGenerator, TimeRangeAndTitlesComeFromTheManager) {
    test::TempDir dir;
    CSVRun run = csvFixture(dir);
    // An unreadable end keeps the session's own end.
    auto manager = csvManager(R"({"version": "1.0",
        "sessionControl": {"1": {"sessionEnable": true, "outputEnable": true, "startTime": "0:01.5", "endTime": "soon"}},
        "columnNames": {"esc.current": "Amps"}})");
    const std::string out = dir.file("range.csv");
    CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), csvSummaryFrom(kCSVColumns), manager.get(),
                                out, *run.logger);
    EXPECT_EQ(test::readText(out),
              "Time,\"Pack \"\"main\"\", volts (V)\",Amps (A),esc.nosuch\n"
              "0:02.00,11.8,5,\n"
              "0:03.00,11.6,10,\n"
              "0:04.00,11.5,12.5,\n");
}

// The range of 60 s to 120 s is in the right order but lies beyond the last row at 4.0 s. This
// gives a warning instead of the error for a reversed range, yet the result is again false with no
// file.
TEST(CSVGenerator, NoDataInRangeWritesNoFile) {
    test::TempDir dir;
    CSVRun run = csvFixture(dir);
    auto manager = csvManager(R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true,
        "outputEnable": true, "startTime": "1:00", "endTime": "2:00"}}})");
    const std::string out = dir.file("none.csv");
    EXPECT_FALSE(CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), csvSummaryFrom(kCSVColumns),
                                             manager.get(), out, *run.logger));
    EXPECT_TRUE(run.logger->has("[WARNING] Warning: No data points in specified time range [60.0s - 120.0s]"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Records every 0.5 s with buckets of 0.5 s give one row per record, 2500 in all. Progress is
// logged at rows 1000 and 2000, and the final row gets no line of its own.
TEST(CSVGenerator, ProgressAndQueryLinesOnALongSession) {
    test::TempDir dir;
    CSVRun run = csvFixture(dir, 2500, 50);
    const auto summary = csvSummaryFrom(R"({"timeBucketSeconds": 0.5, "columns": [
        {"sensor": "ESC", "fields": {}, "fieldOrder": ["RPM"]}]})");
    CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), summary, nullptr, dir.file("long.csv"),
                                *run.logger);
    std::vector<std::string> progress;
    std::size_t queries = 0;
    for (const std::string& line : run.logger->lines) {
        if (line.find("Processing row") != std::string::npos) progress.push_back(line);
        // Comparing rfind from position 0 with 0 is a prefix test, so a line that merely mentions
        // a query further on is not counted.
        if (line.rfind("[DEBUG] [CSV DEBUG] Query ", 0) == 0) ++queries;
    }
    EXPECT_EQ(progress, (std::vector<std::string>{"[INFO]   Processing row 1000/2500...",
                                                  "[INFO]   Processing row 2000/2500..."}));
    EXPECT_EQ(queries, 3u);
    // The row at 1.5 s shows the record of that same moment, i = 1: 1190 reads as 11.9 V and 250
    // as 2.5 A. Sensors without records print as nil.
    EXPECT_TRUE(run.logger->has("[DEBUG] [CSV DEBUG] Query 1.5s: lat=nil, alt=nil, escRPM=1000, escVoltage=11.9, "
                                "escCurrent=2.5, altBaro=nil"));
}

// The writer's own traces are for whoever turns debug lines on; a pilot's
// console under the bundled routing shows the progress lines only.
TEST(CSVGenerator, TracesStayOffUnderTheBundledRouting) {
    test::TempDir dir;
    CSVRun run = csvFixture(dir, 2500, 50);
    const std::optional<OrderedJson> defaults = ConfigurationFiles::loadDefaultsDocument();
    ASSERT_TRUE(defaults.has_value());
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(*defaults, std::nullopt);
    // The logger must know the manager before the export, since the routing in that configuration
    // decides which lines are let through.
    run.logger->setConfigurationManager(manager);
    const auto summary = csvSummaryFrom(R"({"timeBucketSeconds": 0.5, "columns": [
        {"sensor": "ESC", "fields": {}, "fieldOrder": ["RPM"]}]})");
    const std::string out = dir.file("quiet.csv");
    CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), summary, manager.get(), out, *run.logger);
    // Without a written file the count of zero traces below would prove nothing, so the test stops
    // here if the export failed.
    ASSERT_TRUE(std::filesystem::exists(out));
    std::size_t traces = 0;
    for (const std::string& line : run.logger->lines) {
        if (line.find("[CSV DEBUG]") != std::string::npos) ++traces;
    }
    EXPECT_EQ(traces, 0u);
    EXPECT_TRUE(run.logger->has("[INFO]   Processing row 1000/2500..."));
}

// Titles carry their units and the values are in them, as the grid shows
// them: altitude in m or ft, speed in km/h or mph (the state's m/s), °C or
// °F; a unit the title already states is not said twice.
TEST(CSVGenerator, TitlesCarryTheUnitsTheValuesAreWrittenIn) {
    // The expected unit in each system; an empty string means the column title gets no unit.
    struct Case {
        const char* sensor;
        const char* field;
        const char* metric;
        const char* imperial;
    };
    const Case cases[] = {
        {"GPS_LOC", "altitude", "m", "ft"},       {"vario_altimeter", "Altitude", "m", "ft"},
        {"GPS_STATUS", "speed", "km/h", "mph"},   {"ESC", "tempFET", "°C", "°F"},
        {"ESC", "voltage", "V", "V"},             {"RX", "fades", "", ""},
        {"GPS_STATUS", "numSats", "", ""},        {"FLIGHT_PACK", "voltage", "V", "V"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSVGenerator::columnUnit(c.sensor, c.field, CSVGenerator::Units::metric), c.metric) << c.field;
        EXPECT_EQ(CSVGenerator::columnUnit(c.sensor, c.field, CSVGenerator::Units::imperial), c.imperial) << c.field;
    }

    test::TempDir dir;
    CSVRun run = csvFixture(dir);
    // The raw string needs the "json" delimiter because the title "Pack (V)" contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const auto summary = csvSummaryFrom(R"json({"timeBucketSeconds": 1.0, "columns": [
        {"sensor": "ESC", "fields": {}, "fieldOrder": ["tempFET", "voltage"]}],
        "columnNames": {"ESC.voltage": "Pack (V)"}})json");
    const std::string metric = dir.file("metric.csv");
    const std::string imperial = dir.file("imperial.csv");
    CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), summary, nullptr, metric, *run.logger);
    CSVGenerator::exportSession(*run.log, *run.log->sessions().at(0), summary, nullptr, imperial, *run.logger,
                                CSVGenerator::Units::imperial);
    // Compares the header and the first row by cutting the text where the row for 0:02 begins.
    EXPECT_EQ(test::readText(metric).substr(0, test::readText(metric).find("0:02")),
              "Time,ESC.tempFET (°C),Pack (V)\n0:01.00,30,12\n");
    // The 30 °C of the metric file becomes 30 × 1.8 + 32 = 86 °F, while the voltage stays 12 in
    // both systems.
    EXPECT_EQ(test::readText(imperial).substr(0, test::readText(imperial).find("0:02")),
              "Time,ESC.tempFET (°F),Pack (V)\n0:01.00,86,12\n");
}

// A comma, a double quote, a line feed or a carriage return forces quotes around the cell, and
// inner quotes are doubled. Spaces and parentheses do not, and an empty cell stays empty.
TEST(CSVGenerator, CellsAreQuotedOnlyWhenTheyWouldBreakTheRow) {
    const std::pair<const char*, const char*> cases[] = {
        {"ESC.RPM", "ESC.RPM"},
        {"Volts (pack)", "Volts (pack)"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CSVGenerator::csvCell(in), out) << in;
}

TEST(CSVGenerator, TimeAndValueCells) {
    // Minutes are not folded into hours: 3725.25 s is 62 minutes and 5.25 s, written as
    // "62:05.25".
    EXPECT_EQ(CSVGenerator::timeCell(125.5), "2:05.50");
    EXPECT_EQ(CSVGenerator::timeCell(3725.25), "62:05.25");
    EXPECT_EQ(CSVGenerator::timeCell(0.0), "0:00.00");
    // The carries: truncated hundredths as the per-log file's, and a time a
    // hair below a whole second carries instead of writing "0:60.00".
    const std::pair<double, const char*> times[] = {
        {59.995, "0:59.99"},         {60.0 - 1e-11, "1:00.00"},    {1022.995, "17:02.99"},
        {1023.0 - 1e-10, "17:03.00"}, {3599.995, "59:59.99"},       {3600.0 - 1e-10, "60:00.00"},
        {121160 / 100.0, "20:11.60"},
    };
    // 59.995 s is cut to 59.99, not rounded up, while 60 s less 1e-11 becomes 1:00.00. The
    // quotient 1211.6 has no exact binary form, so cutting without any tolerance could show 11.59
    // instead of 11.60.
    for (const auto& [t, text] : times) EXPECT_EQ(CSVGenerator::timeCell(t), text) << t;
    const std::pair<double, const char*> values[] = {
        {12.5, "12.5"}, {3.0, "3"}, {0.25, "0.25"}, {-0.5, "-0.5"}, {100.0, "100"}, {1.0000004, "1"}, {0.0000015, "0.000002"},
    };
    // Values are rounded to six decimals and trailing zeros are dropped along with a bare point:
    // 1.0000004 gives "1" and 0.0000015 gives "0.000002".
    for (const auto& [v, text] : values) EXPECT_EQ(CSVGenerator::valueCell(v), text) << v;
}

// Besides case, the lookup accepts several spellings: "VOLTS_IN" reads the ESC voltage, and
// "gpsStatus" and "FlightPack" work without an underscore. A value missing from the state, an
// unknown field and an unknown sensor give the same nullopt, which becomes an empty cell.
TEST(CSVGenerator, FieldLookupIgnoresTheCaseOfSensorAndField) {
    TelemetryState state;
    state.escRPM = 1200;
    state.escVoltage = 11.5;
    state.groundSpeed = 4.0;
    state.vario_0500ms = -12;
    state.flightPackTemp = 31.0;
    EXPECT_EQ(CSVGenerator::getFieldValue(state, "esc", "RPM"), 1200.0);
    EXPECT_EQ(CSVGenerator::getFieldValue(state, "Esc", "VOLTS_IN"), 11.5);
    // The speed comes back in the state's own m/s; the conversion to km/h or mph is not part of
    // this lookup.
    EXPECT_EQ(CSVGenerator::getFieldValue(state, "gpsStatus", "Speed"), 4.0);
    EXPECT_EQ(CSVGenerator::getFieldValue(state, "Vario_Altimeter", "delta_0500ms"), -12.0);
    EXPECT_EQ(CSVGenerator::getFieldValue(state, "FlightPack", "temp"), 31.0);
    EXPECT_EQ(CSVGenerator::getFieldValue(state, "ESC", "current"), std::nullopt);   // absent in the state
    EXPECT_EQ(CSVGenerator::getFieldValue(state, "ESC", "fuel"), std::nullopt);      // unknown field
    EXPECT_EQ(CSVGenerator::getFieldValue(state, "MOTOR", "rpm"), std::nullopt);     // unknown sensor
}
