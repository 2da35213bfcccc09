#include "model/config/PerLogFileWrites.hpp"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "Core/Support/AtomicFileWriter.hpp"
#include "model/support/ThreadHandOff.hpp"

namespace veltrana::app {
namespace {

// What an edit saw of the file: the same again means nobody wrote it since.
std::string fingerprint(const JsonFileContent& content)
{
    std::string seen = std::to_string(static_cast<int>(content.state)) + '\n';
    return seen + (content.state == JsonFileState::object ? AtomicFileWriter::jsonText(content.root) : content.problem);
}

}  // namespace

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
        if (!queue.running) {
            // A turn being decided further up this thread's stack.
            if (queue.deciding) return;
            startNext(path);
            continue;
        }
        queue.running->waitForFinished();
        finishRunning(path, queue.serial);
    }
}

void PerLogFileWrites::finishWrites()
{
    for (bool again = true; again;) {
        again = false;
        for (const auto& [path, queue] : queues_) {
            if (!queue.running && queue.jobs.empty()) continue;
            const std::string writing = path;  // the map may grow meanwhile
            finishWrites(writing);
            again = true;
            break;
        }
    }
}

void PerLogFileWrites::startNext(const std::string& path)
{
    Queue& queue = queues_[path];
    if (queue.deciding) return;  // the loop below takes the new edit in its turn
    queue.deciding = true;
    while (!queue.running && !queue.jobs.empty()) {
        JsonFileContent content = readJsonFile(path);
        const std::string seen = fingerprint(content);
        std::optional<std::string> text;
        JsonFileEditResult result;
        try {
            text = queue.jobs.front().decide(content);
        } catch (const std::exception& error) {
            result.outcome = JsonFileEditResult::Outcome::failed;
            result.error = error.what();
        }
        if (!text) {
            Job job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
            if (job.done) job.done(result);
            continue;
        }
        const std::uint64_t serial = ++queue.serial;
        queue.running = runHandedOff([path, text = std::move(*text), seen, writer = writer_] {
            Outcome outcome;
            const PerLogFileEditLock lock(path);
            if (fingerprint(readJsonFile(path)) != seen) {
                outcome.changedMeanwhile = true;
                return outcome;
            }
            try {
                writer(path, text);
                outcome.result.outcome = JsonFileEditResult::Outcome::written;
            } catch (const std::exception& error) {
                outcome.result.outcome = JsonFileEditResult::Outcome::failed;
                outcome.result.error = error.what();
            }
            return outcome;
        });
        auto* watcher = new QFutureWatcher<Outcome>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, serial] {
            watcher->deleteLater();
            finishRunning(path, serial);
        });
        watcher->setFuture(*queue.running);
    }
    queue.deciding = false;
}

void PerLogFileWrites::finishRunning(const std::string& path, std::uint64_t serial)
{
    Queue& queue = queues_[path];
    if (!queue.running || queue.serial != serial) return;  // already finished by finishWrites
    takeOverResult(*queue.running);
    const Outcome outcome = queue.running->result();
    queue.running.reset();
    if (!outcome.changedMeanwhile) {
        Job job = std::move(queue.jobs.front());
        queue.jobs.pop_front();
        if (job.done) job.done(outcome.result);
    }
    // Otherwise the same edit is decided again over what the file holds now.
    startNext(path);
}

}  // namespace veltrana::app
