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
    std::uint64_t overlap;
    std::uint64_t bytes;
    std::uint64_t stopAt;
    bool warned;
};

}  // namespace

// Every reader leaves a failed copy's filler unread through this one helper:
// what it reads, where it stops and whether it says so.
TEST(LogExtent, ReadsUpToTheFillerAndWarnsOnlyWhenThereIsOne) {
    const std::string data(1000, 'a');
    const std::size_t filler = kFillerTailMinBytes + 10;
    const std::vector<ExtentCase> cases{
        {"no filler: the whole file, with no stop", data, 0, 0, 1000, UINT64_MAX, false},
        {"a short run of one byte is the log's own", data, 100, 0, 1100, UINT64_MAX, false},
        {"filler: up to its start", data, filler, 0, 1000, 1000, true},
        {"filler: a last record may reach into it", data, filler, 35, 1035, 1035, true},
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
    ASSERT_EQ(::pwrite(fd, &last, 1, static_cast<off_t>(size - 1)), 1);
    bool warned = false;
    EXPECT_THROW(measureLog(fd, size, [&](const std::string&) { warned = true; }), FileSystemError);
    ::close(fd);
    EXPECT_FALSE(warned);
}
