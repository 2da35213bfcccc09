/*
 * Adapts a single-shot QTimer to ADBSchedule, precise because coarse timers may fire five percent
 * off.
 */
#include "ADBSchedule.hpp"

#include <QTimer>

namespace veltrana::app {

ADBSchedule qtTimerSchedule()
{
    return [](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(action));
    };
}

}  // namespace veltrana::app
