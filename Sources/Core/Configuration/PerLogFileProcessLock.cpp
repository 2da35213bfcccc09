#include "Core/Configuration/PerLogFileProcessLock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

std::string PerLogFileProcessLock::lockFolder() {
    // The platform's place for a user's runtime files (emptied when the user
    // logs out), else a folder of the user's own in the temporary folder.
    fs::path folder;
    std::error_code ec;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && fs::path(runtime).is_absolute() && fs::is_directory(runtime, ec)) {
        folder = fs::path(runtime) / "veltrana-locks";
    } else {
        folder = fs::temp_directory_path(ec) / ("veltrana-locks-" + std::to_string(::getuid()));
        if (ec) return {};
    }
    ::mkdir(folder.c_str(), 0700);
    // Only a real folder of this user, open to no one else: another user's
    // folder or a link planted in the shared temporary folder is not used.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return folder.string();
}

std::string PerLogFileProcessLock::lockFilePath(const std::string& perLogPath) {
    std::error_code ec;
    fs::path file(AtomicFileWriter::linkTarget(perLogPath));
    const fs::path absolute = fs::absolute(file, ec);
    if (!ec) file = absolute.lexically_normal();
    const std::string folder = lockFolder();
    if (!folder.empty()) {
        // Keyed by the file's whole path, so every name for one file (links
        // are followed above) shares one lock, and files of one name in two
        // folders do not; the name is kept for whoever looks in the folder.
        std::uint64_t hash = 14695981039346656037ull;
        for (const unsigned char c : file.string()) hash = (hash ^ c) * 1099511628211ull;
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
        const std::string name = file.filename().string().substr(0, 100) + "-" + digits + ".lock";
        return (fs::path(folder) / name).string();
    }
    // No private runtime folder: beside the file, as the last resort that
    // still excludes every other process editing it.
    fs::path besideFolder = file.parent_path();
    if (besideFolder.empty()) besideFolder = ".";
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // "." + a temporary string.
    std::string name = ".";
    name += file.filename().string();
    name += ".lock";
    if (name.size() > NAME_MAX) return besideFolder.string();
    return (besideFolder / name).string();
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
