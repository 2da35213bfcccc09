#include "Core/Support/Processors.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace veltrana {

unsigned usableProcessors() {
    unsigned processors = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) processors = static_cast<unsigned>(CPU_COUNT(&allowed));
    if (processors == 0) processors = std::thread::hardware_concurrency();
    return std::max(processors, 1u);
}

}  // namespace veltrana
