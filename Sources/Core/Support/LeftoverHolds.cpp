#include "Core/Support/LeftoverHolds.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>

namespace veltrana::leftover_holds {

bool hold(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool stillNamed(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int openAndHold(const std::string& path) {
    // Read-only and without following a link: a folder opens so too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    if (!hold(fd) || !stillNamed(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

std::chrono::system_clock::time_point modifiedAt(const struct stat& info) {
    return std::chrono::system_clock::time_point{} + std::chrono::seconds(info.st_mtim.tv_sec) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

// When the entry open as `fd` last changed: a folder's own time moves only
// when names come and go in it, while a run works inside the files it holds,
// so a folder counts as changed when any entry directly in it did. Nothing
// when it cannot be told.
std::optional<std::chrono::system_clock::time_point> lastModified(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    std::chrono::system_clock::time_point newest = modifiedAt(info);
    if (!S_ISDIR(info.st_mode)) return newest;
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::nullopt;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat inner {};
        if (::fstatat(listing, entry->d_name, &inner, AT_SYMLINK_NOFOLLOW) == 0) {
            newest = std::max(newest, modifiedAt(inner));
        }
    }
    ::closedir(dir);
    return newest;
}

bool quietLongEnough(int fd) {
    const std::optional<std::chrono::system_clock::time_point> changed = lastModified(fd);
    if (!changed) return false;
    return std::chrono::system_clock::now() - *changed >= std::chrono::minutes(kQuietMinutesBeforeRemoval);
}

}  // namespace

bool removeIfUnheld(const std::string& path, const std::function<void(const std::string&)>& remove) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // Held (EWOULDBLOCK), or a file system without locks: left alone. A
    // lock taken is no proof on a folder another machine writes too, so
    // what changed lately is left as well.
    const bool removable = locked == 0 && stillNamed(fd, path) && quietLongEnough(fd);
    if (removable) remove(path);
    ::close(fd);
    return removable;
}

}  // namespace veltrana::leftover_holds
