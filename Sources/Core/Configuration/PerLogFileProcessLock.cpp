#include "Core/Configuration/PerLogFileProcessLock.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DomainError.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

struct HeldLock {
    int fd = -1;
    int depth = 0;
};

// Locks this process holds, by lock file. Only touched while the in-process
// lock is held, which is what makes it safe without a mutex of its own.
std::map<std::string, HeldLock>& heldLocks() {
    static std::map<std::string, HeldLock> held;
    return held;
}

int openLockFile(const std::string& lockPath) {
    std::error_code ec;
    if (fs::is_directory(lockPath, ec)) return ::open(lockPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

std::string PerLogFileProcessLock::lockFilePath(const std::string& perLogPath) {
    const fs::path file(AtomicFileWriter::linkTarget(perLogPath));
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = "." + file.filename().string() + ".lock";
    if (name.size() > NAME_MAX) return folder.string();
    return (folder / name).string();
}

PerLogFileProcessLock::PerLogFileProcessLock(const std::string& perLogPath) : lockPath_(lockFilePath(perLogPath)) {
    HeldLock& held = heldLocks()[lockPath_];
    if (held.depth > 0) {
        ++held.depth;
        return;
    }
    const int fd = openLockFile(lockPath_);
    if (fd < 0) {
        const int error = errno;
        heldLocks().erase(lockPath_);
        throw FileWriteError(FileWriteStage::temporaryFile, "Cannot lock " + perLogPath + " (" + lockPath_ + "): " + std::strerror(error));
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        heldLocks().erase(lockPath_);
        throw FileWriteError(FileWriteStage::temporaryFile, "Cannot lock " + perLogPath + " (" + lockPath_ + "): " + std::strerror(error));
    }
    held.fd = fd;
    held.depth = 1;
}

PerLogFileProcessLock::~PerLogFileProcessLock() {
    auto it = heldLocks().find(lockPath_);
    if (it == heldLocks().end() || --it->second.depth > 0) return;
    ::close(it->second.fd);  // closing the only descriptor releases the lock
    heldLocks().erase(it);
}

}  // namespace veltrana
