// A TLM log's records are read from the bytes the reader holds, when they
// are asked for: what a view gives must be what the file holds at that
// place, wherever the record falls in memory and wherever the session ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "Core/Payloads/LinkCounterRuns.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "support/RecordingLogger.hpp"
#include "synth/SyntheticLog.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<TLMParser> parseQuietly(const std::string& path) {
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(logger);
    parser->parseFile(path);
    return parser;
}

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// A session of about five megabytes puts records across every power-of-two
// edge up to 4 MiB; its clock starts again halfway. The last session ends
// the file, followed by a few bytes too short to be a record.
TEST(TLMSessionView, RecordsAcrossMemoryEdgesAndASessionAtTheFilesEndReadBackAsWritten) {
    test::TempDir dir;
    constexpr std::uint32_t kStart = 1000;
    constexpr std::size_t kCount = 260000;
    constexpr std::size_t kRestart = 150000;  // a session start inside the data
    constexpr std::uint32_t kRestartTicks = 500000;
    const std::uint8_t kinds[] = {0x20, 0x7E, 0x0A, 0x16, 0x17, 0x40};

    synth::SynthSession big;
    big.records.push_back(synth::sessionStartRecord(kStart));
    for (std::size_t i = 1; i < kCount; ++i) {
        synth::SynthRecord record;
        record.timestamp = i < kRestart ? kStart + static_cast<std::uint32_t>(i) : kRestartTicks + static_cast<std::uint32_t>(i);
        record.sensorID = kinds[i % std::size(kinds)];
        record.recordNumber = static_cast<std::uint8_t>(i % 3);
        for (std::size_t k = 0; k < record.payload.size(); ++k) record.payload[k] = static_cast<std::uint8_t>(i * 7 + k);
        big.records.push_back(record);
    }
    big.records[kRestart] = synth::sessionStartRecord(kRestartTicks + static_cast<std::uint32_t>(kRestart));
    synth::SynthSession last = synth::simpleSession("Last", 70000, 3);

    std::vector<std::uint8_t> bytes = synth::encodeTLM({big, last});
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7});
    const std::string path = dir.file("edges.tlm");
    synth::writeBytes(path, bytes);

    std::shared_ptr<TLMParser> parser = parseQuietly(path);
    auto wrapper = std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::none);
    ASSERT_EQ(parser->sessionCount(), 2u);
    ASSERT_GT(bytes.size(), std::size_t{4} << 20);

    const SessionRecords records = wrapper->getSessionRecords(1);
    ASSERT_EQ(records.size(), kCount);
    std::int64_t offset = *parser->sessions()[0].dataStartOffset();
    for (std::size_t i = 0; i < kCount; ++i, offset += 20) {
        const synth::SynthRecord& written = big.records[i];
        const RecordView view = records[i];
        ASSERT_EQ(view->fileOffset(), offset) << i;
        ASSERT_EQ(view->timestamp(), written.timestamp) << i;
        ASSERT_EQ(view->sensorID(), written.sensorID) << i;
        const std::uint32_t base = i < kRestart ? kStart : big.records[kRestart].timestamp;
        ASSERT_EQ(view->sessionTimestamp(), i == 0 || i == kRestart ? 0u : written.timestamp - base) << i;
        const std::optional<TLMRecord> record = tlmRecordOf(view);
        ASSERT_TRUE(record);
        ASSERT_EQ(record->sensorData(), written.payload) << i;
        ASSERT_EQ(record->recordNumber(), written.recordNumber) << i;
        ASSERT_EQ(wrapper->parseSensorData(view), parser->parseSensorData(*record)) << i;
        // What the payload is decoded from: the sensor byte, the number and the payload.
        const std::span<const std::uint8_t> decodedFrom = wrapper->recordBytes(view);
        ASSERT_EQ(decodedFrom.size(), 16u) << i;
        ASSERT_TRUE(std::equal(decodedFrom.begin(), decodedFrom.end(), bytes.begin() + offset + 4)) << i;
    }

    // The session at the end: its three records and its start, nothing of the stray bytes.
    const SessionRecords tail = wrapper->getSessionRecords(2);
    ASSERT_EQ(tail.size(), last.records.size());
    EXPECT_EQ(static_cast<std::size_t>(tail.back()->fileOffset()) + 20 + 7, bytes.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        EXPECT_EQ(tail[i]->timestamp(), last.records[i].timestamp);
        EXPECT_EQ(tail[i]->sensorID(), last.records[i].sensorID);
        EXPECT_EQ(tail[i]->sessionTimestamp(), last.records[i].timestamp - last.records[0].timestamp);
    }
    EXPECT_EQ(parser->totalRecordCount(), kCount + last.records.size());
}

