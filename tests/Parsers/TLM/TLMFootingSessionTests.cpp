// Where damage takes a session's header, wholly or in part, or cuts a
// record: the sessions are still those of the undamaged log, and of the
// records none is lost but those the damage covers and the one it cuts,
// and none that the damage made is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Parsers/TLM/TLMParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"
#include "FootingFixtures.hpp"

using namespace veltrana;

namespace footing_tests {

// Three sessions of one radio, each clock starting again lower than the
// last one's end: damage from the first session's records over the second
// one's headers and into its records leaves those records behind it with
// no header of their own.
struct ThreeLogs {
    std::vector<std::uint8_t> bytes;
    std::size_t secondHeader = 0;
    std::size_t secondData = 0;
};

ThreeLogs threeLogs(int secondRecords, std::uint32_t secondStart = 0) {
    ThreeLogs logs;
    logs.bytes = synth::encodeTLM({longSession("Alpha", 50'000, 400)});
    logs.secondHeader = logs.bytes.size();
    logs.secondData = logs.secondHeader + 3 * MainHeader::kSize;
    // Its clock starts at zero by default, so that its records' session
    // times do not hang on the session-start record the damage takes.
    for (const synth::SynthSession& s :
         {longSession("Bravo", secondStart, secondRecords), longSession("Charlie", 20'000, 400)}) {
        const std::vector<std::uint8_t> more = synth::encodeTLM({s});
        logs.bytes.insert(logs.bytes.end(), more.begin(), more.end());
    }
    return logs;
}

// Parses the plain log and the damaged one, each from its own file in `dir`.
void parseBoth(test::TempDir& dir, const std::vector<std::uint8_t>& plainBytes,
               const std::vector<std::uint8_t>& damagedBytes, Parsed& plain, Parsed& damaged) {
    synth::writeBytes(dir.file("plain.TLM"), plainBytes);
    synth::writeBytes(dir.file("damaged.TLM"), damagedBytes);
    plain.parser.parseFile(dir.file("plain.TLM"));
    damaged.parser.parseFile(dir.file("damaged.TLM"));
}

// Each session's records are the plain log's, at the same offsets with
// their times, but for those the damage covers: read in the damaged log as
// session `readAs[session - 1]` (0: not read at all).
void expectSameRecords(const TLMParser& plain, const TLMParser& damaged, const Damage& d,
                       const std::vector<int>& readAs) {
    for (int session = 1; session <= static_cast<int>(readAs.size()); ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        const int read = readAs[static_cast<std::size_t>(session) - 1];
        std::vector<TLMRecord> expected;
        for (const TLMRecord& r : plain.getRecords(session)) {
            if (!covered(static_cast<std::size_t>(r.fileOffset()), d)) expected.push_back(r);
        }
        const TLMRecords got = damaged.getRecords(read);
        ASSERT_EQ(got.size(), read == 0 ? 0 : expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].fileOffset(), expected[i].fileOffset());
            EXPECT_EQ(got[i].timestamp(), expected[i].timestamp());
            EXPECT_EQ(got[i].sessionTimestamp(), expected[i].sessionTimestamp());
            EXPECT_EQ(got[i].sensorID(), expected[i].sensorID());
            EXPECT_EQ(got[i].sensorData(), expected[i].sensorData());
        }
    }
}

}  // namespace footing_tests

// Records that run on behind damage that took their session's header are
// kept as a session of their own, numbered where it stood, with a header's
// fields unknown; what only looks like records (too few of them, random
// bytes, erased bytes) opens no session. The skipped stretch ends where the
// kept records begin.
TEST(TLMFooting, RecordsWhoseHeaderDamageTookAreASessionOfTheirOwn) {
    struct Case {
        const char* name;
        int secondRecords;
        int over;  // what the damage writes over the second session's records behind its headers
        bool kept;
    };
    const Case cases[] = {
        {"zeros over ten records behind the headers", 300, 0x00, true},
        {"0xFF over ten records behind the headers", 300, 0xFF, true},
        {"random bytes over ten records behind the headers", 300, footing_tests::kRandom, true},
        {"too few records behind the damage", 40, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const footing_tests::ThreeLogs logs = footing_tests::threeLogs(c.secondRecords);
        const std::size_t from = logs.secondHeader - 30;  // inside the first session's last-but-one record
        const footing_tests::Damage d{"", from, logs.secondData + 10 * TLMRecord::kSize - from, c.over, true};
        test::TempDir dir;
        footing_tests::Parsed plain;
        footing_tests::Parsed p;
        footing_tests::parseBoth(dir, logs.bytes, footing_tests::damaged(logs.bytes, d, 7), plain, p);
        ASSERT_EQ(plain.parser.sessionCount(), 3u);
        ASSERT_EQ(p.parser.sessionCount(), c.kept ? 3u : 2u);
        // One warning, for the bytes from the record the damage cut to the
        // records kept behind it.
        const std::size_t cut = logs.secondHeader - 2 * TLMRecord::kSize;
        const std::string skipped = std::to_string(logs.secondData + 10 * TLMRecord::kSize - cut) +
                                    " unreadable bytes from offset " + std::to_string(cut);
        EXPECT_EQ(footing_tests::warningCount(*p.logger), 1u);
        const auto warned = [&](const std::string& text) {
            return std::any_of(p.logger->lines.begin(), p.logger->lines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        // The warning says what is there: records it calls no telemetry only
        // where none are left.
        EXPECT_TRUE(warned(c.kept ? ": no telemetry there" : ": records there follow no session header"));
        if (c.kept) {
            EXPECT_TRUE(warned(skipped)) << skipped;
            const Session& headerless = p.parser.sessions()[1];
            EXPECT_EQ(headerless.sessionNumber(), 2);
            EXPECT_EQ(headerless.modelName(), "Unknown");
            EXPECT_EQ(headerless.modelType(), "Unknown");
            EXPECT_EQ(headerless.bindInfo(), "Unknown");
            EXPECT_EQ(headerless.generation(), plain.parser.sessions()[1].generation());
            EXPECT_EQ(headerless.startOffset(), static_cast<std::int64_t>(logs.secondData + 10 * TLMRecord::kSize));
        }
        EXPECT_EQ(p.parser.sessions().back().modelName(), "Charlie");
        EXPECT_EQ(p.parser.sessions().back().sessionNumber(), static_cast<int>(p.parser.sessionCount()));
        // Each session's records are the plain log's, but for those the
        // damage covers, with their times.
        const std::vector<int> readAs = c.kept ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 0, 2};
        footing_tests::expectSameRecords(plain.parser, p.parser, d, readAs);
    }
}

// Damage that wiped a main header and ran on over the mark and type byte of
// its only supplemental block leaves its end of headers whole: the session
// still stands there, read at the clock of the session before it, with its
// records and times, and with the fields the damage took unknown. Its
// clock may run on from the session before (as the next flight's does on
// some radios) or start again.
TEST(TLMFooting, AHeaderRunWhoseMainHeaderAndSupplementalMarkDamageTookStillOpensItsSession) {
    struct Case {
        const char* name;
        std::ptrdiff_t from;  // from the main header's start
        std::size_t length;   // up to the supplemental block's mark, byte 4, 5 or 6
        int byte;
        std::uint32_t secondStart;
        std::size_t warnings = 0;  // for the record the damage cut
    };
    constexpr std::size_t kMain = MainHeader::kSize;
    const Case cases[] = {
        {"zeros from byte 1 over the supplemental block's byte 4", 1, kMain + 4, 0x00, 0},
        {"zeros from byte 1 over the supplemental block's byte 4, the clock running on", 1, kMain + 4, 0x00, 52'000},
        {"zeros over the whole main header and the supplemental block's byte 4", 0, kMain + 5, 0x00, 52'000},
        {"zeros from byte 1 over the supplemental block's byte 6", 1, kMain + 6, 0x00, 52'000},
        {"zeros from the last record over the supplemental block's mark but its last byte", -1, kMain + 4, 0x00, 52'000,
         1},
        {"0xFF from byte 1 over the supplemental block's byte 4", 1, kMain + 4, 0xFF, 52'000},
        {"0xFF from byte 1 over the supplemental block's byte 4, the clock starting again", 1, kMain + 4, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const footing_tests::ThreeLogs logs = footing_tests::threeLogs(300, c.secondStart);
        const auto from = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(logs.secondHeader) + c.from);
        const footing_tests::Damage d{"", from, c.length, c.byte, true};
        test::TempDir dir;
        footing_tests::Parsed plain;
        footing_tests::Parsed p;
        footing_tests::parseBoth(dir, logs.bytes, footing_tests::damaged(logs.bytes, d, 7), plain, p);
        ASSERT_EQ(plain.parser.sessionCount(), 3u);
        ASSERT_EQ(p.parser.sessionCount(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(p.parser.sessions()[i].sessionNumber(), plain.parser.sessions()[i].sessionNumber());
            EXPECT_EQ(p.parser.sessions()[i].headerOffset(), plain.parser.sessions()[i].headerOffset());
            EXPECT_EQ(p.parser.sessions()[i].startOffset(), plain.parser.sessions()[i].startOffset());
            EXPECT_EQ(p.parser.sessions()[i].startTimestamp(), plain.parser.sessions()[i].startTimestamp());
            EXPECT_EQ(p.parser.sessions()[i].generation(), plain.parser.sessions()[i].generation());
        }
        // Its supplemental block is still one, by its sensor byte where that
        // is left.
        const Session& worn = p.parser.sessions()[1];
        EXPECT_EQ(worn.supplementalHeaderCount(), 2u);
        EXPECT_EQ(worn.modelName(), "Unknown");
        EXPECT_EQ(worn.modelType(), "Unknown");
        EXPECT_EQ(worn.bindInfo(), "Unknown");
        EXPECT_EQ(p.parser.sessions()[2].modelName(), "Charlie");
        // Nothing is skipped but the record the damage cut.
        EXPECT_EQ(footing_tests::warningCount(*p.logger), c.warnings);
        footing_tests::expectSameRecords(plain.parser, p.parser, d, {1, 2, 3});
    }
}

// What only looks like the end of a header run among a session's records,
// a lone record shaped as an end-of-headers block, with or without damage
// before it shaped as a wiped header's remains, opens no session: records
// do not run on behind it as behind a header run.
TEST(TLMFooting, ARecordShapedAsTheEndOfHeadersAmongRecordsOpensNoSession) {
    const footing_tests::ThreeLogs logs = footing_tests::threeLogs(300, 52'000);
    const std::size_t record = TLMRecord::kSize;
    const std::size_t at = logs.secondData + 200 * record;  // a record boundary inside the second session
    struct Case {
        const char* name;
        std::size_t zerosFrom;  // zeros over [zerosFrom, at - 31) before it, or none
    };
    const Case cases[] = {
        {"among undamaged records", 0},
        {"behind zeros shaped as a wiped main header and supplemental mark", at - 2 * MainHeader::kSize + 1},
        {"behind zeros over several records", at - 10 * record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = logs.bytes;
        const std::uint8_t shaped[] = {0xFF, 0xFF, 0xFF, 0xFF, SupplementalHeader::kEndOfHeadersByte,
                                       SupplementalHeader::kEndOfHeadersByte};
        std::copy(std::begin(shaped), std::end(shaped), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        if (c.zerosFrom != 0) {
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(c.zerosFrom),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at - MainHeader::kSize + 5), std::uint8_t{0});
        }
        const std::size_t from = c.zerosFrom != 0 ? c.zerosFrom : at;
        const footing_tests::Damage d{"", from, at + sizeof(shaped) - from, 0, true};
        test::TempDir dir;
        footing_tests::Parsed plain;
        footing_tests::Parsed p;
        footing_tests::parseBoth(dir, logs.bytes, bytes, plain, p);
        ASSERT_EQ(p.parser.sessionCount(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(p.parser.sessions()[i].headerOffset(), plain.parser.sessions()[i].headerOffset());
            EXPECT_EQ(p.parser.sessions()[i].modelName(), plain.parser.sessions()[i].modelName());
        }
        EXPECT_EQ(footing_tests::warningCount(*p.logger), 1u);
        footing_tests::expectSameRecords(plain.parser, p.parser, d, {1, 2, 3});
    }
}

namespace footing_tests {

// Bytes taken out at `at` and others put there, or written over the bytes
// there: the plain log's records in [lostFrom, lostTo) are lost, and one
// stretch is skipped.
struct Cut {
    const char* name;
    std::size_t at;
    std::size_t removed;
    std::vector<std::uint8_t> put;
    bool overwrite;
    std::size_t lostFrom, lostTo;
    std::size_t skippedFrom, skipped;
};

void expectOnlyTheCutRecordsLost(const TLMParser& plain, const std::vector<std::uint8_t>& plainBytes, const Cut& c) {
    std::vector<std::uint8_t> bytes = plainBytes;
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(c.at);
    if (c.overwrite) {
        std::copy(c.put.begin(), c.put.end(), at);
    } else {
        bytes.insert(bytes.erase(at, at + static_cast<std::ptrdiff_t>(c.removed)), c.put.begin(), c.put.end());
    }
    test::TempDir dir;
    synth::writeBytes(dir.file("cut.TLM"), bytes);
    Parsed p;
    p.parser.parseFile(dir.file("cut.TLM"));
    EXPECT_EQ(warningCount(*p.logger), 1u);
    const std::string skipped = "[WARNING] Skipped " + std::to_string(c.skipped) + " unreadable bytes from offset " +
                                std::to_string(c.skippedFrom) + ": ";
    EXPECT_TRUE(std::any_of(p.logger->lines.begin(), p.logger->lines.end(),
                            [&](const std::string& line) { return line.starts_with(skipped); }))
        << skipped;
    ASSERT_EQ(p.parser.sessionCount(), plain.sessionCount());
    for (int session = 1; session <= static_cast<int>(plain.sessionCount()); ++session) {
        std::vector<TLMRecord> expected;
        for (const TLMRecord& r : plain.getRecords(session)) {
            const auto offset = static_cast<std::size_t>(r.fileOffset());
            if (offset < c.lostFrom || offset >= c.lostTo) expected.push_back(r);
        }
        const TLMRecords got = p.parser.getRecords(session);
        ASSERT_EQ(got.size(), expected.size()) << "session " << session;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const TLMRecord a = got[i];
            const TLMRecord& b = expected[i];
            ASSERT_EQ(a.timestamp(), b.timestamp()) << "record " << i;
            EXPECT_EQ(a.sessionTimestamp(), b.sessionTimestamp());
            EXPECT_EQ(a.sensorID(), b.sensorID());
            EXPECT_EQ(a.sensorData(), b.sensorData());
            // Its offset is where its bytes are in the file read.
            const auto offset = static_cast<std::size_t>(a.fileOffset());
            ASSERT_LE(offset + TLMRecord::kSize, bytes.size());
            EXPECT_TRUE(std::equal(b.sensorData().begin(), b.sensorData().end(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 6));
        }
    }
}

}  // namespace footing_tests

// Bytes put inside a record, or taken out from inside it on into a later
// one, move a record's own last bytes (zeros or 0xFF of its payload) to
// where the next should stand: the run of one byte they make there is no
// filler behind a whole record, and the record cut is no reading. Records
// behind a run that stand on the grid of the record before it, running on
// from it, show that record whole, and it is kept.
TEST(TLMFooting, ARecordCutByBytesPutInOrTakenOutIsNoReading) {
    const footing_tests::TwoLogs logs = footing_tests::twoLogs();
    const std::size_t record = TLMRecord::kSize;
    // The first log's records 494 and 495: a payload of 0xFF, then of zeros.
    const std::size_t ones = logs.firstData + 495 * record;
    const std::size_t zeros = ones + record;
    const std::vector<std::uint8_t> seven(7, 0x55);
    const std::vector<std::uint8_t> twoRecords(2 * record, 0x00);
    const std::vector<footing_tests::Cut> cuts{
        {"seven bytes put inside a record whose payload is zeros", zeros + 6, 0, seven, false, zeros, zeros + record,
         zeros, 27},
        {"seven bytes put inside a record whose payload is 0xFF", ones + 6, 0, seven, false, ones, ones + record, ones,
         27},
        // The next whole record then begins inside the cut one, and is read
        // there: only the cut record and those taken out are lost.
        {"bytes taken out from inside a record up to the next, whose payload is zeros", ones + 7, 13, {}, false, ones,
         zeros, ones, 7},
        {"bytes taken out from inside a record over one up to one whose payload is zeros", zeros - 2 * record + 7, 33,
         {}, false, zeros - 2 * record, zeros, zeros - 2 * record, 7},
        {"four bytes taken out inside a record before one whose payload is zeros", ones + 8, 4, {}, false, ones, zeros,
         ones, 16},
        // The record at the break has its time cut: nothing tells whether
        // what cut it began in the record before, which goes with it.
        {"four bytes taken out of the time and kind of a record whose payload is zeros", zeros + 1, 4, {}, false, ones,
         zeros + record, ones, 36},
        // Its last bytes merely equal those behind it: nothing was lost
        // between it and the records behind.
        {"a record's length of zeros put behind a record whose payload is zeros", zeros + record, 0,
         std::vector<std::uint8_t>(record, 0x00), false, 0, 0, zeros + record, 20},
        {"zeros written over the records behind a record whose payload is zeros", zeros + record, 0, twoRecords, true,
         zeros + record, zeros + 3 * record, zeros + record, 40},
    };
    test::TempDir dir;
    synth::writeBytes(dir.file("plain.TLM"), logs.bytes);
    footing_tests::Parsed plain;
    plain.parser.parseFile(dir.file("plain.TLM"));
    ASSERT_EQ(plain.parser.sessionCount(), 2u);
    for (const footing_tests::Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        footing_tests::expectOnlyTheCutRecordsLost(plain.parser, logs.bytes, c);
    }
}

// Radios write records of the null kind among the others. Read a byte early,
// a session's records have a time's top byte, zero, for their kind: records
// of the null kind throughout, their times in line (where the clock is low,
// within the jump a record may make). Bytes put into a record
// or taken out of it, whatever their count up to a record's length, cost that
// record alone: the next whole one, which may begin inside it, is found, and
// no record is read off its grid.
TEST(TLMFooting, BytesPutIntoOrTakenOutOfARecordAmongNullRecordsCostOnlyThatRecord) {
    synth::SynthSession s;
    s.modelName = "Nulls";
    s.records = {synth::sessionStartRecord(3'000)};
    const std::uint8_t kinds[] = {0x00, 0x7E, 0x7F, 0x00, 0x16};
    for (int i = 0; i < 600; ++i) {
        const std::uint8_t kind = kinds[static_cast<std::size_t>(i) % 5];
        std::array<std::uint8_t, 14> payload{};
        if (kind != 0x00) {
            for (std::size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<std::uint8_t>(i + b * 29 + 1);
        }
        s.records.push_back(synth::makeRecord(3'001 + static_cast<std::uint32_t>(i), kind, payload));
    }
    const std::vector<std::uint8_t> plainBytes = synth::encodeTLM({s});
    test::TempDir dir;
    synth::writeBytes(dir.file("plain.TLM"), plainBytes);
    footing_tests::Parsed plain;
    plain.parser.parseFile(dir.file("plain.TLM"));
    ASSERT_EQ(plain.parser.sessionCount(), 1u);
    const std::size_t record = TLMRecord::kSize;
    const std::size_t cut = static_cast<std::size_t>(plain.parser.sessions()[0].startOffset()) + 301 * record;
    std::vector<std::uint8_t> random(37);
    std::mt19937 bytes(5);
    for (std::uint8_t& b : random) b = static_cast<std::uint8_t>(bytes());
    const std::vector<footing_tests::Cut> cuts{
        {"thirteen zeros put into a record's payload", cut + 6, 0, std::vector<std::uint8_t>(13, 0x00), false, cut,
         cut + record, cut, 33},
        {"37 random bytes put into a record's last bytes", cut + 17, 0, random, false, cut, cut + record, cut, 57},
        // Its time cut, the record before goes with it.
        {"seven bytes taken out behind a record's first byte", cut + 1, 7, {}, false, cut - record, cut + record,
         cut - record, 33},
    };
    for (const footing_tests::Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        footing_tests::expectOnlyTheCutRecordsLost(plain.parser, plainBytes, c);
    }
}
