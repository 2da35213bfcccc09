#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace veltrana::app {

// The clock of the transmitter code: runs `action` once after `delay` on the
// thread of `context`, and never when `context` is gone by then. Tests inject
// their own to run time limits and poll intervals without waiting.
using ADBSchedule =
    std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)>;

// The real clock: a single-shot timer on the monotonic clock.
ADBSchedule qtTimerSchedule();

}  // namespace veltrana::app
