#pragma once

#include <functional>

namespace veltrana {

// How many processors this process may run on: its affinity (a `taskset`
// or a container's limit), else the machine's count; at least 1.
unsigned usableProcessors();

// Runs `work` on `threads` threads, the calling one among them, and returns
// once all have finished; on fewer when no more can be started, so `work`
// claims its shares itself (from a shared counter, say).
void runOnThreads(unsigned threads, const std::function<void()>& work);

}  // namespace veltrana
