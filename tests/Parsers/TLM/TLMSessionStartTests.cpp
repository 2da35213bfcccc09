// Damage where a session begins: over its first records, where its headers
// meet them, or over the file's first blocks. A session costs at most the
// records the damage lies in and the one it cuts; it is never lost, merged
// or made up, and records whose header the damage took are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Parsers/TLM/TLMParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"
#include "FootingFixtures.hpp"

using namespace veltrana;

namespace {

using footing_tests::Damage;
using footing_tests::kRandom;

// An older radio's session: no clock mark in its main header, its records
// of the status (0xFE, 0x7E) and link (0xFF) kinds the real older logs hold.
synth::SynthSession olderSession(const std::string& name, std::uint32_t start, int count) {
    synth::SynthSession session;
    session.modelName = name;
    session.modelTypeCode = 1;
    session.supplemental = {synth::SynthSupplemental{0x7E, 0x7E, {}}};
    session.records = {synth::sessionStartRecord(start)};
    const std::uint8_t kinds[] = {0xFE, 0xFF, 0xFE, 0x7E};
    for (int i = 0; i < count; ++i) {
        std::array<std::uint8_t, 14> payload{};
        for (std::size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<std::uint8_t>(i * 5 + b * 11 + 1);
        session.records.push_back(synth::makeRecord(start + 10 + static_cast<std::uint32_t>(i) * 7,
                                                    kinds[static_cast<std::size_t>(i) % 4], payload));
    }
    return session;
}

// A newer radio's session whose first records are of the kind radios of
// both generations write beside their 0x7E and 0x7F without naming it
// (0x0A), as the real logs hold it.
synth::SynthSession newerSession(const std::string& name, std::uint32_t start, int count) {
    synth::SynthSession session = footing_tests::longSession(name, start, count);
    for (std::size_t i = 1; i < session.records.size(); i += 3) session.records[i].sensorID = 0x0A;
    return session;
}

struct Log {
    std::vector<std::uint8_t> bytes;
    // Where each session's main header and its records begin.
    std::vector<std::size_t> headers;
    std::vector<std::size_t> data;
};

Log twoSessions(bool older, int count = 240) {
    Log log;
    const std::vector<synth::SynthSession> sessions =
        older ? std::vector{olderSession("Alpha", 50'000, count), olderSession("Bravo", 2'000, count)}
              : std::vector{newerSession("Alpha", 50'000, count), newerSession("Bravo", 2'000, count)};
    for (const synth::SynthSession& s : sessions) {
        std::vector<std::uint8_t> one = synth::encodeTLM({s});
        if (older) {
            one[8] = 0x56;
            one[9] = 0x0E;
        }
        log.headers.push_back(log.bytes.size());
        log.data.push_back(log.bytes.size() + (1 + s.supplemental.size() + 1) * MainHeader::kSize);
        log.bytes.insert(log.bytes.end(), one.begin(), one.end());
    }
    return log;
}

struct LogRead {
    footing_tests::Parsed parsed;
    std::vector<std::vector<std::size_t>> offsets;  // each session's records
    std::vector<std::string> names;
};

void read(const test::TempDir& dir, const std::vector<std::uint8_t>& bytes, LogRead& r) {
    synth::writeBytes(dir.file("log.TLM"), bytes);
    r.parsed.parser.parseFile(dir.file("log.TLM"));
    for (const Session& s : r.parsed.parser.sessions()) {
        std::vector<std::size_t> offsets;
        for (const TLMRecord& record : r.parsed.parser.getRecords(s.sessionNumber())) {
            offsets.push_back(static_cast<std::size_t>(record.fileOffset()));
        }
        r.offsets.push_back(std::move(offsets));
        r.names.push_back(s.modelName());
    }
}

// Bytes taken out at `at`: the damage of that shape.
Damage takenOut(std::size_t at, std::size_t length) {
    Damage d{"", at, length, 0, false};
    d.erase = true;
    return d;
}

// One bit of the byte at `at` flipped.
std::vector<std::uint8_t> bitFlipped(std::vector<std::uint8_t> bytes, std::size_t at, int bit) {
    bytes[at] = static_cast<std::uint8_t>(bytes[at] ^ (1u << bit));
    return bytes;
}

// Where the plain log's record at `offset` stands in the damaged one, or
// nothing where the damage covers it.
std::optional<std::size_t> movedTo(std::size_t offset, const Damage& d) {
    if (footing_tests::covered(offset, d)) return std::nullopt;
    if (offset < d.at || d.overwrite) return offset;
    return d.erase ? offset - d.length : offset + d.length;
}

// What the damage cost beyond itself, or nothing: a session lost, merged,
// made up or renamed, a record made up, or more than one record lost that
// the damage does not cover.
std::string costBeyond(const LogRead& plain, const LogRead& damaged, const Damage& d, std::size_t damageEnd) {
    if (damaged.offsets.size() != plain.offsets.size()) {
        return std::to_string(damaged.offsets.size()) + " sessions for " + std::to_string(plain.offsets.size());
    }
    for (std::size_t s = 0; s < plain.offsets.size(); ++s) {
        std::set<std::size_t> expected;
        for (const std::size_t o : plain.offsets[s]) {
            if (const auto to = movedTo(o, d)) expected.insert(*to);
        }
        std::size_t lost = expected.size();
        for (const std::size_t o : damaged.offsets[s]) {
            if (expected.count(o)) {
                --lost;
            } else if (!(o < damageEnd && d.at < o + TLMRecord::kSize)) {
                return "session " + std::to_string(s + 1) + " made up a record at " + std::to_string(o);
            }
        }
        if (lost > 1) return "session " + std::to_string(s + 1) + " lost " + std::to_string(lost) + " records";
    }
    return {};
}

// The shapes of damage at `at`: bytes put in, taken out and written over,
// zeros and random bytes up to eight, erased bytes up to three (more read
// as a header block's mark).
std::vector<Damage> shapesAt(std::size_t at, std::size_t longest) {
    std::vector<Damage> shapes;
    for (const std::size_t length : {1u, 2u, 3u, 5u, 8u}) {
        if (length > longest) break;
        for (const int byte : {0x00, 0xFF, kRandom}) {
            if (byte == 0xFF && length > 3) continue;
            shapes.push_back(Damage{"", at, length, byte, false});
            shapes.push_back(Damage{"", at, length, byte, true});
        }
        shapes.push_back(takenOut(at, length));
    }
    return shapes;
}

std::string describe(const Damage& d) {
    const std::string what = d.erase ? "taken out" : d.overwrite ? "written over" : "put in";
    const std::string byte = d.byte == kRandom ? "random" : std::to_string(d.byte);
    return std::to_string(d.length) + " bytes of " + byte + " " + what + " at " + std::to_string(d.at);
}

// Every shape of damage up to `longest` bytes at every byte of each
// session's stretch [from, from + span), `from` counted from where its
// records begin: what each case cost beyond itself, one line each.
std::vector<std::string> overAround(const Log& log, std::ptrdiff_t from, std::size_t span, std::size_t longest,
                                    std::size_t& probes) {
    test::TempDir dir;
    LogRead plain;
    read(dir, log.bytes, plain);
    if (plain.offsets.size() != log.data.size()) return {"the plain log read otherwise"};
    std::vector<std::string> over;
    for (const std::size_t data : log.data) {
        const std::size_t first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(data) + from);
        for (std::size_t at = first; at < first + span; ++at) {
            std::vector<std::pair<Damage, std::vector<std::uint8_t>>> cases;
            for (const Damage& d : shapesAt(at, longest)) cases.emplace_back(d, footing_tests::damaged(log.bytes, d, 11));
            for (int bit = 0; bit < 8; ++bit) cases.emplace_back(Damage{"", at, 1, 0, true}, bitFlipped(log.bytes, at, bit));
            for (const auto& [d, bytes] : cases) {
                LogRead r;
                read(dir, bytes, r);
                ++probes;
                const std::string cost = costBeyond(plain, r, d, d.erase ? d.at + 1 : d.at + d.length);
                if (!cost.empty()) {
                    over.push_back(describe(d) + ": " + cost);
                } else if (r.names != plain.names) {
                    over.push_back(describe(d) + ": a session renamed");
                }
            }
        }
    }
    return over;
}

std::string listed(const std::vector<std::string>& over) {
    std::string text = std::to_string(over.size()) + " over:";
    for (std::size_t i = 0; i < std::min<std::size_t>(over.size(), 40); ++i) text += "\n  " + over[i];
    return text;
}

}  // namespace

