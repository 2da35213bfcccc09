// The reader's link records: a count that breaks its counter's run is no
// reading in whatever reads the log (a page, an export, a summary).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/Payloads/LinkCounterRuns.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "synth/SyntheticLog.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

std::shared_ptr<TLMParser> readLinkLog(const std::string& path) {
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(logger);
    parser->parseFile(path);
    return parser;
}

std::array<std::uint8_t, 14> linkPayload(std::uint16_t rx1, std::uint16_t holds) {
    std::array<std::uint8_t, 14> b{};
    b[0] = static_cast<std::uint8_t>(rx1 >> 8);
    b[1] = static_cast<std::uint8_t>(rx1);
    b[2] = b[3] = b[4] = b[5] = b[6] = b[7] = 0xFF;  // receivers 2-4 not fitted
    b[10] = static_cast<std::uint8_t>(holds >> 8);
    b[11] = static_cast<std::uint8_t>(holds);
    b[12] = 0x01;
    b[13] = 0xFD;  // 5.09 V
    return b;
}

// POST_429 at 4:16 in small: holds 21253 between 0 and 19, one record of
// RX1 65533, and a restart that stays.
TEST(TLMLinkCounters, ARecordBreakingItsCountersRunKeepsItsVoltageAlone) {
    test::TempDir dir;
    synth::SynthSession session;
    session.modelName = "Toledo";
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> counts = {
        {0, 0}, {0, 19}, {31017, 21253}, {0, 19}, {65533, 19}, {1, 20}, {0, 0}, {0, 0}};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        session.records.push_back(synth::makeRecord(100 + 10 * static_cast<std::uint32_t>(i), 0x7F,
                                                    linkPayload(counts[i].first, counts[i].second)));
    }
    synth::writeTLM(dir.file("link.tlm"), {session});
    const auto parser = readLinkLog(dir.file("link.tlm"));
    const TLMParserWrapper log(parser);
    const SessionRecords records = log.getSessionRecords(1);
    std::vector<std::string> described;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::optional<SensorPayload> payload = log.parseSensorData(records[i]);
        if (!payload || !std::holds_alternative<RXTelemetryData>(*payload)) continue;
        described.push_back(asSensorData(*payload).description());
        SensorPayload into;
        ASSERT_TRUE(log.parseSensorDataInto(records[i], into));
        EXPECT_EQ(asSensorData(into).description(), described.back());
    }
    const std::string tail = ", RX2=n/a, RX3=n/a, RX4=n/a, Combined Frameloss=0, Holds=";
    const std::vector<std::string> expected = {
        "RX1=0" + tail + "0, RX Voltage=5.09V",
        "RX1=0" + tail + "19, RX Voltage=5.09V",
        "RX1=n/a, RX2=n/a, RX3=n/a, RX4=n/a, Combined Frameloss=n/a, Holds=n/a, RX Voltage=5.09V",
        "RX1=0" + tail + "19, RX Voltage=5.09V",
        "RX1=n/a" + tail + "19, RX Voltage=5.09V",
        "RX1=1" + tail + "20, RX Voltage=5.09V",
        "RX1=0" + tail + "0, RX Voltage=5.09V",
        "RX1=0" + tail + "0, RX Voltage=5.09V",
    };
    EXPECT_EQ(described, expected);
}

// A link record copying a GPS location that the log never recorded, with
// no status near it, counts for receivers the rest of its session lacks:
// through the reader it keeps its voltage alone, and its neighbours keep theirs.
TEST(TLMLinkCounters, ARecordCountingForAbsentReceiversKeepsItsVoltageAlone) {
    test::TempDir dir;
    synth::SynthSession session;
    session.modelName = "Toledo";
    constexpr std::size_t kLinks = 150, kCopy = 75;
    for (std::size_t i = 0; i < kLinks; ++i) {
        std::array<std::uint8_t, 14> payload = linkPayload(static_cast<std::uint16_t>(i / 50), 0);
        if (i == kCopy) payload = {0x07, 0x33, 0x94, 0x34, 0x10, 0x10, 0x20, 0x03, 0x09, 0x29, 0x93, 0x16, 0x01, 0xFD};
        session.records.push_back(synth::makeRecord(100 + 10 * static_cast<std::uint32_t>(i), 0x7F, payload));
    }
    synth::writeTLM(dir.file("copy.tlm"), {session});
    const auto parser = readLinkLog(dir.file("copy.tlm"));
    const TLMParserWrapper log(parser);
    const SessionRecords records = log.getSessionRecords(1);
    ASSERT_EQ(records.size(), kLinks);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::optional<SensorPayload> payload = log.parseSensorData(records[i]);
        ASSERT_TRUE(payload && std::holds_alternative<RXTelemetryData>(*payload));
        const std::string expected =
            i == kCopy ? "RX1=n/a, RX2=n/a, RX3=n/a, RX4=n/a, Combined Frameloss=n/a, Holds=n/a, RX Voltage=5.09V"
                       : "RX1=" + std::to_string(i / 50) +
                             ", RX2=n/a, RX3=n/a, RX4=n/a, Combined Frameloss=0, Holds=0, RX Voltage=5.09V";
        EXPECT_EQ(asSensorData(*payload).description(), expected) << i;
    }
}

