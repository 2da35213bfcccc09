/*
 * Runs file edits on workers, one at a time per path, with a queue for each path in queues_. edit
 * appends a job, and startNext hands the front one to a worker unless that path already has one
 * running. finishRunning collects the outcome, reached either from the watcher's signal or from a
 * finishWrites that blocked for it; the serial lets only one of the two take it. It then reports
 * the job, starts the next and, once the queue is empty, schedules the callers held by
 * afterWrites.
 */
#include "model/config/PerLogFileWrites.hpp"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

#include "Core/Support/AtomicFileWriter.hpp"
#include "model/support/ThreadHandOff.hpp"

namespace veltrana::app {

PerLogFileWrites::PerLogFileWrites(QObject* parent) : QObject(parent)
{
    setWriter({});
}

void PerLogFileWrites::setWriter(Writer writer)
{
    if (!writer) {
        writer = [](const std::string& path, const std::string& text) {
            // A configuration file that is a link stays one: its target is replaced.
            AtomicFileWriter::write(path, text, AtomicFileWriter::Links::writeThrough);
        };
    }
    writer_ = std::move(writer);
}

void PerLogFileWrites::edit(const std::string& path, Decide decide, Done done)
{
    Queue& queue = queues_[path];
    queue.jobs.push_back({std::move(decide), std::move(done)});
    startNext(path);
}

bool PerLogFileWrites::isWriting(const std::string& path) const
{
    auto found = queues_.find(path);
    return found != queues_.end() && (found->second.running || !found->second.jobs.empty());
}

bool PerLogFileWrites::isWriting() const
{
    for (const auto& [path, queue] : queues_) {
        if (queue.running || !queue.jobs.empty()) return true;
    }
    return false;
}

void PerLogFileWrites::finishWrites(const std::string& path)
{
    while (isWriting(path)) {
        Queue& queue = queues_[path];
        // Jobs without a running one are met when a done callback calls this: finishRunning has
        // taken its own job off but not yet started the next.
        if (!queue.running) {
            startNext(path);
            continue;
        }
        if (waitingForWrite_) waitingForWrite_();
        queue.running->waitForFinished();
        finishRunning(path, queue.serial);
    }
}

void PerLogFileWrites::finishWrites()
{
    for (bool again = true; again;) {
        again = false;
        // The search starts over after each file, since done callbacks may have queued edits for a
        // path already passed.
        for (const auto& [path, queue] : queues_) {
            if (!queue.running && queue.jobs.empty()) continue;
            const std::string writing = path;  // the map may grow meanwhile
            finishWrites(writing);
            again = true;
            break;
        }
    }
}

void PerLogFileWrites::afterWrites(const std::string& path, QObject* context, std::function<void()> then)
{
    if (isWriting(path)) {
        queues_[path].waiting.push_back({context, std::move(then)});
        return;
    }
    QTimer::singleShot(0, context, std::move(then));
}

void PerLogFileWrites::startNext(const std::string& path)
{
    Queue& queue = queues_[path];
    if (queue.running || queue.jobs.empty()) return;
    const std::uint64_t serial = ++queue.serial;
    // Read, decided and written under the file's lock, so that no other
    // writer comes in between; the job stays queued (and counted as being
    // written) until its report is taken here.
    queue.running = runHandedOff([path, decide = queue.jobs.front().decide, writer = writer_] {
        return editPerLogFile(path, decide, writer);
    });
    auto* watcher = new QFutureWatcher<JsonFileEditResult>(this);
    // Connected before setFuture, so that an edit that ends at once is still reported.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, serial] {
        watcher->deleteLater();
        finishRunning(path, serial);
    });
    watcher->setFuture(*queue.running);
}

void PerLogFileWrites::finishRunning(const std::string& path, std::uint64_t serial)
{
    Queue& queue = queues_[path];
    // When finishWrites has collected job 1 and job 2 is running, the late signal of job 1 brings
    // serial 1 against 2 and must leave job 2 alone.
    if (!queue.running || queue.serial != serial) return;  // already finished by finishWrites
    takeOverResult(*queue.running);
    const JsonFileEditResult result = queue.running->result();
    queue.running.reset();
    // Taken off before done runs, so that done may queue an edit or call finishWrites without
    // meeting this job again.
    Job job = std::move(queue.jobs.front());
    queue.jobs.pop_front();
    if (job.done) job.done(result);
    startNext(path);
    // An edit queued by done keeps the waiting callers on hold until it has landed too.
    if (isWriting(path)) return;
    // Through the event loop, so that no one waiting runs inside finishWrites.
    for (Waiting& waiting : std::exchange(queues_[path].waiting, {})) {
        if (waiting.context) QTimer::singleShot(0, waiting.context.data(), std::move(waiting.then));
    }
}

}  // namespace veltrana::app
