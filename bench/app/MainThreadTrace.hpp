#pragma once

// The large-log window benchmark's watch on the main thread: the gaps
// between the ticks of a 1 ms timer, every top-level event's time (on the
// clock and on the core), and, traced, what the thread did in a long gap.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/Support/Format.hpp"

namespace veltrana::bench {

inline qint64 traceThresholdNanoseconds()
{
    static const qint64 threshold = [] {
        const char* env = std::getenv("VELTRANA_BENCH_STALL_TRACE");
        return env ? std::atoll(env) * 1'000'000 : 0;
    }();
    return threshold;
}

inline double traceSeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed() / 1e9;
}

// What the main thread did between two ticks of the stall meter: the
// top-level events it handled and their time, its own time on a core, and
// how often it gave the core up (blocked: a lock, a read, a fault's I/O) or
// was taken off it, and its page faults. A long gap then says whether the
// thread worked through many short events, waited for a lock or the disk,
// or waited for a core.
struct MainThreadTally {
    long long events = 0;
    qint64 inEvents = 0;
};
inline MainThreadTally& mainThreadTally()
{
    static MainThreadTally tally;
    return tally;
}

struct ThreadUsage {
    qint64 core = 0;
    long blocked = 0;
    long preempted = 0;
    long minorFaults = 0;
    long majorFaults = 0;
    long long events = 0;
    qint64 inEvents = 0;
    // Time the thread was ready to run but waited for a core (the system's
    // scheduler statistics; 0 where they are missing).
    qint64 waitedForCore = 0;
    static ThreadUsage now()
    {
        ThreadUsage usage;
        rusage used{};
        getrusage(RUSAGE_THREAD, &used);
        usage.core = static_cast<qint64>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1'000'000'000 +
                     static_cast<qint64>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1000;
        usage.blocked = used.ru_nvcsw;
        usage.preempted = used.ru_nivcsw;
        usage.minorFaults = used.ru_minflt;
        usage.majorFaults = used.ru_majflt;
        usage.events = mainThreadTally().events;
        usage.inEvents = mainThreadTally().inEvents;
        if (std::FILE* stats = std::fopen("/proc/thread-self/schedstat", "r")) {
            long long onCore = 0;
            long long waited = 0;
            if (std::fscanf(stats, "%lld %lld", &onCore, &waited) == 2) usage.waitedForCore = waited;
            std::fclose(stats);
        }
        return usage;
    }
};

