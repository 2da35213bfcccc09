#include "Core/Support/AtomicFileWriterSteps.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#include "Core/Support/LeftoverHolds.hpp"

namespace fs = std::filesystem;

namespace veltrana::file_writing {

std::string platformMessage(int error) { return std::system_category().message(error); }

[[noreturn]] void fail(FileWriteStage stage, const std::string& what, int error) {
    throw FileWriteError(stage, what + ": " + platformMessage(error), error);
}

void checkInjected(FileWriteStage stage, const std::string& path, const std::string& what) {
    if (auto message = injectedFailure(stage, path)) throw FileWriteError(stage, what + ": " + *message);
}

fs::path folderOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool existsAsEntry(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

[[noreturn]] void failExisting(FileWriteStage stage, const std::string& what) { fail(stage, what, EEXIST); }

namespace {

// Temporary names are short and fixed in length whatever the destination's
// name, so that any legal destination name can be written; the prefix lets a
// later write recognise (and sweep) temporaries a killed run left behind.
constexpr std::string_view kTemporaryPrefix = ".vt~";
constexpr std::size_t kTemporarySuffixLength = 10;

bool isTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporarySuffixLength || !name.starts_with(kTemporaryPrefix)) {
        return false;
    }
    for (char c : name.substr(kTemporaryPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Removes our own temporaries from `folder` that no running process holds
// and that have not changed for a while, once per folder and process: a run
// killed between naming one and renaming it leaves it behind, and nothing
// else would ever delete it. A write in progress (here or in another process)
// holds its temporary from creation to rename, so it is never taken; one on
// another machine, whose hold this machine may not see, keeps writing it.
void sweepLeftoverTemporaries(const fs::path& folder) {
    static std::mutex sweptMutex;
    static std::set<std::string> swept;
    static pid_t sweeper = 0;
    {
        std::lock_guard<std::mutex> lock(sweptMutex);
        // A forked process is a run of its own: it sweeps again.
        if (sweeper != ::getpid()) {
            swept.clear();
            sweeper = ::getpid();
        }
        if (!swept.insert(folder.string()).second) return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> leftovers;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        leftovers.push_back((folder / entry->d_name).string());
    }
    ::closedir(dir);
    for (const std::string& leftover : leftovers) {
        leftover_holds::removeIfUnheld(leftover, [](const std::string& path) { ::unlink(path.c_str()); });
    }
}

// The staged files of writeUnderFreeName in this process, each with the
// hold the write that put it there handed over (-1 until then).
std::mutex stagedMutex;
std::map<std::string, int>& stagedHolds() {
    static std::map<std::string, int> holds;
    return holds;
}

}  // namespace

StagedHold::StagedHold(std::string path) : path_(std::move(path)) {
    std::lock_guard<std::mutex> lock(stagedMutex);
    stagedHolds().emplace(path_, -1);
}

StagedHold::~StagedHold() {
    std::lock_guard<std::mutex> lock(stagedMutex);
    const auto staged = stagedHolds().find(path_);
    if (staged->second >= 0) ::close(staged->second);
    stagedHolds().erase(staged);
}

void StagedHold::handOver(const std::string& path, int fd) {
    if (!isTemporaryName(fs::path(path).filename().string())) return;
    std::lock_guard<std::mutex> lock(stagedMutex);
    const auto staged = stagedHolds().find(path);
    if (staged == stagedHolds().end() || staged->second >= 0) return;
    // A duplicate shares the lock, which lasts while any copy is open.
    staged->second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

std::string temporaryName() {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) name += digits[random() % 36];
    return name;
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    // Let go of only once the name is gone or taken by the destination.
    if (holdFd_ >= 0) ::close(holdFd_);
}

void TemporaryFile::open(const fs::path& destination) {
    folder_ = folderOf(destination);
    sweepLeftoverTemporaries(folder_);
    // Readable too: should it fail to take a name, its bytes are copied
    // into a named file (a streamed document cannot be produced again).
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        // Held before it has a name, so that no sweep ever finds it unheld.
        leftover_holds::hold(fd_);
        return;
    }
    openNamed();
}

bool TemporaryFile::name() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = folder_ / temporaryName();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0) {
            path_ = candidate.string();
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

int TemporaryFile::reopenNamed() {
    const int anonymous = fd_;
    fd_ = -1;
    try {
        openNamed();
    } catch (...) {
        ::close(anonymous);
        throw;
    }
    return anonymous;
}

void TemporaryFile::closeChecked(const std::string& destination) {
    int fd = fd_;
    fd_ = -1;
    // The hold outlives this descriptor: the file keeps its temporary name
    // until the rename that follows.
    if (holdFd_ < 0) holdFd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (::close(fd) != 0) fail(FileWriteStage::flush, "Cannot write " + destination, errno);
}

void TemporaryFile::openNamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder_ / temporaryName();
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            // A sweep that found it in the instant before the hold may have
            // taken it: then another name.
            if (leftover_holds::hold(fd_) && !leftover_holds::stillNamed(fd_, candidate.string())) {
                ::close(fd_);
                fd_ = -1;
                continue;
            }
            path_ = candidate.string();
            return;
        }
        if (errno != EEXIST) break;
    }
    fail(FileWriteStage::temporaryFile, "Cannot create a temporary file in " + folder_.string(), errno);
}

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
    if (injectedFailure(FileWriteStage::folderSync, folder.string())) return;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::uint64_t copyBlocks(int from, int to, const std::string& source, const std::string& destination,
                         std::optional<std::uint64_t> stopAfter, const std::string& stopMessage) {
    constexpr std::size_t kBlockSize = std::size_t(1) << 20;
    std::vector<char> block(kBlockSize);
    std::uint64_t copied = 0;
    for (;;) {
        ssize_t n = ::read(from, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(FileWriteStage::data, "Cannot read " + source, errno);
        }
        if (n == 0) return copied;
        std::string_view bytes(block.data(), static_cast<std::size_t>(n));
        if (stopAfter && copied + bytes.size() > *stopAfter) {
            writeAll(to, bytes.substr(0, *stopAfter - copied), destination);
            throw FileWriteError(FileWriteStage::data, "Cannot write " + destination + ": " + stopMessage);
        }
        writeAll(to, bytes, destination);
        copied += bytes.size();
    }
}

