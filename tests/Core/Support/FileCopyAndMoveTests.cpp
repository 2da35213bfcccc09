#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/Support/AtomicFileWriter.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

std::set<std::string> copyTestNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Larger than one block, not a whole number of them.
std::string copyTestBytes() {
    std::string bytes((5 << 20) / 2 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 4096);
    return bytes;
}

}  // namespace

TEST(FileCopy, CopiesEveryByteAndNeverReplacesAFile) {
    test::TempDir dir;
    const std::string source = dir.file("flight.tlm");
    test::writeText(source, copyTestBytes());
    AtomicFileWriter::copyFile(source, dir.file("copy.tlm"));
    EXPECT_EQ(test::readText(dir.file("copy.tlm")), copyTestBytes());

    test::writeText(dir.file("taken.tlm"), "keep me");
    EXPECT_THROW(AtomicFileWriter::copyFile(source, dir.file("taken.tlm")), FileWriteError);
    EXPECT_EQ(test::readText(dir.file("taken.tlm")), "keep me");
    EXPECT_EQ(copyTestNames(dir.path()), (std::set<std::string>{"copy.tlm", "flight.tlm", "taken.tlm"}));
}

// A pipe or a device has no end: refused before anything is written.
TEST(FileCopy, RefusesWhatIsNotARegularFile) {
    test::TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The message says what the source is, not what a system call returned.
    const struct {
        std::string source;
        std::string reason;
    } refusals[] = {{fifo, ": not a regular file"}, {"/dev/zero", ": not a regular file"},
                    {dir.path().string(), ": Is a directory"}};
    for (const auto& refusal : refusals) {
        try {
            AtomicFileWriter::copyFile(refusal.source, dir.file("copy.tlm"));
            ADD_FAILURE() << refusal.source << " was copied";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot read " + refusal.source + refusal.reason);
        }
    }
    EXPECT_EQ(copyTestNames(dir.path()), std::set<std::string>{"pipe"});
}

// A disk that fills up at any stage leaves no file at the destination and
// the source as it was.
TEST(FileCopy, AFailureAtAnyStageLeavesNothingBehind) {
    for (FileWriteStage stage : {FileWriteStage::temporaryFile, FileWriteStage::data, FileWriteStage::flush,
                                 FileWriteStage::replace}) {
        SCOPED_TRACE(fileWriteStageName(stage));
        test::TempDir dir;
        const std::string source = dir.file("flight.tlm");
        test::writeText(source, copyTestBytes());
        fs::create_directory(dir.file("Archive"));
        {
            AtomicFileWriter::FailureInjection failing([stage](FileWriteStage s, const std::string&) {
                if (s == FileWriteStage::move) return std::optional<std::string>("Invalid cross-device link");
                return s == stage ? std::optional<std::string>("No space left on device") : std::nullopt;
            });
            EXPECT_THROW(AtomicFileWriter::moveFile(source, dir.file("Archive/flight.tlm")), FileWriteError);
        }
        EXPECT_EQ(test::readText(source), copyTestBytes());
        EXPECT_TRUE(copyTestNames(dir.file("Archive")).empty());
    }
}

TEST(FileMove, RenamesWithinAFileSystemAndNeverReplaces) {
    test::TempDir dir;
    test::writeText(dir.file("a.tlm"), "a");
    test::writeText(dir.file("b.tlm"), "b");
    EXPECT_THROW(AtomicFileWriter::moveFile(dir.file("a.tlm"), dir.file("b.tlm")), FileWriteError);
    EXPECT_EQ(test::readText(dir.file("a.tlm")), "a");
    EXPECT_EQ(test::readText(dir.file("b.tlm")), "b");

    struct stat before {};
    ASSERT_EQ(::stat(dir.file("a.tlm").c_str(), &before), 0);
    AtomicFileWriter::moveFile(dir.file("a.tlm"), dir.file("c.tlm"));
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("c.tlm").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // renamed, not copied
    EXPECT_EQ(copyTestNames(dir.path()), (std::set<std::string>{"b.tlm", "c.tlm"}));
}

// A move to a taken name takes the next free one, within a file system (a
// rename) and across file systems (a copy linked under the name); the files
// holding the earlier names are kept as they were.
TEST(FileMove, UnderAFreeNameSkipsTakenNames) {
    for (const bool acrossFileSystems : {false, true}) {
        SCOPED_TRACE(acrossFileSystems ? "across file systems" : "within one");
        test::TempDir dir;
        fs::create_directory(dir.file("History"));
        auto pathFor = [&](unsigned n) { return dir.file("History/log_" + std::to_string(n) + ".txt"); };
        test::writeText(pathFor(0), "held 0");
        test::writeText(pathFor(1), "held 1");
        test::writeText(dir.file("log.txt"), "moved");
        std::optional<AtomicFileWriter::FailureInjection> elsewhere;
        if (acrossFileSystems) {
            elsewhere.emplace([](FileWriteStage s, const std::string&) {
                return s == FileWriteStage::move ? std::optional<std::string>("Invalid cross-device link")
                                                 : std::nullopt;
            });
        }
        EXPECT_EQ(AtomicFileWriter::moveUnderFreeName(dir.file("log.txt"), pathFor), pathFor(2));
        EXPECT_EQ(test::readText(pathFor(0)), "held 0");
        EXPECT_EQ(test::readText(pathFor(1)), "held 1");
        EXPECT_EQ(test::readText(pathFor(2)), "moved");
        EXPECT_EQ(copyTestNames(dir.path()), std::set<std::string>{"History"});
        EXPECT_EQ(copyTestNames(dir.file("History")).size(), 3u);
    }
    // Any other failure is reported, and the source stays.
    test::TempDir dir;
    test::writeText(dir.file("log.txt"), "kept");
    EXPECT_THROW(AtomicFileWriter::moveUnderFreeName(dir.file("log.txt"),
                                                     [&](unsigned) { return dir.file("missing/log.txt"); }),
                 FileWriteError);
    EXPECT_EQ(test::readText(dir.file("log.txt")), "kept");
}

// Movers that all chose the same name at the same instant (two windows
// backing up one setup in the same second) each keep their file under a
// name of its own.
TEST(FileMove, MoversRacingForOneNameEachClaimAFreeOne) {
    constexpr int kMovers = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        test::TempDir dir;
        auto pathFor = [&](unsigned n) { return dir.file("backup-" + std::to_string(n) + ".ispm"); };
        for (int m = 0; m < kMovers; ++m) test::writeText(dir.file("pulled" + std::to_string(m)), std::to_string(m));
        std::vector<std::string> taken(kMovers);
        std::vector<std::thread> movers;
        for (int m = 0; m < kMovers; ++m) {
            movers.emplace_back([&, m] {
                taken[static_cast<std::size_t>(m)] =
                    AtomicFileWriter::moveUnderFreeName(dir.file("pulled" + std::to_string(m)), pathFor);
            });
        }
        for (std::thread& t : movers) t.join();
        EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), static_cast<std::size_t>(kMovers));
        for (int m = 0; m < kMovers; ++m) {
            EXPECT_EQ(test::readText(taken[static_cast<std::size_t>(m)]), std::to_string(m));
        }
        EXPECT_EQ(copyTestNames(dir.path()).size(), static_cast<std::size_t>(kMovers));
    }
}
