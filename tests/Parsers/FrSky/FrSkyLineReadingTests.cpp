#include "Parsers/FrSky/FrSkyLineReading.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace veltrana {
namespace {

// Columns a mapping reads, by position: Date and Time, and any others as
// quantities of the row.
ColumnIndices columnsAt(std::size_t date, std::size_t time, const std::vector<std::size_t>& others) {
    ColumnIndices indices;
    indices.dateIndex = date;
    indices.timeIndex = time;
    std::optional<std::size_t>* slots[] = {&indices.rxVoltageIndex,    &indices.currentIndex,
                                           &indices.rssiPrimaryIndex,  &indices.fuelPercentIndex,
                                           &indices.temp1Index,        &indices.accelXIndex,
                                           &indices.gpsCombinedLatLonIndex, &indices.distanceIndex};
    for (std::size_t n = 0; n < others.size() && n < std::size(slots); ++n) *slots[n] = others[n];
    return indices;
}

// A line of `count` cells of 0 to `longest` characters each.
std::string lineOf(std::size_t count, std::size_t longest, std::mt19937& random) {
    std::string line;
    for (std::size_t c = 0; c < count; ++c) {
        if (c) line += ',';
        const std::size_t length = random() % (longest + 1);
        for (std::size_t k = 0; k < length; ++k) line += static_cast<char>('0' + random() % 10);
    }
    return line;
}

// Cutting a line at its commas while passing over the cells no column
// reads gives the cells of a plain cut, wherever the needed cells and the
// commas fall against the blocks of bytes compared at once (a line shorter
// than a block, commas at a block's first and last byte, long runs of
// unread cells, a line with more or fewer cells than the header).
TEST(FrSkyNeededCells, CellsAndCountAreThoseOfAPlainCut) {
    struct Case {
        const char* label;
        std::size_t cellCount;
        std::size_t longest;
        ColumnIndices indices;
    };
    const Case cases[] = {
        {"three short cells", 3, 4, columnsAt(0, 1, {2})},
        {"read cells first, many unread after", 70, 6, columnsAt(0, 1, {2, 3, 12, 25})},
        {"read cells only at the end", 70, 6, columnsAt(67, 68, {69})},
        {"read cells spread", 130, 3, columnsAt(0, 1, {20, 41, 64, 65, 100, 129})},
        {"every cell empty or one byte", 200, 1, columnsAt(0, 63, {64, 127, 128, 199})},
        {"long cells", 12, 40, columnsAt(3, 4, {11})},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const frsky::NeededCells needed(c.cellCount, c.indices);
        const std::vector<bool> read = frsky::mappedCells(c.cellCount, c.indices);
        std::vector<std::string_view> plain;
        for (int n = 0; n < 400; ++n) {
            // Now and then one cell more or fewer than the header.
            const std::size_t count = c.cellCount + (n % 7 == 3 ? 1 : 0) - (n % 11 == 5 ? 1 : 0);
            const std::string line = lineOf(count, c.longest, random);
            std::vector<std::string_view> cells(c.cellCount);
            const std::size_t got = needed.split(line, cells);
            frsky::splitCells(line, plain);
            ASSERT_EQ(got, plain.size()) << line;
            if (got != c.cellCount) continue;
            for (std::size_t i = 0; i < c.cellCount; ++i) {
                if (read[i]) {
                    EXPECT_EQ(cells[i], plain[i]) << "cell " << i << " of " << line;
                }
            }
        }
    }
}

}  // namespace
}  // namespace veltrana
