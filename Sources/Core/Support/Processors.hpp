#pragma once

#include <cstddef>
#include <functional>

namespace veltrana {

// How many processors this process may run on: its affinity (a `taskset`
// or a container's limit), else the machine's count; at least 1.
unsigned usableProcessors();

// Runs `work` on `threads` threads, the calling one among them, and returns
// once all have finished; on fewer when no more can be started, so `work`
// claims its shares itself (from a shared counter, say).
void runOnThreads(unsigned threads, const std::function<void()>& work);

// The bytes of one cache line on the processors the program runs on.
inline constexpr std::size_t kCacheLineBytes = 64;

namespace detail {
// Whether the processor has the write prefetch; asked once, at start.
extern const bool writePrefetch;
}  // namespace detail

// Asks for the cache line holding `at` to be brought in for writing, taken
// from other processors' caches before the stores that need it. Only a
// hint: it never faults, wherever `at` points. Processors without the
// instruction get a plain prefetch.
[[gnu::always_inline]] inline void prefetchForWriting(const void* at) {
#if defined(__x86_64__) || defined(__i386__)
    if (detail::writePrefetch) {
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(at)));
        return;
    }
#endif
    __builtin_prefetch(at, 1, 3);
}

}  // namespace veltrana