// Every shape of damage at every byte of each session's first two records,
// for both radio generations: the session keeps its name and every record
// but those the damage lies in and the one it cuts.
TEST(TLMSessionStart, DamageOverASessionsFirstTwoRecordsCostsThoseRecordsAndOne) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older radio" : "newer radio");
        std::size_t probes = 0;
        const std::vector<std::string> over = overAround(twoSessions(older), 0, 2 * TLMRecord::kSize, 8, probes);
        EXPECT_EQ(probes, 2 * 40 * (3 * 7 + 2 * 5 + 8u));
        EXPECT_TRUE(over.empty()) << listed(over);
    }
}

// Where a session's headers end: a byte or two of any shape, or a bit,
// anywhere in its end-of-headers block, whose last bytes meet its first
// record, costs that record at most.
TEST(TLMSessionStart, ABytesDamageWhereTheHeadersEndCostsTheFirstRecordAtMost) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older radio" : "newer radio");
        std::size_t probes = 0;
        const std::vector<std::string> over = overAround(
            twoSessions(older), -static_cast<std::ptrdiff_t>(MainHeader::kSize), MainHeader::kSize, 2, probes);
        EXPECT_EQ(probes, 2 * 36 * (2 * 7 + 8u));
        EXPECT_TRUE(over.empty()) << listed(over);
    }
}

