/*
 * Checks the TLMX export from two sides: the XML text itself, and what the TLMX reader makes of
 * it. The text tests use a small hand-built log and look at the golden document, session
 * selection, the created stamp and a failed write. The round-trip tests write a synthetic TLM log,
 * open it, export it, open the export and compare the two parsers record by record. Payloads are
 * compared through their description() text, so both sides must decode to the same printed values.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <set>

#include "CLI/LogOpening.hpp"
#include "CLI/TLMXInput.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Generators/ExportFixtures.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using test::ExportFixtureParser;
using test::exportFixtureLocation;
using test::exportFixtureStatus;

namespace {

// Three sessions holding every kind of record line and the texts that need care.
std::shared_ptr<ExportFixtureParser> tlmxFixtureLog() {
    auto parser = std::make_shared<ExportFixtureParser>();
    // The name holds all five characters that XML reserves, so both the escaping and the quoting
    // of attributes are exercised.
    parser->addSession(1, "A&B <C> > \"q\" 'a'", "", "DSMX 22ms");
    parser->add(12345, exportFixtureLocation(47.3769, -8.5, 35.0, 359.9, 1.2))
        .add(12345, exportFixtureStatus(12.5, 9, 1, "13:07:09.25&<"));
    VariometerData vario;
    // Negative readings must keep their sign; the delta fields not set here stay at their
    // defaults.
    vario.altitude = -12;
    vario.deltaAltitude_0250ms = 3;
    vario.deltaAltitude_3000ms = -30000;
    parser->add(12350, vario);
    ESCData esc;
    esc.RPM = 1200;
    esc.voltage = 1180;
    esc.temperatureFET = 345;
    esc.current = 2000;
    esc.throttle = 150;
    esc.powerOut = 99;
    esc.currentBEC = 12;
    esc.voltageBEC = 55;
    parser->add(12360, esc);
    // A default-constructed payload covers a record in which no reading was filled in.
    RXTelemetryData rx;
    parser->add(12370, rx);
    // This record has a kind and a time but no decodable payload, so the export must write a line
    // for it without any values.
    parser->addUndecodable(12380, SensorType::rxTelemetryAlt, 127);
    // XML 1.0 does not allow the control character 0x04 even as an escape, so it cannot reach the
    // document as it is. The hex escape ends at "S"; a name starting with A to F would be
    // swallowed into it.
    parser->addSession(2, "\x04Stinson", "Glider", "iXxx");
    // The coordinates are chosen for number printing, not as a real place: 1e-05 is very small and
    // 100000.0 is beyond any longitude.
    parser->add(100, exportFixtureLocation(1e-05, 100000.0, 0.0));
    // No records follow, so session 3 is the empty session of the fixture.
    parser->addSession(3, "Third", "Helicopter", "Unknown");
    return parser;
}

// Builds the document in memory under a fixed file name that itself needs escaping. For sessions,
// nullopt exports all of them while an empty list exports none. The created time is a parameter so
// that a test can vary it alone.
std::string build(const ExportFixtureParser& parser, const std::optional<std::vector<int>>& sessions,
                  std::optional<Instant> sourceDate = std::nullopt, double created = test::kExportFixtureNow) {
    return TLMXGenerator::buildXML(parser, "log & co.TLM", sourceDate, sessions, Instant(created));
}

// Counts matches, overlapping ones included, since the search resumes one character after the last
// hit: "aa" is found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(TLMXGenerator, GoldenDocumentIsWellFormed) {
    test::TempDir dir;
    auto parser = tlmxFixtureLog();
    const std::string out = dir.file("golden.tlmx");
    TLMXGenerator::generateTLMX(*parser, "log & co.TLM", Instant(1746316800.0), std::nullopt, out,
                                test::exportFixtureClock());
    const std::string text = test::readText(out);
    test::expectMatchesGolden(text, "log.tlmx");
    EXPECT_EQ(test::xmllintComplaint(out, ""), std::nullopt);
}

TEST(TLMXGenerator, SelectsListedSessionsInTheParsersOrder) {
    auto parser = tlmxFixtureLog();
    // Session 9 does not exist and 3 is listed twice; the unknown number is ignored and the
    // duplicate adds nothing, leaving one session.
    const std::string only3 = build(*parser, std::vector<int>{3, 9, 3});
    EXPECT_NE(only3.find("<sessions count=\"1\">"), std::string::npos);
    // A selected session appears in two elements, one opening with its number and one with its id,
    // and the selection must hold for both.
    EXPECT_EQ(countOf(only3, "<session number=\""), 1u);
    EXPECT_EQ(countOf(only3, "<session id=\""), 1u);
    EXPECT_NE(only3.find("<session id=\"session_3\" number=\"3\">"), std::string::npos);

    const std::string reversed = build(*parser, std::vector<int>{3, 1});
    // The list asks for 3 before 1, yet session 1 is still written first.
    EXPECT_LT(reversed.find("session_1"), reversed.find("session_3"));

    const std::string none = build(*parser, std::vector<int>{});
    EXPECT_NE(none.find("<sessions count=\"0\">\n    </sessions>\n"), std::string::npos);
    // The trailing space keeps this search from matching the "<sessions" element, which is present
    // even when empty.
    EXPECT_EQ(none.find("<session "), std::string::npos);
    test::TempDir dir;
    test::writeText(dir.file("none.tlmx"), none);
    EXPECT_EQ(test::xmllintComplaint(dir.file("none.tlmx"), ""), std::nullopt);
}

TEST(TLMXGenerator, TwoExportsDifferOnlyInTheCreatedStamp) {
    auto parser = tlmxFixtureLog();
    std::string a = build(*parser, std::nullopt, std::nullopt, 1000.0);
    std::string b = build(*parser, std::nullopt, std::nullopt, 2000000.0);
    ASSERT_NE(a, b);
    // 1000 s is 16 min 40 s after the epoch. 2000000 s is 23 full days (1987200 s) plus 12800 s,
    // which is 03:33:20 on the 24th.
    const std::string stampA = "created=\"1970-01-01T00:16:40Z\"";
    const std::string stampB = "created=\"1970-01-24T03:33:20Z\"";
    // This must be an ASSERT: replace() throws when given npos as its position.
    ASSERT_NE(a.find(stampA), std::string::npos);
    a.replace(a.find(stampA), stampA.size(), stampB);
    EXPECT_EQ(a, b);
    // Without a source date the attribute is left out altogether, not written empty.
    EXPECT_EQ(a.find("sourceDate"), std::string::npos);
}

TEST(TLMXGenerator, UnwritableDestinationIsAnErrorAndLeavesNoFile) {
    test::TempDir dir;
    // "plain" is a regular file, so nothing can be created beneath it, and it must be the only
    // entry left afterwards.
    test::writeText(dir.file("plain"), "x");
    auto parser = tlmxFixtureLog();
    EXPECT_THROW(TLMXGenerator::generateTLMX(*parser, "x.TLM", std::nullopt, std::nullopt,
                                             dir.file("plain") + "/out.tlmx"),
                 FileWriteError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A TLM log written as TLMX and read back gives the same sessions and the
// same GPS, variometer and ESC values, record for record.
TEST(TLMXGenerator, RoundTripThroughTheTLMXReader) {
    test::TempDir dir;
    synth::SyntheticFlightOptions options;
    // A fixed seed makes the generated flight the same on each run, so a failing record index can
    // be found again.
    options.seed = 11;
    options.fieldElevation = 940.0;  // GPS altitudes cross 1000 m
    // The ampersand must be escaped by the writer and restored by the reader for the model names
    // to match.
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 2.0, false, "Round & Trip"},
                        synth::FlightSpec{synth::SessionProfile::ground, 0.5, false, "Round & Trip"}};
    synth::writeFlightLog(dir.file("flight.TLM"), options);

    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    std::shared_ptr<TelemetryParserProtocol> original = cli::openTLMLog(dir.file("flight.TLM"), logger, nullptr);
    TLMXGenerator::generateTLMX(*original, "flight.TLM", std::nullopt, std::nullopt, dir.file("flight.tlmx"));
    std::shared_ptr<TelemetryParserProtocol> copy = cli::openTLMXLog(dir.file("flight.tlmx"), logger, nullptr);

    const auto sessionsA = original->sessions();
    const auto sessionsB = copy->sessions();
    ASSERT_EQ(sessionsA.size(), 2u);
    ASSERT_EQ(sessionsB.size(), sessionsA.size());
    const std::set<SensorType> compared{SensorType::gpsLocation, SensorType::gpsStatus, SensorType::variometer,
                                        SensorType::esc};
    for (std::size_t s = 0; s < sessionsA.size(); ++s) {
        SCOPED_TRACE("session " + std::to_string(s + 1));
        EXPECT_EQ(sessionsB[s]->sessionNumber(), sessionsA[s]->sessionNumber());
        EXPECT_EQ(sessionsB[s]->modelName(), sessionsA[s]->modelName());
        // Collects time and printed value of the compared kinds in record order. A payload that
        // does not decode gives an empty string, so it must fail to decode on both sides to match.
        auto pick = [&compared](const TelemetryParserProtocol& log, int number) {
            std::vector<std::pair<std::uint32_t, std::string>> values;
            for (RecordView r : log.getSessionRecords(number)) {
                if (!compared.count(r->sensorType())) continue;
                auto payload = log.parseSensorData(*r);
                values.emplace_back(r->timestamp(), payload ? asSensorData(*payload).description() : "");
            }
            return values;
        };
        const auto a = pick(*original, sessionsA[s]->sessionNumber());
        const auto b = pick(*copy, sessionsB[s]->sessionNumber());
        // Two empty lists would compare equal, so each session must supply at least one record.
        ASSERT_FALSE(a.empty());
        // The loop indexes b by a's length, so equal sizes have to be asserted first.
        ASSERT_EQ(b.size(), a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(b[i], a[i]) << "record " << i;
        }
    }
}

// Every kind the TLM reader knows, written to TLMX and read back, gives the
// same records: kinds (0x7F stays 0x7F), times and payloads.
TEST(TLMXGenerator, EveryKindOfALogSurvivesARoundTrip) {
    synth::SynthSession session;
    session.modelName = "All Kinds";
    session.records.push_back(synth::sessionStartRecord(1000));
    std::uint32_t tick = 1001;
    for (SensorType kind : allSensorTypes) {
        // The start record already stands first at tick 1000, so the loop must not add a second
        // one.
        if (kind == SensorType::sessionStart) continue;
        synth::SynthRecord record;
        record.timestamp = tick++;
        record.sensorID = rawValue(kind);
        // Gives neighbouring bytes different values, so swapped or shifted bytes show: 0x01, 0x12,
        // 0x23 and so on up to 0x89 at index 8, then 0x01 again. The largest value fits in a byte.
        for (std::size_t i = 0; i < record.payload.size(); ++i) record.payload[i] = static_cast<std::uint8_t>(0x11 * (i % 9) + 1);
        session.records.push_back(record);
    }
    synth::SynthRecord secondChannels;  // radio input's second record
    secondChannels.timestamp = tick++;
    secondChannels.sensorID = rawValue(SensorType::radioInput);
    // The loop's radio input record keeps the default record number; this one differs in that
    // number and holds a single non-zero byte.
    secondChannels.recordNumber = 1;
    secondChannels.payload[1] = 0x20;
    session.records.push_back(secondChannels);

    test::TempDir dir;
    synth::writeTLM(dir.file("kinds.TLM"), {session});
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    std::shared_ptr<TelemetryParserProtocol> original = cli::openTLMLog(dir.file("kinds.TLM"), logger, nullptr);
    TLMXGenerator::generateTLMX(*original, "kinds.TLM", std::nullopt, std::nullopt, dir.file("kinds.tlmx"));
    std::shared_ptr<TelemetryParserProtocol> copy = cli::openTLMXLog(dir.file("kinds.tlmx"), logger, nullptr);

    // The raw sensor ID is compared besides the decoded text, so a record that returns under
    // another byte fails even if its values agree. "-" stands for a payload that does not decode.
    auto described = [](const TelemetryParserProtocol& log) {
        std::vector<std::tuple<std::uint32_t, std::uint8_t, std::string>> records;
        for (RecordView r : log.getSessionRecords(1)) {
            auto payload = log.parseSensorData(*r);
            records.emplace_back(r->timestamp(), r->sensorID(), payload ? asSensorData(*payload).description() : "-");
        }
        return records;
    };
    const auto a = described(*original);
    const auto b = described(*copy);
    // Guards against a reader that drops records: two short lists could still agree with each
    // other.
    ASSERT_GT(a.size(), 20u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]) << "record " << i;
}
