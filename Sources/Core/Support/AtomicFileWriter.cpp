#include "Core/Support/AtomicFileWriter.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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
    throw FileWriteError(stage, what + ": " + platformMessage(error), error);
}

void checkInjected(FileWriteStage stage, const std::string& path, const std::string& what) {
    if (auto message = injectedFailure(stage, path)) throw FileWriteError(stage, what + ": " + *message);
}

fs::path folderOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Temporary names are short and fixed in length whatever the destination's
// name, so that any legal destination name can be written; the prefix lets a
// later write recognise (and sweep) temporaries a killed run left behind.
constexpr std::string_view kTemporaryPrefix = ".vt~";
constexpr std::size_t kTemporarySuffixLength = 10;
constexpr auto kStaleTemporaryAge = std::chrono::hours(1);

std::string temporaryName() {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) name += digits[random() % 36];
    return name;
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporarySuffixLength || !name.starts_with(kTemporaryPrefix)) {
        return false;
    }
    for (char c : name.substr(kTemporaryPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Removes our own temporaries older than an hour from `folder`, once per
// folder and process: a run killed between creating one and renaming it
// leaves it behind, and nothing else would ever delete it. Younger ones may
// belong to a write still in progress elsewhere and are left alone.
void sweepStaleTemporaries(const fs::path& folder) {
    static std::mutex sweptMutex;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(sweptMutex);
        if (!swept.insert(folder.string()).second) return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const auto now = std::chrono::system_clock::now();
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec)));
        if (now - modified > kStaleTemporaryAge) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Owns the temporary file until it has taken the destination's place. Where
// the file system allows, the file is created without a name (O_TMPFILE) and
// only named once its content is on the disk, so a run killed while writing
// leaves nothing behind.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    void open(const fs::path& destination) {
        folder_ = folderOf(destination);
        sweepStaleTemporaries(folder_);
        // Readable too: should it fail to take a name, its bytes are copied
        // into a named file (a streamed document cannot be produced again).
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
        openNamed();
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool anonymous() const { return path_.empty(); }

    // Gives an anonymous file its short temporary name. False when the
    // platform refuses (no /proc, no permission for AT_EMPTY_PATH); the
    // caller then writes the bytes again into a named file.
    bool name() {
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
    // Starts again with a named temporary file (after name() failed);
    // returns the anonymous file's descriptor, which the caller closes.
    int reopenNamed() {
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
    void closeChecked(const std::string& destination) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail(FileWriteStage::flush, "Cannot write " + destination, errno);
    }
    // The file now lives under another name; nothing left to clean up.
    void release() { path_.clear(); }

private:
    void openNamed() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = folder_ / temporaryName();
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                path_ = candidate.string();
                return;
            }
            if (errno != EEXIST) break;
        }
        fail(FileWriteStage::temporaryFile, "Cannot create a temporary file in " + folder_.string(), errno);
    }

    int fd_ = -1;
    std::string path_;
    fs::path folder_;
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
    if (injectedFailure(FileWriteStage::folderSync, folder.string())) return;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// The folders awaiting their sync while a batch is active. Threads writing
// on behalf of the batch's own (FolderSyncBatch::Joining) add to it too.
struct AtomicFileWriter::FolderSyncBatch::Folders {
    std::mutex mutex;
    std::vector<fs::path> paths;
};

