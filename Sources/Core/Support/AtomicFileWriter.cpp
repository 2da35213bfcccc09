#include "Core/Support/AtomicFileWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "Core/Configuration/JsonDecoding.hpp"

namespace fs = std::filesystem;

namespace veltrana {

namespace {

std::mutex injectionMutex;
AtomicFileWriter::FailurePredicate* activeInjection = nullptr;

// The failure a test asked for at this stage, if any.
std::optional<std::string> injectedFailure(FileWriteStage stage, const std::string& path) {
    std::lock_guard<std::mutex> lock(injectionMutex);
    if (!activeInjection) return std::nullopt;
    return (*activeInjection)(stage, path);
}

std::string platformMessage(int error) { return std::system_category().message(error); }

[[noreturn]] void fail(FileWriteStage stage, const std::string& what, int error) {
    throw FileWriteError(stage, what + ": " + platformMessage(error));
}

void checkInjected(FileWriteStage stage, const std::string& path, const std::string& what) {
    if (auto message = injectedFailure(stage, path)) throw FileWriteError(stage, what + ": " + *message);
}

fs::path folderOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

std::string temporaryName(const fs::path& destination) {
    static std::atomic<unsigned long> counter{0};
    return "." + destination.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
           std::to_string(counter++);
}

// Owns the temporary file until it has taken the destination's place.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    void open(const fs::path& destination) {
        const fs::path folder = folderOf(destination);
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = folder / temporaryName(destination);
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                path_ = candidate.string();
                return;
            }
            if (errno != EEXIST) break;
        }
        fail(FileWriteStage::temporaryFile, "Cannot create a temporary file in " + folder.string(), errno);
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void closeChecked(const std::string& destination) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail(FileWriteStage::flush, "Cannot write " + destination, errno);
    }
    // The file now lives under another name; nothing left to clean up.
    void release() { path_.clear(); }

private:
    int fd_ = -1;
    std::string path_;
};

void writeAll(int fd, std::string_view bytes, const std::string& destination) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(FileWriteStage::data, "Cannot write " + destination, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void syncFolder(const fs::path& folder) {
    // Makes the rename itself durable; a folder that cannot be opened for
    // this (some file systems refuse) does not make the write fail.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string readWhole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail(FileWriteStage::historyCopy, "Cannot read " + path, errno);
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    bool bad = std::ferror(f) != 0;
    int error = errno;
    std::fclose(f);
    if (bad) fail(FileWriteStage::historyCopy, "Cannot read " + path, error);
    return bytes;
}

// Writes `bytes` to a temporary file beside `destination` and flushes it;
// the caller decides how it takes its place.
void prepare(TemporaryFile& temp, const std::string& destination, std::string_view bytes) {
    checkInjected(FileWriteStage::temporaryFile, destination,
                  "Cannot create a temporary file in " + folderOf(destination).string());
    temp.open(destination);

    // Keep the permissions of the file being replaced.
    struct stat existing {};
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(temp.fd(), existing.st_mode & 07777);
    }

    if (auto message = injectedFailure(FileWriteStage::data, destination)) {
        writeAll(temp.fd(), bytes.substr(0, bytes.size() / 2), destination);
        throw FileWriteError(FileWriteStage::data, "Cannot write " + destination + ": " + *message);
    }
    writeAll(temp.fd(), bytes, destination);

    checkInjected(FileWriteStage::flush, destination, "Cannot write " + destination);
    if (::fsync(temp.fd()) != 0) fail(FileWriteStage::flush, "Cannot write " + destination, errno);
    temp.closeChecked(destination);
}

}  // namespace

const char* fileWriteStageName(FileWriteStage stage) {
    switch (stage) {
        case FileWriteStage::historyFolder: return "historyFolder";
        case FileWriteStage::historyCopy: return "historyCopy";
        case FileWriteStage::temporaryFile: return "temporaryFile";
        case FileWriteStage::data: return "data";
        case FileWriteStage::flush: return "flush";
        case FileWriteStage::replace: return "replace";
    }
    return "?";
}

