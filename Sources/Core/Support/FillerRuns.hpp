#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veltrana {

// A run of one repeated byte in a log file: what a failed card copy leaves
// (often a sparse run of zeros) or an erased flash page holds (0xFF), never
// a log's own data.
struct FillerRun {
    std::uint64_t start = 0;   // where the repeated byte begins
    std::uint64_t length = 0;
    std::uint8_t byte = 0;

    std::uint64_t end() const { return start + length; }
    friend bool operator==(const FillerRun&, const FillerRun&) = default;
};

// The shortest run of one repeated byte taken as filler: a few kilobytes of
// one byte can be a real log's (a record's zero payload, a CSV's blank
// lines), 64 KiB of it cannot.
inline constexpr std::uint64_t kFillerRunMinBytes = 64 * 1024;

// A run of kFillerRunMinBytes holds at least one whole window of this size
// at a multiple of it: looking at each such window finds every run.
inline constexpr std::uint64_t kFillerWindowBytes = kFillerRunMinBytes / 2;
// Real data differs from a filler byte within its first few bytes: a window
// is read whole only when these all are one filler byte.
inline constexpr std::size_t kFillerProbeBytes = 16;

// Whether the kFillerProbeBytes at `probe`, the start of a window, are all
// one filler byte, so that the window may be filler throughout.
bool mayBeginFiller(const std::uint8_t* probe);

// Every run of zero or 0xFF bytes of at least kFillerRunMinBytes among the
// first `size` bytes of an open file, in file order. Linear in the file and
// holding only a small buffer: a log is looked at once every 32 KiB (a run
// that long holds a whole aligned window of that size), only a window of
// filler is read whole, and the holes of a sparse file are never read.
// Leaves the descriptor's offset where it was. A read that fails ends the
// search with the runs found so far.
std::vector<FillerRun> findFillerRuns(int fd, std::uint64_t size);

// The one warning a reader gives for all the filler it skipped; empty for
// no runs. A single run at the file's end keeps its own wording.
std::string fillerWarning(const std::vector<FillerRun>& runs, std::uint64_t fileSize);

}  // namespace veltrana