// Where a session's clock starts again is found when a session time is
// first asked for; threads asking at once, each from another place in the
// sessions, all read the same clock.
TEST(TLMSessionView, SessionTimesAskedFromSeveralThreadsAtOnceAgree) {
    test::TempDir dir;
    constexpr std::size_t kCount = 30000;
    constexpr std::size_t kRestart = 17000;
    synth::SynthSession restarted;
    restarted.records.push_back(synth::sessionStartRecord(500));
    for (std::size_t i = 1; i < kCount; ++i) {
        synth::SynthRecord record;
        record.timestamp = static_cast<std::uint32_t>(i < kRestart ? 500 + i : 90000 + i);
        record.sensorID = 0x7E;
        restarted.records.push_back(record);
    }
    restarted.records[kRestart] = synth::sessionStartRecord(90000 + kRestart);
    const std::vector<synth::SynthSession> sessions = {restarted, synth::simpleSession("Two", 7000, 900)};
    const std::string path = dir.file("clock.tlm");
    synth::writeTLM(path, sessions);
    std::vector<std::vector<std::uint32_t>> expected(sessions.size());
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        std::uint32_t base = sessions[s].records[0].timestamp;
        for (std::size_t i = 0; i < sessions[s].records.size(); ++i) {
            if (s == 0 && i == kRestart) base = sessions[s].records[i].timestamp;
            expected[s].push_back(sessions[s].records[i].timestamp - base);
        }
        expected[s][0] = 0;
    }

    std::shared_ptr<TLMParser> parser = parseQuietly(path);
    auto wrapper = std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::none);
    constexpr unsigned kThreads = 6;
    std::vector<std::vector<std::vector<std::uint32_t>>> seen(kThreads);
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                seen[t].resize(sessions.size());
                // Every other thread starts with the second session; each
                // starts its session at another record.
                for (std::size_t k = 0; k < sessions.size(); ++k) {
                    const std::size_t s = (k + t) % sessions.size();
                    const SessionRecords records = wrapper->getSessionRecords(static_cast<int>(s) + 1);
                    std::vector<std::uint32_t>& times = seen[t][s];
                    times.assign(records.size(), 0);
                    const std::size_t first = records.size() * t / kThreads;
                    for (std::size_t n = 0; n < records.size(); ++n) {
                        const std::size_t i = (first + n) % records.size();
                        times[i] = records[i]->sessionTimestamp();
                    }
                }
            });
        }
    }
    for (unsigned t = 0; t < kThreads; ++t) {
        for (std::size_t s = 0; s < sessions.size(); ++s) EXPECT_EQ(seen[t][s], expected[s]) << t << " " << s;
    }
}

// Views are values: kept after the range that gave them is gone, and read
// after other sessions were read, they still give their own record.
TEST(TLMSessionView, ViewsOutliveTheirRangeAndStayTheirRecord) {
    test::TempDir dir;
    const std::string path = dir.file("two.tlm");
    synth::writeTLM(path, {synth::simpleSession("One", 100, 50), synth::simpleSession("Two", 9000, 40, 0x7E)});
    std::shared_ptr<TLMParser> parser = parseQuietly(path);
    auto wrapper = std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::perSession);
    wrapper->takeSession(2);

    std::vector<RecordView> kept;
    for (RecordView view : wrapper->getSessionRecords(2)) kept.push_back(view);
    for (RecordView view : wrapper->getSessionRecords(1)) (void)wrapper->parseSensorData(view);

    ASSERT_EQ(kept.size(), 41u);
    for (std::size_t i = 1; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i]->timestamp(), 9000u + 10 + static_cast<std::uint32_t>(i - 1));
        EXPECT_EQ(kept[i]->sessionTimestamp(), 10u + static_cast<std::uint32_t>(i - 1));
        EXPECT_EQ(kept[i]->sensorID(), 0x7E);
        EXPECT_EQ(kept[i], wrapper->getSessionRecords(2)[i]);
        EXPECT_EQ(wrapper->parseSensorData(kept[i]), parser->parseSensorData(*tlmRecordOf(kept[i])));
    }
    // Another reader of the same file holds other bytes: it gives none for these views.
    EXPECT_TRUE(parseQuietly(path)->recordBytes(kept[1]).empty());
    EXPECT_EQ(wrapper->cacheStatistics().keptSessions, std::vector<int>{2});
    EXPECT_EQ(wrapper->cacheStatistics().cachedPayloads, 40u);  // the session start gives nothing
}

