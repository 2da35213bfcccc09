#pragma once

namespace veltrana {

// How many processors this process may run on: its affinity (a `taskset`
// or a container's limit), else the machine's count; at least 1.
unsigned usableProcessors();

}  // namespace veltrana
