// The footing's two judges on logs built here: whether one record follows
// another (and how many whole records run on from an offset), and the score
// of the evidence that a main header stands at an offset. Each bound and
// weight has a case on either side of it, so that moving it fails a case.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Support/FileReading.hpp"
#include "Parsers/TLM/FootingEvidence.hpp"
#include "synth/SyntheticLog.hpp"

namespace {

using namespace veltrana;
using footing::follows;
using Score = FootingEvidence::HeaderScore;

constexpr std::size_t kHeader = MainHeader::kSize;
constexpr std::size_t kRecord = TLMRecord::kSize;

// The bytes held as the reader holds them, and the evidence over them.
struct Judged {
    explicit Judged(const std::vector<std::uint8_t>& bytes) : held(hold(bytes)), evidence(held, filler) {}

    static HeldBytes hold(const std::vector<std::uint8_t>& bytes) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
        std::rewind(file.get());
        return readToEnd(file.get(), bytes.size(), logFileSizeLimit());
    }

    HeldBytes held;
    std::vector<FillerRun> filler;
    FootingEvidence evidence;
};

enum class Radio { newer, older };

// A session's bytes: its main header, `blocks` supplemental blocks (the
// last of them the end of headers where `endOfHeaders`), then `records`
// records three ticks apart of the kinds radios write.
struct HeaderLog {
    Radio radio = Radio::newer;
    int blocks = 2;
    bool endOfHeaders = true;
    int records = 40;
    std::string name = "Alpha";
    std::uint8_t bind = 0x00;
    // Byte 4 of the supplemental blocks; a radio writes their sensor there
    // again, some older ones other bytes.
    std::uint8_t blockByte4 = 0x16;
};

std::vector<std::uint8_t> build(const HeaderLog& log) {
    synth::SynthSession session;
    session.modelName = log.name;
    session.bindByte = log.bind;
    session.endOfHeaders = log.endOfHeaders;
    const int plain = log.blocks - (log.endOfHeaders ? 1 : 0);
    for (int i = 0; i < plain; ++i) session.supplemental.push_back({log.blockByte4, 0x16, {}});
    const std::uint8_t kinds[] = {0x20, 0x7E, 0x16, 0x7F};
    for (int i = 0; i < log.records; ++i) {
        std::array<std::uint8_t, 14> payload{};
        for (std::size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<std::uint8_t>(i * 7 + b * 13);
        session.records.push_back(synth::makeRecord(1000 + static_cast<std::uint32_t>(i) * 3,
                                                    kinds[static_cast<std::size_t>(i) % 4], payload));
    }
    std::vector<std::uint8_t> bytes = synth::encodeTLM({session});
    if (log.radio == Radio::older) {
        // An older radio's header has other bytes where the newer radios
        // write their mark, as the real logs' do.
        bytes[8] = 0x56;
        bytes[9] = 0x0E;
    }
    return bytes;
}

std::size_t recordsStart(const HeaderLog& log) { return kHeader * static_cast<std::size_t>(1 + log.blocks); }

// Bytes behind the headers that no radio writes as records.
void unreadable(std::vector<std::uint8_t>& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x5A + i * 31);
}

struct ScoreCase {
    std::string name;
    HeaderLog log;
    std::function<void(std::vector<std::uint8_t>&, const HeaderLog&)> damage;
    bool reaches = false;
};

void noDamage(std::vector<std::uint8_t>&, const HeaderLog&) {}

// Bytes 0..count-1 of the mark worn to `to`.
std::function<void(std::vector<std::uint8_t>&, const HeaderLog&)> markWorn(std::size_t count, std::uint8_t to = 0) {
    return [count, to](std::vector<std::uint8_t>& b, const HeaderLog&) {
        for (std::size_t i = 0; i < count; ++i) b[i] = to;
    };
}

HeaderLog bare(Radio radio) {
    // No blocks, no name, no bind a radio writes: the mark, the type bytes,
    // the newer radios' mark and what lies behind decide alone.
    HeaderLog log;
    log.radio = radio;
    log.blocks = 0;
    log.endOfHeaders = false;
    log.name = "";
    log.bind = 0x55;
    return log;
}

HeaderLog withNameAndBind(HeaderLog log) {
    log.name = "Alpha";
    log.bind = 0x00;
    return log;
}

