// Faults the footing once had on undamaged logs and at a session's first
// records: a model name's apostrophe taken for the newer radios' clock mark,
// an older radio's status records unknown to the footing, and a clock that
// starts again or jumps taken for damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Parsers/TLM/TLMParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"
#include "FootingFixtures.hpp"

using namespace veltrana;

namespace {

constexpr std::uint8_t kOlderStatus = 0xFE;
constexpr std::uint8_t kLink = 0xFF;

// A session as an older radio writes it: its main header without the clock
// mark in byte 9, and records of its status (0xFE, 0x7E) and link (0xFF)
// kinds, as the real older logs hold them.
synth::SynthSession olderSession(const std::string& name, std::uint32_t start, int count) {
    synth::SynthSession session;
    session.modelName = name;
    session.modelTypeCode = 1;
    session.records = {synth::sessionStartRecord(start)};
    const std::uint8_t kinds[] = {kOlderStatus, kLink, kOlderStatus, 0x7E};
    for (int i = 0; i < count; ++i) {
        std::array<std::uint8_t, 14> payload{};
        for (std::size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<std::uint8_t>(i * 5 + b * 11 + 1);
        session.records.push_back(
            synth::makeRecord(start + 10 + static_cast<std::uint32_t>(i) * 7, kinds[static_cast<std::size_t>(i) % 4], payload));
    }
    return session;
}

// The bytes of sessions one after another; an older radio's main headers
// have other bytes where the newer radios' mark stands.
std::vector<std::uint8_t> encode(const std::vector<synth::SynthSession>& sessions, const std::vector<bool>& older) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        std::vector<std::uint8_t> one = synth::encodeTLM({sessions[i]});
        if (older[i]) {
            one[8] = 0x56;
            one[9] = 0x0E;
        }
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

bool logged(const test::RecordingLogger& logger, const std::string& text) {
    return std::any_of(logger.lines.begin(), logger.lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace

// Pilots write apostrophes in model names: the clock and the radio's
// generation are read from byte 9 alone, where every newer radio writes its
// mark, never from a name's apostrophe among bytes 9-21.
TEST(TLMFootingFaults, AnApostropheInAModelNameLeavesTheClockAlone) {
    struct Case {
        const char* name;
        bool olderRadio;
        // A session before it, so that the header stands among records too.
        bool behindAnother;
    };
    const Case cases[] = {
        {"T-REX'700", true, false}, {"Trex'600EF", true, false}, {"T-REX'700", true, true},
        {"'", true, false},         {"T-REX'700", false, false}, {"Trex'600EF", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.olderRadio ? " older" : " newer") + (c.behindAnother ? " behind" : ""));
        std::vector<synth::SynthSession> sessions;
        std::vector<bool> older;
        if (c.behindAnother) {
            sessions.push_back(olderSession("First", 9'000, 50));
            older.push_back(c.olderRadio);
        }
        sessions.push_back(olderSession(c.name, 20'000, 300));
        older.push_back(c.olderRadio);
        test::TempDir dir;
        synth::writeBytes(dir.file("name.TLM"), encode(sessions, older));
        footing_tests::Parsed p;
        p.parser.parseFile(dir.file("name.TLM"));
        ASSERT_EQ(p.parser.sessionCount(), sessions.size());
        const Session& session = p.parser.sessions().back();
        const HeaderGeneration expected = c.olderRadio ? HeaderGeneration::older : HeaderGeneration::marked;
        EXPECT_EQ(session.generation(), expected);
        // The records' times are read at that generation's clock.
        const TLMRecords records = p.parser.getRecords(static_cast<int>(p.parser.sessionCount()));
        ASSERT_EQ(records.size(), 301u);
        const std::uint32_t lastTicks = 20'000 + 10 + 299 * 7;
        EXPECT_EQ(records.back().timestamp(), centisecondsFromTicks(lastTicks, expected));
    }
}

namespace {

// A session of either generation whose clock, from its `at`th record on,
// starts again at `restart` or, with `jump`, goes on that much later.
std::vector<std::uint8_t> sessionWithClockStep(bool olderRadio, int at, std::uint32_t restart, std::uint32_t jump) {
    synth::SynthSession session = olderSession("Steady", 20'000, 600);
    if (!olderRadio) {
        const std::uint8_t kinds[] = {0x20, 0x7E, 0x16, 0x17, 0x7F};
        for (std::size_t i = 1; i < session.records.size(); ++i) session.records[i].sensorID = kinds[i % 5];
    }
    for (std::size_t i = static_cast<std::size_t>(at) + 1; i < session.records.size(); ++i) {
        const std::uint32_t step = static_cast<std::uint32_t>(i - static_cast<std::size_t>(at) - 1) * 7;
        session.records[i].timestamp = jump > 0 ? session.records[i].timestamp + jump : restart + step;
    }
    return encode({olderSession("Before", 9'000, 80), session}, {olderRadio, olderRadio});
}

}  // namespace

// An undamaged session whose clock starts again part-way (a receiver that
// restarted) or jumps by hours keeps every record, in one session, with no
// warning: nothing there is damage.
TEST(TLMFootingFaults, AClockThatStartsAgainOrJumpsInventsNoSessionAndDropsNoRecord) {
    struct Case {
        const char* name;
        std::uint32_t restart = 0;
        std::uint32_t jump = 0;
    };
    const Case cases[] = {
        {"restart at 0", 0},          {"restart at 1", 1},
        {"restart at 100", 100},      {"restart at 5000", 5000},
        {"jump past 2^22", 0, (1u << 22) + 1}, {"jump of 5,000,000", 0, 5'000'000},
    };
    for (const bool olderRadio : {true, false}) {
        for (const int at : {1, 300}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (olderRadio ? ", older radio" : ", newer radio") + " at record " +
                             std::to_string(at));
                test::TempDir dir;
                synth::writeBytes(dir.file("clock.TLM"), sessionWithClockStep(olderRadio, at, c.restart, c.jump));
                footing_tests::Parsed p;
                p.parser.parseFile(dir.file("clock.TLM"));
                ASSERT_EQ(p.parser.sessionCount(), 2u);
                EXPECT_EQ(p.parser.getRecords(2).size(), 601u);
                EXPECT_EQ(p.parser.sessions()[1].modelName(), "Steady");
                EXPECT_EQ(footing_tests::warningCount(*p.logger), 0u);
                EXPECT_FALSE(logged(*p.logger, "without a header"));
            }
        }
    }
}

// An older radio's session read behind a break among its first records: its
// status records (0xFE) are of a kind the footing knows before it has seen
// any, so the session goes on behind the damage, costing at most the
// records the damage lies in and the one it cuts.
TEST(TLMFootingFaults, AnOlderRadiosFirstRecordsDamagedLoseOnlyThoseRecords) {
    const std::vector<std::uint8_t> plainBytes =
        encode({olderSession("Alpha", 50'000, 400), olderSession("Bravo", 2'000, 400)}, {true, true});
    const std::size_t secondData = plainBytes.size() / 2 + 2 * MainHeader::kSize;
    test::TempDir dir;
    synth::writeBytes(dir.file("plain.TLM"), plainBytes);
    footing_tests::Parsed plain;
    plain.parser.parseFile(dir.file("plain.TLM"));
    ASSERT_EQ(plain.parser.sessionCount(), 2u);
    ASSERT_EQ(plain.parser.getRecords(2).size(), 401u);
    std::size_t probes = 0;
    for (std::size_t at = secondData + TLMRecord::kSize; at < secondData + 3 * TLMRecord::kSize; ++at) {
        for (const std::size_t length : {1u, 2u, 3u}) {
            for (const int byte : {0x00, 0xFF}) {
                for (const bool overwrite : {false, true}) {
                    const footing_tests::Damage d{"", at, length, byte, overwrite};
                    SCOPED_TRACE(std::to_string(length) + " bytes of " + std::to_string(byte) +
                                 (overwrite ? " written over " : " put in at ") + std::to_string(at));
                    synth::writeBytes(dir.file("damaged.TLM"), footing_tests::damaged(plainBytes, d, 3));
                    footing_tests::Parsed p;
                    p.parser.parseFile(dir.file("damaged.TLM"));
                    ASSERT_EQ(p.parser.sessionCount(), 2u);
                    EXPECT_EQ(p.parser.getRecords(1).size(), 401u);
                    std::size_t kept = 0;
                    for (const TLMRecord& r : plain.parser.getRecords(2)) {
                        kept += !footing_tests::covered(static_cast<std::size_t>(r.fileOffset()), d);
                    }
                    // The record the damage lies in may still read as one
                    // (a time or payload byte changed), as a flipped bit's
                    // does; none is made up.
                    const std::size_t got = p.parser.getRecords(2).size();
                    EXPECT_LE(got, plain.parser.getRecords(2).size());
                    EXPECT_GE(got + 1, kept);
                    ++probes;
                }
            }
        }
    }
    EXPECT_EQ(probes, 2 * 20 * 3 * 2 * 2u);
}

// Erased bytes over the time and kind of a newer radio's first record behind
// its headers make a header's mark a few bytes behind them; the records
// behind on the headers' grid show the header in its place, so the session
// costs that record alone, whether it is the log's first or a later one.
TEST(TLMFootingFaults, ErasedBytesOverANewerSessionsFirstRecordCostOnlyThatRecord) {
    const footing_tests::TwoLogs logs = footing_tests::twoLogs(footing_tests::Radios::newerTwice);
    test::TempDir dir;
    synth::writeBytes(dir.file("plain.TLM"), logs.bytes);
    footing_tests::Parsed plain;
    plain.parser.parseFile(dir.file("plain.TLM"));
    ASSERT_EQ(plain.parser.sessionCount(), 2u);
    struct Span {
        std::size_t from, length;
    };
    for (const std::size_t data : {logs.firstData, logs.secondData}) {
        for (const Span span : {Span{1, 5}, Span{1, 4}, Span{2, 4}, Span{3, 3}}) {
            const footing_tests::Damage d{"", data + span.from, span.length, 0xFF, true};
            SCOPED_TRACE("0xFF over bytes " + std::to_string(span.from) + "-" +
                         std::to_string(span.from + span.length - 1) + " of the record at " + std::to_string(data));
            synth::writeBytes(dir.file("damaged.TLM"), footing_tests::damaged(logs.bytes, d, 1));
            footing_tests::Parsed p;
            p.parser.parseFile(dir.file("damaged.TLM"));
            ASSERT_EQ(p.parser.sessionCount(), 2u);
            const int damagedSession = data == logs.firstData ? 1 : 2;
            for (int session = 1; session <= 2; ++session) {
                const std::size_t lost = session == damagedSession ? 1 : 0;
                EXPECT_EQ(p.parser.getRecords(session).size() + lost, plain.parser.getRecords(session).size());
                EXPECT_EQ(p.parser.sessions()[static_cast<std::size_t>(session) - 1].modelName(),
                          plain.parser.sessions()[static_cast<std::size_t>(session) - 1].modelName());
            }
        }
    }
}

// A clock near its top (a receiver's count run on for months, or a time
// damage wrote high): records that climb to within a usual step of the top
// read as they are, and the next session's header, whose mark reads as the
// top of the clock, is never taken for one of them, wherever it falls among
// the records the reader passes four at a time (four usual steps from the
// top, they are passed one by one).
TEST(TLMFootingFaults, RecordsNearTheTopOfTheClockStopAtTheNextHeader) {
    for (std::uint32_t extra = 0; extra < 8; ++extra) {
        const bool olderRadio = extra >= 4;
        SCOPED_TRACE("records: " + std::to_string(200 + extra % 4) + (olderRadio ? ", older radio next" : ""));
        const std::uint32_t count = 200 + extra % 4;
        // Nine usual steps apart, the last 800 ticks below the top.
        const std::uint32_t last = 0xFFFFFFFFu - 800;
        synth::SynthSession high;
        high.modelName = "High";
        high.records = {synth::sessionStartRecord(last - 900 * count)};
        const std::uint8_t kinds[] = {0x01, 0x7E, 0x16, 0x7F};
        for (std::uint32_t i = 1; i <= count; ++i) {
            std::array<std::uint8_t, 14> payload{};
            payload[0] = static_cast<std::uint8_t>(i);
            payload[1] = 0x40;
            high.records.push_back(synth::makeRecord(last - 900 * (count - i), kinds[i % 4], payload));
        }
        synth::SynthSession next;
        next.modelName = "Next";
        next.olderRadio = olderRadio;
        next.records = {synth::sessionStartRecord(5'000)};
        for (std::uint32_t i = 1; i <= 100; ++i) next.records.push_back(synth::makeRecord(5'000 + 7 * i, kinds[i % 4]));
        test::TempDir dir;
        synth::writeTLM(dir.file("high.TLM"), {high, next});
        footing_tests::Parsed p;
        p.parser.parseFile(dir.file("high.TLM"));
        ASSERT_EQ(p.parser.sessionCount(), 2u);
        EXPECT_EQ(p.parser.getRecords(1).size(), count + 1);
        EXPECT_EQ(p.parser.getRecords(2).size(), 101u);
        EXPECT_EQ(p.parser.sessions()[1].modelName(), "Next");
        EXPECT_EQ(p.parser.sessions()[1].generation(), olderRadio ? HeaderGeneration::older : HeaderGeneration::marked);
        EXPECT_EQ(p.parser.sessions()[1].mainHeader().offset, 36 * 2 + 20 * (count + 1));
        EXPECT_EQ(p.parser.sessions()[1].moved(), 0);
        // Read where it stands, not regained behind a break 20 bytes into
        // it (which finds the same session, and says nothing of its fields).
        EXPECT_TRUE(logged(*p.logger, "Model: Next"));
        EXPECT_EQ(footing_tests::warningCount(*p.logger), 0u);
    }
}