namespace {

// The batch this thread's writes defer their folder syncs to; null when none is.
thread_local AtomicFileWriter::FolderSyncBatch::Folders* pendingFolderSyncs = nullptr;

void syncFolderOrDefer(const fs::path& folder) {
    if (!pendingFolderSyncs) return syncFolder(folder);
    std::lock_guard lock(pendingFolderSyncs->mutex);
    std::vector<fs::path>& paths = pendingFolderSyncs->paths;
    if (std::find(paths.begin(), paths.end(), folder) == paths.end()) paths.push_back(folder);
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

std::uint64_t copyBlocks(int from, int to, const std::string& source, const std::string& destination,
                         std::optional<std::uint64_t> stopAfter, const std::string& stopMessage);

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

// Produces the content into a temporary file beside `destination` and
// flushes it; the caller decides how it takes its place. `produce` hands
// its bytes to the function it is given, in as many pieces as it likes.
using ByteSink = std::function<void(std::string_view)>;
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

// Writes a streamed document's blocks on a thread of its own while the
// blocks after them are made: writing a large file into the page cache
// costs about as much as making its text. Each block is taken whole, an
// empty buffer given back in its place, so nothing is copied; at most two
// wait, so little more than a few blocks is ever held. A failed write is
// raised where the blocks are made, at the next block or at the end, and
// nothing after it is written. A document of one block (most small files)
// is written on the calling thread, with no thread begun.
class BlocksBehind {
public:
    explicit BlocksBehind(const ByteSink& put) : put_(put) {}
    ~BlocksBehind() { stop(); }
    BlocksBehind(const BlocksBehind&) = delete;
    BlocksBehind& operator=(const BlocksBehind&) = delete;

    void take(std::string& text) {
        if (!thread_.joinable() && (last_ || !start())) {
            put_(text);
            text.clear();
            return;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return failure_ || waiting_.size() < kMostWaiting; });
        if (failure_) std::rethrow_exception(failure_);
        waiting_.push_back(std::move(text));
        if (spares_.empty()) {
            text = std::string();
            text.reserve(TextBlocks::kBlockSize + TextBlocks::kBlockSize / 4);
        } else {
            text = std::move(spares_.back());
            spares_.pop_back();
        }
        changed_.notify_all();
    }
    // The next block is the document's last.
    void lastBlock() { last_ = true; }
    // Waits until every block is written; raises a failed write.
    void finish() {
        if (!thread_.joinable()) return;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return failure_ || (waiting_.empty() && !writing_); });
        }
        stop();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t kMostWaiting = 2;

    bool start() {
        try {
            thread_ = std::thread([this] { work(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
    void stop() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            waiting_.clear();
        }
        changed_.notify_all();
        thread_.join();
    }
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            std::string block = std::move(waiting_.front());
            waiting_.pop_front();
            writing_ = true;
            lock.unlock();
            std::exception_ptr failed;
            try {
                put_(block);
            } catch (...) {
                failed = std::current_exception();
            }
            block.clear();
            lock.lock();
            writing_ = false;
            spares_.push_back(std::move(block));
            if (failed) {
                failure_ = failed;
                waiting_.clear();
            }
            changed_.notify_all();
            if (failed) return;
        }
    }

    const ByteSink& put_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    std::vector<std::string> spares_;
    std::exception_ptr failure_;
    bool writing_ = false;
    bool stopping_ = false;
    bool last_ = false;
};

}  // namespace

// The replaced files awaiting their release while a ReleaseInBackground is
// active, and the one thread that lets them go, in turn, once there is one.
struct AtomicFileWriter::ReleaseInBackground::Releases {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> held;
    bool ending = false;
    std::thread thread;

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return ending || !held.empty(); });
            if (held.empty()) return;
            const std::vector<int> taken = std::exchange(held, {});
            lock.unlock();
            for (int fd : taken) ::close(fd);
            lock.lock();
        }
    }
};