std::vector<ScoreCase> scoreCases() {
    const HeaderLog newer;
    HeaderLog older;
    older.radio = Radio::older;
    HeaderLog oneBlockOlder = older;
    oneBlockOlder.blocks = 1;
    oneBlockOlder.endOfHeaders = false;
    const auto noRecordsBehind = [](std::vector<std::uint8_t>& b, const HeaderLog& log) {
        unreadable(b, recordsStart(log));
    };
    const auto both = [](auto f, auto g) {
        return [f, g](std::vector<std::uint8_t>& b, const HeaderLog& log) {
            f(b, log);
            g(b, log);
        };
    };
    std::vector<ScoreCase> cases = {
        {"newer whole", newer, noDamage, true},
        {"older whole", older, noDamage, true},
        {"newer mark wiped to zeros", newer, markWorn(4), true},
        {"newer mark erased but one byte", newer, markWorn(3, 0x7F), true},
        {"older mark wiped", older, markWorn(4), true},
        {"newer mark in place gone", newer, [](auto& b, auto&) { b[9] = 0; }, true},
        {"name gone", newer, [](auto& b, auto&) { std::fill(b.begin() + 10, b.begin() + 36, 0); }, true},
        {"name holding an apostrophe", withNameAndBind(bare(Radio::older)),
         [](auto& b, auto&) { b[14] = 0x27; }, false},
        // A bit flipped in byte 5 makes bytes 4 and 5 equal, as a
        // supplemental block's: the rest of the header bears it out.
        {"bytes 4 and 5 equal", newer, [](auto& b, auto&) { b[5] = b[4]; }, true},
        {"bytes 4 and 5 equal, no name", newer, [](auto& b, auto&) { b[5] = b[4]; std::fill(b.begin() + 10, b.begin() + 36, 0); b[9] = 0x27; }, true},
        {"type bytes zeroed with the mark", newer, markWorn(6), true},
        {"first block's shape gone", newer, [](auto& b, auto&) { b[kHeader + 4] = 0x01; b[kHeader + 5] = 0x02; }, true},
        {"no records behind", newer, noRecordsBehind, true},
        {"random bytes", newer, [](auto& b, auto&) { unreadable(b, 0); }, false},
        {"a supplemental block scored as a main header", newer, [](auto& b, auto&) { b.erase(b.begin(), b.begin() + kHeader); },
         false},
        // At the threshold and one point below it: every weight on a side.
        {"bare newer, records behind", bare(Radio::newer), noDamage, true},
        {"bare newer, no records behind", withNameAndBind(bare(Radio::newer)), noRecordsBehind, false},
        {"bare newer, one mark byte worn", withNameAndBind(bare(Radio::newer)), markWorn(1), true},
        {"bare newer, one mark byte worn, no name", [] { HeaderLog l = withNameAndBind(bare(Radio::newer)); l.name = ""; return l; }(),
         markWorn(1), false},
        {"bare older, name and bind", withNameAndBind(bare(Radio::older)), noDamage, false},
        {"one block, one mark byte left, name and bind", oneBlockOlder, markWorn(3), true},
        {"one block, one mark byte left, no name", oneBlockOlder,
         both(markWorn(3), [](auto& b, auto&) { std::fill(b.begin() + 10, b.begin() + 36, 0); }), false},
        // Blocks whose bytes 4 and 5 are no supplemental block's, as some
        // older radios write them: such a block weighs a block less its two
        // type bytes, and a whole mark and type bytes with one reach the
        // threshold.
        {"one block of a mark only", [] { HeaderLog l = bare(Radio::older); l.blocks = 1; l.endOfHeaders = false; l.blockByte4 = 0x00; return l; }(),
         noDamage, true},
        {"one block of a mark only, a mark byte worn", [] { HeaderLog l = bare(Radio::older); l.blocks = 1; l.endOfHeaders = false; l.blockByte4 = 0x00; return l; }(),
         markWorn(1), false},
        {"bare newer, two mark bytes worn", withNameAndBind(bare(Radio::newer)), markWorn(2), false},
        {"two blocks, mark wiped, nothing else", [] { HeaderLog l = bare(Radio::older); l.blocks = 2; return l; }(),
         both(markWorn(4), [](auto& b, auto&) { b[6] = 0x55; b[9] = 0; }), true},
        {"a supplemental block, its mark wiped, with three blocks behind it", [] { HeaderLog l; l.blocks = 5; return l; }(),
         [](auto& b, auto&) { b.erase(b.begin(), b.begin() + kHeader); std::fill_n(b.begin(), 4, 0); }, false},
        // Bytes put into the main header ahead of its blocks: the header
        // found where the blocks are in place, not where they stand moved.
        {"blocks found three bytes off", newer, [](auto& b, auto&) { b.insert(b.begin() + 4, 3, 0xA5); }, false},
        {"blocks found three bytes off, the header's bytes 4 and 5 its own", newer,
         [](auto& b, auto&) { b.insert(b.begin() + 7, 3, 0xA5); }, true},
        // A mark a few bytes off where the records begin: the header read
        // off its place, unless the records behind the first run on on the
        // headers' grid (the mark is erased bytes over the block before and
        // the first record's time). Four bytes off is no neighbour's mark
        // moved.
        {"a mark three bytes before the records, none running on behind, the header's own worn", newer,
         [](auto& b, const HeaderLog& log) {
             b[0] = 0;
             unreadable(b, recordsStart(log) + 1);
             std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(recordsStart(log) - 3), 4, 0xFF);
         },
         false},
        {"a mark three bytes before the records, which run on behind the first", newer,
         [](auto& b, const HeaderLog& log) { std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(recordsStart(log) - 3), 4, 0xFF); },
         true},
        {"a mark four bytes before the records", newer,
         [](auto& b, const HeaderLog& log) { std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(recordsStart(log) - 4), 4, 0xFF); },
         true},
    };
    for (std::size_t worn = 1; worn <= 4; ++worn) {
        cases.push_back({"newer mark worn in " + std::to_string(worn) + " byte(s)", newer, markWorn(worn), true});
        cases.push_back({"older mark worn in " + std::to_string(worn) + " byte(s)", older, markWorn(worn, 0x7F), true});
    }
    return cases;
}

