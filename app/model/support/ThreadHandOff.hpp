#pragma once

#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include "model/support/BackgroundPool.hpp"
#include "model/support/MainThreadPost.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace veltrana::app {

// Work handed between threads through QtConcurrent, a QThreadPool or a QFuture
// continuation is ordered by locks inside the system's Qt library, which
// ThreadSanitizer cannot see into: without an announcement, everything the
// handing thread built for the work (and everything a task built for its
// continuation) would be reported as a race. `handedOff(work)` announces the
// order itself, as support/MainThreadPost does for its posts. Without the tool
// it is the work itself, unchanged.
//
// Every construction, copy, move and call of the wrapped work takes over what
// its previous holders announced and then announces its own state, on its
// own address, so whichever thread touches the work next sees all that came
// before it. Qt moves a continuation into its posted call on the finishing
// thread after the task's result is stored, and again on the receiving thread
// before the result is read, so the result crosses with it. The destructor
// takes over too: Qt may drop the last reference to a finished future, and
// with it the continuation and what it captured, on a pool thread.
#if defined(__SANITIZE_THREAD__)
namespace handoff_detail {

// Each holder announces at its own address: a copy or move takes over from
// the address of its source, so no shared state has to be read before the
// order is established (the tool drops what was announced at an address
// when its memory is freed).
inline void handOverAt(const void* holder) { __tsan_release(const_cast<void*>(holder)); }
inline void takeOverAt(const void* holder) { __tsan_acquire(const_cast<void*>(holder)); }

// Announces on leaving a call, after its result has been built.
class HandOverOnExit {
public:
    explicit HandOverOnExit(const void* holder) : holder_(holder) {}
    HandOverOnExit(const HandOverOnExit&) = delete;
    HandOverOnExit& operator=(const HandOverOnExit&) = delete;
    ~HandOverOnExit() { handOverAt(holder_); }

private:
    const void* holder_;
};

template <typename Work>
class Held {
public:
    explicit Held(Work work) : work_(std::move(work)) { handOverAt(this); }
    Held(const Held& other) : work_((takeOverAt(&other), other.work_)) { handOverAt(this); }
    Held(Held&& other) : work_((takeOverAt(&other), std::move(other.work_))) { handOverAt(this); }
    Held& operator=(const Held&) = delete;
    // Hands over again: Qt may build more around the moved-from work on
    // this thread before dropping it.
    ~Held()
    {
        takeOverAt(this);
        handOverAt(this);
    }

protected:
    template <typename... Args>
    decltype(auto) call(Args&&... args)
    {
        takeOverAt(this);
        const HandOverOnExit atExit(this);
        return std::invoke(work_, std::forward<Args>(args)...);
    }
    template <typename... Args>
    decltype(auto) call(Args&&... args) const
    {
        takeOverAt(this);
        const HandOverOnExit atExit(this);
        return std::invoke(work_, std::forward<Args>(args)...);
    }

private:
    Work work_;
};

template <typename Work, typename = void>
struct CallOf {
    using Type = void;
};
template <typename Work>
struct CallOf<Work, std::void_t<decltype(&Work::operator())>> {
    using Type = decltype(&Work::operator());
};

// QFuture::then reads a continuation's parameter from its call operator, so
// a lambda keeps its exact signature; anything else is forwarded as is.
template <typename Work, typename Call = typename CallOf<Work>::Type>
class HandedOff : public Held<Work> {
public:
    using Held<Work>::Held;
    template <typename... Args>
    decltype(auto) operator()(Args&&... args)
    {
        return this->call(std::forward<Args>(args)...);
    }
};
template <typename Work, typename Result, typename Class, typename... Params>
class HandedOff<Work, Result (Class::*)(Params...) const> : public Held<Work> {
public:
    using Held<Work>::Held;
    Result operator()(Params... params) const { return this->call(std::forward<Params>(params)...); }
};
template <typename Work, typename Result, typename Class, typename... Params>
class HandedOff<Work, Result (Class::*)(Params...)> : public Held<Work> {
public:
    using Held<Work>::Held;
    Result operator()(Params... params) { return this->call(std::forward<Params>(params)...); }
};

}  // namespace handoff_detail