// POST_553: receivers 2 and 4 are absent from its sessions, yet a few link
// records of seven of them counted for them (RX4=18175, RX2=512).
TEST(TLMLinkCounters, NoSharedLinkRecordCountsForAnAbsentReceiver) {
    VELTRANA_REQUIRE_SHARED(shared);
    const auto parser = readLinkLog((shared / "realdata" / "tlm" / "POST_553.TLM").string());
    const TLMParserWrapper log(parser);
    for (int number : {25, 27, 49, 51, 56, 58, 65}) {
        std::size_t links = 0;
        const SessionRecords records = log.getSessionRecords(number);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::optional<SensorPayload> payload = log.parseSensorData(records[i]);
            const auto* link = payload ? std::get_if<RXTelemetryData>(&*payload) : nullptr;
            if (!link) continue;
            ++links;
            EXPECT_FALSE(link->rx2_frameloss) << "session " << number << " record " << i;
            EXPECT_FALSE(link->rx4_frameloss) << "session " << number << " record " << i;
        }
        EXPECT_GT(links, 500u) << "session " << number;
    }
}

// Where every receiver counts, a record whose counts cannot stand between
// the readings around it keeps its voltage alone, as does one whose count
// falls below its run without going back to 0 (older radios' sessions
// where few link records carry counts); a receiver started again and zeros
// between counts that grew stay readings.
TEST(TLMLinkCounters, SharedRecordsOutOfTheRunAroundThemAreNoReading) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* file;
        int session;
        std::uint32_t centiseconds;  // since the session's start
        bool reading;
    };
    const Case cases[] = {
        {"POST_49.TLM", 24, 30865, false},      // RX1=0, RX2=512, RX3=0, RX4=1, Holds=4 amid 1, 5, 4, 4, 0
        {"POST_49.TLM", 24, 44248, false},      // RX1=2, RX2=0, RX3=0, RX4=768 amid 3, 11, 6, 8
        {"POST_517_2.TLM", 2, 53883, false},    // RX1=2, RX2=0, RX3=0 amid 255, 75, 91
        {"POST_517_2.TLM", 2, 49378, false},    // RX2=512, RX4=255, Holds=45 amid 255, 74, 74, 40
        {"POST_517_2.TLM", 2, 81027, true},     // every count back to 0 for good
        {"POST_144.TLM", 1, 112493, true},      // zeros between 25 and 33 lost frames
        {"POST_153.TLM", 1, 27875, false},      // RX1=237 between two of 231, below its run at 304
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " session " + std::to_string(c.session) + " at " +
                     std::to_string(c.centiseconds));
        const auto parser = readLinkLog((shared / "realdata" / "tlm" / c.file).string());
        const TLMParserWrapper log(parser);
        const SessionRecords records = log.getSessionRecords(c.session);
        std::size_t found = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i]->sessionTimestamp() != c.centiseconds) continue;
            const std::optional<SensorPayload> payload = log.parseSensorData(records[i]);
            const auto* link = payload ? std::get_if<RXTelemetryData>(&*payload) : nullptr;
            if (!link) continue;
            ++found;
            EXPECT_EQ(link->linkCountsRead, c.reading);
        }
        EXPECT_GE(found, 1u);
    }
}

// Older radios' sessions where a few link records carry counts, and one
// field of them runs up and down within seconds (POST_153 session 1: RX1
// 306, 140, 189, 297, 148; POST_517_1 sessions 2 and 3: RX4 1658, 1614,
// 1562): the counts that fall are no reading, and the few left count for
// receivers the session's other records lack, so none is.
TEST(TLMLinkCounters, OlderRadioSessionsWhoseCountsFallCarryNone) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* file;
        int session;
    };
    for (const Case& c : {Case{"POST_153.TLM", 1}, Case{"POST_517_1.TLM", 2}, Case{"POST_517_1.TLM", 3}}) {
        SCOPED_TRACE(std::string(c.file) + " session " + std::to_string(c.session));
        const auto parser = readLinkLog((shared / "realdata" / "tlm" / c.file).string());
        const TLMParserWrapper log(parser);
        std::size_t links = 0, counted = 0;
        for (RecordView record : log.getSessionRecords(c.session)) {
            const std::optional<SensorPayload> payload = log.parseSensorData(record);
            const auto* link = payload ? std::get_if<RXTelemetryData>(&*payload) : nullptr;
            if (!link) continue;
            ++links;
            counted += link->linkCountsRead;
        }
        EXPECT_GT(links, 1000u);
        EXPECT_EQ(counted, 0u);
    }
}

