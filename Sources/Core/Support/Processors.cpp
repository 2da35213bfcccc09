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

int currentProcessor() { return sched_getcpu(); }

namespace {
// The processors this thread may run on, when `processor` is among them and
// is not the only one: where a thread could be placed away from it.
bool othersBeside(int processor, cpu_set_t& allowed) {
    CPU_ZERO(&allowed);
    return processor >= 0 && processor < CPU_SETSIZE && sched_getaffinity(0, sizeof(allowed), &allowed) == 0 &&
           CPU_ISSET(processor, &allowed) && CPU_COUNT(&allowed) >= 2;
}
}  // namespace

void stayOffProcessor(int processor) {
    cpu_set_t allowed;
    if (!othersBeside(processor, allowed)) return;
    CPU_CLR(processor, &allowed);
    // Only a hint: where it is refused the thread runs where it may.
    (void)sched_setaffinity(0, sizeof(allowed), &allowed);
}

void spreadFrom(int starter, unsigned turn) {
    cpu_set_t allowed;
    if (!othersBeside(starter, allowed)) return;
    std::vector<int> processors;
    std::size_t from = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (cpu == starter) from = processors.size();
        processors.push_back(cpu);
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processors[(from + 1 + turn) % processors.size()], &one);
    // Moved there now, then free again: the system moves it on from there
    // as it sees fit. Only a hint: where it is refused the thread runs where
    // it is.
    if (sched_setaffinity(0, sizeof(one), &one) == 0) (void)sched_setaffinity(0, sizeof(allowed), &allowed);
}

std::thread spreadThread(unsigned turn, std::function<void()> work) {
    return std::thread([work = std::move(work), starter = currentProcessor(), turn] {
        spreadFrom(starter, turn);
        work();
    });
}

void runOnThreads(unsigned threads, const std::function<void()>& work) {
    std::vector<std::thread> started;
    try {
        for (unsigned t = 1; t < threads; ++t) started.push_back(spreadThread(t - 1, work));
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those started share the work.
    }
    work();
    for (std::thread& thread : started) thread.join();
}

}  // namespace veltrana