// Every case above scored at the offset of its main header, with the
// verdict against the threshold; the table holds cases right at the
// threshold and a point below it, so that moving a weight or the threshold
// turns a verdict.
TEST(FootingScore, VerdictsOfTheScorersTable) {
    for (const ScoreCase& c : scoreCases()) {
        std::vector<std::uint8_t> bytes = build(c.log);
        c.damage(bytes, c.log);
        const Judged judged(bytes);
        const Score score = judged.evidence.headerScoreAt(0);
        EXPECT_EQ(score.reaches(), c.reaches)
            << c.name << ": total " << score.total() << " (mark bytes " << score.markBytes << ", blocks " << score.blocks
            << ", newer mark " << score.newerMark << ", name " << score.name << ", bind " << score.bind
            << ", records behind " << score.recordsBehind << ")";
        // The footing's search finds the header where the score does.
        EXPECT_EQ(judged.evidence.wholeHeaderFor(0, 0) == std::optional<std::uint64_t>(0), c.reaches) << c.name;
    }
}

struct FollowCase {
    std::uint32_t previous;
    std::uint32_t ticks;
    std::uint32_t step;
    bool follows;
};

// Each bound on both sides, in ticks as the logs count them (numbers here,
// not the reader's names, so that moving a bound fails a case): the lag
// behind (256), the usual step (1024), the largest step inside a run
// (65536) and the largest jump across a break (2^22).
constexpr std::uint32_t kLagTicks = 256;
constexpr std::uint32_t kUsualTicks = 1024;
constexpr std::uint32_t kLargestStepTicks = 65536;
constexpr std::uint32_t kLargestJumpTicks = 1u << 22;
constexpr std::size_t kRunRecords = 8;
constexpr std::size_t kTrailCount = 256;

