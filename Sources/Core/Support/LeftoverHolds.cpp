#include "Core/Support/LeftoverHolds.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool removeIfUnheld(const std::string& path, const std::function<void(const std::string&)>& remove) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // Held (EWOULDBLOCK), or a file system without locks: left alone.
    const bool unheld = locked == 0 && stillNamed(fd, path);
    if (unheld) remove(path);
    ::close(fd);
    return unheld;
}

}  // namespace veltrana::leftover_holds
