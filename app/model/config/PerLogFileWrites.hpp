#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/PerLogFileEdit.hpp"

namespace veltrana::app {

// The window's edits of per-log files, made one after the other on a
// worker: each write is flushed to the disk, which on a busy disk held the
// window still for up to seconds, and deciding an edit of a thousand
// sessions' entries took it tens of milliseconds.
//
// An edit is decided from what the file holds when its turn comes (every
// edit queued before it has landed by then) and written in the same turn,
// all under the per-log file's lock, so that another writer (the flight
// detector, the command-line program) comes before or after it, never in
// between, and neither change is lost. Edits of one file land in the order
// they were asked for.
//
// Lives on the main thread. A write still running when it goes finishes
// (the worker owns its edit); only its report is dropped.
class PerLogFileWrites : public QObject {
    Q_OBJECT

public:
    // Writes the text in place of the file; throws with the reason when it
    // cannot. Runs on a worker.
    using Writer = JsonFileWriter;

    // What an edit made of the file as it found it: the text to write, or
    // nothing when there is nothing to write. Runs on the worker, so it
    // touches nothing the main thread uses meanwhile.
    using Decide = JsonFileTextEdit;
    // Called on the main thread once the edit's turn is over; the result
    // says whether it wrote, declined or failed (with the reason).
    using Done = std::function<void(const JsonFileEditResult& result)>;

    explicit PerLogFileWrites(QObject* parent = nullptr);

    // The default writes atomically, through a link to the file's target.
    void setWriter(Writer writer);

    // Queues an edit of the file at `path`. `decide` and `done` run once each.
    void edit(const std::string& path, Decide decide, Done done);

    // Whether an edit of this file (or of any, without a path) is queued or
    // being written.
    bool isWriting(const std::string& path) const;
    bool isWriting() const;
    // Lands every queued edit of the file before returning. Only for an edit
    // that must be made at once, on this thread, after the ones asked before.
    void finishWrites(const std::string& path);
    void finishWrites();
    // Called on this thread each time finishWrites is about to wait for a
    // write running on a worker: a test holding that write lets it go from
    // here, sure that the wait has begun.
    void onWaitingForWrite(std::function<void()> waiting) { waitingForWrite_ = std::move(waiting); }
    // Calls `then` on this thread, through the event loop, once no edit of
    // the file is queued or being written (at once when none is), for work
    // that must see every edit asked before it without waiting here;
    // nothing is called once `context` is gone.
    void afterWrites(const std::string& path, QObject* context, std::function<void()> then);

private:
    struct Job {
        Decide decide;
        Done done;
    };
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    struct Queue {
        std::deque<Job> jobs;
        std::optional<QFuture<JsonFileEditResult>> running;
        std::uint64_t serial = 0;
        std::vector<Waiting> waiting;
    };

    void startNext(const std::string& path);
    void finishRunning(const std::string& path, std::uint64_t serial);

    Writer writer_;
    std::map<std::string, Queue> queues_;
    std::function<void()> waitingForWrite_;
};

}  // namespace veltrana::app
