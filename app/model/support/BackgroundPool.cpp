#include "model/support/BackgroundPool.hpp"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>

namespace veltrana::app {

namespace {

QThreadPool& backgroundThreads()
{
    // As many threads as the global pool would give (the processors this
    // process may run on).
    static QThreadPool threads;
    return threads;
}

void waitForBackgroundThreads() { backgroundThreads().waitForDone(); }

}  // namespace

QThreadPool& backgroundPool()
{
    // Work still running as the application ends finishes first, while the
    // application is still there to take its results, as the global pool's
    // does.
    static std::atomic<bool> waited{false};
    if (!waited.load(std::memory_order_acquire) && QCoreApplication::instance() && !waited.exchange(true)) {
        qAddPostRoutine(waitForBackgroundThreads);
    }
    return backgroundThreads();
}

}  // namespace veltrana::app
