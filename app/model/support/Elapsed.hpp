#pragma once

#include <chrono>

namespace veltrana::app {

// Seconds from `start` to now on the steady clock, as the profile lines
// print them.
inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace veltrana::app
