// Where damage breaks a TLM log's run of records (a failed copy's zeros, an
// erased card's 0xFF bytes, a torn write, a flipped bit), whatever its
// length, byte and place: the sessions are those of the undamaged log, and
// the records read are its records, but for those the damage covers and at
// most the one it cuts, each still what the file holds at its offset.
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

using namespace veltrana;

// Where filler or a header block breaks a log's run of records, the records
// read behind it are still what the file holds there, on their own grid.
namespace footing_tests {

// Two logs one after the other, each long enough that 64 KiB of filler can
// be written over its records: by default a newer radio's, then an older
// radio's (unmarked main header) whose clock starts again lower; or two
// sessions of one model written by one radio of either kind.
enum class Radios { newerThenOlder, newerTwice, olderTwice };
struct TwoLogs {
    std::vector<std::uint8_t> bytes;
    std::size_t firstData = 0;     // where the first log's records begin
    std::size_t secondHeader = 0;  // where the second log's main header begins
    std::size_t secondData = 0;
    Radios radios = Radios::newerThenOlder;
};

synth::SynthSession longSession(const std::string& name, std::uint32_t start, int count) {
    synth::SynthSession session;
    session.modelName = name;
    // A GPS block whose sensor byte is a bit away from the end of headers',
    // with the newer radios' clock mark among its setup bytes, as the real
    // logs' blocks hold it.
    synth::SynthSupplemental gps{0x16, 0x16, {}};
    gps.telemetrySetup[8] = 0x27;
    session.supplemental = {gps};
    session.records = {synth::sessionStartRecord(start)};
    const std::uint8_t kinds[] = {0x20, 0x7E, 0x16, 0x17, 0x7F};
    for (int i = 0; i < count; ++i) {
        std::array<std::uint8_t, 14> payload{};
        // Payloads that begin and end in the filler bytes now and then.
        for (std::size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<std::uint8_t>(i * 7 + b * 13);
        if (i % 11 == 0) payload.fill(0x00);
        if (i % 13 == 0) payload.fill(0xFF);
        session.records.push_back(synth::makeRecord(start + 10 + static_cast<std::uint32_t>(i) * 3,
                                                    kinds[static_cast<std::size_t>(i) % 5], payload));
    }
    return session;
}

TwoLogs twoLogs(Radios radios = Radios::newerThenOlder) {
    constexpr int kRecords = 5000;  // 100 kB of records each
    TwoLogs logs;
    logs.radios = radios;
    const synth::SynthSession first = longSession("Alpha", 50'000, kRecords);
    synth::SynthSession second = longSession(radios == Radios::newerThenOlder ? "Bravo" : "Alpha", 2'000, kRecords);
    logs.bytes = synth::encodeTLM({first});
    logs.firstData = 3 * MainHeader::kSize;
    logs.secondHeader = logs.bytes.size();
    std::vector<std::uint8_t> rest = synth::encodeTLM({second});
    // An older radio's header carries no 0x27 mark: it has other bytes
    // there, as the real logs' do.
    const auto older = [](std::vector<std::uint8_t>& header) {
        header[8] = 0x56;
        header[9] = 0x0E;
    };
    if (radios == Radios::olderTwice) older(logs.bytes);
    if (radios != Radios::newerTwice) older(rest);
    logs.bytes.insert(logs.bytes.end(), rest.begin(), rest.end());
    logs.secondData = logs.secondHeader + 3 * MainHeader::kSize;
    return logs;
}

struct Parsed {
    std::shared_ptr<test::RecordingLogger> logger = std::make_shared<test::RecordingLogger>();
    TLMParser parser{logger};
};

std::size_t warningCount(const test::RecordingLogger& logger) {
    return static_cast<std::size_t>(std::count_if(logger.lines.begin(), logger.lines.end(), [](const std::string& line) {
        return line.starts_with("[WARNING]");
    }));
}

}  // namespace footing_tests

// Filler of either byte, before, between and inside logs, inserted or
// written over records, on the records' grid or off it: the log reads as it
// does without it, but for the records the filler wrote over, with one
// warning for the stretch skipped. Nothing behind the filler is read off its
// grid, and no session takes another's records.
TEST(TLMFooting, FillerNeverMergesSessionsNorMisreadsWhatFollows) {
    const footing_tests::TwoLogs logs = footing_tests::twoLogs();
    const std::size_t record = TLMRecord::kSize;
    const std::size_t inFirst = logs.firstData + 500 * record;     // a record boundary of the first log
    const std::size_t inSecond = logs.secondData + 1500 * record;  // and of the second
    struct Case {
        const char* name;
        std::size_t at;
        std::size_t length;
        std::uint8_t byte;
        bool overwrite;
        // The plain log's bytes that the filler destroys: its records there
        // are lost, and none other.
        std::size_t lostFrom = 0, lostTo = 0;
        std::size_t sessions = 2;
        // The second log's header is gone: its session's name and the time
        // its clock started are not known.
        bool headerless = false;
    };
    constexpr std::size_t k64 = 65'536;  // not whole records
    const std::vector<Case> cases{
        {"0xFF before the logs", 0, k64, 0xFF, false},
        {"zeros before the logs", 0, k64, 0x00, false},
        {"0xFF between the logs", logs.secondHeader, k64, 0xFF, false},
        {"zeros between the logs", logs.secondHeader, k64, 0x00, false},
        {"0xFF after the logs", logs.bytes.size(), k64, 0xFF, false},
        {"0xFF inserted between records, off the grid", inFirst, k64, 0xFF, false},
        {"zeros inserted between records, off the grid", inFirst, k64, 0x00, false},
        {"zeros inserted between records, on the grid", inFirst, k64 + 4, 0x00, false},
        {"0xFF inserted between an older radio's records", inSecond, k64, 0xFF, false},
        {"zeros inserted inside a record", inFirst + 7, k64, 0x00, false, inFirst, inFirst + record},
        {"0xFF inserted inside a record", inSecond + 13, k64, 0xFF, false, inSecond, inSecond + 13},
        {"0xFF written over records, on the grid", inFirst, k64 + 4, 0xFF, true, inFirst, inFirst + k64 + 4},
        {"zeros written over records, on the grid", inSecond, k64 + 4, 0x00, true, inSecond, inSecond + k64 + 4},
        {"0xFF written over records, off the grid", inFirst + 9, k64, 0xFF, true, inFirst + 9, inFirst + 9 + k64},
        {"zeros written over records, off the grid", inSecond + 3, k64, 0x00, true, inSecond + 3, inSecond + 3 + k64},
        // The second log's header is gone: its records, whose clock starts
        // again, are read as no part of the first log, but as a session of
        // their own.
        {"0xFF written over the second log's header", logs.secondHeader - 10 * record, k64, 0xFF, true,
         logs.secondHeader - 10 * record, logs.secondHeader - 10 * record + k64, 2, true},
    };
    test::TempDir dir;
    synth::writeBytes(dir.file("plain.TLM"), logs.bytes);
    footing_tests::Parsed plain;
    plain.parser.parseFile(dir.file("plain.TLM"));
    ASSERT_EQ(plain.parser.sessionCount(), 2u);
    ASSERT_EQ(plain.parser.totalRecordCount(), 2 * 5001u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = logs.bytes;
        if (c.overwrite) {
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(c.at), c.length, c.byte);
        } else {
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(c.at), c.length, c.byte);
        }
        synth::writeBytes(dir.file("filled.TLM"), bytes);
        footing_tests::Parsed p;
        p.parser.parseFile(dir.file("filled.TLM"));
        EXPECT_EQ(footing_tests::warningCount(*p.logger), 1u);
        ASSERT_EQ(p.parser.sessionCount(), c.sessions);
        for (int session = 1; session <= static_cast<int>(c.sessions); ++session) {
            const bool headerless = c.headerless && session == 2;
            const std::string name = plain.parser.sessions()[static_cast<std::size_t>(session) - 1].modelName();
            EXPECT_EQ(p.parser.sessions()[static_cast<std::size_t>(session) - 1].modelName(),
                      headerless ? "Unknown" : name);
            std::vector<TLMRecord> expected;
            for (const TLMRecord& r : plain.parser.getRecords(session)) {
                const auto offset = static_cast<std::size_t>(r.fileOffset());
                if (offset + record <= c.lostFrom || offset >= c.lostTo) expected.push_back(r);
            }
            const TLMRecords got = p.parser.getRecords(session);
            ASSERT_EQ(got.size(), expected.size()) << "session " << session;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const TLMRecord a = got[i];
                const TLMRecord& b = expected[i];
                // The clock of a session without its header is the session's
                // before, here another radio's: its ticks are the file's.
                if (headerless) {
                    ASSERT_EQ(a.fileOffset(), b.fileOffset()) << "record " << i;
                } else {
                    ASSERT_EQ(a.timestamp(), b.timestamp()) << "record " << i;
                    EXPECT_EQ(a.sessionTimestamp(), b.sessionTimestamp());
                }
                EXPECT_EQ(a.sensorID(), b.sensorID());
                EXPECT_EQ(a.sensorData(), b.sensorData());
                // Its offset is where its bytes are in the file read.
                const auto offset = static_cast<std::size_t>(a.fileOffset());
                ASSERT_LE(offset + record, bytes.size());
                EXPECT_TRUE(std::equal(b.sensorData().begin(), b.sensorData().end(), bytes.begin() + offset + 6));
            }
        }
    }
}

