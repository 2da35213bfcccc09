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
#include "FootingFixtures.hpp"

using namespace veltrana;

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
    // Bytes put into a record behind its time (its kind byte, its payload),
    // and into the last record before a header, which then stands off the
    // records' grid: that record alone is lost. Bytes put into a header's
    // mark behind its first byte, of any value, cost no record: the mark's
    // first bytes stay where the records before end.
    for (const std::size_t length : {1, 3}) {
        for (const auto& [name, at] : {std::pair<const char*, std::size_t>{"a record's kind byte", inFirst + 4},
                                       {"an older radio's record's payload", inSecond + 11},
                                       {"the last record before the second log's header", logs.secondHeader - 8}}) {
            Damage put{std::to_string(length) + " bytes put into " + name, at, length, 0xA5};
            put.mostLostUncovered = 0;
            shapes.push_back(put);
        }
        for (const int byte : {0x00, 0xFF, kRandom}) {
            for (const std::size_t inMark : {1, 2, 3}) {
                Damage put{std::to_string(length) + " bytes put into the second log's main header's mark behind its byte " +
                               std::to_string(inMark - 1),
                           logs.secondHeader + inMark, length, byte};
                put.mostLostUncovered = 0;
                shapes.push_back(put);
            }
        }
    }
    // Bytes put into a header block or taken out of it, whichever block and
    // byte: the blocks behind it and the records stand a few bytes off, and
    // nothing but those bytes is lost (a main header's name and type may be,
    // where they moved). Bytes put into or taken out of a session's first
    // record cut that one.
    for (const std::size_t header : {std::size_t{0}, logs.secondHeader}) {
        const std::string log = header == 0 ? " of the first log" : " of the second log";
        struct Place {
            const char* name;
            std::size_t at;
        };
        const Place places[] = {
            {"the main header's byte 4", header + 4},
            {"the main header's model name", header + 20},
            {"the supplemental block's mark", header + MainHeader::kSize + 2},
            {"the supplemental block's sensor byte", header + MainHeader::kSize + 4},
            {"the supplemental block's setup", header + MainHeader::kSize + 20},
            {"the end of headers' mark", header + 2 * MainHeader::kSize + 1},
            {"the end of headers' byte 5", header + 2 * MainHeader::kSize + 5},
            {"the end of headers' last bytes", header + 3 * MainHeader::kSize - 4},
            // The session-start record: the session's times then count from
        // none.
        {"the first record's time", header + 3 * MainHeader::kSize + 2},
        };
        for (const Place& place : places) {
            const bool main = place.at < header + MainHeader::kSize;
            const bool record = place.at >= header + 3 * MainHeader::kSize;
            for (const std::size_t length : {1, 3}) {
                Damage put{std::to_string(length) + " bytes put into " + place.name + log, place.at, length, 0xA5};
                Damage taken{std::to_string(length) + " bytes taken out of " + place.name + log, place.at, length};
                put.nameKept = put.typeKept = !main;
                put.startKept = taken.startKept = !record;
                shapes.push_back(put);
                taken.erase = true;
                taken.warnings = record ? 1 : 0;
                taken.nameKept = taken.typeKept = !main;
                shapes.push_back(taken);
            }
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
                    return r.timestamp() == got.timestamp() &&
                           (!d.startKept || r.sessionTimestamp() == got.sessionTimestamp()) &&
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
        EXPECT_LE(lostUncovered, d.erase ? 0u : d.mostLostUncovered);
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
