#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Core/Support/RankedBits.hpp"

using namespace veltrana;

namespace {

// Bits from runs of one value each: {'1', 70} is seventy set bits.
std::vector<bool> bitsOf(const std::vector<std::pair<char, std::size_t>>& runs) {
    std::vector<bool> bits;
    for (const auto& [bit, count] : runs) bits.insert(bits.end(), count, bit == '1');
    return bits;
}

}  // namespace

// Each bit's rank is the count of set bits before it, across the blocks of
// 64 the row keeps its counts in; past the end it is the count of all.
TEST(RankedBits, EachBitKnowsTheSetBitsBeforeIt) {
    const std::vector<std::pair<const char*, std::vector<bool>>> cases{
        {"empty", {}},
        {"one set bit", bitsOf({{'1', 1}})},
        {"one clear bit", bitsOf({{'0', 1}})},
        {"a block of set bits exactly", bitsOf({{'1', 64}})},
        {"set bits across a block's edge", bitsOf({{'0', 60}, {'1', 10}, {'0', 3}})},
        {"sparse over several blocks", bitsOf({{'1', 1}, {'0', 130}, {'1', 1}, {'0', 63}, {'1', 1}, {'0', 64}})},
        {"the last bit of a block and the first of the next", bitsOf({{'0', 63}, {'1', 2}, {'0', 200}})},
        {"alternating", [] {
             std::vector<bool> bits;
             for (int i = 0; i < 300; ++i) bits.push_back(i % 2 == 0);
             return bits;
         }()},
    };
    for (const auto& [name, bits] : cases) {
        SCOPED_TRACE(name);
        RankedBits ranked;
        ranked.reserve(bits.size());
        for (const bool bit : bits) ranked.push_back(bit);
        ASSERT_EQ(ranked.size(), bits.size());
        std::size_t before = 0;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            EXPECT_EQ(ranked[i], bits[i]) << "bit " << i;
            EXPECT_EQ(ranked.rank(i), before) << "bit " << i;
            before += bits[i] ? 1 : 0;
        }
        EXPECT_EQ(ranked.count(), before);
        EXPECT_EQ(ranked.rank(bits.size()), before);
        ranked.clear();
        EXPECT_EQ(ranked.size(), 0u);
        EXPECT_EQ(ranked.count(), 0u);
    }
}
