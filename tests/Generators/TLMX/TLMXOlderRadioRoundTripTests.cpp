#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

namespace veltrana {
namespace {

std::shared_ptr<TLMParserWrapper> readTLM(const std::string& path) {
    auto parser = std::make_shared<TLMParser>(std::make_shared<test::RecordingLogger>());
    parser->parseFile(path);
    return std::make_shared<TLMParserWrapper>(parser);
}

std::shared_ptr<TLMXAdapter> readTLMX(const std::string& path) {
    TLMXParser parser(std::make_shared<test::RecordingLogger>(), nullptr);
    parser.parse(path);
    return std::make_shared<TLMXAdapter>(parser.takeSessions());
}

// Every record of every session reads back from the TLMX file as the log
// itself read it; counts how many carried the older layout.
struct RoundTripCounts {
    std::size_t records = 0;
    std::size_t olderStatus = 0;
    std::size_t voltageOnlyLinks = 0;
};

RoundTripCounts expectSameRecords(const TelemetryParserProtocol& log, const TelemetryParserProtocol& back) {
    RoundTripCounts counts;
    const auto sessions = log.sessions();
    EXPECT_EQ(back.sessions().size(), sessions.size());
    for (const TelemetrySessionProtocol* session : sessions) {
        const SessionRecords original = log.getSessionRecords(session->sessionNumber());
        const SessionRecords reread = back.getSessionRecords(session->sessionNumber());
        EXPECT_EQ(reread.size(), original.size()) << "session " << session->sessionNumber();
        for (std::size_t i = 0; i < std::min(original.size(), reread.size()); ++i) {
            // Its kind as the log gives it (an older radio's status byte reads
            // as standard telemetry, a byte of no kind as the null sensor) and
            // its own byte for the next export.
            EXPECT_EQ(reread[i]->sensorType(), original[i]->sensorType())
                << "session " << session->sessionNumber() << " record " << i;
            EXPECT_EQ(reread[i]->sensorID(), original[i]->sensorID())
                << "session " << session->sessionNumber() << " record " << i;
            const std::optional<SensorPayload> first = log.parseSensorData(original[i]);
            const std::optional<SensorPayload> second = back.parseSensorData(reread[i]);
            if (!first) continue;  // session starts and kinds that never decode
            ++counts.records;
            EXPECT_TRUE(second) << "session " << session->sessionNumber() << " record " << i;
            if (!second) continue;
            EXPECT_EQ(asSensorData(*second).description(), asSensorData(*first).description())
                << "session " << session->sessionNumber() << " record " << i << " sensor 0x" << std::hex
                << int(original[i]->sensorID());
            if (const auto* status = std::get_if<StandardTelemetryData>(&*first); status && status->olderRadioLayout)
                ++counts.olderStatus;
            if (const auto* link = std::get_if<RXTelemetryData>(&*first); link && !link->linkCountsRead)
                ++counts.voltageOnlyLinks;
        }
    }
    return counts;
}

}  // namespace

// Cuts of older radios' logs, written as TLMX and read back: POST_454's
// status records (RPM, pack voltage, °F), POST_124's link records that
// repeat a GPS location and hold only their receiver voltage, and POST_469's
// records under sensor bytes that name no kind.
TEST(TLMXOlderRadios, ACutOfAnOlderLogReadsBackWithTheSameValues) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* file;
        std::size_t olderStatus;       // at least
        std::size_t voltageOnlyLinks;  // at least
        std::size_t records;           // more than
    };
    for (const Case& c : {Case{"POST_454.TLM", 1000, 0, 4000}, Case{"POST_124.TLM", 0, 1000, 4000},
                         Case{"POST_469.TLM", 0, 0, 3000}}) {
        SCOPED_TRACE(c.file);
        const std::string source = (shared / "realdata" / "tlm" / c.file).string();
        // The sessions up to the one after which some thousands of records
        // have gone by: a cut of the log, read by the reader as a log.
        const auto whole = readTLM(source);
        std::vector<std::uint8_t> bytes = test::readBytes(source);
        std::size_t seen = 0;
        for (const TelemetrySessionProtocol* session : whole->sessions()) {
            if (seen >= 4000) {
                bytes.resize(static_cast<std::size_t>(session->headerOffset()));
                break;
            }
            seen += whole->getSessionRecords(session->sessionNumber()).size();
        }

        test::TempDir dir;
        const std::string cut = dir.file("cut.TLM");
        synth::writeBytes(cut, bytes);
        const auto log = readTLM(cut);
        const std::string tlmx = dir.file("cut.tlmx");
        TLMXGenerator::generateTLMX(*log, "cut.TLM", std::nullopt, std::nullopt, tlmx);

        const RoundTripCounts counts = expectSameRecords(*log, *readTLMX(tlmx));
        EXPECT_GT(counts.records, c.records);
        EXPECT_GE(counts.olderStatus, c.olderStatus);
        EXPECT_GE(counts.voltageOnlyLinks, c.voltageOnlyLinks);
    }
}

