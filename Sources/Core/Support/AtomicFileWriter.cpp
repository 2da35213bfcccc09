#include "Core/Support/AtomicFileWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/AtomicFileWriterSteps.hpp"

// The replacing writes, copies and moves. The steps they are made of are in
// AtomicFileWriterSteps.cpp; the writes under a free name, History and the
// state shared between threads have files of their own.

namespace fs = std::filesystem;

namespace veltrana {

namespace file_writing {
namespace {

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

void replaceWith(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    TemporaryFile temp;
    prepare(temp, path, produce);
    checkInjected(FileWriteStage::replace, path, "Cannot replace " + path);
    ReplacedFile replaced(path);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail(FileWriteStage::replace, "Cannot replace " + path, errno);
    StagedHold::handOver(path, temp.holdDescriptor());
    temp.release();
    replaced.releaseInBackground();
    syncFolderOrDefer(folderOf(path));
}

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};


void copyRegularFile(const std::string& source, const std::string& destination) {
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

void moveWithinOrAcross(const std::string& source, const std::string& destination) {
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

    copyRegularFile(source, destination);
    if (::unlink(source.c_str()) != 0) {
        const int removeError = errno;
        ::unlink(destination.c_str());
        syncFolderOrDefer(folderOf(destination));
        fail(FileWriteStage::move, "Cannot remove " + source, removeError);
    }
    syncFolderOrDefer(folderOf(source));
}

}  // namespace
}  // namespace file_writing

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
        current = next.is_absolute() ? next : file_writing::folderOf(current) / next;
    }
    return current.string();
}

void AtomicFileWriter::write(const std::string& path, std::string_view bytes, Links links) {
    if (links == Links::writeThrough) {
        const std::string target = linkTarget(path);
        if (target != path) return write(target, bytes, Links::replace);
    }
    file_writing::replaceWith(path, [bytes](const file_writing::ByteSink& put) { put(bytes); });
}

void AtomicFileWriter::write(const std::string& path, const std::function<void(TextBlocks&)>& produce, Links links) {
    if (links == Links::writeThrough) {
        const std::string target = linkTarget(path);
        if (target != path) return write(target, produce, Links::replace);
    }
    file_writing::replaceWith(path, [&produce](const file_writing::ByteSink& put) {
        file_writing::BlocksBehind behind(put);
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

void AtomicFileWriter::copyFile(const std::string& source, const std::string& destination) {
    file_writing::copyRegularFile(source, destination);
}

void AtomicFileWriter::moveFile(const std::string& source, const std::string& destination) {
    file_writing::moveWithinOrAcross(source, destination);
}

std::string AtomicFileWriter::jsonText(const nlohmann::ordered_json& document) { return sortedJsonText(document, 2); }

void AtomicFileWriter::writeJson(const std::string& path, const nlohmann::ordered_json& document, Links links) {
    write(path, jsonText(document), links);
}

}  // namespace veltrana