template <typename Work>
auto handedOff(Work work)
{
    return handoff_detail::HandedOff<Work>(std::move(work));
}
#else
template <typename Work>
Work handedOff(Work work)
{
    return work;
}
#endif

// A pool task of our own. QRunnable::create wraps a callable in a task the
// library builds, and the pool's queue lock orders its start, both out of the
// tool's sight; this task announces itself once it is made and takes over
// before it runs, so everything its work captured crosses with it. The pool
// deletes it on the thread that ran it.
template <typename Work>
class HandedOffTask final : public QRunnable {
public:
    explicit HandedOffTask(Work work) : work_(std::move(work))
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void run() override
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        work_();
    }

private:
    Work work_;
};

// QThreadPool::start with a task of our own.
template <typename Work>
void startHandedOff(QThreadPool& pool, Work work)
{
    pool.start(new HandedOffTask<Work>(std::move(work)));
}

// A task of our own on `pool`, run below the window's threads
// (giveWayToTheWindow).
template <typename Work>
void startGivingWay(QThreadPool& pool, Work work)
{
    startHandedOff(pool, [work = std::move(work)]() mutable {
        giveWayToTheWindow();
        work();
    });
}

// A task of our own on the background pool, run below the window's threads.
template <typename Work>
void startInBackground(Work work)
{
    startGivingWay(backgroundPool(), std::move(work));
}

// The same for work that background work waits for, on awaitedPool().
template <typename Work>
void startAwaitedInBackground(Work work)
{
    startGivingWay(awaitedPool(), std::move(work));
}

// QThreadPool::tryStart with a task of our own: false, and nothing runs, when
// no thread is free.
template <typename Work>
bool tryStartHandedOff(QThreadPool& pool, Work work)
{
    auto* task = new HandedOffTask<Work>(std::move(work));
    if (pool.tryStart(task)) return true;
    delete task;  // a task the pool refused stays ours
    return false;
}

// The result a task stored in its future: announced by the task after
// storing it, taken over by whoever reads it outside a continuation (a
// QFutureWatcher's finished signal).
template <typename T>
void takeOverResult([[maybe_unused]] const QFuture<T>& future)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&QFutureInterfaceBase::get(future).resultStoreBase());
#endif
}

// The task's side of takeOverResult, once its result is stored.
template <typename T>
void handOverResult([[maybe_unused]] QPromise<T>& promise)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&QFutureInterfaceBase::get(promise.future()).resultStoreBase());
#endif
}

// QtConcurrent::run(work taking a QPromise<T>&) as a task of our own on the
// background pool. The task object QtConcurrent builds, and the future's state
// Qt drops on whichever thread lets go of it last, are out of the tool's
// sight; here the work crosses as a HandedOffTask, its result is announced
// once stored, and the task's promise is let go of on the main thread, where
// the result is read, so the stored result is never freed on a worker after
// the main thread read it. A throw is stored in the future.
template <typename T, typename Work>
QFuture<T> runWithPromise(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    startInBackground([work = std::move(work), promise]() mutable {
        try {
            work(*promise);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        handOverResult(*promise);
        promise->finish();
        postToMainThread([promise = std::move(promise)] {});
    });
    return future;
}

// QtConcurrent::run(function, args...) the same way; the arguments are bound
// on the calling thread.
template <typename Function, typename... Args>
auto runHandedOff(Function&& function, Args&&... args)
{
    auto bound = std::bind_front(std::forward<Function>(function), std::forward<Args>(args)...);
    using Result = std::invoke_result_t<decltype(bound)&>;
    return runWithPromise<Result>([bound = std::move(bound)](QPromise<Result>& promise) mutable {
        if constexpr (std::is_void_v<Result>) {
            bound();
        } else {
            promise.addResult(bound());
        }
    });
}

}  // namespace veltrana::app
