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

std::vector<std::size_t> strayIndices(const std::vector<LinkCounts>& records) {
    const std::vector<bool> strays = strayLinkCounts(records);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < strays.size(); ++i) {
        if (strays[i]) at.push_back(i);
    }
    return at;
}

TEST(LinkCounterRuns, CountsForAReceiverTheSessionLacksAreNoReading) {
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
        // Without the stray, the jump is judged on the records' own counts.
        {"a stray beside a jump", 300,
         [](std::size_t i, LinkCounts& r) {
             if (i == 150) r[kRx2] = std::uint16_t{512};
             if (i == 151) r[kHolds] = std::uint16_t{21253};
         },
         {150, 151}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strayIndices(session(c.size, c.edit)), c.strays) << c.what;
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
