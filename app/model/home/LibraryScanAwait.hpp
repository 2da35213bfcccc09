#pragma once

#include <QObject>

#include <functional>

namespace veltrana::app {

class ModelLibraryManager;

// Starts a library scan and runs `then` on the main thread once a scan that
// began after this call has finished, so it sees every file change made
// before the call. A scan already running when asked only queues another;
// its own end is skipped. Nothing runs once `context` is gone.
void awaitLibraryScan(ModelLibraryManager& manager, QObject* context, std::function<void()> then);

}  // namespace veltrana::app
