#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/support/BackgroundPool.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/ThreadHandOff.hpp"
#include "support/BackgroundWorkSettling.hpp"

namespace veltrana::app {
namespace {

// Turns the event loop until `done` or two minutes (the instrumented build
// is slow on a busy machine).
template <typename Done>
bool handOffSpinUntil(Done done)
{
    QDeadlineTimer deadline(120000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// What a worker built (plain data, no atomics) is read on the main thread:
// under ThreadSanitizer any missing hand-off along the way is a report.
TEST(RunThenDeliver, TheWorkersResultArrivesOnTheMainThreadAfterTheCallerReturned)
{
    QObject context;
    QThread* const mainThread = QThread::currentThread();
    std::vector<std::string> built;
    QThread* ranOn = nullptr;
    QThread* deliveredOn = nullptr;
    bool callerReturned = false;
    bool delivered = false;
    runThenDeliver(
        &context,
        [&built, &ranOn] {
            ranOn = QThread::currentThread();
            for (int i = 0; i < 100; ++i) built.push_back(std::to_string(i));
            return built.size();
        },
        [&](std::size_t count) {
            deliveredOn = QThread::currentThread();
            EXPECT_TRUE(callerReturned);
            EXPECT_EQ(count, 100u);
            EXPECT_EQ(built.back(), "99");
            delivered = true;
        });
    callerReturned = true;
    ASSERT_TRUE(handOffSpinUntil([&] { return delivered; }));
    EXPECT_NE(ranOn, mainThread);
    EXPECT_EQ(deliveredOn, mainThread);
}

// A worker's result handed to the main thread and from there to a second
// worker, which frees it: the path of a log read on one worker, taken over by
// the window and released on another.
TEST(RunThenDeliver, AResultCrossesFromOneWorkerThroughTheMainThreadToAnother)
{
    QObject context;
    bool freed = false;
    runThenDeliver(
        &context,
        [] {
            auto built = std::make_shared<std::vector<std::string>>();
            for (int i = 0; i < 100; ++i) built->push_back(std::to_string(i));
            return built;
        },
        [&](std::shared_ptr<std::vector<std::string>> built) {
            EXPECT_EQ(built->front(), "0");
            runThenDeliver(
                &context,
                [built = std::move(built)]() mutable {
                    const std::size_t count = built->size();
                    built.reset();
                    return count;
                },
                [&](std::size_t count) {
                    EXPECT_EQ(count, 100u);
                    freed = true;
                });
        });
    ASSERT_TRUE(handOffSpinUntil([&] { return freed; }));
}

TEST(RunThenDeliver, NothingIsDeliveredOnceTheContextIsGone)
{
    auto context = std::make_unique<QObject>();
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    bool delivered = false;
    runThenDeliver(
        context.get(),
        [&] {
            while (!release) QThread::msleep(1);
            finished = true;
        },
        [&] { delivered = true; });
    context.reset();
    release = true;
    ASSERT_TRUE(handOffSpinUntil([&] { return finished.load(); }));
    // The task is over and the call it posted, if any, has run.
    ASSERT_TRUE(apptest::settleBackgroundWork());
    EXPECT_FALSE(delivered);
}

// A throw leaves the result undelivered, as a failed future's continuation
// never runs; a later delivery still arrives.
TEST(RunThenDeliver, WorkThatThrowsDeliversNothing)
{
    QObject context;
    bool failedDelivered = false;
    bool laterDelivered = false;
    runThenDeliver(
        &context, []() -> int { throw std::runtime_error("no"); }, [&](int) { failedDelivered = true; });
    runThenDeliver(&context, [] { return 1; }, [&](int) { laterDelivered = true; });
    ASSERT_TRUE(handOffSpinUntil([&] { return laterDelivered; }));
    ASSERT_TRUE(apptest::settleBackgroundWork());
    EXPECT_FALSE(failedDelivered);
}

// Every copy of what a delivery captured ends on the main thread, whether the
// work delivered or threw: a worker holding the last one would free what the
// main thread had just read. The capture is const, as one taken from a const
// reference is, so moving the callable cannot empty it.
TEST(RunThenDeliver, WhatTheDeliveryCapturedEndsOnTheMainThread)
{
    struct EndLog {
        std::mutex mutex;
        std::vector<QThread*> threads;
    };
    // Records the thread each copy of it ends on.
    struct EndRecorder {
        std::shared_ptr<EndLog> log;
        explicit EndRecorder(std::shared_ptr<EndLog> into) : log(std::move(into)) {}
        EndRecorder(const EndRecorder&) = default;
        ~EndRecorder()
        {
            std::lock_guard lock(log->mutex);
            log->threads.push_back(QThread::currentThread());
        }
    };
    QObject context;
    auto log = std::make_shared<EndLog>();
    int delivered = 0;
    {
        const EndRecorder recorder(log);
        runThenDeliver(&context, [] { return 1; }, [recorder, &delivered](int) { ++delivered; });
        runThenDeliver(&context, [] {}, [recorder, &delivered] { ++delivered; });
        runThenDeliver(&context, []() -> int { throw std::runtime_error("no"); }, [recorder](int) {});
        runThenDeliver(&context, [] { throw std::runtime_error("no"); }, [recorder] {});
    }
    ASSERT_TRUE(handOffSpinUntil([&] { return delivered == 2; }));
    // The tasks are gone, and with them anything they still held.
    ASSERT_TRUE(apptest::settleBackgroundWork());

    std::lock_guard lock(log->mutex);
    ASSERT_FALSE(log->threads.empty());
    for (QThread* thread : log->threads) EXPECT_EQ(thread, QThread::currentThread());
}

TEST(RunHandedOff, TheFutureHoldsTheResultOrTheThrow)
{
    QFuture<std::string> made = runHandedOff([](int n) { return std::string(static_cast<std::size_t>(n), 'x'); }, 3);
    QFuture<int> failed = runHandedOff([]() -> int { throw std::runtime_error("unreadable"); });
    ASSERT_TRUE(handOffSpinUntil([&] { return made.isFinished() && failed.isFinished(); }));
    takeOverResult(made);
    EXPECT_EQ(made.result(), "xxx");
    EXPECT_THROW(failed.waitForFinished(), std::runtime_error);
}

// The window's work runs on its own pool, never on the global one: Qt's
// painting waits on the main thread for fills it hands to the global pool,
// which long work there would hold up. Every thread of the global pool is
// held meanwhile, and the work still runs.
TEST(RunThenDeliver, TheWorkRunsOnTheBackgroundPoolNotTheGlobalOne)
{
    QThreadPool& global = *QThreadPool::globalInstance();
    QSemaphore gate;
    const int held = global.maxThreadCount();
    for (int i = 0; i < held; ++i) global.start([&gate] { gate.acquire(); });
    QObject context;
    std::optional<std::pair<bool, bool>> ranOn;
    runThenDeliver(
        &context,
        [] {
            return std::make_pair(backgroundPool().contains(QThread::currentThread()),
                                  QThreadPool::globalInstance()->contains(QThread::currentThread()));
        },
        [&ranOn](std::pair<bool, bool> pools) { ranOn = pools; });
    QFuture<bool> promised = runHandedOff([] { return backgroundPool().contains(QThread::currentThread()); });
    const bool arrived = handOffSpinUntil([&] { return ranOn.has_value() && promised.isFinished(); });
    gate.release(held);
    global.waitForDone();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(*ranOn, std::make_pair(true, false));
    takeOverResult(promised);
    EXPECT_TRUE(promised.result());
}

// Background work gives way to the window: its threads run below the main
// thread's priority, while the global pool's, on which Qt's painting hands
// out its fills and waits for them, keep the main thread's. The result still
// arrives on the main thread.
TEST(RunThenDeliver, TheWorkRunsBelowTheWindowsThreadsAndDeliversOnTheMainThread)
{
    const int mainNiceness = threadNiceness();
    QObject context;
    std::optional<int> deliveredNiceness;
    QThread* deliveredOn = nullptr;
    runThenDeliver(
        &context, [] { return threadNiceness(); },
        [&](int niceness) {
            deliveredNiceness = niceness;
            deliveredOn = QThread::currentThread();
        });
    QFuture<int> promised = runWithPromise<int>([](QPromise<int>& promise) { promise.addResult(threadNiceness()); });
    constexpr int kNotYet = -1000;
    auto painted = std::make_shared<std::atomic<int>>(kNotYet);
    startHandedOff(*QThreadPool::globalInstance(), [painted] { *painted = threadNiceness(); });
    ASSERT_TRUE(handOffSpinUntil([&] {
        return deliveredNiceness.has_value() && promised.isFinished() && *painted != kNotYet;
    }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_EQ(threadNiceness(), mainNiceness);
    takeOverResult(promised);
#if defined(__linux__)
    EXPECT_EQ(*deliveredNiceness, std::max(mainNiceness, kBackgroundNiceness));
    EXPECT_EQ(promised.result(), std::max(mainNiceness, kBackgroundNiceness));
#endif
    EXPECT_EQ(painted->load(), mainNiceness);
}

// Work that background work waits for (a first open's digest of the log,
// awaited by the index step) runs on threads of its own, below the window's:
// with the background pool down to one thread, as on one processor, the task
// waiting there still sees it finish, and what they built reaches the main
// thread.
TEST(StartAwaitedInBackground, ABackgroundTaskWaitingForItSeesItFinishOnOneThread)
{
    struct Awaited {
        std::mutex mutex;
        std::condition_variable finishedChanged;
        bool finished = false;
        int niceness = 0;
    };
    struct Outcome {
        bool finished = false;
        int niceness = 0;
    };
    QThreadPool& pool = backgroundPool();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QObject context;
    std::optional<Outcome> delivered;
    QThread* deliveredOn = nullptr;
    runThenDeliver(
        &context,
        [] {
            auto awaited = std::make_shared<Awaited>();
            startAwaitedInBackground([awaited] {
                const int niceness = threadNiceness();
                {
                    const std::lock_guard lock(awaited->mutex);
                    awaited->niceness = niceness;
                    awaited->finished = true;
                }
                awaited->finishedChanged.notify_all();
            });
            std::unique_lock lock(awaited->mutex);
            // Bounded so that a task that can never run fails the test
            // instead of holding it for good.
            const bool finished = awaited->finishedChanged.wait_for(lock, std::chrono::seconds(20),
                                                                    [&] { return awaited->finished; });
            return Outcome{finished, awaited->niceness};
        },
        [&](Outcome outcome) {
            delivered = outcome;
            deliveredOn = QThread::currentThread();
        });
    const bool arrived = handOffSpinUntil([&] { return delivered.has_value(); });
    pool.setMaxThreadCount(threads);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_TRUE(delivered->finished);
#if defined(__linux__)
    EXPECT_EQ(delivered->niceness, std::max(threadNiceness(), kBackgroundNiceness));
#endif
}

// A task the pool refuses never runs, and what it captured is let go of.
TEST(TryStartHandedOff, ATaskWithNoFreeThreadIsRefusedAndDropped)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // Owned with the task: the pool's wait for it to end is out of the
    // sanitizer's sight, so a flag on this stack would be read, as far as the
    // tool knows, after this test returned.
    auto release = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(tryStartHandedOff(pool, [release] {
        while (!*release) QThread::msleep(1);
    }));
    auto captured = std::make_shared<int>(7);
    bool ran = false;
    EXPECT_FALSE(tryStartHandedOff(pool, [captured, &ran] { ran = *captured == 7; }));
    EXPECT_EQ(captured.use_count(), 1);
    *release = true;
    pool.waitForDone();
    EXPECT_FALSE(ran);

    std::atomic<int> counted{0};
    startHandedOff(pool, [&counted] { counted = 5; });
    pool.waitForDone();
    EXPECT_EQ(counted.load(), 5);
}

}  // namespace
}  // namespace veltrana::app
