#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Parsers/FrSky/FrSkyRowScanner.hpp"
#include "Parsers/FrSky/FrSkyRows.hpp"

namespace veltrana::frsky {

// A stretch of the file that ends after a line break (or at the end of the
// file), as a reading cut it: where it starts, how long it is, the number
// of the first non-empty line in it (the header is 0) and how many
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

// The bytes a thread reads at a time: small enough that the stretch is
// still in the processor's cache when the same thread decodes it.
inline constexpr std::size_t kReadingBytes = std::size_t{1} << 18;

unsigned defaultDecodeWorkers();

// Reads an open log of about `size` bytes once, from its start, on
// `workers` threads: each in turn reads the next stretch of whole lines
// (the only step taken one thread at a time: it numbers the lines) and
// decodes it while the others read and decode theirs, into `rows` (row i
// from data line i). `layoutOf` is handed the header line, on the calling
// thread before any row is decoded, and answers how the data lines are
// read; none ends the reading. The rows'
// times are made afterwards in line order (see LocalClock::deferring), so
// they are the ones one thread would make.
//
// True when every data line gave its row; `lineCount` then holds the
// non-empty lines, the header included (at least 2). False for a log that
// needs the reading one line after another: a line with its own warning,
// text that is not plain UTF-8 or holds a NUL (filler), no header or no
// data line, more than `maxBytes`; `rows` is then unspecified.
bool readOnce(int fd, std::uint64_t size, std::uint64_t maxBytes, unsigned workers,
              const std::function<std::optional<RowScanner>(std::string_view header)>& layoutOf,
              std::size_t& lineCount, FrSkyRows& rows);

}  // namespace veltrana::frsky
