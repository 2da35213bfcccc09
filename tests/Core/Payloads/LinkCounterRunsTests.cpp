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
