#include "model/support/BackgroundPool.hpp"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <cerrno>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace veltrana::app {

namespace {

QThreadPool& backgroundThreads()
{
    // As many threads as the global pool would give (the processors this
    // process may run on).
    static QThreadPool threads;
    return threads;
}

QThreadPool& awaitedThreads()
{
    static QThreadPool threads;
    return threads;
}

void waitForBackgroundThreads()
{
    backgroundThreads().waitForDone();
    awaitedThreads().waitForDone();
}

void waitForBackgroundThreadsAtTheEnd()
{
    // Work still running as the application ends finishes first, while the
    // application is still there to take its results, as the global pool's
    // does.
    static std::atomic<bool> waited{false};
    if (!waited.load(std::memory_order_acquire) && QCoreApplication::instance() && !waited.exchange(true)) {
        qAddPostRoutine(waitForBackgroundThreads);
    }
}

}  // namespace

QThreadPool& backgroundPool()
{
    waitForBackgroundThreadsAtTheEnd();
    return backgroundThreads();
}

QThreadPool& awaitedPool()
{
    waitForBackgroundThreadsAtTheEnd();
    return awaitedThreads();
}

void giveWayToTheWindow()
{
#if defined(__linux__)
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    // On Linux a nice value belongs to a thread, named by its own id: the
    // process's other threads (the main one first) keep theirs.
    const auto self = static_cast<id_t>(syscall(SYS_gettid));
    if (threadNiceness() < kBackgroundNiceness) (void)setpriority(PRIO_PROCESS, self, kBackgroundNiceness);
#endif
}

int threadNiceness()
{
#if defined(__linux__)
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    return errno == 0 ? niceness : 0;
#else
    return 0;
#endif
}

}  // namespace veltrana::app
