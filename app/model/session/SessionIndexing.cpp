#include "model/session/SessionIndexing.hpp"
#include "model/support/Elapsed.hpp"
#include "model/support/ThreadHandOff.hpp"

#include <QThread>
#include <QThreadPool>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace veltrana::app {

namespace {

using Clock = std::chrono::steady_clock;

// Blocks of consecutive sessions handed out in turn to whichever thread
// asks next, each a share of the sessions still left: large blocks while
// many are left keep the hand-out cheap, and the last ones, of a session
// or two, leave no thread alone with a long block while the others wait
// (fixed blocks of an eighth of the sessions kept one core idle for a
// block's length at the end).
class SessionBlocks {
public:
    SessionBlocks(std::size_t sessionCount, std::size_t threadCount)
        : count_(sessionCount), shares_(std::max<std::size_t>(1, threadCount) * 2) {}

    // Indexes blocks until none is left, or another block failed.
    template <class Work>
    void drain(Work&& work) {
        for (;;) {
            std::size_t first = next_.load();
            std::size_t size = 0;
            do {
                if (first >= count_) return;
                size = std::max<std::size_t>(1, (count_ - first) / shares_);
            } while (!next_.compare_exchange_weak(first, first + size));
            if (failed_.load()) return;
            const std::size_t last = first + size;
            try {
                for (std::size_t i = first; i < last; ++i) work(i);
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
                failed_.store(true);
                return;
            }
        }
    }

    void helperStarted() {
        std::lock_guard lock(mutex_);
        ++helpers_;
    }
    void helperDone() {
        std::lock_guard lock(mutex_);
        --helpers_;
        if (helpers_ == 0) done_.notify_all();
    }
    // Waits for the helpers that started, then raises the first failure.
    void finish() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return helpers_ == 0; });
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    const std::size_t count_;
    const std::size_t shares_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    int helpers_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

IndexedSession indexOneSession(const TelemetrySessionProtocol& session, const SessionSummaryInputs& inputs) {
    IndexedSession indexed;
    indexed.number = session.sessionNumber();
    const TelemetryParserProtocol& parser = *inputs.parser;

    Clock::time_point start = Clock::now();
    const veltrana::SessionRecords records = parser.getSessionRecords(indexed.number);
    indexed.recordCount = records.size();
    indexed.sensors = groupRecordsBySensor(records);
    indexed.indexSeconds = secondsSince(start);

    start = Clock::now();
    indexed.info = makeCachedSessionInfo(&session, records);
    std::optional<bool> usableGPS;
    indexed.summary = computeSessionSummary(indexed.number, indexed.sensors, inputs, usableGPS);
    indexed.cacheSeconds = secondsSince(start);

    // The summary's pass over the fixes settles the GPS when it reads them;
    // only a session whose summary reads none has them read for it.
    start = Clock::now();
    indexed.gpsValid = usableGPS ? *usableGPS : sessionHasUsableGPS(parser, indexed.sensors);
    indexed.validitySeconds = secondsSince(start);
    return indexed;
}

IndexedSession indexedEmptySession(int number) {
    IndexedSession indexed;
    indexed.number = number;
    indexed.info = emptySessionInfo();
    indexed.summary.sessionNumber = number;
    return indexed;
}

const CachedSessionInfo& emptySessionInfo() {
    static const CachedSessionInfo info = makeCachedSessionInfo(nullptr, {});
    return info;
}

namespace {

// Whether a session's share is all that indexedEmptySession gives, so that
// nothing need be kept of it.
bool isEmptySession(const IndexedSession& indexed) {
    return indexed.recordCount == 0 && indexed.sensors.empty() && !indexed.gpsValid &&
           indexed.info == emptySessionInfo() && indexed.summary.totalRecords == 0 &&
           indexed.summary.sensors.empty() && indexed.summary.sessionNumber == indexed.number;
}

// The processors this process may run on: a pinned window (or one in a
// container) given two of eight gains nothing from eight threads, and
// they would crowd out the main thread.
int usableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, QThread::idealThreadCount());
}

}  // namespace

QThreadPool& sessionIndexingPool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(usableProcessors());
        return true;
    }();
    (void)sized;
    return pool;
}

IndexedSessions indexSessions(const SessionSummaryInputs& inputs, QThreadPool& pool) {
    const std::span<const TelemetrySessionProtocol* const> sessions = inputs.sessions;
    IndexedSessions result;
    result.sessions.resize(sessions.size());
    if (sessions.empty() || !inputs.parser) {
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            result.sessions[i] = std::make_unique<IndexedSession>(IndexedSession{});
        }
        return result;
    }
    // The summaries' row names are the same for every session.
    std::vector<ParameterSummary> rowNames;
    SessionSummaryInputs shared = inputs;
    if (!shared.rowNames) {
        rowNames = summaryRowNames(inputs);
        shared.rowNames = &rowNames;
    }

    // The caller counts as one of the threads; the pool's free threads join it.
    const std::size_t helpers = static_cast<std::size_t>(std::max(0, pool.maxThreadCount() - 1));
    auto blocks = std::make_shared<SessionBlocks>(sessions.size(), helpers + 1);
    // Each slot is written by the one thread that took its block.
    std::atomic<double> emptyIndex{0.0};
    std::atomic<double> emptyValidity{0.0};
    std::atomic<double> emptyCache{0.0};
    const auto work = [&](std::size_t i) {
        IndexedSession indexed = indexOneSession(*sessions[i], shared);
        if (isEmptySession(indexed)) {
            emptyIndex.fetch_add(indexed.indexSeconds, std::memory_order_relaxed);
            emptyValidity.fetch_add(indexed.validitySeconds, std::memory_order_relaxed);
            emptyCache.fetch_add(indexed.cacheSeconds, std::memory_order_relaxed);
        } else {
            result.sessions[i] = std::make_unique<IndexedSession>(std::move(indexed));
        }
    };
    for (std::size_t h = 0; h < std::min(helpers, sessions.size() - 1); ++h) {
        blocks->helperStarted();
        // A helper the pool cannot start now is not waited for: the blocks
        // it would have taken are taken by the threads that run.
        const bool started = tryStartHandedOff(pool, [blocks, work] {
            giveWayToTheWindow();
            blocks->drain(work);
            blocks->helperDone();
        });
        if (!started) {
            blocks->helperDone();
            break;
        }
    }
    blocks->drain(work);
    blocks->finish();
    result.emptyIndexSeconds = emptyIndex.load();
    result.emptyValiditySeconds = emptyValidity.load();
    result.emptyCacheSeconds = emptyCache.load();
    return result;
}

}  // namespace veltrana::app
