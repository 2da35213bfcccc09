#include "Core/Support/FileReading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {
namespace {

std::string sizeText(std::uint64_t bytes) {
    if (bytes >= 1024ull * 1024 * 1024) return cformat("%.1f GB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
    if (bytes >= 1024ull * 1024) return cformat("%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024));
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void tooLarge(std::uint64_t size, std::uint64_t limit) {
    throw FileSystemError("File too large: " + sizeText(size) + " (the limit is " + sizeText(limit) + ")");
}

}  // namespace

std::uint64_t logFileSizeLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

ReadFileHandle openRegularFile(const std::string& path, std::uint64_t maxBytes, std::uint64_t* size) {
    // Non-blocking only for the opening itself: opening a FIFO for reading
    // would otherwise wait for a writer before the type could be checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw FileSystemError(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileSystemError(std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileSystemError(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    }
    const auto bytes = static_cast<std::uint64_t>(info.st_size);
    if (bytes > maxBytes) {
        ::close(fd);
        tooLarge(bytes, maxBytes);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ReadFileHandle file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw FileSystemError(std::strerror(error));
    }
    if (size) *size = bytes;
    return file;
}

std::string readFileBytes(const std::string& path, std::uint64_t maxBytes) {
    std::uint64_t size = 0;
    ReadFileHandle file = openRegularFile(path, maxBytes, &size);
    std::string bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(size));
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
            // A file growing while it is read is held to the same limit.
            if (bytes.size() + got > maxBytes) tooLarge(bytes.size() + got, maxBytes);
            bytes.append(chunk, got);
        }
    } catch (const std::bad_alloc&) {
        throw FileSystemError("File too large to load into memory: " + sizeText(size));
    }
    if (std::ferror(file.get())) throw FileSystemError(std::strerror(errno));
    return bytes;
}

}  // namespace veltrana