namespace {

// Copies everything `from` holds (from its start) to the end of `to`.
void copyContent(int from, int to, const std::string& destination) {
    if (::lseek(from, 0, SEEK_SET) < 0) fail(FileWriteStage::data, "Cannot write " + destination, errno);
    copyBlocks(from, to, destination, destination, std::nullopt, {});
}

// A long file is handed to the disk in parts of this size as it is
// written, so that the flush at its end waits for the last part alone
// instead of for all of it.
constexpr std::uint64_t kWriteBehind = std::uint64_t{2} << 20;

// Starts writing the bytes in [from, to) of `fd` to the disk, not waiting
// for them: a hint, whose failure changes nothing (the flush follows).
void startWriteBack(int fd, std::uint64_t from, std::uint64_t to) {
#ifdef __linux__
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)from, (void)to;
#endif
}

}  // namespace

void prepare(TemporaryFile& temp, const std::string& destination, const std::function<void(const ByteSink&)>& produce) {
    checkInjected(FileWriteStage::temporaryFile, destination,
                  "Cannot create a temporary file in " + folderOf(destination).string());
    temp.open(destination);

    // Keep the permissions of the file being replaced.
    struct stat existing {};
    std::optional<mode_t> existingMode;
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        existingMode = existing.st_mode & 07777;
        ::fchmod(temp.fd(), *existingMode);
    }

    const std::optional<std::string> injected = injectedFailure(FileWriteStage::data, destination);
    std::uint64_t written = 0;
    std::uint64_t sentToDisk = 0;
    produce([&](std::string_view bytes) {
        writeAll(temp.fd(), bytes, destination);
        written += bytes.size();
        if (written - sentToDisk >= kWriteBehind) {
            startWriteBack(temp.fd(), sentToDisk, written);
            sentToDisk = written;
        }
    });
    if (injected) {
        // As a disk that filled up half-way through would leave it.
        if (::ftruncate(temp.fd(), static_cast<off_t>(written / 2)) != 0) {
            fail(FileWriteStage::data, "Cannot write " + destination, errno);
        }
        throw FileWriteError(FileWriteStage::data, "Cannot write " + destination + ": " + *injected);
    }

    checkInjected(FileWriteStage::flush, destination, "Cannot write " + destination);
    if (::fsync(temp.fd()) != 0) fail(FileWriteStage::flush, "Cannot write " + destination, errno);
    if (temp.anonymous() && !temp.name()) {
        const int anonymous = temp.reopenNamed();
        if (existingMode) ::fchmod(temp.fd(), *existingMode);
        try {
            copyContent(anonymous, temp.fd(), destination);
        } catch (...) {
            ::close(anonymous);
            throw;
        }
        ::close(anonymous);
        if (::fsync(temp.fd()) != 0) fail(FileWriteStage::flush, "Cannot write " + destination, errno);
    }
    temp.closeChecked(destination);
}

void prepare(TemporaryFile& temp, const std::string& destination, std::string_view bytes) {
    prepare(temp, destination, [bytes](const ByteSink& put) { put(bytes); });
}

}  // namespace veltrana::file_writing
