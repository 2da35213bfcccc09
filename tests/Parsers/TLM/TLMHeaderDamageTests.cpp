// Damage over or inside a session's run of headers (a card's sector wiped
// over a main header, bytes taken out of it or put into its blocks, its
// clock's bytes written over), each case read as the command line reads it
// and held against the undamaged reading by the damage sweep's cost rule:
// the damage may cost the records it covers, never a flight merged, split,
// emptied or read at the other radio's clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "DamageCost.hpp"
#include "DamageSweep.hpp"
#include "Parsers/TLM/Session.hpp"
#include "support/SweepReading.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

namespace veltrana {
namespace {

constexpr std::uint64_t kMainHeaderBytes = MainHeader::kSize;

// One splice of a log's bytes: `removed` bytes from `at` replaced by
// `putIn` bytes of `fill`.
struct HeaderSplice {
    sweep::Damage damage;
    std::uint8_t fill = 0;
    // The bytes put in, where they are not `fill` throughout.
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> splicedHeaderLog(const std::vector<std::uint8_t>& log, const HeaderSplice& splice) {
    const sweep::Damage& d = splice.damage;
    std::vector<std::uint8_t> out(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(d.at));
    if (splice.bytes.empty()) {
        out.insert(out.end(), d.putIn, splice.fill);
    } else {
        out.insert(out.end(), splice.bytes.begin(), splice.bytes.end());
    }
    out.insert(out.end(), log.begin() + static_cast<std::ptrdiff_t>(d.at + d.removed), log.end());
    return out;
}

// What the damaged copy costs beyond the damage: "" where nothing.
std::string headerDamageCost(const std::vector<std::uint8_t>& log, const sweep::ReadLog& undamaged, const HeaderSplice& splice,
                   const test::TempDir& dir) {
    const std::string path = dir.file("damaged.TLM");
    synth::writeBytes(path, splicedHeaderLog(log, splice));
    const sweep::Cost cost = sweep::judgeDamage(undamaged, sweep::readLog(path), splice.damage);
    return cost.over() ? cost.describe() : "";
}

HeaderSplice damageWiped(std::uint64_t at, std::uint64_t length, std::uint8_t fill) { return {{at, length, length}, fill, {}}; }
HeaderSplice damageTakenOut(std::uint64_t at, std::uint64_t length) { return {{at, length, 0}, 0, {}}; }
HeaderSplice damagePutIn(std::uint64_t at, std::uint64_t length, std::uint8_t fill) { return {{at, 0, length}, fill, {}}; }
HeaderSplice damageWrittenOver(std::uint64_t at, std::vector<std::uint8_t> bytes) {
    const std::uint64_t length = bytes.size();
    return {{at, length, length}, 0, std::move(bytes)};
}

// Whether bytes taken out of a main header from its byte `at` on take some
// of bytes 8-9, the radio's own mark of its clock: nothing then tells how
// far the name behind them moved (the name read is the damage's).
bool takesClockMark(std::uint64_t at, std::uint64_t length) { return at < 10 && at + length > 8; }

struct HeaderDamageCase {
    const char* log;
    const char* what;
    HeaderSplice splice;
};

// Each case's damaged copy of its shared log costs only the damaged bytes.
void expectOnlyTheirBytesCost(const std::filesystem::path& shared, const std::vector<HeaderDamageCase>& cases) {
    test::TempDir dir;
    for (const HeaderDamageCase& c : cases) {
        const std::string path = (shared / "realdata" / "tlm" / c.log).string();
        const std::vector<std::uint8_t> log = test::readBytes(path);
        const sweep::ReadLog undamaged = sweep::readLog(path);
        EXPECT_EQ(headerDamageCost(log, undamaged, c.splice, dir), "") << c.log << ": " << c.what;
    }
}

TEST(TLMHeaderDamage, DamagedHeadersOfRealLogsCostOnlyTheirBytes) {
    VELTRANA_REQUIRE_SHARED(shared);
    const std::vector<HeaderDamageCase> cases{
        // A card's 512-byte sector over a later session's main header.
        {"POST_101.TLM", "sector zeroed over session 2's headers", damageWiped(80384, 512, 0x00)},
        {"POST_101.TLM", "sector erased over session 2's headers", damageWiped(80384, 512, 0xFF)},
        {"POST_24.TLM", "sector zeroed over a later main header", damageWiped(3584, 512, 0x00)},
        {"POST_24.TLM", "sector erased over a later main header", damageWiped(3584, 512, 0xFF)},
        {"POST_454.TLM", "sector zeroed over a later main header", damageWiped(3072, 512, 0x00)},
        {"POST_454.TLM", "sector erased over a later main header", damageWiped(3072, 512, 0xFF)},
        // A 4 KiB page zeroed over a session's headers, its zeros running
        // on into the bytes of the records either side: still a wipe, not
        // bytes put in, so the sessions either side stay apart (two
        // records' bytes of slack; with one, they merge).
        {"POST_49.TLM", "4K block zeroed over session 47's headers", damageWiped(872448, 4096, 0x00)},
        // Zeros put in over a whole aligned sector and 41 bytes besides,
        // among a session's records: too many either side for a wipe (two
        // records' bytes of slack; with three, the session splits there).
        {"POST_24.TLM", "553 zero bytes put in over the sector at 2048", damagePutIn(2048 - 20, 512 + 41, 0x00)},
        // Zeros put in over the second half of a sector and a few bytes
        // besides: no whole sector, so bytes put in, not a wipe (with
        // sectors of 256 bytes, the session splits there).
        {"POST_24.TLM", "272 zero bytes put in over the half sector at 2304", damagePutIn(2304 - 8, 256 + 16, 0x00)},
        // A sector over the first session's headers and first records: the
        // records behind it, a short flight's worth, still make a session
        // whose header the damage took.
        {"POST_610.TLM", "first sector zeroed", damageWiped(0, 512, 0x00)},
        {"POST_610.TLM", "first sector erased", damageWiped(0, 512, 0xFF)},
        // Bytes put into or taken out of a run of headers.
        {"POST_422.TLM", "8 zero bytes put into the run of headers", damagePutIn(215, 8, 0x00)},
        {"POST_422.TLM", "zero over byte 4 of the first supplemental block", damageWiped(40, 1, 0x00)},
        {"POST_113.TLM", "6 erased bytes put into the run of headers", damagePutIn(143, 6, 0xFF)},
        // Erased bytes put in behind the end of headers' mark: the blocks
        // of the run are looked for as far back as a block's bytes behind
        // its mark, 32 (with 31, a record behind is lost).
        {"POST_113.TLM", "4 erased bytes put into the end of headers at its byte 1", damagePutIn(145, 4, 0xFF)},
        // As many as the session's record of how far its headers moved holds.
        {"POST_422.TLM", "127 zero bytes put into the run of headers", damagePutIn(215, 127, 0x00)},
        // Damage over part of a later supplemental block, or over the end
        // of a main header and the mark of the block behind it: the session
        // keeps its name and its records, apart from its neighbours, and no
        // session is read out of the block (a point either way on the
        // weight of a supplemental block's type bytes in the header score
        // loses one of these).
        {"POST_124.TLM", "zeros over bytes 1-4 of session 2's second supplemental block", damageWiped(570449, 4, 0x00)},
        {"POST_429.TLM", "zeros over bytes 1-4 of the fourth supplemental block", damageWiped(145, 4, 0x00)},
        {"POST_49.TLM", "bytes over session 23's main header's last byte and its first block's mark",
         damageWrittenOver(268455, {0x46, 0x4C, 0x0D, 0x58})},
        // Zeros over a supplemental block's bytes 3-10 leave one printable
        // byte where a main header has its model's name: no name, and no
        // main header.
        {"POST_454.TLM", "zeros over bytes 3-10 of session 2's second supplemental block", damageWiped(219, 8, 0x00)},
        // Bytes over an end of headers right before the next session's main
        // header: both sessions stay as they were (with a quarter of the
        // weight an end of headers' type bytes count against a main header,
        // the first splits in two and the second is lost).
        {"POST_454.TLM", "bytes over the end of headers' bytes 7-13",
         damageWrittenOver(115, {0x59, 0xE3, 0x27, 0x97, 0x07, 0xBB, 0xB1})},
        // Erased bytes over an end of headers' last bytes and the first
        // record's time read as a mark off its place; the records behind,
        // on the headers' grid, show the header in its place (else the
        // session merges into the one before).
        {"POST_101.TLM", "erased over session 2's end of headers' last 4 bytes and first record's time",
         damageWiped(80912, 6, 0xFF)},
        // Erased bytes put into an end of headers read as a mark three bytes
        // before the records; the header's own mark, whole and bounded by
        // other bytes, shows it in its place (else sessions 2 and 3 merge).
        {"POST_101.TLM", "5 erased bytes put into session 3's end of headers", damagePutIn(121841, 5, 0xFF)},
        // Behind a session without records, the next main header a few bytes
        // off where bytes went into the end of headers: that session's own
        // (else the two merge).
        {"POST_30.TLM", "3 zero bytes put into the first end of headers", damagePutIn(104, 3, 0x00)},
        // Erased bytes behind an end of headers are no blocks of its run (else
        // the run walks on through them and the records' start is lost).
        {"POST_24.TLM", "4K block erased from inside session 2's end of headers", damageWiped(4096, 4096, 0xFF)},
        // Zeros over the first supplemental block's mark but its first byte:
        // one 0xFF is a mark worn, and the block stays its run's (else the
        // session is lost, merges into the one before, or loses its name).
        {"POST_454.TLM", "zeros over bytes 1-3 of session 2's first supplemental block", damageWiped(181, 3, 0x00)},
        {"POST_553.TLM", "zeros over bytes 1-3 of session 9's first supplemental block", damageWiped(10061, 3, 0x00)},
        {"POST_49.TLM", "zeros over bytes 1-3 of session 2's first supplemental block", damageWiped(217, 3, 0x00)},
        // The clock where the header is damaged.
        {"POST_144.TLM", "erased over main-header bytes 7-14", damageWiped(7, 8, 0xFF)},
        // Bytes put into a later main header's mark, whose first bytes stay
        // where the records before end: the last of those is whole.
        {"POST_101.TLM", "3 erased bytes put into session 2's main header's mark", damagePutIn(80809, 3, 0xFF)},
        {"POST_101.TLM", "8 zero bytes put into session 2's main header's mark", damagePutIn(80809, 8, 0x00)},
        {"POST_429.TLM", "8 zero bytes put into session 2's main header's mark", damagePutIn(50509, 8, 0x00)},
        {"POST_610.TLM", "4 zero bytes put into session 2's main header's mark", damagePutIn(2541, 4, 0x00)},
        {"POST_101.TLM", "2 erased bytes put into session 3's main header's mark", damagePutIn(121739, 2, 0xFF)},
        // Bytes put into the end of headers: the records stand a few bytes
        // off where the blocks say, and the session's first one (a null
        // record that reads as part of a run of zeros, or a record the
        // grid the blocks give broke in) is still read where it follows
        // into the next.
        {"POST_113.TLM", "4 erased bytes put into the end of headers at its byte 11", damagePutIn(155, 4, 0xFF)},
        {"POST_113.TLM", "8 zero bytes put into the end of headers at its byte 21", damagePutIn(165, 8, 0x00)},
        {"POST_113.TLM", "6 zero bytes put into the end of headers' mark", damagePutIn(145, 6, 0x00)},
        {"POST_113.TLM", "4 zero bytes put into session 2's end of headers", damagePutIn(1028332, 4, 0x00)},
        {"POST_517_2.TLM", "4 zero bytes put into the end of headers at its byte 8", damagePutIn(188, 4, 0x00)},
    };
    expectOnlyTheirBytesCost(shared, cases);
}

// Zeros put into an older radio's session's first record: the break lands
// on a mark among the records it cut, which no header bears out. Whatever
// the damaged record costs, the next session is read from its own header,
// its model's name and all, not from the cut records a block before it.
TEST(TLMHeaderDamage, ALandingOnAMarkAmongCutRecordsReadsTheNextSessionFromItsHeader) {
    VELTRANA_REQUIRE_SHARED(shared);
    const std::string path = (shared / "realdata" / "tlm" / "POST_553.TLM").string();
    test::TempDir dir;
    const std::string cost =
        headerDamageCost(test::readBytes(path), sweep::readLog(path), damagePutIn(327, 3, 0x00), dir);
    EXPECT_EQ(cost.find("session"), std::string::npos) << cost;
    EXPECT_EQ(cost.find("model"), std::string::npos) << cost;
}

// Damage where a session's headers meet its records, or in its second
// record: its first record, whole, has no record before it to follow, and
// is read where the records reading lands on behind the damage run on from
// it, or reach back to it.
TEST(TLMHeaderDamage, DamageAtASessionsFirstRecordsKeepsTheWholeFirstRecord) {
    VELTRANA_REQUIRE_SHARED(shared);
    const std::vector<std::uint8_t> kStray{0x44, 0x20, 0x82, 0x3C, 0xFD, 0xE6, 0xF1, 0xC2};
    const std::vector<HeaderDamageCase> cases{
        // The end of headers lost its last bytes: the records begin that
        // far before their place, further than a few bytes off.
        {"GPS-Sample.TLM", "8 bytes taken out of the end of headers", damageTakenOut(266, 8)},
        // The first record lost its first bytes: the second begins 12
        // bytes before its place.
        {"POST_101.TLM", "8 bytes taken out of the first record", damageTakenOut(108, 8)},
        // Bytes put into the second record's time: the records behind it
        // stand off the grid, and run on from the first.
        {"GPS-Sample.TLM", "7 zeros put into the second record's time", damagePutIn(309, 7, 0x00)},
        {"POST_101.TLM", "2 zeros put into the second record's time", damagePutIn(129, 2, 0x00)},
        // Bytes over the second record's time and kind: the records behind
        // it stand on the grid and run on from the first.
        {"GPS-Sample.TLM", "8 bytes over the second record's time and kind", damageWrittenOver(309, kStray)},
        {"POST_101.TLM", "8 bytes over the second record's time and kind", damageWrittenOver(130, kStray)},
        // The second record's time broken so that it still runs on into the
        // third: the records reading lands on begin with the damaged one,
        // and the third bears the first out.
        {"GPS-Sample.TLM", "bit 7 of the second record's time flipped", damageWrittenOver(309, {0x38})},
        {"POST_610.TLM", "zeros over the first record's end and the second's time", damageWiped(198, 5, 0x00)},
        // A byte taken out of the second record's time: what reading lands
        // on reaches into the first, which the third bears out.
        {"POST_101.TLM", "a byte taken out of session 2's second record", damageTakenOut(80937, 1)},
    };
    expectOnlyTheirBytesCost(shared, cases);
}

// Four or eight bytes taken out of a later session's main header, at each
// of its bytes behind the mark: the blocks behind stand that many bytes
// early, the session is still its own, and its name reads mended where
// the bytes came out ahead of the radio's own.
TEST(TLMHeaderDamage, BytesTakenOutOfLaterMainHeadersKeepTheSessionsApart) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    for (const char* name : {"POST_24.TLM", "POST_610.TLM"}) {
        const std::string path = (shared / "realdata" / "tlm" / name).string();
        const std::vector<std::uint8_t> log = test::readBytes(path);
        const sweep::ReadLog undamaged = sweep::readLog(path);
        ASSERT_GE(undamaged.sessions.size(), 2u) << name;
        const std::uint64_t header = undamaged.sessions[1].headerOffset;
        for (std::uint64_t length = 4; length <= 8; length += 4) {
            for (std::uint64_t at = header + 4; at + length <= header + kMainHeaderBytes; ++at) {
                if (takesClockMark(at - header, length)) continue;
                EXPECT_EQ(headerDamageCost(log, undamaged, damageTakenOut(at, length), dir), "")
                    << name << ": " << length << " bytes taken out at " << at << " (main header at " << header << ")";
            }
        }
    }
}

// 8-100 bytes put in before the last byte of a supplemental block: the
// blocks behind stand that far late, and the flight keeps its records.
// Bytes put in a whole block's length (72) read as a block in its place,
// worn, and are left out.
TEST(TLMHeaderDamage, BytesPutIntoARunOfHeadersKeepTheFlight) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string path = (shared / "realdata" / "tlm" / "POST_422.TLM").string();
    const std::vector<std::uint8_t> log = test::readBytes(path);
    const sweep::ReadLog undamaged = sweep::readLog(path);
    for (std::uint64_t length = 8; length <= 100; ++length) {
        if (length % kMainHeaderBytes == 0) continue;
        for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
            EXPECT_EQ(headerDamageCost(log, undamaged, damagePutIn(215, length, fill), dir), "")
                << length << " bytes of " << int{fill} << " put in at 215";
        }
    }
}