// A block with the header mark among a session's records is no record, and
// the records behind it are read on their own grid.
TEST(TLMFooting, AHeaderBlockAmongRecordsIsSkippedAndNamed) {
    synth::SynthSession s = synth::simpleSession("Stray", 1000, 40);
    std::vector<std::uint8_t> plainBytes = synth::encodeTLM({s});
    const std::size_t at = 2 * MainHeader::kSize + 20 * TLMRecord::kSize;
    std::vector<std::uint8_t> bytes = plainBytes;
    const auto stray = synth::supplementalBlock({0x7E, 0x7E, {}});
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), stray.begin(), stray.end());
    test::TempDir dir;
    synth::writeBytes(dir.file("stray.TLM"), bytes);
    footing_tests::Parsed p;
    p.parser.parseFile(dir.file("stray.TLM"));
    ASSERT_EQ(p.parser.sessionCount(), 1u);
    ASSERT_EQ(p.parser.totalRecordCount(), s.records.size());
    for (std::size_t i = 0; i < s.records.size(); ++i) {
        EXPECT_EQ(p.parser.getRecords(1)[i].timestamp(), s.records[i].timestamp);
        EXPECT_EQ(p.parser.getRecords(1)[i].sensorID(), s.records[i].sensorID);
    }
    EXPECT_TRUE(p.logger->has("[WARNING] Skipped 36 unreadable bytes from offset " + std::to_string(at) +
                              ": no telemetry there"));
}

