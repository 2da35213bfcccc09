#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Parsers/FrSky/FrSkyLineReading.hpp"
#include "Parsers/FrSky/FrSkyRowDecoder.hpp"
#include "Parsers/FrSky/FrSkyRows.hpp"

namespace veltrana::frsky {

// A stretch of the file that ends after a line break (or at the end of the
// file), as the first reading cut it: where it starts, how long it is, the
// number of the first non-empty line in it (the header is 0) and how many
// non-empty lines it holds.
struct LineBlock {
    std::uint64_t offset = 0;
    std::size_t size = 0;
    std::size_t firstLine = 0;
    std::size_t lines = 0;
};

// Below this a log is decoded on one thread: starting more costs more than
// they would save.
inline constexpr std::uint64_t kParallelDecodeBytes = std::uint64_t{4} << 20;

unsigned defaultDecodeWorkers();

enum class ParallelDecoding {
    decoded,  // every data line gave its row
    unusual,  // some line needs its warning: decode one line after another
    changed,  // the file is not what the first reading saw
};

// Decodes the data lines of the blocks on `workers` threads into `rows`
// (row i from data line i), each thread reading its own blocks again. The
// rows' times are made afterwards in line order (see LocalClock::deferring),
// so they are the ones one thread would make. `readToFileEnd`: the first
// reading went to the file's end, so a byte past the last block means the
// file grew.
ParallelDecoding decodeInParallel(int fd, const std::vector<LineBlock>& blocks, std::size_t cellCount,
                                  const NeededCells& neededCells, const FrSkyRowDecoder::Plan& plan,
                                  unsigned workers, FrSkyRows& rows, bool readToFileEnd = true);

}  // namespace veltrana::frsky