// A session of a few seconds (fewer records than a headerless run needs)
// whose main header lost four bytes: its blocks behind stand four bytes
// early, and the session is still read, with every record.
TEST(TLMHeaderDamage, ShortSessionKeepsItsRecordsWhenBytesAreTakenOutOfItsMainHeader) {
    synth::SynthSession session = synth::simpleSession("Alpha", 1000, 40, 0x7E);
    session.supplemental = {{0x7E, 0x7E, {}}, {0x01, 0x01, {}}};
    const std::vector<std::uint8_t> log = synth::encodeTLM({session});
    test::TempDir dir;
    const std::string path = dir.file("undamaged.TLM");
    synth::writeBytes(path, log);
    const sweep::ReadLog undamaged = sweep::readLog(path);
    ASSERT_EQ(undamaged.sessions.size(), 1u);
    for (std::uint64_t at = 4; at + 4 <= kMainHeaderBytes; ++at) {
        if (takesClockMark(at, 4)) continue;
        EXPECT_EQ(headerDamageCost(log, undamaged, damageTakenOut(at, 4), dir), "") << "4 bytes taken out at " << at;
    }
}

// A main header whose blocks behind stand further back than its radio's
// own bytes lie is mended from the bytes it has, never from before them: a
// crafted log of a main header and blocks taken 21 bytes back reads as the
// one record behind them.
TEST(TLMHeaderDamage, BlocksTakenFarBackOfAMainHeaderReadWithinItsBytes) {
    const std::vector<std::uint8_t> log{
        0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x17, 0x17, 0xFF, 0x00, 0x00, 0x17, 0xFF,
        0x01, 0x00, 0x17, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17,
        0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x17, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    const sweep::ReadLog read = test::sweepReadingOf(log);
    EXPECT_EQ(read.sessions.size(), 1u);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records.front().offset, 0x29u);
}