namespace {

// Any thread's writes release into the active one; null when none is.
std::mutex releasesMutex;
AtomicFileWriter::ReleaseInBackground::Releases* activeReleases = nullptr;

// The file at `path` held, where a release in the background is active, so
// that the rename replacing it does not free it; nothing otherwise.
class ReplacedFile {
public:
    explicit ReplacedFile(const std::string& path);
    ~ReplacedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    // The rename is done: the file held goes to the release in the background.
    void releaseInBackground();

private:
    int fd_ = -1;
};

ReplacedFile::ReplacedFile(const std::string& path) {
    {
        const std::lock_guard lock(releasesMutex);
        if (!activeReleases) return;
    }
    // Holding a path opens nothing: a device or a pipe under the name sees
    // no open, and a link is held as the link it is, as it is replaced.
    fd_ = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void ReplacedFile::releaseInBackground() {
    if (fd_ < 0) return;
    const std::lock_guard lock(releasesMutex);
    if (!activeReleases) return;  // the destructor lets it go here
    AtomicFileWriter::ReleaseInBackground::Releases& releases = *activeReleases;
    const std::lock_guard queue(releases.mutex);
    if (!releases.thread.joinable()) {
        try {
            releases.thread = std::thread([&releases] { releases.work(); });
        } catch (const std::system_error&) {
            return;  // no thread: the destructor lets it go here
        }
    }
    releases.held.push_back(std::exchange(fd_, -1));
    releases.changed.notify_one();
}

void replaceWith(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    TemporaryFile temp;
    prepare(temp, path, produce);
    checkInjected(FileWriteStage::replace, path, "Cannot replace " + path);
    ReplacedFile replaced(path);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail(FileWriteStage::replace, "Cannot replace " + path, errno);
    temp.release();
    replaced.releaseInBackground();
    syncFolderOrDefer(folderOf(path));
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
        case FileWriteStage::folderSync: return "folderSync";
        case FileWriteStage::move: return "move";
    }
    return "?";
}

std::string AtomicFileWriter::linkTarget(const std::string& path) {
    fs::path current(path);
    std::error_code ec;
    // Bounded like the kernel's own resolution, so a loop of links ends.
    for (int hop = 0; hop < 40; ++hop) {
        if (!fs::is_symlink(fs::symlink_status(current, ec))) return current.string();
        fs::path next = fs::read_symlink(current, ec);
        if (ec) return current.string();
        current = next.is_absolute() ? next : folderOf(current) / next;
    }
    return current.string();
}

void AtomicFileWriter::write(const std::string& path, std::string_view bytes, Links links) {
    if (links == Links::writeThrough) {
        const std::string target = linkTarget(path);
        if (target != path) return write(target, bytes, Links::replace);
    }
    replaceWith(path, [bytes](const ByteSink& put) { put(bytes); });
}

void AtomicFileWriter::write(const std::string& path, const std::function<void(TextBlocks&)>& produce, Links links) {
    if (links == Links::writeThrough) {
        const std::string target = linkTarget(path);
        if (target != path) return write(target, produce, Links::replace);
    }
    replaceWith(path, [&produce](const ByteSink& put) {
        BlocksBehind behind(put);
        TextBlocks blocks([&behind](std::string& text) { behind.take(text); });
        produce(blocks);
        behind.lastBlock();
        blocks.flush();
        behind.finish();
    });
}

TextBlocks::TextBlocks(Sink sink) : sink_(std::move(sink)) { text_.reserve(kBlockSize + kBlockSize / 4); }

void TextBlocks::flush() {
    if (!sink_ || text_.empty()) return;
    handedOn_ += text_.size();
    sink_(text_);
    text_.clear();
}

namespace {

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies what remains of `from` into `to`; with `stopAfter` set, the copy
// fails as a full disk would once that many bytes went out. Returns the
// number of bytes copied.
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

bool existsAsEntry(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

[[noreturn]] void failExisting(FileWriteStage stage, const std::string& what) { fail(stage, what, EEXIST); }

}  // namespace

void AtomicFileWriter::copyFile(const std::string& source, const std::string& destination) {
    const std::string what = "Cannot copy " + source + " to " + destination;
    if (existsAsEntry(destination)) failExisting(FileWriteStage::replace, what);
    FileDescriptor in;
    // Without waiting: opening a pipe nobody writes to would block for good.
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in.fd < 0) fail(FileWriteStage::data, "Cannot read " + source, errno);
    struct stat sourceInfo {};
    if (::fstat(in.fd, &sourceInfo) != 0) fail(FileWriteStage::data, "Cannot read " + source, errno);
    // A device or a pipe has no end to copy to; only files are copied, and the
    // message says what the source is rather than what the system call said.
    if (S_ISDIR(sourceInfo.st_mode)) fail(FileWriteStage::data, "Cannot read " + source, EISDIR);
    if (!S_ISREG(sourceInfo.st_mode)) {
        throw FileWriteError(FileWriteStage::data, "Cannot read " + source + ": not a regular file", EINVAL);
    }
    const auto size = static_cast<std::uint64_t>(sourceInfo.st_size);