// The file's first 4 KiB zeroed or erased, the commonest card damage: the
// first session's header is gone, its records behind the damage run on and
// are kept as a session of their own, at the clock the session behind tells.
TEST(TLMSessionStart, TheFirstBlockOfAFileWipedKeepsTheRecordsBehindIt) {
    for (const bool older : {false, true}) {
        for (const int byte : {0x00, 0xFF}) {
            SCOPED_TRACE(std::string(older ? "older radio, " : "newer radio, ") + (byte ? "erased" : "zeroed"));
            const Log log = twoSessions(older, 600);
            std::vector<std::uint8_t> bytes = log.bytes;
            constexpr std::size_t kBlock = 4096;
            std::fill(bytes.begin(), bytes.begin() + kBlock, static_cast<std::uint8_t>(byte));
            test::TempDir dir;
            LogRead plain;
            read(dir, log.bytes, plain);
            LogRead r;
            read(dir, bytes, r);
            ASSERT_EQ(r.offsets.size(), 2u);
            std::vector<std::size_t> behind;
            for (const std::size_t o : plain.offsets[0]) {
                if (o >= kBlock) behind.push_back(o);
            }
            EXPECT_EQ(r.offsets[0], behind);
            EXPECT_EQ(r.offsets[1], plain.offsets[1]);
            EXPECT_EQ(r.names, (std::vector<std::string>{"Unknown", "Bravo"}));
            const auto sessions = r.parsed.parser.sessions();
            EXPECT_EQ(sessions[0].generation(), plain.parsed.parser.sessions()[0].generation());
            EXPECT_EQ(sessions[0].startOffset(), static_cast<std::int64_t>(behind.front()));
        }
    }
}

