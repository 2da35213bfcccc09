#include "Core/Payloads/LinkCounterRuns.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace veltrana {
namespace {

// Holds counts alone, every other count without a reading.
std::vector<LinkCounts> holdsRun(const std::vector<std::optional<std::uint16_t>>& holds) {
    std::vector<LinkCounts> records(holds.size());
    for (std::size_t i = 0; i < holds.size(); ++i) records[i][kHolds] = holds[i];
    return records;
}

TEST(LinkCounterRuns, ACountThatJumpsAwayAndBackBreaksItsRun) {
    using H = std::optional<std::uint16_t>;
    struct Case {
        const char* what;
        std::vector<H> holds;
        std::vector<bool> jumps;
    };
    const Case cases[] = {
        {"a counter counting up", {0, 0, 1, 3, 3, 19}, {false, false, false, false, false, false}},
        // POST_429 at 4:16: Holds 21253 between 0 and 19.
        {"one record away and back", {0, 19, 21253, 19, 19}, {false, false, true, false, false}},
        // GPS-Sample: two records away (each twice), then back.
        {"a short run away and back", {0, 16936, 16936, 38696, 38696, 0}, {false, true, true, true, true, false}},
        {"down and back", {4557, 46, 4557}, {false, true, false}},
        // A receiver started again: the count moves and stays.
        {"a jump that stays", {12000, 3, 4, 4, 5}, {false, false, false, false, false}},
        {"no way back before the end", {0, 0, 30000}, {false, false, false}},
        {"records without the count pass", {5, H{}, 9000, H{}, 6}, {false, false, true, false, false}},
        {"a move within the margin", {0, 1000, 0}, {false, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linkCountJumps(holdsRun(c.holds)), c.jumps) << c.what;
    }
}

// A count that comes back later than the look-ahead moved for good.
TEST(LinkCounterRuns, AReturnBeyondTheLookAheadIsANewRun) {
    std::vector<std::optional<std::uint16_t>> holds{0, 5000};
    holds.insert(holds.end(), kCounterReturn, 5000);
    holds.push_back(0);
    const std::vector<bool> jumps = linkCountJumps(holdsRun(holds));
    EXPECT_FALSE(jumps[1]);
    EXPECT_TRUE(std::none_of(jumps.begin(), jumps.end(), [](bool jump) { return jump; }));
}

// A session of `size` link records: receiver 1 and the holds counting up
// slowly, receivers 2-4 not fitted; `edit` changes some of them.
template <class Edit>
std::vector<LinkCounts> session(std::size_t size, Edit edit) {
    std::vector<LinkCounts> records(size);
    for (std::size_t i = 0; i < size; ++i) {
        records[i][kRx1] = static_cast<std::uint16_t>(i / 40);
        records[i][kRx3] = std::uint16_t{0};
        records[i][kCombined] = std::uint16_t{0};
        records[i][kHolds] = std::uint16_t{0};
        edit(i, records[i]);
    }
    return records;
}

// The counts of a record where every receiver is fitted.
LinkCounts fitted(std::uint16_t rx1, std::uint16_t rx2, std::uint16_t rx3, std::uint16_t rx4, std::uint16_t combined,
                  std::uint16_t holds) {
    return {rx1, rx2, rx3, rx4, combined, holds};
}

// The records judged stray; `known` says which repeat the one before.
std::vector<std::size_t> strayIndices(const std::vector<LinkCounts>& records,
                                      std::span<const std::uint8_t> known = {}) {
    const std::vector<std::uint8_t> strays = strayLinkCountMarks(records, known);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < strays.size(); ++i) {
        if (strays[i]) at.push_back(i);
    }
    return at;
}

// A counter falls only to 0, when its receiver starts again: a count below
// its run that is not 0 is no count, however few of a session's link
// records carry counts. A dip that rises back is the record out of the
// run; a fall that stays leaves the readings above it out.
TEST(LinkCounterRuns, ACountThatFallsWithoutARestartIsNoReading) {
    using H = std::optional<std::uint16_t>;
    struct Case {
        const char* what;
        std::vector<H> holds;
        std::vector<std::size_t> strays;
    };
    const Case cases[] = {
        {"a counter counting up", {0, 0, 1, 3, 3, 19}, {}},
        {"a dip that rises back", {3, 4, 2, 4, 5}, {2}},
        {"a dip over two records", {7, 7, 5, 5, 7, 8}, {2, 3}},
        {"a restart to 0", {40, 41, 0, 1, 2}, {}},
        {"a rise that falls back", {5, 5, 9, 5, 5, 6}, {2}},
        {"a rise over two steps that falls back", {5, 8, 9, 9, 6, 7}, {1, 2, 3}},
        {"a fall that stays", {30, 31, 12, 12, 13, 14}, {0, 1}},
        {"records without the count pass", {5, H{}, 3, H{}, 6}, {2}},
        // POST_153 session 1: RX1 306, 140, 189, 297, 148, 177, 304, 310:
        // each dip rises back to the run.
        {"dips between counts that go on", {54, 306, 140, 189, 297, 148, 177, 304, 310}, {2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<LinkCounts> records(c.holds.size());
        for (std::size_t i = 0; i < c.holds.size(); ++i) records[i][kHolds] = c.holds[i];
        EXPECT_EQ(strayIndices(records), c.strays) << c.what;
    }
}

TEST(LinkCounterRuns, CountsThatCannotBeTheRecordsOwnAreNoReading) {
    using Edit = void (*)(std::size_t, LinkCounts&);
    struct Case {
        const char* what;
        std::size_t size;
        Edit edit;
        std::vector<std::size_t> strays;
    };
    const Case cases[] = {
        // POST_553 session 25: RX2=512 and RX4=11 beside RX1=0, RX3=0 amid
        // 11 and 1; RX4=18175 (0x46FF) beside RX1=2.
        {"absent receivers counting in a few records", 600,
         [](std::size_t i, LinkCounts& r) {
             if (i == 100 || i == 350) {
                 r = {std::uint16_t{0}, std::uint16_t{512}, std::uint16_t{0}, std::uint16_t{11}, std::uint16_t{0},
                      std::uint16_t{255}};
             }
             if (i == 500) r[kRx4] = std::uint16_t{18175};
         },
         {100, 350, 500}},
        // A GPS location copied from a fix the log never recorded, with no
        // status near it, in a session whose link records count nothing.
        {"a copied location where nothing counts", 400,
         [](std::size_t i, LinkCounts& r) {
             r = LinkCounts{};
             if (i == 120 || i == 121) {
                 r = {std::uint16_t{1843}, std::uint16_t{37940}, std::uint16_t{4112}, std::uint16_t{8195},
                      std::uint16_t{2345}, std::uint16_t{37654}};
             }
         },
         {120, 121}},
        {"a receiver fitted throughout", 300, [](std::size_t, LinkCounts& r) { r[kRx2] = std::uint16_t{3}; }, {}},
        // A receiver that starts to count partway and goes on counting.
        {"a receiver counting from partway", 300,
         [](std::size_t i, LinkCounts& r) {
             if (i >= 200) r[kRx4] = static_cast<std::uint16_t>((i - 200) / 10);
         },
         {}},
        // Too few records to tell a receiver that counted once from one
        // that is absent.
        {"a short session", 60, [](std::size_t i, LinkCounts& r) { if (i == 30) r[kRx2] = std::uint16_t{7}; }, {}},
        // Every receiver fitted, POST_49 session 24: RX2=512 and the holds
        // up, RX1 and RX3 down, between two records of the same counts; the
        // bytes of another layout (RX4=768, 0x0300) where all are down.
        {"a record laid out otherwise where every receiver counts", 300,
         [](std::size_t i, LinkCounts& r) {
             r = i < 150 ? fitted(1, 5, 4, 4, 0, 0) : fitted(3, 11, 6, 8, 0, 0);
             if (i == 100) r = fitted(0, 512, 0, 1, 0, 4);
             if (i == 200) r = fitted(2, 0, 0, 768, 0, 0);
         },
         {100, 200}},
        // POST_517_2 session 2: each record written twice; RX1=2, RX2=0,
        // RX3=0 (RX4 0xFF00, no count) between runs that go on at 255, 75, 91.
        {"a record written twice, its counts down and the run back where it stood", 300,
         [](std::size_t i, LinkCounts& r) {
             r = fitted(255, static_cast<std::uint16_t>(75 + i / 100), 91, 64, 0, 0);
             if (i == 120 || i == 121) r = {std::uint16_t{2}, std::uint16_t{0}, std::uint16_t{0}, std::nullopt,
                                            std::uint16_t{0}, std::uint16_t{0}};
         },
         {120, 121}},
        // POST_517_2 session 2: RX2=512 and the holds above the run after
        // it, RX1 and RX3 below the run before it, the run counting on.
        {"counts above the run in one field and below it in another", 300,
         [](std::size_t i, LinkCounts& r) {
             r = i < 150 ? fitted(2, 38, 13, 1, 0, 0) : fitted(2, 38, 14, 2, 0, 0);
             if (i == 149) r = fitted(0, 512, 0, 2, 0, 2);
         },
         {149}},
        // Readings that stay: a receiver started again counts from zero.
        {"a receiver started again", 300,
         [](std::size_t i, LinkCounts& r) {
             r = i < 150 ? fitted(static_cast<std::uint16_t>(30 + i / 10), 12, 9, 7, 3, 1)
                         : fitted(static_cast<std::uint16_t>((i - 150) / 20), 0, 1, 0, 0, 0);
         },
         {}},
        // A fade that adds to several counts at once, and every count
        // growing steadily.
        {"counts growing together", 300,
         [](std::size_t i, LinkCounts& r) {
             r = i < 150 ? fitted(2, 3, 4, 5, 0, 0) : fitted(40, 52, 47, 61, 12, 3);
             if (i > 200) {
                 r = fitted(static_cast<std::uint16_t>(40 + i / 20), static_cast<std::uint16_t>(52 + i / 25),
                            static_cast<std::uint16_t>(47 + i / 30), static_cast<std::uint16_t>(61 + i / 35), 12, 3);
             }
         },
         {}},
        // POST_144: one record of zeros between 25 and 33 lost frames, as
        // a receiver that started again and lost frames at once would read.
        {"zeros between counts that grew", 300,
         [](std::size_t i, LinkCounts& r) {
             r = i < 100 ? fitted(25, 0, 0, 0, 24, 0) : fitted(33, 0, 0, 0, 32, 0);
             if (i == 100) r = fitted(0, 0, 0, 0, 0, 0);
         },
         {}},
        // POST_153: an RX1 that is no steady counter, out of step alone: a
        // rise that falls back, and a dip, are no counts.
        {"one count wandering", 300,
         [](std::size_t i, LinkCounts& r) {
             r = fitted(231, 0, 0, 0, 0, 0);
             if (i == 100) r[kRx1] = std::uint16_t{237};
             if (i == 200) r[kRx1] = std::uint16_t{225};
         },
         {100, 200}},
        // POST_517_1: RX4 falling record after record beside a rising RX3:
        // each RX4 count falls below the one before, and the fall stays, so
        // every record but the last rose above the run that followed; the
        // last then counts for a receiver no other record's counts show.
        {"a count falling record after record", 300,
         [](std::size_t i, LinkCounts& r) {
             r = fitted(0, 0, static_cast<std::uint16_t>(830 + i / 50), static_cast<std::uint16_t>(1600 - i), 0, 0);
         },
         [] {
             std::vector<std::size_t> all(300);
             for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
             return all;
         }()},
        // Without the stray, the jump is judged on the records' own counts.
        {"a stray beside a jump", 300,
         [](std::size_t i, LinkCounts& r) {
             if (i == 150) r[kRx2] = std::uint16_t{512};
             if (i == 151) r[kHolds] = std::uint16_t{21253};
         },
         {150, 151}},
    };
    for (const Case& c : cases) {
        const std::vector<LinkCounts> records = session(c.size, c.edit);
        EXPECT_EQ(strayIndices(records), c.strays) << c.what;
        // A reader that knows which records repeat the one before, as the
        // TLM reader does from their bytes, gets the same verdicts.
        std::vector<std::uint8_t> known(records.size(), 0);
        for (std::size_t i = 1; i < records.size(); ++i) known[i] = records[i] == records[i - 1];
        EXPECT_EQ(strayIndices(records, known), c.strays) << c.what << " (repeats known)";
    }
}

TEST(LinkCounterRuns, CountsOfARecordReadForItsVoltageAloneAreNone) {
    RXTelemetryData link;
    link.rx1_frameloss = 3;
    link.rx2_frameloss = 4;
    link.holds = 0xFFFF;
    LinkCounts counts = linkCountsOf(link);
    EXPECT_EQ(counts[kRx1], std::optional<std::uint16_t>(3));
    EXPECT_EQ(counts[kRx2], std::optional<std::uint16_t>(4));
    EXPECT_FALSE(counts[kRx3]);
    EXPECT_FALSE(counts[kHolds]);
    link.dropCounts();
    counts = linkCountsOf(link);
    for (const auto& count : counts) EXPECT_FALSE(count);
    EXPECT_FALSE(link.linkCountsRead);
}

}  // namespace
}  // namespace veltrana