namespace footing_tests {

// One shape of damage: `length` bytes of `byte` (kRandom: bytes of a fixed
// seed) inserted at `at`, or written over the bytes there; or the bytes
// there erased.
constexpr int kRandom = -1;
struct Damage {
    std::string name;
    std::size_t at = 0;
    std::size_t length = 0;
    int byte = 0;
    bool overwrite = false;
    std::size_t warnings = 1;
    // Whether the damage leaves the main headers' model names, and types.
    bool nameKept = true;
    bool typeKept = true;
    bool erase = false;
};

std::vector<std::uint8_t> damaged(const std::vector<std::uint8_t>& plain, const Damage& d, unsigned seed) {
    std::vector<std::uint8_t> bytes = plain;
    std::vector<std::uint8_t> stretch(d.length, static_cast<std::uint8_t>(d.byte));
    if (d.byte == kRandom) {
        std::mt19937 random(seed);
        for (std::uint8_t& b : stretch) b = static_cast<std::uint8_t>(random());
    }
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(d.at);
    if (d.erase) {
        bytes.erase(at, at + static_cast<std::ptrdiff_t>(d.length));
    } else if (d.overwrite) {
        std::copy(stretch.begin(), stretch.end(), at);
    } else {
        bytes.insert(at, stretch.begin(), stretch.end());
    }
    return bytes;
}

// Whether the plain log's record at `offset` lies under the damage: written
// over or erased, or split by bytes put inside it.
bool covered(std::size_t offset, const Damage& d) {
    const std::size_t end = offset + TLMRecord::kSize;
    if (d.overwrite || d.erase) return offset < d.at + d.length && d.at < end;
    return offset < d.at && d.at < end;
}

// Damage at a main header's start, over its type and clock bytes, and bits
// flipped where they make one block read as another: the header is still
// found, the session read at its own clock, and the record the damage cut
// is dropped.
void headerDamage(const TwoLogs& logs, std::vector<Damage>& shapes) {
    const std::size_t header = logs.secondHeader;
    const std::size_t supplemental = header + MainHeader::kSize;
    const auto flip = [&](std::size_t at, int bit) { return logs.bytes[at] ^ (1 << bit); };
    // A model type is told by the session of that model before the one
    // whose type byte is gone.
    const bool oneModel = logs.radios != Radios::newerThenOlder;
    shapes.push_back({"zeros from the last record's end over the main header's first six bytes", header - 14, 20, 0x00,
                      true, 1, true, oneModel});
    shapes.push_back({"0xFF from the last record's end over the main header's first six bytes", header - 14, 20, 0xFF,
                      true, 1, true, oneModel});
    const std::size_t tenRecords = 10 * TLMRecord::kSize;
    shapes.push_back({"0xFF from inside a record's payload over the records up to the main header",
                      header - tenRecords + 7, tenRecords - 7, 0xFF, true});
    shapes.push_back({"zeros over the main header's bytes 1 to 4", header + 1, 4, 0x00, true, 0, true, oneModel});
    shapes.push_back({"zeros over the main header's bytes 4 to 7", header + 4, 4, 0x00, true, 0, true, oneModel});
    shapes.push_back(
        {"a bit flipped in the main header's byte 4", header + 4, 1, flip(header + 4, 0), true, 0, true, oneModel});
    shapes.push_back(
        {"a bit flipped in the main header's byte 5", header + 5, 1, flip(header + 5, 0), true, 0, true, oneModel});
    shapes.push_back({"a bit flipped that makes a supplemental block the end of headers", supplemental + 5, 1,
                      flip(supplemental + 5, 0), true, 0});
    shapes.push_back({"a bit flipped that makes a supplemental block read as a main header", supplemental + 5, 1,
                      flip(supplemental + 5, 5), true, 0});
    if (logs.radios == Radios::newerThenOlder) return;
    // Where nothing in a header tells its clock any more, the sessions of
    // the same radio around it do.
    shapes.push_back({"zeros from the last record's end over the main header's clock bytes", header - 14, 14 + 22,
                      0x00, true, 1, false});
    shapes.push_back({"zeros over the main header and its first supplemental block's mark", header - 3, 3 + 36 + 4,
                      0x00, true, 1, false});
    shapes.push_back({"zeros over the first main header's clock bytes", 0, 22, 0x00, true, 0, false});
    if (logs.radios == Radios::newerTwice) {
        shapes.push_back({"a bit flipped in the main header's clock mark", header + 9, 1, flip(header + 9, 0), true, 0});
        shapes.push_back({"0xFF over the main header's clock mark", header + 6, 4, 0xFF, true, 0});
    }
}

std::vector<Damage> damageShapes(const TwoLogs& logs) {
    const std::size_t record = TLMRecord::kSize;
    const std::size_t inFirst = logs.firstData + 500 * record;
    const std::size_t inSecond = logs.secondData + 1500 * record;
    struct Place {
        const char* name;
        std::size_t at;
        bool overwrite;
    };
    const Place places[] = {
        {"inserted before the logs", 0, false},
        {"inserted between the logs", logs.secondHeader, false},
        {"inserted between records", inFirst, false},
        {"inserted inside a record", inFirst + 7, false},
        // Where the clock is low, the records read a byte or two off their
        // grid have times a jump after the last one read.
        {"inserted inside a record where the clock is low", inSecond + 7, false},
        {"written over records, on the grid", inSecond, true},
        {"written over records, off the grid", inSecond + 9, true},
    };
    std::vector<Damage> shapes;
    for (const std::size_t length : {1, 3, 20, 37, 99, 4096, 65536}) {
        for (const int byte : {0x00, 0xFF, kRandom}) {
            for (const Place& place : places) {
                // Bytes written over a payload alone change a value, and over
                // a time's low byte move it by less than a record may lag its
                // neighbour: no reader can tell either from a reading.
                const std::size_t inRecord = (place.at - logs.secondData) % record;
                const bool payload = inRecord >= 6 && inRecord + length <= record;
                const bool lowByte = inRecord == 0 && length == 1;
                if (place.overwrite && place.at > logs.secondData && (payload || lowByte)) continue;
                const std::string what = byte == kRandom ? "random bytes" : byte ? "0xFF" : "zeros";
                shapes.push_back({std::to_string(length) + " " + what + " " + place.name, place.at, length, byte,
                                  place.overwrite});
            }
        }
    }
    // Bytes erased from inside a record, a few or more than a record: the
    // grid behind moves by any number of bytes.
    for (const std::size_t length : {1, 3, 7, 13, 37}) {
        for (const std::size_t at : {inFirst + 7, inSecond + 7}) {
            Damage erased{std::to_string(length) + " bytes erased inside a record", at, length};
            erased.erase = true;
            shapes.push_back(erased);
        }
    }
    // A header's mark worn or wiped, or a bit flipped in the mark of each
    // kind of header block: nothing is skipped.
    for (const std::size_t header : {std::size_t{0}, logs.secondHeader}) {
        const std::string log = header == 0 ? " of the first log" : " of the second log";
        shapes.push_back({"two zeros over the main header's mark" + log, header, 2, 0x00, true, 0});
        shapes.push_back({"zeros over the main header's mark" + log, header, 4, 0x00, true, 0});
        for (const std::size_t block : {0, 1, 2}) {
            const char* kinds[] = {"main header", "supplemental header", "end-of-headers block"};
            shapes.push_back({std::string("a bit flipped in the ") + kinds[block] + "'s mark" + log,
                              header + block * MainHeader::kSize, 1, 0xFE, true, 0});
        }
    }
    headerDamage(logs, shapes);
    return shapes;
}

}  // namespace footing_tests

