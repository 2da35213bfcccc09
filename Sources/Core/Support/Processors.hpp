#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace veltrana {

// How many processors this process may run on: its affinity (a `taskset`
// or a container's limit), else the machine's count; at least 1.
unsigned usableProcessors();

// The processor the calling thread runs on now; -1 where that is unknown.
int currentProcessor();
// Keeps the calling thread off `processor` (a currentProcessor()), where
// the process may run on others. A thread just started lands on the
// processor of the thread that started it, and some systems leave the two
// sharing it for tens of milliseconds while another processor idles: a
// short-lived helper that must run beside its starter asks for this first.
void stayOffProcessor(int processor);

// Moves the calling thread, just started by a thread on processor
// `starter`, to the `turn`-th processor after it among those the process may
// run on (the starter's own comes last), and leaves it free to move from
// there: the threads of one piece of work start spread over the processors
// instead of sharing their starter's, as stayOffProcessor says.
void spreadFrom(int starter, unsigned turn);
// Starts a thread that first spreads from the calling thread's processor as
// the `turn`-th of its piece of work (spreadFrom), then runs `work`.
std::thread spreadThread(unsigned turn, std::function<void()> work);

// Runs `work` on `threads` threads, the calling one among them, and returns
// once all have finished; on fewer when no more can be started, so `work`
// claims its shares itself (from a shared counter, say). The threads
// start spread over the processors (spreadFrom).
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
