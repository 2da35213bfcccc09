// The state AtomicFileWriter's writes share across a thread or across
// threads, each behind its lock: the failure a test injects, the folders a
// batch syncs at its end, the replaced files let go of in the background.

#include "Core/Support/AtomicFileWriterSteps.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace veltrana {

namespace {

std::mutex injectionMutex;
AtomicFileWriter::FailurePredicate* activeInjection = nullptr;

}  // namespace

std::optional<std::string> file_writing::injectedFailure(FileWriteStage stage, const std::string& path) {
    std::lock_guard<std::mutex> lock(injectionMutex);
    if (!activeInjection) return std::nullopt;
    return (*activeInjection)(stage, path);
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

// The folders awaiting their sync while a batch is active. Threads writing
// on behalf of the batch's own (FolderSyncBatch::Joining) add to it too.
struct AtomicFileWriter::FolderSyncBatch::Folders {
    std::mutex mutex;
    std::vector<fs::path> paths;
};

namespace {

// The batch this thread's writes defer their folder syncs to; null when none is.
thread_local AtomicFileWriter::FolderSyncBatch::Folders* pendingFolderSyncs = nullptr;

}  // namespace

void file_writing::syncFolderOrDefer(const fs::path& folder) {
    if (!pendingFolderSyncs) return syncFolder(folder);
    std::lock_guard lock(pendingFolderSyncs->mutex);
    std::vector<fs::path>& paths = pendingFolderSyncs->paths;
    if (std::find(paths.begin(), paths.end(), folder) == paths.end()) paths.push_back(folder);
}

AtomicFileWriter::FolderSyncBatch::FolderSyncBatch() : outermost_(pendingFolderSyncs == nullptr) {
    if (outermost_) pendingFolderSyncs = new Folders();
}

AtomicFileWriter::FolderSyncBatch::~FolderSyncBatch() {
    if (!outermost_) return;
    std::unique_ptr<Folders> folders(pendingFolderSyncs);
    pendingFolderSyncs = nullptr;
    for (const fs::path& folder : folders->paths) file_writing::syncFolder(folder);
}

AtomicFileWriter::FolderSyncBatch::Folders* AtomicFileWriter::FolderSyncBatch::active() { return pendingFolderSyncs; }

AtomicFileWriter::FolderSyncBatch::Joining::Joining(Folders* batch) : previous_(pendingFolderSyncs) {
    if (batch) pendingFolderSyncs = batch;
}

AtomicFileWriter::FolderSyncBatch::Joining::~Joining() { pendingFolderSyncs = previous_; }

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

}  // namespace

file_writing::ReplacedFile::ReplacedFile(const std::string& path) {
    {
        const std::lock_guard lock(releasesMutex);
        if (!activeReleases) return;
    }
    // Holding a path opens nothing: a device or a pipe under the name sees
    // no open, and a link is held as the link it is, as it is replaced.
    fd_ = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

file_writing::ReplacedFile::~ReplacedFile() {
    if (fd_ >= 0) ::close(fd_);
}

void file_writing::ReplacedFile::releaseInBackground() {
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

}  // namespace veltrana
