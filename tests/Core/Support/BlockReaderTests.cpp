// Bytes left in a file and read a block at a time: every offset reads what
// the file holds there, across the blocks' seams and from several threads,
// a pointer outlives the reads of fewer other blocks than a lane keeps, a
// nested walk leaves the pass's blocks alone and reads them in place, a
// walk with blocks read ahead gets the same bytes in whatever order it
// asks, a cut file reads zeros and says it changed, a rewrite that keeps
// the size and time is found on a recheck, whichever thread digested the
// block, only a file nothing wrote to since it was opened is left unread
// then, filler is ruled out only by blocks read whole with no window
// beginning like it, and a block's digest is the same whatever vectors
// work it out, and tells a changed bit or two stretches trading places.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Core/Support/BlockReading.hpp"
#include "Core/Support/FillerRuns.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;

namespace {

// Waits until the file's change time lies `settled` and a little behind the
// clock the reader compares it with: what an open needs to find the file
// settled, however long the machine takes to get there.
void awaitChangeTimeBehind(const std::string& path, std::chrono::nanoseconds settled) {
    const auto since = [](const timespec& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // A margin for the coarse clock the file system stamps with.
        if (since(status.st_ctim) + settled + std::chrono::milliseconds(5) < since(now)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

constexpr std::size_t kBlock = BlockReader::kBlockBytes;

// Bytes whose every offset tells where it stands.
std::vector<std::uint8_t> numbered(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

struct OpenFile {
    int fd = -1;
    std::unique_ptr<BlockReader> reader;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void open(OpenFile& file, const std::string& path, std::uint64_t bytes) {
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file.fd, 0);
    file.reader = BlockReader::open(file.fd, bytes);
    ASSERT_TRUE(file.reader);
}

}  // namespace

TEST(BlockReader, EveryOffsetReadsTheFileAcrossTheSeamsOfItsBlocks) {
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes = numbered(3 * kBlock + 1000);
    write(dir.file("log"), bytes);
    OpenFile file;
    open(file, dir.file("log"), bytes.size());
    // Each case: where a read starts and how far it goes.
    struct Case {
        std::uint64_t offset;
        std::size_t length;
    };
    for (const Case c : {Case{0, 20}, Case{kBlock - 10, 20}, Case{kBlock - 1, BlockReader::kReach},
                         Case{2 * kBlock, 20}, Case{3 * kBlock + 990, 10}, Case{kBlock + 5, 1}}) {
        SCOPED_TRACE(c.offset);
        ASSERT_GE(file.reader->reachFrom(c.offset), c.length);
        const std::uint8_t* p = file.reader->at(c.offset);
        EXPECT_TRUE(std::equal(p, p + c.length, bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)));
    }
    EXPECT_EQ(file.reader->reachFrom(3 * kBlock + 990), 10u);
    EXPECT_EQ(file.reader->reachFrom(kBlock - 10), 10u + BlockReader::kReach);
    EXPECT_EQ(file.reader->reachFrom(kBlock), kBlock + BlockReader::kReach);
    EXPECT_FALSE(file.reader->changed());

    // Threads read on their own buffers, each the whole file.
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (std::uint64_t o = t; o < bytes.size(); o += 13) {
                if (*file.reader->at(o) != bytes[o]) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(BlockReader, APointerOutlivesFewerOtherBlocksThanALaneKeepsAndANestedWalk) {
    test::TempDir dir;
    const std::size_t blocks = BlockReader::kBlocksPerLane + 4;
    const std::vector<std::uint8_t> bytes = numbered(blocks * kBlock);
    write(dir.file("log"), bytes);
    OpenFile file;
    open(file, dir.file("log"), bytes.size());
    const std::uint64_t kept = 100;
    const std::uint8_t* p = file.reader->at(kept);
    // Every block once through the nested lane: the pass's block stays.
    for (std::size_t b = 0; b < blocks; ++b) (void)file.reader->at(b * kBlock + 7, BlockReader::Lane::nested);
    // Other blocks of the pass's lane, one fewer than it keeps.
    for (std::size_t b = 1; b < BlockReader::kBlocksPerLane; ++b) (void)file.reader->at(b * kBlock);
    EXPECT_TRUE(std::equal(p, p + 20, bytes.begin() + kept));
}

TEST(BlockReader, ANestedWalkReadsBlocksThePassHoldsAndStaysRightWhenThePassMovesOn) {
    test::TempDir dir;
    const std::size_t blocks = 2 * BlockReader::kBlocksPerLane + 2;
    const std::vector<std::uint8_t> bytes = numbered(blocks * kBlock);
    write(dir.file("log"), bytes);
    OpenFile file;
    open(file, dir.file("log"), bytes.size());
    const auto readsRight = [&](std::uint64_t offset, BlockReader::Lane lane) {
        const std::uint8_t* p = file.reader->at(offset, lane);
        return std::equal(p, p + 20, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    constexpr auto kPass = BlockReader::Lane::pass;
    constexpr auto kNested = BlockReader::Lane::nested;
    // Each step: a read through a lane; every read must give the file's bytes.
    struct Step {
        std::uint64_t offset;
        BlockReader::Lane lane;
    };
    std::vector<Step> steps = {{kBlock + 3, kPass}, {kBlock + 40, kNested}, {kBlock + 60, kNested}};
    // The pass moves on over every other block, giving the block the nested
    // walk read last to another; the nested walk then reads it again.
    for (std::size_t b = 2; b < blocks; ++b) steps.push_back({b * kBlock + 5, kPass});
    steps.push_back({kBlock + 80, kNested});
    steps.push_back({(blocks - 1) * kBlock + 9, kNested});
    steps.push_back({kBlock + 100, kNested});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(readsRight(steps[i].offset, steps[i].lane));
    }
    // The pass's pointer outlives the nested walk's reads in place.
    const std::uint8_t* kept = file.reader->at(5 * kBlock + 7, kPass);
    for (std::size_t b = 0; b < blocks; ++b) EXPECT_TRUE(readsRight(b * kBlock + 11, kNested));
    EXPECT_TRUE(std::equal(kept, kept + 20, bytes.begin() + static_cast<std::ptrdiff_t>(5 * kBlock + 7)));
}

TEST(BlockReader, ACutFileReadsZerosPastItsEndAndHasChanged) {
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes = numbered(4 * kBlock);
    write(dir.file("log"), bytes);
    OpenFile file;
    open(file, dir.file("log"), bytes.size());
    EXPECT_EQ(*file.reader->at(10), bytes[10]);
    std::filesystem::resize_file(dir.file("log"), kBlock + 100);
    const std::uint8_t* p = file.reader->at(kBlock + 90);
    EXPECT_TRUE(std::equal(p, p + 10, bytes.begin() + kBlock + 90));
    EXPECT_TRUE(std::all_of(p + 10, p + 30, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(*file.reader->at(3 * kBlock), 0);
    EXPECT_TRUE(file.reader->changed());
}

TEST(BlockReader, ARewriteKeepingSizeAndTimeIsToldOnRecheckWhoeverDigestedTheBlock) {
    // Enough blocks for a digest from the end to start beside the walk.
    const std::size_t blocks = 40;
    struct Case {
        const char* name;
        std::optional<std::uint64_t> rewritten;  // the offset of a byte written over
        bool told;
    };
    for (const Case c : {Case{"untouched", std::nullopt, false}, Case{"first block", 10, true},
                         Case{"last block", (blocks - 1) * kBlock + 5, true},
                         Case{"middle block", blocks / 2 * kBlock + kBlock / 2, true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("log");
        const std::vector<std::uint8_t> bytes = numbered(blocks * kBlock);
        write(path, bytes);
        OpenFile file;
        open(file, path, bytes.size());
        std::size_t wrong = 0;
        {
            const BlockReader::ReadAhead ahead(*file.reader);
            for (std::uint64_t o = 0; o < bytes.size(); o += 997) wrong += *file.reader->at(o) != bytes[o];
        }
        EXPECT_EQ(wrong, 0u);
        if (c.rewritten) {
            struct stat before {};
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const std::uint8_t other = static_cast<std::uint8_t>(bytes[*c.rewritten] ^ 0x5A);
            ASSERT_EQ(::pwrite(fd, &other, 1, static_cast<off_t>(*c.rewritten)), 1);
            ::close(fd);
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            EXPECT_FALSE(file.reader->changed());
        }
        EXPECT_EQ(file.reader->recheck(), c.told);
    }
}

TEST(BlockReader, OnlyAFileNothingWroteToSinceItWasOpenedIsLeftUnreadOnRecheck) {
    // Each case touches the file (or not) after it was opened and read, and
    // says whether its times still show it untouched, and whether a recheck
    // then finds it changed.
    struct Case {
        const char* name;
        std::function<void(const std::string&, const std::vector<std::uint8_t>&)> touch;
        bool untouched;
        bool changed;
    };
    const auto rewriteOne = [](const std::string& path, const std::vector<std::uint8_t>& bytes, bool keepTimes) {
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::uint8_t other = static_cast<std::uint8_t>(bytes[kBlock + 3] ^ 0x5A);
        ASSERT_EQ(::pwrite(fd, &other, 1, static_cast<off_t>(kBlock + 3)), 1);
        ::close(fd);
        if (!keepTimes) return;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const std::vector<Case> cases = {
        {"untouched", [](const std::string&, const std::vector<std::uint8_t>&) {}, true, false},
        {"a byte written over", [&](const std::string& p, const auto& b) { rewriteOne(p, b, false); }, false, true},
        {"a byte written over, its times set back",
         [&](const std::string& p, const auto& b) { rewriteOne(p, b, true); }, false, true},
        {"grown",
         [](const std::string& p, const auto&) { std::ofstream(p, std::ios::app | std::ios::binary) << "more"; },
         false, false},
        {"cut", [](const std::string& p, const auto&) { std::filesystem::resize_file(p, kBlock); }, false, true},
    };
    // Longer than any step of a change time on the systems the tests run on,
    // between the file's writing and its opening.
    constexpr std::chrono::milliseconds kSettled{20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("log");
        const std::vector<std::uint8_t> bytes = numbered(3 * kBlock);
        write(path, bytes);
        awaitChangeTimeBehind(path, kSettled);
        OpenFile file;
        open(file, path, bytes.size());
        std::size_t wrong = 0;
        for (std::uint64_t o = 0; o < bytes.size(); o += 1009) wrong += *file.reader->at(o) != bytes[o];
        EXPECT_EQ(wrong, 0u);
        // Just written: the change time tells nothing yet.
        EXPECT_FALSE(file.reader->untouchedSinceOpened());
        c.touch(path, bytes);
        EXPECT_EQ(file.reader->untouchedSinceOpened(kSettled), c.untouched);
        EXPECT_EQ(file.reader->recheck(), c.changed);
    }
}

TEST(BlockReader, AWalkWithBlocksReadAheadGetsTheFileInAnyOrderAndOtherThreadsReadAsEver) {
    // Well past the blocks read ahead at once, so that the walk can jump
    // beyond them.
    const std::size_t blocks = 80;
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes = numbered(blocks * kBlock + 777);
    write(dir.file("log"), bytes);
    OpenFile file;
    open(file, dir.file("log"), bytes.size());
    // Block numbers in the order the walk asks for them: on, one again, one
    // back, a few ahead, far ahead, and on to the end.
    std::vector<std::uint64_t> order = {0, 1, 2, 2, 1, 3, 6, 7, 30, 31, 29, 32};
    for (std::uint64_t b = 33; b <= blocks; ++b) order.push_back(b);
    std::vector<int> wrong(3, 0);
    {
        const BlockReader::ReadAhead ahead(*file.reader);
        std::thread other([&] {
            for (std::uint64_t o = 5; o < bytes.size(); o += 4099) wrong[1] += *file.reader->at(o) != bytes[o];
        });
        for (std::uint64_t b : order) {
            // A read across the block's seam, and one well inside it.
            for (std::uint64_t o : {b * kBlock + kBlock - 3, b * kBlock + 1234}) {
                if (o >= bytes.size()) continue;
                const std::uint8_t* p = file.reader->at(o);
                const std::size_t length = std::min<std::size_t>(20, bytes.size() - o);
                wrong[0] += !std::equal(p, p + length, bytes.begin() + static_cast<std::ptrdiff_t>(o));
            }
        }
        other.join();
    }
    // After it, the walk's thread reads as ever.
    for (std::uint64_t o = 3; o < bytes.size(); o += 65519) wrong[2] += *file.reader->at(o) != bytes[o];
    EXPECT_EQ(wrong, std::vector<int>(3, 0));
    EXPECT_FALSE(file.reader->changed());
    EXPECT_FALSE(file.reader->recheck());
}

TEST(BlockReader, ALogCutWhileReadAheadReadsZerosPastItsEndAndHasChanged) {
    const std::size_t blocks = 64;
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes = numbered(blocks * kBlock);
    write(dir.file("log"), bytes);
    OpenFile file;
    open(file, dir.file("log"), bytes.size());
    const std::uint64_t cut = 40 * kBlock + 100;
    std::size_t wrong = 0;
    {
        const BlockReader::ReadAhead ahead(*file.reader);
        for (std::uint64_t b = 0; b < 20; ++b) wrong += *file.reader->at(b * kBlock + 9) != bytes[b * kBlock + 9];
        std::filesystem::resize_file(dir.file("log"), cut);
        // Blocks read ahead before the cut hold the log's bytes; those read
        // after it, zeros past its end. Either way the walk goes to the end.
        for (std::uint64_t b = 20; b < blocks; ++b) {
            const std::uint64_t o = b * kBlock + 200;
            const std::uint8_t got = *file.reader->at(o);
            wrong += got != bytes[o] && !(o >= cut && got == 0);
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(file.reader->changed());
}

TEST(BlockReader, FillerIsRuledOutOnlyOnceEveryBlockIsReadWithNoWindowBeginningLikeIt) {
    const std::size_t size = 3 * kBlock + kFillerWindowBytes / 2;
    struct Case {
        const char* name;
        std::optional<std::uint64_t> filled;  // where bytes of one filler byte start
        std::size_t length;
        std::uint8_t byte;
        bool readAll;
        bool ruledOut;
    };
    for (const Case c : {Case{"none, every block read", std::nullopt, 0, 0, true, true},
                         Case{"none, a block unread", std::nullopt, 0, 0, false, false},
                         Case{"erased bytes at a block's second window", kBlock + kFillerWindowBytes, 16, 0xFF, true,
                              false},
                         Case{"zeros at a block's start", 2 * kBlock, 16, 0x00, true, false},
                         Case{"zeros one short of a probe", kBlock, 15, 0x00, true, true},
                         Case{"zeros off a window's start", kBlock + 1, 100, 0x00, true, true},
                         Case{"zeros where no whole window fits", 3 * kBlock, 100, 0x00, true, true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::vector<std::uint8_t> bytes = numbered(size);
        // The numbered bytes hold no run of one byte.
        if (c.filled) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(*c.filled), c.length, c.byte);
        write(dir.file("log"), bytes);
        OpenFile file;
        open(file, dir.file("log"), bytes.size());
        for (std::uint64_t block = 0; block * kBlock < size; ++block) {
            if (c.readAll || block != 1) (void)file.reader->at(block * kBlock);
        }
        EXPECT_EQ(file.reader->fillerRuledOut(), c.ruledOut);
        EXPECT_EQ(file.reader->fillerSeen(), c.readAll && !c.ruledOut);
    }
}

TEST(BlockReader, ABlocksDigestAgreesOnEveryProcessorAndTellsAChange) {
    const std::vector<std::uint8_t> bytes = numbered(kBlock + 100);
    // Lengths around a stretch of 64 bytes and a round of sixteen.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                     std::size_t{65}, std::size_t{1023}, std::size_t{1024}, std::size_t{1090},
                                     kBlock - 1, kBlock}) {
        SCOPED_TRACE(length);
        for (const std::size_t from : {std::size_t{0}, std::size_t{3}}) {
            EXPECT_EQ(blockDigestOf(bytes.data() + from, length), narrowBlockDigestOf(bytes.data() + from, length));
        }
    }
    const std::uint64_t digest = blockDigestOf(bytes.data(), kBlock);
    // Each case: a change to the block's bytes the digest must tell.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
    };
    const auto flip = [](std::size_t at, std::uint8_t bit) {
        return [at, bit](std::vector<std::uint8_t>& b) { b[at] ^= bit; };
    };
    for (const Case& c :
         {Case{"first bit", flip(0, 0x01)}, Case{"a word's top bit", flip(7, 0x80)},
          Case{"mid-stretch", flip(37, 0x10)}, Case{"second round", flip(1024 + 9, 0x04)},
          Case{"last byte", flip(kBlock - 1, 0x40)},
          Case{"stretches traded", [](std::vector<std::uint8_t>& b) {
                   std::swap_ranges(b.begin(), b.begin() + 64, b.begin() + 64);
               }},
          Case{"rounds traded", [](std::vector<std::uint8_t>& b) {
                   std::swap_ranges(b.begin(), b.begin() + 1024, b.begin() + 1024);
               }}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> changed = bytes;
        c.change(changed);
        EXPECT_NE(blockDigestOf(changed.data(), kBlock), digest);
        EXPECT_EQ(blockDigestOf(changed.data(), kBlock), narrowBlockDigestOf(changed.data(), kBlock));
    }
}