// Every record of every real log, as the views give it, against the file's
// bytes read here: 20 bytes a record from each session's data start to the
// next session's headers, the time converted by the session's clock.
TEST(TLMSessionView, ViewsOfRealLogsGiveTheRecordsTheFileHolds) {
    VELTRANA_REQUIRE_SHARED(shared);
    std::size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(shared / "realdata" / "tlm")) {
        if (entry.path().extension() != ".TLM") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<std::uint8_t> bytes = test::readBytes(entry.path().string());
        std::shared_ptr<TLMParser> parser = parseQuietly(entry.path().string());
        auto wrapper = std::make_shared<TLMParserWrapper>(parser);
        const std::span<const Session> sessions = parser->sessions();
        for (std::size_t s = 0; s < sessions.size(); ++s) {
            const std::size_t start = static_cast<std::size_t>(*sessions[s].dataStartOffset());
            const std::size_t end =
                s + 1 < sessions.size() ? static_cast<std::size_t>(sessions[s + 1].headerOffset()) : bytes.size();
            const SessionRecords views = wrapper->getSessionRecords(sessions[s].sessionNumber());
            // Every record place from the data start on, but for those that
            // hold nothing but zeros from a time of 0 on (a card's, among
            // POST_124's records), which are no records.
            std::vector<std::size_t> offsets;
            for (std::size_t at = start; at + 20 <= end; at += 20) {
                const std::uint8_t* place = bytes.data() + at;
                if (littleEndian32(place) != 0 || std::count(place, place + 20, std::uint8_t{0}) < 19) {
                    offsets.push_back(at);
                }
            }
            ASSERT_EQ(views.size(), offsets.size());
            const HeaderGeneration generation = sessions[s].mainHeader().generation;
            std::vector<std::optional<SensorPayload>> expectedPayloads(views.size());
            for (std::size_t i = 0; i < views.size(); ++i) {
                const std::uint8_t* raw = bytes.data() + offsets[i];
                const RecordView view = views[i];
                ASSERT_EQ(view->fileOffset(), static_cast<std::int64_t>(offsets[i]));
                ASSERT_EQ(view->sensorID(), raw[4]);
                ASSERT_EQ(view->timestamp(), centisecondsFromTicks(littleEndian32(raw), generation));
                const std::span<const std::uint8_t> payload(raw + 6, 14);
                std::optional<SensorPayload> expected = decodeSensorPayload(raw[4], raw[5], payload);
                if (generation == HeaderGeneration::older && raw[4] == 0x7E) {
                    decodeOlderRadioStatus(payload, *expected);
                } else if (generation == HeaderGeneration::older && (raw[4] == 0x7F || raw[4] == 0xFF)) {
                    // A link record repeating a record of another kind among
                    // the twelve before it, or a GPS location among the twelve after
                    // it (or the degrees and minutes of a fix there), has only its voltage of its own.
                    bool repeats = !holdsOlderRadioLinkCounts(payload);
                    const bool noCounts = std::all_of(raw + 6, raw + 18, [](std::uint8_t b) { return b == 0; });
                    for (std::size_t j = i >= 12 ? i - 12 : 0; !repeats && !noCounts && j <= i + 12 && j < views.size();
                         ++j) {
                        const std::uint8_t* other = bytes.data() + offsets[j];
                        if (j == i || other[4] == 0x7F || other[4] == 0xFF || other[4] == 0x7C) continue;
                        if (j > i && other[4] != 0x16) continue;  // ahead, only a GPS location
                        repeats = std::equal(raw + 6, raw + 18, other + 6);
                        // Or a fix's position to the whole minute.
                        const bool fix = std::any_of(other + 8, other + 16, [](std::uint8_t b) { return b != 0; });
                        if (other[4] == 0x16 && fix && std::equal(raw + 10, raw + 12, other + 10) &&
                            std::equal(raw + 14, raw + 16, other + 14)) {
                            repeats = true;
                        }
                    }
                    if (repeats) decodeReceiverVoltageOnly(payload, *expected);
                }
                expectedPayloads[i] = std::move(expected);
            }
            // A link record whose counts are no reading (a receiver the session
            // lacks, a jump away and back) keeps its voltage alone.
            std::vector<std::size_t> links;
            std::vector<LinkCounts> counts;
            for (std::size_t i = 0; i < views.size(); ++i) {
                const auto* link = expectedPayloads[i] ? std::get_if<RXTelemetryData>(&*expectedPayloads[i]) : nullptr;
                if (!link) continue;
                links.push_back(i);
                counts.push_back(linkCountsOf(*link));
            }
            const std::vector<std::uint8_t> jumps = strayLinkCountMarks(counts);
            for (std::size_t k = 0; k < links.size(); ++k) {
                if (jumps[k]) std::get<RXTelemetryData>(*expectedPayloads[links[k]]).dropCounts();
            }
            for (std::size_t i = 0; i < views.size(); ++i) {
                ASSERT_EQ(wrapper->parseSensorData(views[i]), expectedPayloads[i]) << i;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100000u);
}

// The reader's buffer grows when the file holds more than its size said
// (a log still being written): the bytes come out whole and in order.
TEST(TLMSessionView, HeldBytesGrowPastTheExpectedSize) {
    test::TempDir dir;
    const std::string path = dir.file("bytes.bin");
    std::vector<std::uint8_t> bytes((std::size_t{5} << 20) + 13);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
    synth::writeBytes(path, bytes);
    for (std::uint64_t hint : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{2} << 20,
                               std::uint64_t{bytes.size() - 1}, std::uint64_t{bytes.size()}}) {
        SCOPED_TRACE(hint);
        ReadFileHandle file = openRegularFile(path, logFileSizeLimit());
        const HeldBytes held = readToEnd(file.get(), hint, logFileSizeLimit());
        ASSERT_EQ(held.size(), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), held.data()));
    }
    ReadFileHandle file = openRegularFile(path, logFileSizeLimit());
    EXPECT_THROW(readToEnd(file.get(), 100, std::uint64_t{1} << 20), FileSystemError);
}