// The longest gap between two ticks of a 1 ms timer on the main thread.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (traceThresholdNanoseconds() > 0) {
                const ThreadUsage usage = ThreadUsage::now();
                if (now - last_ > 4 * traceThresholdNanoseconds()) {
                    std::fprintf(stderr,
                                 "[STALL] at %.3f s: %.1f ms between two ticks: %lld events taking %.1f ms, "
                                 "%.1f ms on the core, %.1f ms ready but waiting for a core, %ld blocked, "
                                 "%ld preempted, %ld minor and %ld major faults\n",
                                 traceSeconds(), (now - last_) / 1e6, usage.events - usage_.events,
                                 (usage.inEvents - usage_.inEvents) / 1e6, (usage.core - usage_.core) / 1e6,
                                 (usage.waitedForCore - usage_.waitedForCore) / 1e6, usage.blocked - usage_.blocked,
                                 usage.preempted - usage_.preempted,
                                 usage.minorFaults - usage_.minorFaults, usage.majorFaults - usage_.majorFaults);
                }
                usage_ = usage;
            }
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    double longestMilliseconds() const { return static_cast<double>(longest_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    ThreadUsage usage_;
};

inline qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest single event the main thread handled (top-level only: an
// event handled inside another is part of that one's time), with its
// receiver's class and the event's type, since the last reset.
struct LongestEvent {
    qint64 nanoseconds = 0;
    qint64 coreNanoseconds = 0;
    int type = 0;
    std::string receiver;
    double milliseconds() const { return static_cast<double>(nanoseconds) / 1e6; }
    std::string describe() const
    {
        return cformat("%.1f ms (%.1f ms on the core), event %d for %s", milliseconds(), coreNanoseconds / 1e6, type,
                       receiver.c_str());
    }
};

// The main thread's events by time on the core: on a busy machine an event
// waits for a core in bursts, so one that needs more than about 2 ms of core
// time is the one that passes 16 ms of wall time. Counted from start() to
// stop(), with the receivers (class, event type, a timer's owner) of the
// events over 2 ms.
class CoreTimeCounts {
public:
    static constexpr qint64 kSlice = 2'000'000;
    static constexpr qint64 kFrame = 16'000'000;
    struct Receiver {
        int count = 0;
        qint64 longest = 0;
        qint64 total = 0;
    };
    void start()
    {
        *this = {};
        counting_ = true;
    }
    void stop() { counting_ = false; }
    void note(qint64 core, int type, const char* receiverClass, const char* ownerClass)
    {
        if (!counting_) return;
        ++events_;
        longest_ = std::max(longest_, core);
        if (core <= kSlice) return;
        ++overSlice_;
        if (core > kFrame) ++overFrame_;
        Receiver& receiver = receivers_[cformat("event %d for %s%s%s", type, receiverClass, *ownerClass ? " " : "",
                                                ownerClass)];
        ++receiver.count;
        receiver.longest = std::max(receiver.longest, core);
        receiver.total += core;
    }
    long long events() const { return events_; }
    int overSlice() const { return overSlice_; }
    int overFrame() const { return overFrame_; }
    double longestMilliseconds() const { return longest_ / 1e6; }
    // The receivers with the most core time in events over 2 ms, most first.
    std::vector<std::pair<std::string, Receiver>> top(std::size_t count) const
    {
        std::vector<std::pair<std::string, Receiver>> sorted(receivers_.begin(), receivers_.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
        if (sorted.size() > count) sorted.resize(count);
        return sorted;
    }

private:
    bool counting_ = false;
    long long events_ = 0;
    int overSlice_ = 0;
    int overFrame_ = 0;
    qint64 longest_ = 0;
    std::map<std::string, Receiver> receivers_;
};

// Times every top-level event of the main thread, keeps the longest, and
// notes every one longer than the traced threshold.
class TracingApplication : public QApplication {
public:
    TracingApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override
    {
        // Events of the pool's threads (and their nesting) are not the window's.
        if (QThread::currentThread() != thread() || depth_ > 0) return QApplication::notify(receiver, event);
        const int type = event->type();
        // Read before: the event may delete its receiver (a deferred delete).
        const char* receiverClass = receiver ? receiver->metaObject()->className() : "?";
        // A timer's owner says more than the timer.
        const char* ownerClass = receiver && receiver->parent() && type == QEvent::Timer
                                     ? receiver->parent()->metaObject()->className()
                                     : "";
        ++depth_;
        const qint64 cpuBefore = threadCpuNanoseconds();
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 spent = clock.nsecsElapsed();
        // The thread's own time tells work from waiting for the core.
        const qint64 core = threadCpuNanoseconds() - cpuBefore;
        --depth_;
        ++mainThreadTally().events;
        mainThreadTally().inEvents += spent;
        if (spent > longest_.nanoseconds) longest_ = {spent, core, type, receiverClass};
        coreTimes_.note(core, type, receiverClass, ownerClass);
        if (thresholdNanoseconds_ > 0 && spent > thresholdNanoseconds_) {
            std::fprintf(stderr, "[STALL] at %.3f s: %.1f ms (%.1f ms on the core) in event %d for %s %s\n",
                         traceSeconds(), spent / 1e6, core / 1e6, type, receiverClass, ownerClass);
        }
        return result;
    }
    CoreTimeCounts& coreTimes() { return coreTimes_; }
    static TracingApplication& instance() { return *static_cast<TracingApplication*>(QCoreApplication::instance()); }
    // The longest event since the last call, and a fresh start.
    LongestEvent takeLongestEvent() { return std::exchange(longest_, {}); }

private:
    const qint64 thresholdNanoseconds_ = traceThresholdNanoseconds();
    int depth_ = 0;
    LongestEvent longest_;
    CoreTimeCounts coreTimes_;
};

}  // namespace veltrana::bench
