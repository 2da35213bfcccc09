/*
 * Gives tests their scratch folders, whole-file reads and writes, text searches and a capture of
 * standard output. The capture points stdout at a temp file when constructed; finish() puts the
 * old descriptor back and returns the file's text through readText.
 */
#include "support/TestSupport.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace veltrana::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    // The process id keeps parallel test programs apart and the counter keeps objects within one
    // program apart. create_directories accepts a folder that already exists, so a fresh folder
    // depends on the name being unique.
    path_ = fs::temp_directory_path() /
            ("veltrana-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(rd()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    fs::remove_all(path_, ec);
}

std::optional<fs::path> sharedDir() {
    // A set variable decides alone: if it names no folder, the built-in path is not tried.
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) {
        if (fs::is_directory(env)) return fs::path(env);
        return std::nullopt;
    }
    fs::path p = VELTRANA_SHARED_DIR;
    if (fs::is_directory(p / "realdata")) return p;
    return std::nullopt;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(path)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only the bytes really read, should the read come up short of the size asked for.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // An empty search text matches at every position, the end included, so "ab" gives 3.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

StdoutCapture::StdoutCapture() {
    // Text buffered before the capture must reach the real output first, not the capture file.
    std::fflush(stdout);
    static std::atomic<unsigned> counter{0};
    path_ = (fs::temp_directory_path() /
             ("veltrana-stdout-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                .string();
    savedFd_ = ::dup(::fileno(stdout));
    std::FILE* f = std::freopen(path_.c_str(), "w", stdout);
    (void)f;
}

std::string StdoutCapture::finish() {
    // Only the first call restores and returns text; the destructor's later call then does not
    // close the saved descriptor again.
    if (done_) return {};
    done_ = true;
    std::fflush(stdout);
    ::dup2(savedFd_, ::fileno(stdout));
    ::close(savedFd_);
    std::clearerr(stdout);
    std::string text = readText(path_);
    std::remove(path_.c_str());
    return text;
}

StdoutCapture::~StdoutCapture() { finish(); }

}  // namespace veltrana::test
