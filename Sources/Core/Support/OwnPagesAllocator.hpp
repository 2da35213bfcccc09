#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace veltrana {

// An allocator whose large blocks are pages of their own, given back to the
// system as soon as they are freed. The program keeps freed heap memory for
// reuse (a long log's passes take and give back the same buffers), so a
// block of a few hundred KiB freed by one session's worker thread otherwise
// stays resident in that thread's arena while the next export builds its
// own elsewhere: both count in the peak. For lists a pass fills once and
// drops (a session's clock anchors); small ones come from the heap.
template <class T>
class OwnPagesAllocator {
public:
    using value_type = T;
    static constexpr std::size_t kOwnPagesBytes = std::size_t{64} << 10;

    OwnPagesAllocator() = default;
    template <class U>
    OwnPagesAllocator(const OwnPagesAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kOwnPagesBytes) return static_cast<T*>(::operator new(bytes));
        void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kOwnPagesBytes) return ::operator delete(block);
        ::munmap(block, bytes);
    }

    template <class U>
    bool operator==(const OwnPagesAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace veltrana
