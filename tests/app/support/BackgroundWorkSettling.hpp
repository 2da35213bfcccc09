#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <chrono>

#include "model/support/BackgroundPool.hpp"

namespace veltrana::apptest {

// Waits until no task is left on the background pool and the main thread has
// run every result the tasks posted to it (a delivery that starts more work
// is waited for in turn): what the work was going to do has then been done,
// so a test can say something did not happen without waiting for a time. The
// ceiling only stops a test that would hang; false then.
inline bool settleBackgroundWork(std::chrono::milliseconds ceiling = std::chrono::minutes(2))
{
    const QDeadlineTimer deadline(ceiling);
    for (;;) {
        if (!app::backgroundPool().waitForDone(static_cast<int>(deadline.remainingTime()))) return false;
        QCoreApplication::sendPostedEvents();
        if (app::backgroundPool().activeThreadCount() == 0) return true;
    }
}

}  // namespace veltrana::apptest