TEST(FootingScore, OneRecordFollowsAnother) {
    using namespace footing;
    const std::uint32_t t = 5'000'000;
    const FollowCase cases[] = {
        {t, t, kUsualStep, true},
        {t, t - kLagTicks, kUsualStep, true},
        {t, t - kLagTicks - 1, kUsualStep, false},
        {t, t - kLagTicks, kLargestJump, true},
        {t, t - kLagTicks - 1, kLargestJump, false},
        {t, t + kUsualTicks, kUsualStep, true},
        {t, t + kUsualTicks + 1, kUsualStep, false},
        {t, t + kLargestStepTicks, kLargestStep, true},
        {t, t + kLargestStepTicks + 1, kLargestStep, false},
        {t, t + kLargestJumpTicks, kLargestJump, true},
        {t, t + kLargestJumpTicks + 1, kLargestJump, false},
        {0xFFFFFF00u, 0xFFFFFFFFu, kUsualStep, false},  // a header's mark is no time
        {10, 0, kUsualStep, true},
        {0, 0xFFFFFF00u, kLargestJump, false},  // no step below zero wraps round
    };
    for (const FollowCase& c : cases) {
        EXPECT_EQ(follows(c.previous, c.ticks, c.step), c.follows) << c.previous << " -> " << c.ticks << " within " << c.step;
    }
    // Neighbours are asked with the usual step unless a caller says more.
    EXPECT_TRUE(follows(t, t + kUsualTicks));
    EXPECT_FALSE(follows(t, t + kUsualTicks + 1));
}

// Records of the fixture's session from `first` on, each `step` ticks after
// the one before, `count` of them, then bytes no radio writes.
std::vector<std::uint8_t> recordsThenNoise(std::size_t count, std::uint32_t first, std::uint32_t step,
                                           std::size_t bigStepAt = 0, std::uint32_t bigStep = 0) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t ticks = first;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) ticks += i == bigStepAt ? bigStep : step;
        const auto record = synth::recordBytes(synth::makeRecord(ticks, i % 2 ? 0x20 : 0x7E));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    std::vector<std::uint8_t> noise(4 * kRecord);
    unreadable(noise, 0);
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    return bytes;
}

// Records stand at an offset where the run length of them follow one
// another: one fewer, then bytes no radio writes, is no footing.
TEST(FootingScore, RecordsRunOnForTheRunLength) {
    using namespace footing;
    for (const std::size_t count : {kRunRecords - 1, kRunRecords}) {
        const Judged judged(recordsThenNoise(count, 1000, 3));
        EXPECT_EQ(judged.evidence.recordsRunOnAt(0, FootingEvidence::anyRecords()), count >= kRunRecords) << count;
    }
    // Inside a run a neighbour steps the largest step at most; the first
    // record may jump from the records before a break by the largest jump.
    for (const std::uint32_t step : {kLargestStepTicks, kLargestStepTicks + 1}) {
        const Judged judged(recordsThenNoise(kRunRecords, 1000, 3, 4, step));
        EXPECT_EQ(judged.evidence.recordsRunOnAt(0, FootingEvidence::anyRecords()), step <= kLargestStepTicks) << step;
    }
    for (const std::uint32_t jump : {kLargestJumpTicks, kLargestJumpTicks + 1}) {
        const Judged judged(recordsThenNoise(kRunRecords, 1000 + jump, 3));
        FootingEvidence::RecordTrail trail = FootingEvidence::anyRecords();
        trail.lastTicks = 1000;
        EXPECT_EQ(judged.evidence.recordsRunOnAt(0, trail), jump <= kLargestJumpTicks) << jump;
    }
    // A record that lags the one before by the lag still follows it.
    for (const std::uint32_t lag : {kLagTicks, kLagTicks + 1}) {
        const Judged judged(recordsThenNoise(kRunRecords, 5000, 3, 3, 0u - lag));
        EXPECT_EQ(judged.evidence.recordsRunOnAt(0, FootingEvidence::anyRecords()), lag <= kLagTicks) << lag;
    }
}

// The trail before a break takes the kinds of its last records only; fewer
// records than that show too few of the session's kinds, and any radio's
// kinds join them.
TEST(FootingScore, TrailTakesItsRecordsKinds) {
    using namespace footing;
    for (const std::size_t count : {kTrailCount - 1, kTrailCount, kTrailCount + 1}) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < count; ++i) {
            const auto record = synth::recordBytes(synth::makeRecord(1000 + static_cast<std::uint32_t>(i), 0x7E));
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        const Judged judged(bytes);
        const FootingEvidence::RecordTrail trail = judged.evidence.trailBefore(bytes.size(), 0);
        EXPECT_EQ(trail.kinds.count() == 1, count >= kTrailCount) << count;
        ASSERT_TRUE(trail.lastTicks.has_value());
        EXPECT_EQ(*trail.lastTicks, 1000 + count - 1);
    }
}

}  // namespace
