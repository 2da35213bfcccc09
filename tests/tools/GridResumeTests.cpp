// Where the run of records breaks inside a session, reading goes on on the
// session's own grid: one flipped bit, or one or two bytes written over,
// inside a record in the middle of a flight costs that record and no other
// on the logs of either radio generation; a record whose kind a flipped bit
// made a session start's leaves the clock alone; records before a log's
// first header, and a log cut off in its last record with another log
// behind it, cost nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DamageCost.hpp"
#include "DamageSweep.hpp"
#include "support/SweepReading.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

namespace veltrana {
namespace {

using synth::RadioGeneration;

// A synthetic log of short flights, each session's clock moved so that its
// records pass the times a record read three bytes off its place has (a
// kind byte in the second byte of the time: 0x7E00 and up for 0x7E, 0xFE00
// and up for 0xFE), where such bytes read as records that run on; and the
// file offsets of the records to damage, a stretch around those times in
// each session.
struct FlipLog {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> records;
    std::vector<std::uint8_t> kinds;  // the kinds among them
    std::size_t span = 20;  // the bytes damaged of each, from its first
};

FlipLog flipLog(RadioGeneration generation, std::size_t perSession) {
    synth::SyntheticFlightOptions options;
    options.seed = 7;
    options.generation = generation;
    // Short flights: each case reads the whole log again.
    const synth::FlightSpec flight{synth::SessionProfile::flight, 0.15, false, "Grid"};
    options.sessions.assign(generation == RadioGeneration::older ? 4 : 2, flight);
    synth::SyntheticFlightLog log = synth::generateFlightLog(options);
    FlipLog flip;
    std::uint64_t offset = 0;
    for (std::size_t s = 0; s < log.sessions.size(); ++s) {
        synth::SynthSession& session = log.sessions[s];
        const std::uint32_t kindTimes = s % 2 == 0 ? 0xFE00u : 0x7E00u;
        // The stretch to damage is the session's middle, at the kind's times.
        const std::size_t middle = session.records.size() / 2;
        const std::uint32_t shift = kindTimes - session.records[middle].timestamp;
        for (synth::SynthRecord& record : session.records) record.timestamp += shift;
        offset += 36 * (1 + session.supplemental.size() + (session.endOfHeaders ? 1 : 0));
        for (std::size_t r = middle - perSession / 2; r < middle + perSession / 2; ++r) {
            flip.records.push_back(offset + 20 * r);
            flip.kinds.push_back(session.records[r].sensorID);
        }
        offset += 20 * session.records.size();
    }
    flip.bytes = synth::encodeTLM(log.sessions);
    return flip;
}

struct Shape {
    int bit = -1;  // a bit flipped, or
    std::size_t length = 0;  // that many bytes written over with `byte`
    std::uint8_t byte = 0;
};

std::vector<Shape> flipShapes() {
    std::vector<Shape> shapes;
    for (int bit = 0; bit < 8; ++bit) shapes.push_back({bit, 1, 0});
    for (std::size_t length : {1, 2}) {
        for (std::uint8_t byte : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
            shapes.push_back({-1, length, byte});
        }
    }
    return shapes;
}

// The cases whose reading costs more than the damaged record, one line each
// for the first few, and how many cases there were.
std::vector<std::string> overCases(const FlipLog& log, std::size_t& cases) {
    test::TempDir dir;
    const std::string plainPath = (dir.path() / "plain.TLM").string();
    synth::writeBytes(plainPath, log.bytes);
    const sweep::ReadLog plain = sweep::readLog(plainPath);
    // The damaged copy is the plain log with the case's bytes written over
    // it, and put back after it.
    const std::string path = (dir.path() / "damaged.TLM").string();
    synth::writeBytes(path, log.bytes);
    const int file = ::open(path.c_str(), O_WRONLY);
    const auto patch = [&](const std::uint8_t* from, std::uint64_t at, std::size_t length) {
        return ::pwrite(file, from, length, static_cast<off_t>(at)) == static_cast<ssize_t>(length);
    };
    std::vector<std::string> over;
    std::vector<std::uint8_t> bytes = log.bytes;
    sweep::ReadLog read;
    for (const std::uint64_t record : log.records) {
        for (std::uint64_t at = record; at < record + log.span; ++at) {
            for (const Shape& shape : flipShapes()) {
                const std::size_t length = std::min<std::size_t>(shape.length, bytes.size() - at);
                for (std::size_t k = 0; k < length; ++k) {
                    bytes[at + k] = shape.bit >= 0 ? static_cast<std::uint8_t>(bytes[at + k] ^ (1u << shape.bit))
                                                   : shape.byte;
                }
                // Bytes written over that change nothing are no damage.
                if (!std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + length),
                                log.bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
                    ++cases;
                    EXPECT_TRUE(patch(bytes.data() + at, at, length));
                    read = sweep::ReadLog{};
                    sweep::readLogInto(path, read);
                    const sweep::Cost cost = sweep::judgeDamage(plain, read, {at, length, length});
                    EXPECT_TRUE(patch(log.bytes.data() + at, at, length));
                    if (cost.over() && over.size() < 1000) {
                        over.push_back("at " + std::to_string(at) +
                                       (shape.bit >= 0 ? " bit " + std::to_string(shape.bit)
                                                       : " " + std::to_string(length) + " x " + std::to_string(shape.byte)) +
                                       ": " + cost.describe());
                    }
                }
                std::copy_n(log.bytes.begin() + static_cast<std::ptrdiff_t>(at), length,
                            bytes.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    ::close(file);
    return over;
}

TEST(GridResume, OneDamagedRecordMidFlightCostsThatRecordAloneOnEitherRadio) {
    struct Case {
        const char* name;
        RadioGeneration generation;
        // Every kind the radio writes in a flight, each among the records damaged.
        std::vector<std::uint8_t> kinds;
    };
    const std::vector<Case> cases{
        {"older radio", RadioGeneration::older, {0x7E, 0x7F, 0xFE, 0xFF}},
        {"newer radio", RadioGeneration::newer, {0x16, 0x17, 0x20, 0x40, 0x7E, 0x7F}},
    };
    for (const Case& c : cases) {
        const FlipLog log = flipLog(c.generation, c.generation == RadioGeneration::older ? 40 : 80);
        for (const std::uint8_t kind : c.kinds) {
            EXPECT_NE(std::find(log.kinds.begin(), log.kinds.end(), kind), log.kinds.end()) << c.name << " kind " << int{kind};
        }
        std::size_t count = 0;
        const std::vector<std::string> over = overCases(log, count);
        EXPECT_GE(count, 160u * 20u * 10u) << c.name;
        std::string first;
        for (std::size_t k = 0; k < over.size() && k < 8; ++k) first += "\n  " + over[k];
        EXPECT_TRUE(over.empty()) << c.name << ": " << over.size() << " of " << count << " cases over" << first;
    }
}

// A session's first record has no record before it to follow: the
// headers' own grid holds there too, so that a worn time in an older
// radio's first record (whose records read three bytes off run on among
// themselves) costs that record, not the session's grid and clock.
TEST(GridResume, AWornTimeInASessionsFirstRecordCostsThatRecordAlone) {
    synth::SyntheticFlightOptions options;
    options.seed = 11;
    options.generation = RadioGeneration::older;
    options.sessions = {{synth::SessionProfile::flight, 2.0, false, "Grid"},
                        {synth::SessionProfile::ground, 1.0, false, "Grid"},
                        {synth::SessionProfile::flight, 1.5, true, "Grid"},
                        {synth::SessionProfile::flight, 1.0, false, "Grid"}};
    const synth::SyntheticFlightLog generated = synth::generateFlightLog(options);
    FlipLog log;
    log.span = 4;
    std::uint64_t offset = 0;
    for (const synth::SynthSession& session : generated.sessions) {
        offset += 36 * (1 + session.supplemental.size() + (session.endOfHeaders ? 1 : 0));
        if (!session.records.empty()) log.records.push_back(offset);
        offset += 20 * session.records.size();
    }
    log.bytes = synth::encodeTLM(generated.sessions);
    std::size_t count = 0;
    const std::vector<std::string> over = overCases(log, count);
    EXPECT_GE(count, 4u * 4u * 10u);
    std::string first;
    for (std::size_t k = 0; k < over.size() && k < 8; ++k) first += "\n  " + over[k];
    EXPECT_TRUE(over.empty()) << over.size() << " of " << count << " cases over" << first;
}

// A session start as close behind the record before it as a few frames is
// a record whose kind byte a flipped bit turned into one (0x7E and 0x7C are
// a bit apart): the clock goes on. Further behind, the clock starts again.
TEST(GridResume, ASessionStartOnTheHeelsOfTheRecordBeforeLeavesTheClockAlone) {
    struct Case {
        const char* name;
        std::uint32_t step;  // from the record before to the session start
        bool restarts;
    };
    const std::vector<Case> cases{
        {"one tick: a kind byte flipped", 1, false},
        {"the most a few frames step", 32, false},
        {"a tick more: the clock starts again", 33, true},
        {"ten seconds on", 950, true},
    };
    for (const Case& c : cases) {
        synth::SynthSession s;
        s.records = {synth::sessionStartRecord(1000), synth::makeRecord(1010, 0x20), synth::makeRecord(1012, 0x20),
                     synth::sessionStartRecord(1012 + c.step), synth::makeRecord(1017 + c.step, 0x20)};
        const sweep::ReadLog read = test::sweepReadingOf(synth::encodeTLM({s}));
        ASSERT_EQ(read.records.size(), 5u) << c.name;
        EXPECT_EQ(read.records.back().sessionTime, c.restarts ? 5u : 17 + c.step) << c.name;
    }
}

// POST_30's third session holds a status record (0x7E) whose bit 1 of its
// kind byte, flipped, reads as a session start: only that record changes.
TEST(GridResume, AFlippedBitMakingASessionStartCostsThatRecordOnARealLog) {
    VELTRANA_REQUIRE_SHARED(shared);
    const std::vector<std::uint8_t> plain = test::readBytes((shared / "realdata" / "tlm" / "POST_30.TLM").string());
    ASSERT_GT(plain.size(), 481308u);
    std::vector<std::uint8_t> bytes = plain;
    bytes[481308] ^= 0x02;
    ASSERT_EQ(bytes[481308], 0x7C);
    const sweep::Cost cost = sweep::judgeDamage(test::sweepReadingOf(plain), test::sweepReadingOf(bytes), {481308, 1, 1});
    EXPECT_FALSE(cost.over()) << cost.describe();
}

// Logs nothing damaged: one without any header, records before the first
// header, a log cut off in its last record with another log's flights
// behind it. Every record is read, in sessions of their own.
TEST(GridResume, RecordsBeforeAnyHeaderAndACutLogBeforeAnotherCostNothing) {
    VELTRANA_REQUIRE_SHARED(shared);
    const std::filesystem::path tlm = shared / "realdata" / "tlm";
    // Without any header: one session from the file's first byte.
    const std::vector<std::uint8_t> sensorBytes = test::readBytes((tlm / "SensorData.bin").string());
    const sweep::ReadLog sensorData = test::sweepReadingOf(sensorBytes);
    ASSERT_EQ(sensorData.sessions.size(), 1u);
    EXPECT_EQ(sensorData.records.size(), sensorBytes.size() / 20);
    EXPECT_EQ(sensorData.records.front().offset, 0u);

    const std::vector<std::uint8_t> behind = test::readBytes((tlm / "POST_24.TLM").string());
    const sweep::ReadLog alone = test::sweepReadingOf(behind);
    ASSERT_EQ(alone.sessions.size(), 3u);
    // A few of a log's own records before its first header.
    for (const std::size_t count : {1, 5, 20}) {
        const std::size_t from = alone.sessions[0].dataStart + 20 * 100;
        std::vector<std::uint8_t> bytes(behind.begin() + static_cast<std::ptrdiff_t>(from),
                                        behind.begin() + static_cast<std::ptrdiff_t>(from + 20 * count));
        bytes.insert(bytes.end(), behind.begin(), behind.end());
        const sweep::ReadLog read = test::sweepReadingOf(bytes);
        ASSERT_EQ(read.sessions.size(), 4u) << count;
        EXPECT_EQ(read.sessions[0].recordCount, count) << count;
        EXPECT_EQ(read.records.size(), alone.records.size() + count) << count;
    }
    // Logs whose last record is cut off, another log behind each.
    for (const char* name : {"GPS-Sample.TLM", "POST_339.TLM", "POST_474_1.TLM", "POST_474_2.TLM"}) {
        std::vector<std::uint8_t> bytes = test::readBytes((tlm / name).string());
        const sweep::ReadLog first = test::sweepReadingOf(bytes);
        bytes.insert(bytes.end(), behind.begin(), behind.end());
        const sweep::ReadLog read = test::sweepReadingOf(bytes);
        ASSERT_EQ(read.sessions.size(), first.sessions.size() + alone.sessions.size()) << name;
        for (std::size_t s = 0; s < read.sessions.size(); ++s) {
            const sweep::ReadSession& own =
                s < first.sessions.size() ? first.sessions[s] : alone.sessions[s - first.sessions.size()];
            EXPECT_EQ(read.sessions[s].recordCount, own.recordCount) << name << " session " << s + 1;
            EXPECT_EQ(read.sessions[s].modelName, own.modelName) << name << " session " << s + 1;
        }
    }
}

}  // namespace
}  // namespace veltrana