// A newer log's TLMX gains no layout mark, and a file written before the
// mark existed reads as it always did.
TEST(TLMXOlderRadios, OnlyRecordsTheirBytesMisreadAreMarked) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const auto newer = readTLM((shared / "realdata" / "tlm" / "GPS-Sample.TLM").string());
    const std::string newerXML = TLMXGenerator::buildXML(*newer, "GPS-Sample.TLM", std::nullopt, std::nullopt,
                                                         Instant(0.0));
    // A newer radio's records read by their bytes, except the link records
    // whose counts jump away from their runs and back: only their receiver
    // voltage is a reading, which their bytes alone do not tell.
    std::size_t marks = 0;
    for (std::size_t at = newerXML.find("layout="); at != std::string::npos; at = newerXML.find("layout=", at + 1)) {
        const std::size_t line = newerXML.rfind('\n', at) + 1;
        const std::string link = "      <sensor type=\"rx_telemetry\" ";
        EXPECT_EQ(newerXML.compare(line, link.size(), link), 0) << newerXML.substr(line, 80);
        ++marks;
    }
    EXPECT_GT(marks, 10u);
    const std::string newerPath = dir.file("GPS-Sample.tlmx");
    test::writeText(newerPath, newerXML);
    EXPECT_EQ(expectSameRecords(*newer, *readTLMX(newerPath)).voltageOnlyLinks, marks);

    // POST_101: a newer header over the older 0xFE status, which its bytes
    // alone read right.
    const auto mixed = readTLM((shared / "realdata" / "tlm" / "POST_101.TLM").string());
    const std::string mixedXML = TLMXGenerator::buildXML(*mixed, "POST_101.TLM", std::nullopt, std::nullopt,
                                                         Instant(0.0));
    EXPECT_EQ(mixedXML.find("layout="), std::string::npos);
    const std::string path = dir.file("POST_101.tlmx");
    test::writeText(path, mixedXML);
    const RoundTripCounts counts = expectSameRecords(*mixed, *readTLMX(path));
    EXPECT_GT(counts.olderStatus, 1000u);

    // An older status line as a file of before the mark holds it: the bytes
    // are read by their kind's usual layout.
    const std::string unmarked =
        "<t><session number=\"1\"><sensor type=\"standard_telemetry\" timestamp=\"10\" sensorId=\"0x7E\" "
        "rawData=\"10 48 00 00 00 89 00 00 00 00 00 00 00 00\">x</sensor>"
        "<sensor type=\"standard_telemetry\" timestamp=\"20\" sensorId=\"0x7E\" "
        "rawData=\"10 48 00 00 00 89 00 00 00 00 00 00 00 00\" layout=\"older\">x</sensor></session></t>";
    const std::string unmarkedPath = dir.file("before.tlmx");
    test::writeText(unmarkedPath, unmarked);
    const auto adapter = readTLMX(unmarkedPath);
    const SessionRecords records = adapter->getSessionRecords(1);
    ASSERT_EQ(records.size(), 2u);
    const auto before = adapter->parseSensorData(records[0]);
    const auto marked = adapter->parseSensorData(records[1]);
    ASSERT_TRUE(before && marked);
    EXPECT_EQ(asSensorData(*before).description(), "Uptime: 416.8s, Voltage: 0.00V, Temperature: 13.7°C (56.7°F), dBm_A: n/a, RSSI: n/a");
    EXPECT_EQ(asSensorData(*marked).description(), "RPM: 4168, Voltage: 0.00V, Temperature: 137°F (58.3°C)");
}

}  // namespace veltrana
