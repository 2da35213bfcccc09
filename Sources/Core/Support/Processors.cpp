#include "Core/Support/Processors.hpp"

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace veltrana {

namespace detail {
namespace {
bool hasWritePrefetch() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 8)) != 0;
#else
    return false;
#endif
}
}  // namespace
const bool writePrefetch = hasWritePrefetch();
}  // namespace detail

unsigned usableProcessors() {
    unsigned processors = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) processors = static_cast<unsigned>(CPU_COUNT(&allowed));
    if (processors == 0) processors = std::thread::hardware_concurrency();
    return std::max(processors, 1u);
}

void runOnThreads(unsigned threads, const std::function<void()>& work) {
    std::vector<std::thread> started;
    try {
        for (unsigned t = 1; t < threads; ++t) started.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those started share the work.
    }
    work();
    for (std::thread& thread : started) thread.join();
}

}  // namespace veltrana
