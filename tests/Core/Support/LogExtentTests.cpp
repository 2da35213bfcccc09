/*
 * Pins down how much of a log is read when part of it is filler, using real files in a temporary
 * folder. measureLog takes an open descriptor and a size, returns the bytes to read and the offset
 * to stop at, and reports filler through a callback. findFillerRuns lists filler runs by offset,
 * length and byte value, and fillerWarning turns such a list into one message. The table-driven
 * tests reuse one path for their cases, so each case has to replace the previous content before it
 * measures.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
using veltrana::test::TempDir;
using veltrana::test::writeText;

namespace {

struct ExtentCase {
    const char* name;
    std::string data;       // the log's own bytes
    std::size_t fillerBytes;  // then this many 0xFF
    // How far past the start of the filler a reader may go to finish its last record.
    std::uint64_t overlap;
    std::uint64_t bytes;
    // UINT64_MAX stands for no stop; in the cases with filler it equals the expected bytes.
    std::uint64_t stopAt;
    bool warned;
};

}  // namespace

// Every reader leaves a failed copy's filler unread through this one helper:
// what it reads, where it stops and whether it says so.
TEST(LogExtent, ReadsUpToTheFillerAndWarnsOnlyWhenThereIsOne) {
    const std::string data(1000, 'a');
    const std::size_t filler = kFillerTailMinBytes + 10;
    // Lengths are built from kFillerTailMinBytes, so the cases follow the constant if it changes.
    // With 1000 data bytes and an overlap of 35, reading ends at 1000 + 35 = 1035; one byte under
    // the minimum, the whole tail counts as data.
    const std::vector<ExtentCase> cases{
        {"no filler: the whole file, with no stop", data, 0, 0, 1000, UINT64_MAX, false},
        {"a short run of one byte is the log's own", data, 100, 0, 1100, UINT64_MAX, false},
        {"filler: up to its start", data, filler, 0, 1000, 1000, true},
        {"filler: a last record may reach into it", data, filler, 35, 1035, 1035, true},
        {"filler over several reads from the end, each longer", data, (std::size_t{3} << 20) + 7, 0, 1000, 1000, true},
        {"one byte short of a tail", data, kFillerTailMinBytes - 1, 0, 1000 + kFillerTailMinBytes - 1, UINT64_MAX,
         false},
        {"an overlap past the end stops at the end", data, 20, 0, 1020, UINT64_MAX, false},
        {"a file of filler only has nothing to read", std::string(), filler, 0, 0, 0, true},
    };
    TempDir dir;
    for (const ExtentCase& c : cases) {
        const std::string path = dir.file("log.bin");
        writeText(path, c.data + std::string(c.fillerBytes, '\xFF'));
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << c.name;
        std::vector<std::string> warnings;
        const LogExtent extent = measureLog(
            fd, c.data.size() + c.fillerBytes, [&](const std::string& w) { warnings.push_back(w); }, c.overlap);
        ::close(fd);
        EXPECT_EQ(extent.bytes, c.bytes) << c.name;
        EXPECT_EQ(extent.stopAt, c.stopAt) << c.name;
        EXPECT_EQ(extent.filler.has_value(), c.warned) << c.name;
        // Fatal on a mismatch, because front() below is undefined on an empty vector.
        ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.name;
        if (c.warned) {
            EXPECT_EQ(warnings.front(), fillerTailWarning(*extent.filler)) << c.name;
        }
    }
}

TEST(LogExtent, ALogOverTheLimitIsRefusedBeforeAnyWarning) {
    TempDir dir;
    const std::string path = dir.file("big.bin");
    // A sparse file past the limit whose last byte is data: no filler to leave out.
    const std::uint64_t size = logFileSizeLimit() + 2;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const char last = 'x';
    // Writing one byte at size - 1 extends the file to exactly size, two bytes over the limit,
    // without storing what lies before it.
    ASSERT_EQ(::pwrite(fd, &last, 1, static_cast<off_t>(size - 1)), 1);
    bool warned = false;
    EXPECT_THROW(measureLog(fd, size, [&](const std::string&) { warned = true; }), FileSystemError);
    ::close(fd);
    EXPECT_FALSE(warned);
}

// Runs of zero or 0xFF bytes long enough to be no log's are found wherever
// they lie (at the start, inside, at the end, as a hole of a sparse file)
// with their exact bounds; shorter runs and runs of other bytes are data.
TEST(FillerRuns, LongRunsOfZeroOrErasedBytesAreFoundWhereverTheyLie) {
    const std::uint64_t min = kFillerRunMinBytes;
    struct Piece {
        std::uint64_t length;
        char byte;
        // A hole is never written and reads back as zeros, so its byte has to be '\0' to match the
        // expected run.
        bool hole = false;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<FillerRun> runs;
    };
    // Expected offsets are the sums of the preceding lengths: in "two runs" the second starts at 7
    // + 100'000 + 3 = 100'010.
    const std::vector<Case> cases{
        {"data only", {{5000, 'a'}}, {}},
        {"zeros inside", {{1000, 'a'}, {70'000, '\0'}, {1, 'b'}}, {{1000, 70'000, 0x00}}},
        {"0xFF at the start", {{70'001, '\xFF'}, {10, 'a'}}, {{0, 70'001, 0xFF}}},
        {"zeros at the end", {{333, 'a'}, {min, '\0'}}, {{333, min, 0x00}}},
        {"one byte short of filler", {{333, 'a'}, {min - 1, '\0'}, {1, 'a'}}, {}},
        {"a run of another byte", {{10, 'b'}, {200'000, 'a'}, {1, 'b'}}, {}},
        {"two runs", {{7, 'a'}, {100'000, '\xFF'}, {3, 'a'}, {90'000, '\0'}, {5, 'a'}},
         {{7, 100'000, 0xFF}, {100'010, 90'000, 0x00}}},
        {"a hole inside", {{4096, 'a'}, {std::uint64_t{8} << 20, '\0', true}, {4096, 'b'}},
         {{4096, std::uint64_t{8} << 20, 0x00}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("log.bin");
        writeText(path, "");
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0) << c.name;
        std::uint64_t size = 0;
        for (const Piece& piece : c.pieces) {
            if (!piece.hole) {
                const std::string bytes(piece.length, piece.byte);
                ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(size)),
                          static_cast<ssize_t>(bytes.size()));
            }
            // Holes advance the offset too, which leaves the gap before the next written piece.
            size += piece.length;
        }
        // Sets the length explicitly, since a hole as the last piece would otherwise leave the
        // file shorter than size.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        EXPECT_EQ(findFillerRuns(fd, size), c.runs) << c.name;
        ::close(fd);
    }
}

// A reader stepping over filler anywhere gives one warning for all of it.
TEST(FillerRuns, OneWarningNamesAllTheFiller) {
    // No runs give an empty string, so a caller can tell that there is nothing to report.
    EXPECT_EQ(fillerWarning({}, 100), "");
    EXPECT_EQ(fillerWarning({{10, 70'000, 0x00}}, 70'011),
              "Skipped 70000 bytes of filler (all 0x00 from offset 10): no telemetry there");
    // The run ends at 10 + 70'000 = 70'010, exactly the file size, which selects the end-of-file
    // wording; above, one byte followed it.
    EXPECT_EQ(fillerWarning({{10, 70'000, 0xFF}}, 70'010),
              "Skipped 70000 bytes at the end of the file (all 0xFF from offset 10): no telemetry there");
    // Several runs are summed, 70'000 + 65'536 = 135'536, and just the first is described.
    EXPECT_EQ(fillerWarning({{10, 70'000, 0xFF}, {80'000, 65'536, 0x00}}, 200'000),
              "Skipped 135536 bytes of filler in 2 runs (the first all 0xFF from offset 10): no telemetry there");
}