    checkInjected(FileWriteStage::temporaryFile, destination,
                  "Cannot create a temporary file in " + folderOf(destination).string());
    TemporaryFile temp;
    temp.open(destination);
    ::fchmod(temp.fd(), sourceInfo.st_mode & 0666);
    const std::optional<std::string> injected = injectedFailure(FileWriteStage::data, destination);
    const std::optional<std::uint64_t> stopAfter = injected ? std::optional<std::uint64_t>(size / 2) : std::nullopt;
    auto copyAll = [&] {
        if (::lseek(in.fd, 0, SEEK_SET) != 0) fail(FileWriteStage::data, "Cannot read " + source, errno);
        const std::uint64_t copied = copyBlocks(in.fd, temp.fd(), source, destination, stopAfter,
                                                injected.value_or(std::string()));
        checkInjected(FileWriteStage::flush, destination, "Cannot write " + destination);
        if (::fsync(temp.fd()) != 0) fail(FileWriteStage::flush, "Cannot write " + destination, errno);
        // A file that grew or shrank while it was read, or a write the file
        // system cut short without saying so, is not a copy.
        struct stat written {};
        if (::fstat(temp.fd(), &written) != 0) fail(FileWriteStage::flush, "Cannot write " + destination, errno);
        if (copied != size || static_cast<std::uint64_t>(written.st_size) != size) {
            throw FileWriteError(FileWriteStage::data,
                                 what + ": the copy has " + std::to_string(written.st_size) + " bytes instead of " +
                                     std::to_string(size));
        }
    };
    copyAll();
    if (temp.anonymous() && !temp.name()) {
        temp.reopenNamed();
        ::fchmod(temp.fd(), sourceInfo.st_mode & 0666);
        copyAll();
    }
    temp.closeChecked(destination);

    checkInjected(FileWriteStage::replace, destination, what);
    if (::link(temp.path().c_str(), destination.c_str()) != 0) {
        if (errno == EEXIST) failExisting(FileWriteStage::replace, what);
        // File systems without hard links: a plain rename, the name was free
        // a moment ago.
        if (existsAsEntry(destination)) failExisting(FileWriteStage::replace, what);
        if (::rename(temp.path().c_str(), destination.c_str()) != 0) fail(FileWriteStage::replace, what, errno);
        temp.release();
    }
    syncFolderOrDefer(folderOf(destination));
}

void AtomicFileWriter::moveFile(const std::string& source, const std::string& destination) {
    const std::string what = "Cannot move " + source + " to " + destination;
    if (existsAsEntry(destination)) failExisting(FileWriteStage::move, what);
    int error = 0;
    if (injectedFailure(FileWriteStage::move, destination)) {
        error = EXDEV;
    } else if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // File systems that cannot refuse to replace in a rename.
        if (error == EINVAL || error == ENOSYS) {
            error = existsAsEntry(destination) ? EEXIST
                    : ::rename(source.c_str(), destination.c_str()) != 0 ? errno : 0;
        }
    }
    if (error == 0) {
        syncFolderOrDefer(folderOf(destination));
        syncFolderOrDefer(folderOf(source));
        return;
    }
    if (error != EXDEV) fail(FileWriteStage::move, what, error);

    copyFile(source, destination);
    if (::unlink(source.c_str()) != 0) {
        const int removeError = errno;
        ::unlink(destination.c_str());
        syncFolderOrDefer(folderOf(destination));
        fail(FileWriteStage::move, "Cannot remove " + source, removeError);
    }
    syncFolderOrDefer(folderOf(source));
}

AtomicFileWriter::ReleaseInBackground::ReleaseInBackground() {
    const std::lock_guard lock(releasesMutex);
    outermost_ = activeReleases == nullptr;
    if (outermost_) activeReleases = new Releases();
}

AtomicFileWriter::ReleaseInBackground::~ReleaseInBackground() {
    if (!outermost_) return;
    std::unique_ptr<Releases> releases;
    {
        const std::lock_guard lock(releasesMutex);
        releases.reset(activeReleases);
        activeReleases = nullptr;
    }
    if (!releases->thread.joinable()) return;
    {
        const std::lock_guard lock(releases->mutex);
        releases->ending = true;
    }
    releases->changed.notify_one();
    releases->thread.join();
}

AtomicFileWriter::FolderSyncBatch::FolderSyncBatch() : outermost_(pendingFolderSyncs == nullptr) {
    if (outermost_) pendingFolderSyncs = new Folders();
}

AtomicFileWriter::FolderSyncBatch::~FolderSyncBatch() {
    if (!outermost_) return;
    std::unique_ptr<Folders> folders(pendingFolderSyncs);
    pendingFolderSyncs = nullptr;
    for (const fs::path& folder : folders->paths) syncFolder(folder);
}

AtomicFileWriter::FolderSyncBatch::Folders* AtomicFileWriter::FolderSyncBatch::active() { return pendingFolderSyncs; }

AtomicFileWriter::FolderSyncBatch::Joining::Joining(Folders* batch) : previous_(pendingFolderSyncs) {
    if (batch) pendingFolderSyncs = batch;
}

AtomicFileWriter::FolderSyncBatch::Joining::~Joining() { pendingFolderSyncs = previous_; }

