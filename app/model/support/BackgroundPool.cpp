#include "model/support/BackgroundPool.hpp"

#include <QCoreApplication>
#include <QThreadPool>

namespace veltrana::app {

namespace {

QThreadPool& pool()
{
    // As many threads as the global pool would give (the processors this
    // process may run on).
    static QThreadPool threads;
    return threads;
}

void waitForBackgroundWork() { pool().waitForDone(); }

}  // namespace

QThreadPool& backgroundPool()
{
    // Work still running as the application ends finishes first, while the
    // application is still there to take its results, as the global pool's
    // does.
    static bool waited = false;
    if (!waited && QCoreApplication::instance()) {
        qAddPostRoutine(waitForBackgroundWork);
        waited = true;
    }
    return pool();
}

}  // namespace veltrana::app
