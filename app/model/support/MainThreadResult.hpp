#pragma once

#include "model/support/MainThreadPost.hpp"
#include "model/support/ThreadHandOff.hpp"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace veltrana::app {

// Hands the result of background work to `context`'s thread through its
// event loop, always after the caller has returned. QFuture::then(context, …)
// calls the continuation inline when the work happens to be finished before
// it is attached, so a caller that starts work and then moves on (a new log
// generation, a newer request) could see a stale result applied under its
// feet. Nothing is delivered once `context` is gone.
template <typename T, typename Handler>
void deliverWhenFinished(QObject* context, QFuture<T> future, Handler&& onResult)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, onResult = std::forward<Handler>(onResult)]() mutable {
                         watcher->deleteLater();
                         takeOverResult(watcher->future());
                         onResult(watcher->result());
                     });
    watcher->setFuture(std::move(future));
}

// Runs `work` on the background pool and hands its result to `onResult` on the
// main thread, through its event loop, always after the caller has returned;
// nothing is delivered once `context` is gone. The result travels in the
// posted call itself, never through a QFuture: the continuation objects Qt
// builds around a future's callables, and the references it drops on
// whichever thread finishes last, are ordered by locks inside the system's
// Qt library, out of ThreadSanitizer's sight. Work that throws delivers
// nothing, as a continuation of a failed future never runs.
//
// What `onResult` captured is let go of on the main thread in every case, and
// no copy of it stays with the worker: a capture taken from a const reference
// is a const member, which moving the callable only copies, so the worker's
// copy outlived the delivery and could hold the last reference to what the
// main thread had just read (a run's promise and its result freed on a pool
// thread). The callable is therefore built once and its one owner moved.
template <typename Work, typename OnResult>
void runThenDeliver(QObject* context, Work work, OnResult onResult)
{
    startInBackground([context = QPointer<QObject>(context), work = std::move(work),
                       onResult = std::make_shared<OnResult>(std::move(onResult))]() mutable {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            try {
                work();
            } catch (...) {
                postToMainThread([onResult = std::move(onResult)] {});
                return;
            }
            postToMainThread([context, onResult = std::move(onResult)]() mutable {
                if (context) (*onResult)();
            });
        } else {
            std::optional<Result> result;
            try {
                result.emplace(work());
            } catch (...) {
                postToMainThread([onResult = std::move(onResult)] {});
                return;
            }
            postToMainThread([context, result = std::move(*result), onResult = std::move(onResult)]() mutable {
                if (context) (*onResult)(std::move(result));
            });
        }
    });
}

}  // namespace veltrana::app