std::string AtomicFileWriter::jsonText(const nlohmann::ordered_json& document) { return sortedJsonText(document, 2); }

void AtomicFileWriter::writeJson(const std::string& path, const nlohmann::ordered_json& document, Links links) {
    write(path, jsonText(document), links);
}

std::string AtomicFileWriter::historyName(const std::string& fileName, unsigned n) {
    fs::path name(fileName);
    std::string extension = name.extension().string();  // with its full stop, or empty
    return name.stem().string() + "_" + std::to_string(n) + extension;
}

namespace {

// Gives the flushed temporary file the first free name `pathFor` gives;
// false when a name is refused for another reason than being taken (the
// temporary is then still there, for the caller to report and remove).
enum class Claim { taken, clash, failed };
Claim claimName(TemporaryFile& temp, const std::string& target) {
    if (::link(temp.path().c_str(), target.c_str()) == 0) return Claim::taken;
    if (errno == EEXIST) return Claim::clash;
    // File systems without hard links: a rename that never replaces.
    if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        temp.release();
        return Claim::taken;
    }
    if (errno == EEXIST) return Claim::clash;
    if (errno != EINVAL && errno != ENOSYS) return Claim::failed;
    // Neither: the last resort is a plain rename of a name free a moment ago.
    if (existsAsEntry(target)) return Claim::clash;
    if (::rename(temp.path().c_str(), target.c_str()) != 0) return Claim::failed;
    temp.release();
    return Claim::taken;
}

}  // namespace

std::string AtomicFileWriter::createUnderFreeName(const std::function<std::string(unsigned)>& pathFor,
                                                  std::string_view bytes) {
    const std::string first = pathFor(0);
    TemporaryFile temp;
    prepare(temp, first, bytes);
    for (unsigned n = 0;; ++n) {
        const std::string target = n == 0 ? first : pathFor(n);
        checkInjected(FileWriteStage::replace, target, "Cannot create " + target);
        switch (claimName(temp, target)) {
            case Claim::taken:
                syncFolderOrDefer(folderOf(target));
                return target;
            case Claim::clash: continue;
            case Claim::failed: fail(FileWriteStage::replace, "Cannot create " + target, errno);
        }
    }
}

namespace {

// Takes the first name `pathFor` gives for 0, 1, 2, ... that `take` can
// claim: a name taken meanwhile (`take` failing with EEXIST) passes on to
// the next.
std::string takeFirstFreeName(const std::function<std::string(unsigned)>& pathFor,
                              const std::function<void(const std::string&)>& take) {
    for (unsigned n = 0;; ++n) {
        const std::string target = pathFor(n);
        try {
            take(target);
            return target;
        } catch (const FileWriteError& error) {
            if (error.errorNumber() != EEXIST) throw;
        }
    }
}

}  // namespace

std::string AtomicFileWriter::moveUnderFreeName(const std::string& source,
                                                const std::function<std::string(unsigned)>& pathFor) {
    return takeFirstFreeName(pathFor, [&source](const std::string& target) { moveFile(source, target); });
}

std::string AtomicFileWriter::copyUnderFreeName(const std::string& source,
                                                const std::function<std::string(unsigned)>& pathFor) {
    return takeFirstFreeName(pathFor, [&source](const std::string& target) { copyFile(source, target); });
}

std::optional<std::string> AtomicFileWriter::writeUnderFreeName(
    const std::function<std::string(unsigned)>& pathFor, const std::function<bool(const std::string& path)>& write) {
    // Named as this writer's temporaries are, so that one a killed run left
    // behind is swept like them.
    const std::string staged = (folderOf(pathFor(0)) / temporaryName()).string();
    try {
        if (!write(staged)) {
            ::unlink(staged.c_str());
            return std::nullopt;
        }
        return moveUnderFreeName(staged, pathFor);
    } catch (...) {
        ::unlink(staged.c_str());
        throw;
    }
}

