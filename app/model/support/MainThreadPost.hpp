#pragma once

#include <functional>

namespace veltrana::app {

// Runs `work` on the application's main thread through its event loop; calls
// posted from one thread run in the order they were posted. Work still
// queued when the application ends is dropped without running.
//
// The hand-off is also announced to ThreadSanitizer: the lock that orders it
// lives inside the system's Qt library, which that tool cannot see into, so
// without the announcement everything the worker built for the main thread
// would be reported as a race.
void postToMainThread(std::function<void()> work);

}  // namespace veltrana::app
