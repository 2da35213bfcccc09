#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veltrana::test {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The shared data folder beside the project, or nothing when it is absent
// (as in a user's clone); tests that need it skip then.
std::optional<std::filesystem::path> sharedDir();

std::string readText(const std::string& path);
// A file's bytes in one read: a log of megabytes taken a byte at a time
// through stream iterators costs seconds in the sanitizer build (-O0).
std::vector<std::uint8_t> readBytes(const std::string& path);
void writeText(const std::string& path, const std::string& text);

bool contains(const std::string& text, const std::string& what);
// Overlapping matches count, so "aaa" holds "aa" twice.
std::size_t occurrences(const std::string& text, const std::string& what);

// The line the output logger draws above and below a log's heading.
inline const std::string kLogRule(80, '=');

// Captures everything written to standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string finish();

private:
    int savedFd_ = -1;
    std::string path_;
    bool done_ = false;
};

}  // namespace veltrana::test

#define VELTRANA_REQUIRE_SHARED(var)                                               \
    auto var##_opt = ::veltrana::test::sharedDir();                                \
    if (!var##_opt) GTEST_SKIP() << "../shared is absent: real-data test skipped"; \
    const std::filesystem::path var = *var##_opt
