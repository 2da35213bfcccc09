/*
 * Pins down the per-sensor summary of a session: which sensor groups appear, how many records and
 * readings each has, and the text of the extremes, spans and names. The tests add records to a
 * fake parser, build the index and compute the summary from both; one reads real FrSky logs by the
 * same path. Record counts and spans come without decoding, while update counts and extremes need
 * the parser to decode payloads. The first test checks value and name formatting by itself, and
 * the last covers the index's printed count of link records.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "model/support/LogReaders.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/session/SessionDataSummary.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Keeps the parser and the index together, so that a test only adds records and asks for a
// summary. The index is rebuilt on every summarise call, which means records added since the last
// call are taken in.
struct SummaryFixtureRun {
    SessionDataFakeParser parser;
    SessionDataIndex index;
    SessionDataSummary summarise(int session, const std::map<QString, QString>* userNames = nullptr,
                                 bool withParser = true) {
        ConsoleLogger console;
        index = buildSessionDataIndex(parser, console);
        const std::vector<const TelemetrySessionProtocol*> sessions = parser.sessions();
        SessionSummaryInputs inputs;
        inputs.sessions = sessions;
        // Only the summary goes without the parser; the index above was still built from it, so
        // records are counted but not decoded.
        inputs.parser = withParser ? &parser : nullptr;
        inputs.resolvedUserNames = userNames;
        return computeSessionSummary(session, index, inputs);
    }
};

// The extremes the signal rows show (Signal A's least and largest, then
// Signal B's); none for a row without a reading.
void expectSignalRows(const SessionDataSummary& summary, const std::array<const char*, 4>& texts) {
    const SensorSummary* standard = summaryFor(summary, "STANDARD_TELEM");
    // A failed ASSERT leaves only this helper, and the calling test goes on; ASSERT also needs the
    // helper to return void.
    ASSERT_TRUE(standard);
    const ParameterSummary* signalA = rowFor(*standard, "STANDARD_TELEM.dBm_A");
    const ParameterSummary* signalB = rowFor(*standard, "STANDARD_TELEM.RSSI");
    ASSERT_TRUE(signalA && signalB);
    // Turns a null text into an empty optional, so a row without a reading must hold no value at
    // all, not an empty string.
    const auto text = [](const char* expected) {
        return expected ? std::optional<QString>(QString::fromUtf8(expected)) : std::nullopt;
    };
    EXPECT_EQ(signalA->minValue, text(texts[0]));
    EXPECT_EQ(signalA->maxValue, text(texts[1]));
    EXPECT_EQ(signalB->minValue, text(texts[2]));
    EXPECT_EQ(signalB->maxValue, text(texts[3]));
}

}  // namespace

TEST(SessionDataSummary, SummaryValueConversionAndFormatting) {
    // The largest unsigned value means no reading, 255 in one byte and 65535 in two, while 0 is a
    // real reading. Signed values pass with their sign; text and an absent field give nothing.
    EXPECT_EQ(readingValue(FieldValue(std::uint8_t{255})), std::nullopt);
    EXPECT_EQ(readingValue(FieldValue(std::uint8_t{0})), 0.0);
    EXPECT_EQ(readingValue(FieldValue(std::uint16_t{65535})), std::nullopt);
    EXPECT_EQ(readingValue(FieldValue(std::int16_t{-5})), -5.0);
    EXPECT_EQ(readingValue(FieldValue(std::uint32_t{70000})), 70000.0);
    EXPECT_EQ(readingValue(FieldValue(2.5)), 2.5);
    EXPECT_EQ(readingValue(FieldValue(std::int8_t{-60})), -60.0);  // a signal level
    EXPECT_EQ(readingValue(FieldValue(std::string("x"))), std::nullopt);
    EXPECT_EQ(readingValue(FieldValue(FieldAbsent{})), std::nullopt);

    // Whole numbers show no decimals and no exponent, trailing zeros go, and 1.0004 becomes 1
    // while 0.125 keeps its three decimals.
    const std::vector<std::pair<double, const char*>> texts = {
        {1200.0, "1200"}, {1200.5, "1200.5"}, {-3.0, "-3"}, {0.125, "0.125"},
        {1.0004, "1"},    {1000000.0, "1000000"}, {2.10, "2.1"},
    };
    for (const auto& [value, text] : texts) EXPECT_EQ(formatSummaryValue(value), QString(text)) << value;

    // Underscores part the words, two in a row acting as one. GPS, ESC, RX and TX come out in
    // capitals however they were typed; the other words here get one capital letter.
    EXPECT_EQ(formatSystemName("gps_speed"), "GPS Speed");
    EXPECT_EQ(formatSystemName("esc__current_RX_tx"), "ESC Current RX TX");
    EXPECT_EQ(formatSystemName("ALTITUDE"), "Altitude");
}

TEST(SessionDataSummary, MissingSessionGivesNoSensors) {
    SummaryFixtureRun run;
    run.parser.addSession();
    const SessionDataSummary summary = run.summarise(5);
    EXPECT_EQ(summary.sessionNumber, 5);
    EXPECT_EQ(summary.totalRecords, 0);
    EXPECT_TRUE(summary.sensors.empty());
}

TEST(SessionDataSummary, GroupsByConfigurationNameWithStatisticsPerRow) {
    SummaryFixtureRun run;
    const int s = run.parser.addSession();
    // It has no payload, yet it counts as a record and gets a group of its own, one without rows.
    run.parser.add(s, 0x7C, 0, std::nullopt);  // session start
    RXTelemetryData rx;
    rx.rxVoltage = 500;
    run.parser.add(s, 0xFF, 100, rx);
    rx.rxVoltage = 480;
    // Delivered after the record at tick 100 but earlier by the clock, and under another byte,
    // 0x7F instead of 0xFF: the group must join both bytes and start its span at tick 50.
    run.parser.add(s, 0x7F, 50, rx);
    run.parser.add(s, 0x04, 70, NullSensorData{});  // a byte that names no sensor kind
    GPSStatusData status = sessionDataStatus(255);
    run.parser.add(s, 0x17, 200, status);
    status.numSats = 0;
    // Tick 390700 is 3907 s, that is 1 h, 5 min and 7 s, so the span below ends at 1:05:07.
    run.parser.add(s, 0x17, 390700, status);
    run.parser.add(s, 0x16, 300, sessionDataFix(47.5, 8.25, 1.0, 120.5));
    run.parser.add(s, 0x16, 400, sessionDataFix(47.25, 8.5, 1.0, 99.0));
    ESCData esc;
    // The two-byte value for no reading: the record counts, but only the 1200 that follows reaches
    // the row.
    esc.RPM = 65535;
    run.parser.add(s, 0x20, 10, esc);
    esc.RPM = 1200;
    run.parser.add(s, 0x20, 20, esc);

    const SessionDataSummary summary = run.summarise(s);
    EXPECT_EQ(summary.totalRecords, 10);

    const SensorSummary* start = summaryFor(summary, "SESSION_START");
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->parameters.empty());
    EXPECT_EQ(start->recordCount, 1);

    const SensorSummary* rxSummary = summaryFor(summary, "RX_TELEM");
    ASSERT_TRUE(rxSummary);
    EXPECT_EQ(rxSummary->sensorIDs, (std::vector<std::uint8_t>{0x7F, 0xFF}));
    EXPECT_EQ(rxSummary->recordCount, 2);
    EXPECT_EQ(rxSummary->timeSpan, QStringLiteral("0:01 – 0:01"));  // 0.5 s and 1.0 s, rounded
    EXPECT_EQ(rxSummary->actualTimeSpan, std::nullopt);
    const ParameterSummary* voltage = rowFor(*rxSummary, "RX_TELEM.rxVoltage");
    ASSERT_TRUE(voltage);
    EXPECT_EQ(voltage->updateCount, 2);
    EXPECT_EQ(voltage->minValue, QString("480"));
    EXPECT_EQ(voltage->maxValue, QString("500"));
    EXPECT_EQ(rxSummary->parameters.size(), 7u);

    const SensorSummary* unknown = summaryFor(summary, "NULL_SENSOR");
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->parameters.size(), 1u);
    // The unknown kind gets one placeholder row, where SESSION_START has none, and it carries the
    // sensor's own name as its user name.
    EXPECT_EQ(unknown->parameters[0].internalName, QStringLiteral("NULL_SENSOR.*"));
    EXPECT_EQ(unknown->parameters[0].systemName, QStringLiteral("—"));
    EXPECT_EQ(unknown->parameters[0].userName, unknown->sensorName);

    const SensorSummary* stats = summaryFor(summary, "GPS_STATS");
    ASSERT_TRUE(stats);
    EXPECT_EQ(rowFor(*stats, "GPS_STATS.numSats")->updateCount, 1);  // 255 is no reading, 0 is one
    EXPECT_EQ(rowFor(*stats, "GPS_STATS.distance")->updateCount, 0);  // never in a TLM payload
    EXPECT_EQ(stats->timeSpan, QStringLiteral("0:02 – 1:05:07"));     // hours as every page writes them

    const SensorSummary* location = summaryFor(summary, "GPS_LOC");
    ASSERT_TRUE(location);
    const ParameterSummary* altitude = rowFor(*location, "GPS_LOC.altitude");
    ASSERT_TRUE(altitude);
    EXPECT_EQ(altitude->updateCount, 2);
    EXPECT_EQ(altitude->minValue, QString("99"));
    EXPECT_EQ(altitude->maxValue, QString("120.5"));

    const ParameterSummary* rpm = rowFor(*summaryFor(summary, "ESC"), "ESC.RPM");
    EXPECT_EQ(rpm->updateCount, 1);
    EXPECT_EQ(rpm->minValue, QString("1200"));

    // Groups ascend by their lowest sensor byte.
    std::vector<QString> order;
    for (const SensorSummary& sensor : summary.sensors) order.push_back(sensor.configName);
    // The lowest bytes are 0x04, 0x16, 0x17, 0x20, 0x7C and 0x7F; RX_TELEM is placed by its 0x7F,
    // not by 0xFF.
    EXPECT_EQ(order, (std::vector<QString>{"NULL_SENSOR", "GPS_LOC", "GPS_STATS", "ESC", "SESSION_START", "RX_TELEM"}));
}

// Each antenna's signal has its own row, titled as every page titles it, its
// values in their unit: dBm for a level, percent for a quality (the sign).
TEST(SessionDataSummary, SignalRowsCarryTheirUnit) {
    using Signals = std::vector<std::pair<std::int8_t, std::int8_t>>;
    struct Case {
        const char* what;
        Signals bytes;
        std::optional<SignalUnit> unitA, unitB;  // a FrSky column's; none: by sign
        const char *minA, *maxA, *minB, *maxB;
    };
    // In the first case Signal A is -42, -127 and -60, so its extremes are -127 and -42 in dBm,
    // while Signal B's 80, 95 and 90 are positive and give 80 % and 95 %. A byte of 0 is no
    // reading, which leaves Signal B empty in the last two cases.
    const Case cases[] = {
        {"a status's bytes by their sign", {{-42, 80}, {-127, 95}, {-60, 90}}, std::nullopt, std::nullopt,
         "-127 dBm", "-42 dBm", "80 %", "95 %"},
        // CRSF-2021-08-29: its antennas' magnitudes read as levels, the
        // weakest the most negative.
        {"a long-range link's levels", {{-59, -59}, {-111, -104}, {-29, -30}}, SignalUnit::dBm, SignalUnit::dBm,
         "-111 dBm", "-29 dBm", "-104 dBm", "-30 dBm"},
        // Bonanza: a FrSky receiver's RSSI(dB), higher stronger.
        {"a receiver's RSSI in dB", {{96, 0}, {47, 0}, {80, 0}}, SignalUnit::dB, std::nullopt, "47 dB", "96 dB",
         nullptr, nullptr},
        // A lone 0x80 among readings is no reading.
        {"a byte of 0x80", {{-60, 0}, {-128, -128}, {-70, 0}}, std::nullopt, std::nullopt, "-70 dBm", "-60 dBm",
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SummaryFixtureRun run;
        const int s = run.parser.addSession();
        StandardTelemetryData status;
        for (auto [a, b] : c.bytes) {
            status.setSignals(a, b, c.unitA, c.unitB);
            // One status object serves all records: add takes its payload by value, so the next
            // setSignals does not alter records already added.
            run.parser.add(s, 0x7E, 100, status);
        }
        const SessionDataSummary summary = run.summarise(s);
        expectSignalRows(summary, {c.minA, c.maxA, c.minB, c.maxB});
    }
}

// The shared FrSky logs' signal rows: Bonanza's RSSI(dB) in dB, higher
// stronger; CRSF-2021-08-29's antennas, written as the magnitudes of their
// levels (29...111), as levels in dBm, the weakest the least.
TEST(SessionDataSummary, SharedFrSkyLogsGiveTheirSignalsInTheirColumnsUnits) {
    // The environment variable takes precedence over the directory built in under the same name.
    // The test is skipped when realdata/frsky does not exist below the directory chosen.
    const char* sharedDir = std::getenv("VELTRANA_SHARED_DIR");
    const std::filesystem::path shared(sharedDir ? sharedDir : VELTRANA_SHARED_DIR);
    if (!std::filesystem::exists(shared / "realdata" / "frsky")) GTEST_SKIP() << "../shared is absent: real-data test skipped";
    struct Case {
        const char* log;
        const char *minA, *maxA, *minB, *maxB;
    };
    const Case cases[] = {
        {"Bonanza-2025-03-20-144826.csv", "47 dB", "106 dB", nullptr, nullptr},
        {"CRSF-2021-08-29.csv", "-111 dBm", "-29 dBm", "-111 dBm", "-29 dBm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        FrSkyParser reader(logger, FrSkyMappingConfig::load(ResourceLocator::sourceTreePath(FrSkyMappingConfig::kFileName)));
        const std::shared_ptr<TelemetryParserProtocol> parser =
            frSkyReaderOf(reader.parse((shared / "realdata" / "frsky" / c.log).string()));
        ConsoleLogger console;
        const SessionDataIndex index = buildSessionDataIndex(*parser, console);
        const std::vector<const TelemetrySessionProtocol*> sessions = parser->sessions();
        SessionSummaryInputs inputs;
        inputs.sessions = sessions;
        inputs.parser = parser.get();
        const SessionDataSummary summary = computeSessionSummary(1, index, inputs);
        expectSignalRows(summary, {c.minA, c.maxA, c.minB, c.maxB});
    }
}

// A location without a fix (its zeros) is a record of the sensor but no
// reading of its position, altitude or course: 0 is neither their minimum
// nor an update of them.
TEST(SessionDataSummary, LocationsWithoutAFixFeedNoPositionAltitudeOrCourse) {
    SummaryFixtureRun run;
    const int s = run.parser.addSession();
    // Negative zero equals zero in a comparison, so this latitude must count as no fix like a
    // plain 0.
    run.parser.add(s, 0x16, 100, sessionDataFix(-0.0, 0.0, 1.0, 0.0, 0.0));
    run.parser.add(s, 0x16, 200, sessionDataFix(47.5, 8.25, 1.0, 120.5, 90.0));
    // The longitude is real, but the zero latitude alone disqualifies the record; its altitude and
    // course of 0 would otherwise become the minimum.
    run.parser.add(s, 0x16, 300, sessionDataFix(0.0, 8.25, 1.0, 0.0, 0.0));

    const SessionDataSummary summary = run.summarise(s);
    const SensorSummary* location = summaryFor(summary, "GPS_LOC");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->recordCount, 3);
    struct Row {
        const char* name;
        const char* value;
    };
    const Row rows[] = {{"GPS_LOC.latitude", "47.5"},
                        {"GPS_LOC.longitude", "8.25"},
                        {"GPS_LOC.altitude", "120.5"},
                        {"GPS_LOC.course", "90"}};
    for (const Row& expected : rows) {
        const ParameterSummary* row = rowFor(*location, expected.name);
        ASSERT_TRUE(row) << expected.name;
        EXPECT_EQ(row->updateCount, 1) << expected.name;
        EXPECT_EQ(row->minValue, QString::fromLatin1(expected.value)) << expected.name;
        EXPECT_EQ(row->maxValue, QString::fromLatin1(expected.value)) << expected.name;
    }
}

TEST(SessionDataSummary, WithoutAReaderCountsAndSpansRemainAndUserNamesReplaceFormattedOnes) {
    SummaryFixtureRun run;
    const int s = run.parser.addSession();
    ESCData esc;
    esc.RPM = 900;
    run.parser.add(s, 0x20, 10, esc);
    // Ticks 10 and 6010 are 0.1 s and 60.1 s, which round to the span 0:00 – 1:00.
    run.parser.add(s, 0x20, 6010, esc);

    const SessionDataSummary bare = run.summarise(s, nullptr, false);
    const SensorSummary* escSummary = summaryFor(bare, "ESC");
    ASSERT_TRUE(escSummary);
    EXPECT_EQ(escSummary->recordCount, 2);
    EXPECT_EQ(escSummary->timeSpan, QStringLiteral("0:00 – 1:00"));
    for (const ParameterSummary& row : escSummary->parameters) EXPECT_EQ(row.updateCount, 0);
    // ESC.RPM has no underscore, so the formatter takes it as one word and capitalises only its
    // first letter.
    EXPECT_EQ(rowFor(*escSummary, "ESC.RPM")->userName, QStringLiteral("Esc.rpm"));  // formatted internal name

    // Keyed by internal name; the inputs hold a pointer to this map, so it has to live through the
    // call.
    const std::map<QString, QString> userNames = {{"ESC.RPM", "Motor speed"}};
    const SessionDataSummary named = run.summarise(s, &userNames);
    EXPECT_EQ(rowFor(*summaryFor(named, "ESC"), "ESC.RPM")->userName, QStringLiteral("Motor speed"));
    // Both records carry 900, yet two updates are counted: repeated values count as readings.
    EXPECT_EQ(rowFor(*summaryFor(named, "ESC"), "ESC.RPM")->updateCount, 2);
}

TEST(SessionDataSummary, SystemNamesComeFromTheUniversalMapping) {
    SummaryFixtureRun run;
    const int s = run.parser.addSession();
    run.parser.add(s, 0x20, 10, ESCData{});
    ConsoleLogger console;
    run.index = buildSessionDataIndex(run.parser, console);
    ConfigurationManager manager;
    const std::vector<const TelemetrySessionProtocol*> sessions = run.parser.sessions();
    SessionSummaryInputs inputs;
    inputs.sessions = sessions;
    inputs.parser = &run.parser;
    inputs.configManager = &manager;
    const SessionDataSummary summary = computeSessionSummary(s, run.index, inputs);
    const ParameterSummary* rpm = rowFor(*summaryFor(summary, "ESC"), "ESC.RPM");
    // The expected name is asked of the manager, so a change of wording in the mapping does not
    // break the test.
    const std::optional<std::string> expected = manager.internalNameToSystemName("ESC.RPM");
    ASSERT_TRUE(expected) << "the bundled universal mapping names ESC.RPM";
    EXPECT_EQ(rpm->systemName, QString::fromStdString(*expected));
    // With no user names given, the user name is the formatted system name; without a
    // configuration, as in the test above, the internal name is formatted instead.
    EXPECT_EQ(rpm->userName, formatSystemName(rpm->systemName));
}

// Newer radios write their link records under 0x7F only: the index line
// counts them and warns only for a session with no link record at all.
TEST(SessionDataIndex, RXLineCountsBothLinkRecordBytes) {
    SessionDataFakeParser parser;
    const int newer = parser.addSession();
    const int older = parser.addSession();
    const int without = parser.addSession();
    // Three under 0x7F alone for session 1, one of each byte for session 2, and for session 3 a
    // record that is not a link record.
    for (std::uint32_t t = 0; t < 3; ++t) parser.add(newer, 0x7F, t, RXTelemetryData{});
    parser.add(older, 0xFF, 0, RXTelemetryData{});
    parser.add(older, 0x7F, 1, RXTelemetryData{});
    parser.add(without, 0x7E, 0, StandardTelemetryData{});
    ConsoleLogger console;
    // The capture redirects standard output itself, so text still buffered has to be flushed
    // before it starts, and the index's own lines flushed before the capture is read.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const SessionDataIndex index = buildSessionDataIndex(parser, console);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(index.size(), 3u);
    EXPECT_NE(out.find("Session 1: Found 3 RX_TELEM records"), std::string::npos) << out;
    EXPECT_NE(out.find("Session 2: Found 2 RX_TELEM records"), std::string::npos) << out;
    EXPECT_NE(out.find("Session 3: NO RX_TELEM records found"), std::string::npos) << out;
    // Guards against the warning being printed beside the count when a session has no 0xFF record.
    EXPECT_EQ(out.find("Session 1: NO RX_TELEM"), std::string::npos) << out;
}