// A large file is read in parts on several threads: the parts meet exactly,
// the reading starts where the file stands, and a file shorter or longer
// than its size said (changed since it was opened) comes out as it is now.
TEST(TLMSessionView, LargeFilesReadInPartsComeOutWhole) {
    test::TempDir dir;
    const std::string path = dir.file("large.bin");
    std::vector<std::uint8_t> bytes((std::size_t{40} << 20) + 13);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12) + (i >> 20));
    synth::writeBytes(path, bytes);
    const std::uint64_t size = bytes.size();
    struct Case {
        std::uint64_t start;
        std::uint64_t hint;
    };
    for (const Case& c : {Case{0, size}, Case{0, size + (std::uint64_t{3} << 20) + 5}, Case{0, size - (std::uint64_t{20} << 20) - 7},
                          Case{12345, size - 12345}, Case{4096, size}, Case{(std::uint64_t{30} << 20) + 1, size}}) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " hint " << c.hint);
        ReadFileHandle file = openRegularFile(path, logFileSizeLimit());
        ASSERT_EQ(std::fseek(file.get(), static_cast<long>(c.start), SEEK_SET), 0);
        const HeldBytes held = readToEnd(file.get(), c.hint, logFileSizeLimit());
        ASSERT_EQ(held.size(), size - c.start);
        EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(c.start), bytes.end(), held.data()));
    }
}