// A session whose clock starts again or jumps right behind its first
// records is undamaged: one session, every record kept, nothing skipped.
TEST(TLMSessionStart, AClockThatStartsAgainAmongTheFirstRecordsIsNoBreak) {
    struct Step {
        const char* name;
        std::uint32_t to;  // the time the clock goes on from
    };
    const Step steps[] = {{"starts again at 0", 0},
                          {"starts again at 1", 1},
                          {"starts again at 100", 100},
                          {"starts again at 5000", 5000},
                          {"jumps past 2^22", 50'000 + (1u << 22) + 1}};
    for (const bool older : {false, true}) {
        for (const std::size_t at : {1u, 2u, 3u}) {
            for (const Step& step : steps) {
                SCOPED_TRACE(std::string(older ? "older radio, " : "newer radio, ") + step.name + " at record " +
                             std::to_string(at));
                synth::SynthSession s = older ? olderSession("Alpha", 50'000, 300) : newerSession("Alpha", 50'000, 300);
                for (std::size_t i = at; i < s.records.size(); ++i) {
                    s.records[i].timestamp = step.to + static_cast<std::uint32_t>(i - at) * 7;
                }
                std::vector<std::uint8_t> bytes = synth::encodeTLM({s});
                if (older) {
                    bytes[8] = 0x56;
                    bytes[9] = 0x0E;
                }
                test::TempDir dir;
                LogRead r;
                read(dir, bytes, r);
                ASSERT_EQ(r.offsets.size(), 1u);
                EXPECT_EQ(r.names.front(), "Alpha");
                EXPECT_EQ(r.offsets.front().size(), s.records.size());
                EXPECT_EQ(footing_tests::warningCount(*r.parsed.logger), 0u);
            }
        }
    }
}

namespace {

struct RealCase {
    const char* name;
    const char* log;
    // The damage, at an offset from the first session's records.
    std::ptrdiff_t from;
    Damage damage;
    const char* firstName;
};

std::size_t firstRecordsAt(const LogRead& plain) { return plain.offsets.front().front(); }

}  // namespace

// Shared logs damaged where their first session begins: the session keeps
// its name (but where its header is gone) and every record the damage
// does not cover.
TEST(TLMSessionStart, RealLogsDamagedWhereTheirFirstSessionBeginsKeepIt) {
    VELTRANA_REQUIRE_SHARED(shared);
    const RealCase cases[] = {
        {"POST_469: the first record zeroed", "POST_469.TLM", 0, Damage{"", 0, 20, 0x00, true}, "Polaris"},
        {"POST_474_2: 0xFF over the first record's time and kind", "POST_474_2.TLM", 0,
         Damage{"", 0, 5, 0xFF, true}, "TRex 700 Beast"},
        {"POST_517_2: the first record zeroed", "POST_517_2.TLM", 0, Damage{"", 0, 20, 0x00, true}, "M2k C"},
        {"POST_124: 0xFF over the first record's time and kind, null records behind", "POST_124.TLM", 0,
         Damage{"", 0, 5, 0xFF, true}, "T-REX 700"},
        {"GPS-Sample: five 0xFF put in where the headers end", "GPS-Sample.TLM", -3, Damage{"", 0, 5, 0xFF, false},
         "Maxion"},
        {"POST_422: the first 4 KiB zeroed", "POST_422.TLM", 0, Damage{"", 0, 4096, 0x00, true}, "Unknown"},
        {"POST_124: the first 4 KiB erased", "POST_124.TLM", 0, Damage{"", 0, 4096, 0xFF, true}, "Unknown"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = test::readBytes((shared / "realdata" / "tlm" / c.log).string());
        test::TempDir dir;
        LogRead plain;
        read(dir, bytes, plain);
        ASSERT_FALSE(plain.offsets.empty());
        Damage d = c.damage;
        // A whole block from the file's start; anything else from the first
        // session's records.
        if (d.length != 4096) d.at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(firstRecordsAt(plain)) + c.from);
        LogRead r;
        read(dir, footing_tests::damaged(bytes, d, 5), r);
        ASSERT_EQ(r.offsets.size(), plain.offsets.size());
        EXPECT_EQ(r.names.front(), c.firstName);
        for (std::size_t s = 1; s < plain.names.size(); ++s) EXPECT_EQ(r.names[s], plain.names[s]);
        EXPECT_EQ(costBeyond(plain, r, d, d.at + d.length), "");
    }
}

// A card page (an aligned 4 KiB block) zeroed or erased over a later
// session's header: the records behind it stand off the grid of those
// before as header blocks put them, and are that session's, not the one
// before's. A page among one session's records leaves them one session.
TEST(TLMSessionStart, APageWipedOverALaterSessionsHeaderKeepsTheSessionApart) {
    constexpr std::size_t kPage = 4096;
    for (const bool older : {false, true}) {
        for (const int byte : {0x00, 0xFF}) {
            const Log log = twoSessions(older, 600);
            const std::size_t overHeader = log.headers[1] / kPage * kPage;
            for (const std::size_t page : {overHeader, kPage}) {
                SCOPED_TRACE(std::string(older ? "older radio, " : "newer radio, ") + (byte ? "erased" : "zeroed") +
                             " page at " + std::to_string(page));
                const bool tookHeader = page == overHeader;
                ASSERT_TRUE(!tookHeader || log.headers[1] + 3 * MainHeader::kSize + 2 * TLMRecord::kSize < page + kPage);
                const Damage d{"", page, kPage, byte, true};
                test::TempDir dir;
                LogRead plain;
                read(dir, log.bytes, plain);
                LogRead r;
                read(dir, footing_tests::damaged(log.bytes, d, 3), r);
                ASSERT_EQ(r.offsets.size(), 2u);
                EXPECT_EQ(costBeyond(plain, r, d, d.at + d.length), "");
                EXPECT_EQ(r.names, (std::vector<std::string>{"Alpha", tookHeader ? "Unknown" : "Bravo"}));
                EXPECT_EQ(r.parsed.parser.sessions()[1].generation(), plain.parsed.parser.sessions()[1].generation());
            }
        }
    }
}
