#pragma once

#include "model/support/ThreadHandOff.hpp"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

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

}  // namespace veltrana::app
