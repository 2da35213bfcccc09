#include "Core/Support/LargePages.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace veltrana {

std::size_t largePagesFor(std::size_t bytes) {
    return std::max<std::size_t>((bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes, kLargePageBytes);
}

void* mapLargePages(std::size_t bytes, void* old, std::size_t oldBytes, std::size_t filled) {
    const auto fresh = [&] { return ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); };
    void* block = old ? ::mremap(old, oldBytes, bytes, MREMAP_MAYMOVE) : fresh();
    if (block == MAP_FAILED && old && errno == EFAULT) {
        // A mapping advised in two parts is two areas to the kernel, which
        // it does not grow as one: the content moves to a fresh mapping.
        block = fresh();
        if (block != MAP_FAILED) {
            std::memcpy(block, old, std::min(oldBytes, bytes));
            ::munmap(old, oldBytes);
        }
    }
    if (block == MAP_FAILED) throw std::bad_alloc();
    const std::size_t whole = filled >= bytes ? bytes : filled / kLargePageBytes * kLargePageBytes;
    if (whole > 0) ::madvise(block, whole, MADV_HUGEPAGE);
    // A grown mapping may have been advised whole before.
    if (whole < bytes) ::madvise(static_cast<char*>(block) + whole, bytes - whole, MADV_NOHUGEPAGE);
    return block;
}

void unmapLargePages(void* block, std::size_t bytes) {
    if (block) ::munmap(block, bytes);
}

}  // namespace veltrana