void AtomicFileWriter::write(const std::string& path, std::string_view bytes) {
    TemporaryFile temp;
    prepare(temp, path, bytes);
    checkInjected(FileWriteStage::replace, path, "Cannot replace " + path);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail(FileWriteStage::replace, "Cannot replace " + path, errno);
    temp.release();
    syncFolder(folderOf(path));
}

std::string AtomicFileWriter::jsonText(const nlohmann::ordered_json& document) { return sortedJsonText(document, 2); }

void AtomicFileWriter::writeJson(const std::string& path, const nlohmann::ordered_json& document) {
    write(path, jsonText(document));
}

std::string AtomicFileWriter::historyName(const std::string& fileName, unsigned n) {
    fs::path name(fileName);
    std::string extension = name.extension().string();  // with its full stop, or empty
    return name.stem().string() + "_" + std::to_string(n) + extension;
}

namespace {

// Copies the live file into History under the first free name `nameFor`
// gives for 1, 2, 3, ...
std::optional<std::string> copyIntoHistory(const std::string& path,
                                           const std::function<std::string(const std::string&, unsigned)>& nameFor) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;

    const fs::path live(path);
    const fs::path folder = folderOf(live);
    const fs::path history = folder / "History";
    checkInjected(FileWriteStage::historyFolder, path, "Cannot create " + history.string());
    fs::create_directories(history, ec);
    if (ec || !fs::is_directory(history)) {
        std::string reason = ec ? ec.message() : platformMessage(ENOTDIR);
        throw FileWriteError(FileWriteStage::historyFolder, "Cannot create " + history.string() + ": " + reason);
    }

    const std::string fileName = live.filename().string();
    checkInjected(FileWriteStage::historyCopy, path, "Cannot copy " + path + " into " + history.string());
    const std::string bytes = readWhole(path);

    for (unsigned n = 1;; ++n) {
        const std::string name = nameFor(fileName, n);
        const fs::path target = history / name;
        if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;

        TemporaryFile temp;
        try {
            prepare(temp, target.string(), bytes);
        } catch (const FileWriteError& error) {
            throw FileWriteError(FileWriteStage::historyCopy, error.what());
        }
        // link() never replaces: if another writer took this number in the
        // meantime, try the next one.
        if (::link(temp.path().c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) continue;
            // File systems without hard links: a plain rename, the name was
            // free a moment ago.
            if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;
            if (::rename(temp.path().c_str(), target.c_str()) != 0) {
                fail(FileWriteStage::historyCopy, "Cannot copy " + path + " to " + target.string(), errno);
            }
            temp.release();
        }
        syncFolder(history);
        return (fs::path("History") / name).string();
    }
}

}  // namespace

std::optional<std::string> AtomicFileWriter::copyToHistory(const std::string& path) {
    return copyIntoHistory(path, [](const std::string& fileName, unsigned n) { return historyName(fileName, n); });
}

std::optional<std::string> AtomicFileWriter::copyToHistory(const std::string& path, const std::string& tag) {
    return copyIntoHistory(path, [&tag](const std::string& fileName, unsigned n) {
        fs::path name(fileName);
        std::string stem = name.stem().string() + "_" + tag;
        if (n > 1) stem += "_" + std::to_string(n);
        return stem + name.extension().string();
    });
}

AtomicFileWriter::FailureInjection::FailureInjection(FailurePredicate predicate) {
    std::lock_guard<std::mutex> lock(injectionMutex);
    delete activeInjection;
    activeInjection = new FailurePredicate(std::move(predicate));
}

AtomicFileWriter::FailureInjection::~FailureInjection() {
    std::lock_guard<std::mutex> lock(injectionMutex);
    delete activeInjection;
    activeInjection = nullptr;
}

}  // namespace veltrana