namespace {

using HistoryNameFor = std::function<std::string(const std::string&, unsigned)>;

// The folder "History" beside `path`, made when missing.
fs::path historyFolderOf(const std::string& path) {
    const fs::path history = folderOf(fs::path(path)) / "History";
    checkInjected(FileWriteStage::historyFolder, path, "Cannot create " + history.string());
    std::error_code ec;
    fs::create_directories(history, ec);
    if (ec || !fs::is_directory(history)) {
        std::string reason = ec ? ec.message() : platformMessage(ENOTDIR);
        throw FileWriteError(FileWriteStage::historyFolder, "Cannot create " + history.string() + ": " + reason);
    }
    return history;
}

// Gives the flushed temporary file the first name `nameFor` gives for 1, 2,
// 3, ... that is free in `history` (a link never replaces: a number another
// writer took meanwhile is passed over). Returns the name relative to the
// live file's folder ("History/log_2.json").
std::string keepInHistory(TemporaryFile& temp, const fs::path& history, const std::string& fileName,
                          const HistoryNameFor& nameFor, const std::string& what) {
    std::error_code ec;
    for (unsigned n = 1;; ++n) {
        const std::string name = nameFor(fileName, n);
        const fs::path target = history / name;
        if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;
        if (::link(temp.path().c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) continue;
            // File systems without hard links: a plain rename, the name was
            // free a moment ago.
            if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;
            if (::rename(temp.path().c_str(), target.c_str()) != 0) {
                fail(FileWriteStage::historyCopy, what + " to " + target.string(), errno);
            }
            temp.release();
        }
        syncFolder(history);
        return (fs::path("History") / name).string();
    }
}

// Copies the live file into History under the first free name `nameFor`
// gives for 1, 2, 3, ...
std::optional<std::string> copyIntoHistory(const std::string& path, const HistoryNameFor& nameFor) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const fs::path history = historyFolderOf(path);
    const std::string fileName = fs::path(path).filename().string();
    checkInjected(FileWriteStage::historyCopy, path, "Cannot copy " + path + " into " + history.string());
    const std::string bytes = readWhole(path);

    TemporaryFile temp;
    try {
        prepare(temp, (history / fileName).string(), bytes);
    } catch (const FileWriteError& error) {
        throw FileWriteError(FileWriteStage::historyCopy, error.what());
    }
    return keepInHistory(temp, history, fileName, nameFor, "Cannot copy " + path);
}

HistoryNameFor taggedHistoryName(const std::string& tag) {
    return [tag](const std::string& fileName, unsigned n) {
        fs::path name(fileName);
        std::string stem = name.stem().string() + "_" + tag;
        if (n > 1) {
            stem += '_';
            stem += std::to_string(n);
        }
        return stem + name.extension().string();
    };
}

}  // namespace

std::optional<std::string> AtomicFileWriter::replaceKeepingPrevious(const std::string& path, std::string_view bytes,
                                                                    const std::string& tag) {
    const fs::path history = historyFolderOf(path);
    const std::string fileName = fs::path(path).filename().string();
    TemporaryFile temp;
    prepare(temp, path, bytes);
    if (temp.anonymous() && !temp.name()) {
        // Without a name to swap through, the older way: a copy, then the write.
        std::optional<std::string> kept = copyIntoHistory(path, taggedHistoryName(tag));
        write(path, bytes);
        return kept;
    }
    const std::string what = "Cannot replace " + path;
    for (;;) {
        checkInjected(FileWriteStage::replace, path, what);
        // The swap hands whatever the file holds at this very moment (another
        // writer's version included) to the temporary name, to be kept.
        if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) break;
        if (errno == ENOENT) {
            // Nothing to keep: the name is taken without replacing, or the
            // swap is tried again with the file that appeared meanwhile.
            if (::link(temp.path().c_str(), path.c_str()) == 0) {
                syncFolderOrDefer(folderOf(path));
                return std::nullopt;
            }
            if (errno == EEXIST) continue;
            fail(FileWriteStage::replace, what, errno);
        }
        if (errno != EINVAL && errno != ENOSYS) fail(FileWriteStage::replace, what, errno);
        std::optional<std::string> kept = copyIntoHistory(path, taggedHistoryName(tag));
        write(path, bytes);
        return kept;
    }
    syncFolderOrDefer(folderOf(path));
    try {
        return keepInHistory(temp, history, fileName, taggedHistoryName(tag), "Cannot keep the previous " + path);
    } catch (...) {
        // The previous version goes back rather than being lost.
        ::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        throw;
    }
}

std::optional<std::string> AtomicFileWriter::copyToHistory(const std::string& path) {
    return copyIntoHistory(path, [](const std::string& fileName, unsigned n) { return historyName(fileName, n); });
}

std::optional<std::string> AtomicFileWriter::copyToHistory(const std::string& path, const std::string& tag) {
    return copyIntoHistory(path, taggedHistoryName(tag));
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