// A break whose records end a few bytes short of the file's end: what
// stands there is no time to read. A crafted log of headers and a record
// cut at the end reads as the records before the cut.
TEST(TLMHeaderDamage, ARecordCutAtTheEndAfterABreakIsNoTimeRead) {
    const std::vector<std::uint8_t> log{
        0xFF, 0xFF, 0xFF, 0xFF, 0x4D, 0xFF, 0xFF, 0xFF, 0xFF, 0x17, 0x17, 0xFF, 0x01, 0xFF, 0xFF, 0x00,
        0x00, 0x00, 0x00, 0x01, 0xF3, 0x1B, 0xD5, 0xD5, 0x01, 0x00, 0x16, 0x00, 0x92, 0x05, 0x55, 0x24,
        0x52, 0x21, 0x91, 0x48, 0x09, 0x91, 0x14, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00,
        0x00, 0x05, 0x55, 0x52, 0x22, 0x91, 0x48, 0x13, 0x3B, 0x45, 0xD5, 0x01, 0x00, 0x01, 0x00, 0x01,
        0x00, 0x16, 0x00, 0x92, 0x05, 0x55, 0x24, 0x52, 0x21, 0x91, 0x48, 0x09, 0x91, 0x14, 0x00, 0x00,
        0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x05, 0x55, 0x52, 0x22, 0x91, 0x48, 0x13, 0x3B,
        0x45, 0xD5, 0x01, 0x00, 0x01, 0x00};
    const sweep::ReadLog read = test::sweepReadingOf(log);
    EXPECT_EQ(read.sessions.size(), 1u);
    EXPECT_EQ(read.records.size(), 2u);
}

}  // namespace
}  // namespace veltrana