namespace footing_tests {

void expectDamageCostsOnlyWhatItCovers(const TwoLogs& logs) {
    test::TempDir dir;
    synth::writeBytes(dir.file("plain.TLM"), logs.bytes);
    footing_tests::Parsed plain;
    plain.parser.parseFile(dir.file("plain.TLM"));
    ASSERT_EQ(plain.parser.sessionCount(), 2u);
    unsigned seed = 0;
    for (const Damage& d : footing_tests::damageShapes(logs)) {
        SCOPED_TRACE(d.name);
        const std::vector<std::uint8_t> bytes = footing_tests::damaged(logs.bytes, d, ++seed);
        synth::writeBytes(dir.file("damaged.TLM"), bytes);
        footing_tests::Parsed p;
        p.parser.parseFile(dir.file("damaged.TLM"));
        EXPECT_EQ(footing_tests::warningCount(*p.logger), d.warnings);
        ASSERT_EQ(p.parser.sessionCount(), 2u);
        std::size_t lostUncovered = 0;
        for (int session = 1; session <= 2; ++session) {
            const Session& read = p.parser.sessions()[static_cast<std::size_t>(session) - 1];
            const Session& plainSession = plain.parser.sessions()[static_cast<std::size_t>(session) - 1];
            if (d.nameKept) {
                EXPECT_EQ(read.modelName(), plainSession.modelName());
                if (d.typeKept) {
                    EXPECT_EQ(read.modelType(), plainSession.modelType());
                }
            }
            const TLMRecords expected = plain.parser.getRecords(session);
            std::size_t next = 0;
            const auto lost = [&](const TLMRecord& r) {
                if (!footing_tests::covered(static_cast<std::size_t>(r.fileOffset()), d)) ++lostUncovered;
            };
            for (const TLMRecord& got : p.parser.getRecords(session)) {
                // Each record read is the plain log's next one, or one after
                // records the damage took: never one it does not hold.
                const auto same = [&](const TLMRecord& r) {
                    return r.timestamp() == got.timestamp() && r.sessionTimestamp() == got.sessionTimestamp() &&
                           r.sensorID() == got.sensorID() && r.sensorData() == got.sensorData();
                };
                while (next < expected.size() && !same(expected[next])) lost(expected[next++]);
                ASSERT_LT(next, expected.size()) << "a record the log does not hold, at " << got.fileOffset();
                ++next;
                const auto offset = static_cast<std::size_t>(got.fileOffset());
                ASSERT_LE(offset + TLMRecord::kSize, bytes.size());
                EXPECT_TRUE(std::equal(got.sensorData().begin(), got.sensorData().end(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 6));
            }
            while (next < expected.size()) lost(expected[next++]);
        }
        // At most the record the damage cuts, which its bytes cannot tell;
        // bytes erased cut none but those they cover.
        EXPECT_LE(lostUncovered, d.erase ? 0u : 1u);
    }
}

}  // namespace footing_tests

TEST(TLMFooting, DamageOfAnyLengthByteOrPlaceCostsOnlyTheRecordsItCovers) {
    using footing_tests::Radios;
    for (const Radios radios : {Radios::newerThenOlder, Radios::newerTwice, Radios::olderTwice}) {
        SCOPED_TRACE(radios == Radios::newerThenOlder ? "a newer radio's log, then an older one's"
                     : radios == Radios::newerTwice   ? "two sessions of a newer radio"
                                                      : "two sessions of an older radio");
        footing_tests::expectDamageCostsOnlyWhatItCovers(footing_tests::twoLogs(radios));
    }
}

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
        // The record at the break still begins with its own time's low
        // byte: what cut it began inside it, and the one before is whole.
        {"four bytes taken out of the time and kind of a record whose payload is zeros", zeros + 1, 4, {}, false, zeros,
         zeros + record, zeros, 16},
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
