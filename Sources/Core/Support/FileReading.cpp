#include "Core/Support/FileReading.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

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

void throwFileTooLarge(std::uint64_t size, std::uint64_t limit) { tooLarge(size, limit); }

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

// The block is mapped apart from the heap and asked for large pages: a log
// of a hundred megabytes then costs a few dozen page faults to fill instead
// of tens of thousands, and the heap's own reuse of freed blocks is left as
// it is.
void HeldBytes::reserve(std::size_t capacity) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    capacity = std::max<std::size_t>((capacity + kLargePage - 1) / kLargePage * kLargePage, kLargePage);
    void* block = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                        : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    ::madvise(block, capacity, MADV_HUGEPAGE);
    data_ = static_cast<std::uint8_t*>(block);
    capacity_ = capacity;
}

HeldBytes::~HeldBytes() {
    if (data_) ::munmap(data_, capacity_);
}

HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

HeldBytes readToEnd(std::FILE* file, std::uint64_t sizeHint, std::uint64_t maxBytes) {
    HeldBytes held;
    try {
        // One byte more than expected, so that the end shows without a second block.
        held.reserve(static_cast<std::size_t>(std::min(sizeHint, maxBytes)) + 1);
        for (;;) {
            if (held.size_ == held.capacity_) held.reserve(held.capacity_ * 2);
            const std::size_t got = std::fread(held.data_ + held.size_, 1, held.capacity_ - held.size_, file);
            held.size_ += got;
            // A file growing while it is read is held to the same limit.
            if (held.size_ > maxBytes) tooLarge(held.size_, maxBytes);
            if (got == 0) break;
        }
    } catch (const std::bad_alloc&) {
        throw FileSystemError("File too large to load into memory: " + sizeText(sizeHint));
    }
    if (std::ferror(file)) throw FileSystemError(std::strerror(errno));
    return held;
}

}  // namespace veltrana
