#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>

namespace veltrana::app {

// How many times the process handed its free pages back (tests count the
// trims a step takes: each holds the arenas' locks in turn).
inline std::atomic<long long>& freedPagesReturns()
{
    static std::atomic<long long> returns{0};
    return returns;
}

// Hands the whole free pages of every heap arena back to the system. The
// allocator keeps what a thread freed for that thread's later blocks, and
// once a log's first large lists were freed it no longer gives a list of a
// few hundred KiB pages of its own: what each step of a read freed on its
// worker stayed resident under what the next step took, and a log of tens
// of thousands of header-only sessions kept the window at nearly three
// times its size. Takes the arenas' locks in turn: for workers, not for the
// window's thread.
inline void returnFreedPages()
{
    freedPagesReturns().fetch_add(1, std::memory_order_relaxed);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace veltrana::app