// A session's link records are judged when the first of them is asked for,
// by whichever thread asks: threads asking at once, each from another
// session and another end, read what one thread alone reads.
TEST(TLMLinkCounters, SessionsJudgedFromSeveralThreadsAtOnceAgree) {
    test::TempDir dir;
    constexpr int kSessions = 3, kThreads = 4;
    constexpr std::size_t kLinks = 200;
    std::vector<synth::SynthSession> sessions(kSessions);
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        sessions[s].modelName = "Toledo";
        for (std::size_t i = 0; i < kLinks; ++i) {
            // Holds far from their run and back every fiftieth record.
            const auto holds = static_cast<std::uint16_t>(i % 50 == 25 ? 21253 : i / 20);
            sessions[s].records.push_back(synth::makeRecord(100 + 10 * static_cast<std::uint32_t>(i), 0x7F,
                                                            linkPayload(static_cast<std::uint16_t>(s), holds)));
        }
    }
    synth::writeTLM(dir.file("threads.tlm"), sessions);
    const auto describe = [](const std::optional<SensorPayload>& payload) {
        return payload ? asSensorData(*payload).description() : std::string();
    };
    const auto alone = readLinkLog(dir.file("threads.tlm"));
    std::vector<std::vector<std::string>> expected(kSessions);
    for (int s = 0; s < kSessions; ++s) {
        for (RecordView record : alone->sessionRecords(s + 1)) {
            expected[s].push_back(describe(alone->parseSensorData(record)));
        }
        ASSERT_EQ(expected[s].size(), kLinks);
        EXPECT_EQ(std::count_if(expected[s].begin(), expected[s].end(),
                                [](const std::string& line) { return line.find("Holds=n/a") != std::string::npos; }),
                  4);
    }

    const auto parser = readLinkLog(dir.file("threads.tlm"));
    std::barrier start(kThreads);
    std::atomic<std::size_t> mismatches{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int k = 0; k < kSessions; ++k) {
                    const int s = (t + k) % kSessions;
                    const SessionRecords records = parser->sessionRecords(s + 1);
                    for (std::size_t j = 0; j < records.size(); ++j) {
                        const std::size_t i = t % 2 == 0 ? j : records.size() - 1 - j;
                        SensorPayload into;
                        const bool read = parser->parseSensorDataInto(records[i], into);
                        if ((read ? asSensorData(into).description() : std::string()) != expected[s][i]) ++mismatches;
                    }
                }
            });
        }
    }
    EXPECT_EQ(mismatches.load(), 0u);
}

// Every link record of every shared log, as the reader hands it to every
// page and export: no count just below 65536, no count for a receiver the
// rest of its session lacks, and no count that leaves its run by more than
// the jump and comes back.
TEST(TLMLinkCounters, NoCountOfASharedLogBreaksItsRun) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* file;
        std::size_t judgedAtLeast;  // link records read for their voltage alone
    };
    const Case named[] = {{"POST_429.TLM", 60}, {"GPS-Sample.TLM", 18}, {"POST_422.TLM", 10}};
    std::size_t logs = 0;
    for (const auto& entry : fs::directory_iterator(shared / "realdata" / "tlm")) {
        if (entry.path().extension() != ".TLM") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++logs;
        const auto parser = readLinkLog(entry.path().string());
        const TLMParserWrapper log(parser);
        std::size_t voltageOnly = 0;
        for (const TelemetrySessionProtocol* session : log.sessions()) {
            std::vector<LinkCounts> counts;
            const SessionRecords records = log.getSessionRecords(session->sessionNumber());
            for (std::size_t i = 0; i < records.size(); ++i) {
                const std::optional<SensorPayload> payload = log.parseSensorData(records[i]);
                const auto* link = payload ? std::get_if<RXTelemetryData>(&*payload) : nullptr;
                if (!link) continue;
                if (!link->linkCountsRead) ++voltageOnly;
                counts.push_back(linkCountsOf(*link));
                for (const auto& count : counts.back()) {
                    if (count) {
                        EXPECT_FALSE(isWrappedCount(*count)) << *count;
                    }
                }
            }
            const std::vector<std::uint8_t> jumps = strayLinkCountMarks(counts);
            EXPECT_EQ(std::count_if(jumps.begin(), jumps.end(), [](std::uint8_t stray) { return stray != 0; }), 0) << "session " << session->sessionNumber();
        }
        for (const Case& c : named) {
            if (entry.path().filename() == c.file) {
                EXPECT_GE(voltageOnly, c.judgedAtLeast);
            }
        }
    }
    EXPECT_GT(logs, 20u);
}

}  // namespace
}  // namespace veltrana
