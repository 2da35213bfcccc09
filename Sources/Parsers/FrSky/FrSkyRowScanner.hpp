#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Core/Support/Instant.hpp"
#include "Parsers/FrSky/FrSkyRowDecoder.hpp"

namespace veltrana::frsky {

// Decodes a data line in one walk from its first byte to its last: a
// number cell is read where it starts, its comma found by reading it (no
// cut into cells first), the cells no column reads are only counted, many
// bytes at a time, and the date, time and position cells go to the
// decoder's own reading. The row is the one FrSkyRowDecoder::decodeRow
// makes from the line cut at its commas.
class RowScanner {
public:
    RowScanner(std::size_t cellCount, const FrSkyRowDecoder::Plan& plan);

    std::size_t cellCount() const { return cellCount_; }
    const FrSkyRowDecoder::Plan& plan() const { return plan_; }

    // Returns how many cells the line has. When that is the header's count,
    // the row is decoded into `instant`, `present` and `out` as decodeRow
    // decodes it, throwing what it throws; otherwise nothing is decoded
    // (the other outputs are unspecified). `cells` is room for the cells
    // the decoder's own reading takes: as long as the header.
    std::size_t decode(std::string_view line, FrSkyRowDecoder::LocalClock* clock, Instant& instant,
                       std::uint64_t& present, FrSkyRowDecoder::Values& out,
                       std::vector<std::string_view>& cells) const;

private:
    // A cell the row reads, in line order: a number into quantity `field`,
    // or (`text`) a cell the decoder's own reading takes whole.
    struct Step {
        std::size_t cell;
        std::uint8_t field;
        bool text;
    };
    std::size_t cellCount_;
    FrSkyRowDecoder::Plan plan_;
    std::vector<Step> steps_;
};

}  // namespace veltrana::frsky
