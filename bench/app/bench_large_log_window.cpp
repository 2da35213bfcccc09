// The whole window on a large log: how soon the sessions are on screen, how
// soon everything is idle, the longest time the main thread could not
// answer (a 1 ms timer on the main thread notes every gap), the longest
// single event it handled (longest_event_ms; the label names its receiver's
// class and the event's type), the peak resident size, and the same after
// three (and ten) reloads, for flight detection over every session and for
// a close.
//
// Every main-thread event from the open to the close is also counted by
// its time on the core (events_over_2ms_core, events_over_16ms_core), and the
// receivers of those over 2 ms are listed on standard error ([EVENTS]): on a
// busy machine an event that needs more than about 2 ms of core time is the
// one that waits for a core past 16 ms.
//
// With VELTRANA_BENCH_STALL_TRACE=<ms> every event the main thread spent
// longer than that on is written to standard error (receiver class, event
// type, and how much of the time the thread ran on a core rather than
// waited for one), to find which handler blocks.
//
// With VELTRANA_BENCH_STOP_AT=fresh|before|closed_first|closed_first_settled|reloaded3|reloaded|closed|closed_again|closed_again_settled the program ends
// at once at that point without freeing anything, so that a heap profiler
// (heaptrack) reports what is still held there as "leaked"; comparing two
// such runs shows what a log leaves behind.
//
// By default a small log is opened and closed before the large one, so that
// what a first open loads once (libraries' pages, fonts, the pool's threads)
// is there already and "before" shows what the large log alone leaves. With
// VELTRANA_BENCH_SMALL_FIRST=0 the large log is the first the window opens:
// fresh window, open, close, as a user does it; the rss_*_fresh figures then
// compare the closed window with the window that had never opened anything.
// Running both ways gives the one-time cost (fresh → after the small log) and
// what the large log leaves on top of it.
//
// With VELTRANA_BENCH_SETTLE=1 the window is also left alone after the first
// close and after the last one until the pool's idle threads have ended
// (their idle time and a little more), and the figures are taken again
// (rss_*_settled): what those threads held in their own caches goes back
// only then.
//
// The log is $VELTRANA_BENCH_LARGE_LOG when set, else POST_422.TLM of the
// shared samples repeated 300 times (about 106 MB) in the temporary folder.
//
// The window is held to the command line: before the window opens, the
// command line's summary run (`korvessarc <log>` with data lines off, in a
// folder of its own) is timed on the same log, best of three, and the
// window's figures are also given as multiples of it (*_x_cli). The program
// is $VELTRANA_BENCH_KORVESSARC when set, else the one built beside this
// benchmark; pin the whole benchmark (`taskset -c 2,3`) and both run on the
// same cores.
#include "BenchHome.hpp"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../BenchSupport.hpp"
#include "MainThreadTrace.hpp"
#include "Core/Support/Format.hpp"
#include "MainView.hpp"
#include "MainWindow.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/BackgroundPool.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;
using veltrana::bench::StallMeter;
using veltrana::bench::TracingApplication;
using veltrana::bench::LongestEvent;
using veltrana::bench::CoreTimeCounts;
using veltrana::bench::traceThresholdNanoseconds;

namespace {

constexpr int kRepeats = 300;
constexpr qint64 kTimeoutMilliseconds = 600000;

std::string sharedFolder()
{
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

std::string largeLogPath()
{
    if (const char* env = std::getenv("VELTRANA_BENCH_LARGE_LOG")) return env;
    const std::filesystem::path sample = std::filesystem::path(sharedFolder()) / "realdata/tlm/POST_422.TLM";
    if (!std::filesystem::exists(sample)) return {};
    return bench::cachedInput("veltrana_bench_POST_422_x300.TLM", [&](const std::string& out) {
        std::ifstream in(sample, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream file(out, std::ios::binary);
        for (int i = 0; i < kRepeats; ++i) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
}

std::string commandLinePath()
{
    if (const char* env = std::getenv("VELTRANA_BENCH_KORVESSARC")) return env;
    return VELTRANA_KORVESSARC;
}

// The command line's summary run on the log, best of three wall-clock
// times in seconds; -1 when it could not run.
double commandLineSummarySeconds(const std::string& log)
{
    QTemporaryDir folder;
    const QString logLink = folder.filePath(QStringLiteral("log.TLM"));
    if (!QFile::link(QString::fromStdString(std::filesystem::absolute(log).string()), logLink)) return -1;
    QFile config(folder.filePath(QStringLiteral("KorvessaRC.json")));
    if (!config.open(QIODevice::WriteOnly)) return -1;
    config.write(R"({"version": "1.0", "outputSettings": {"format": "text", "messageTypes": )"
                 R"({"DATA": {"enabled": false, "destination": "console"}}}})");
    config.close();
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QProcess program;
        program.setWorkingDirectory(folder.path());
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        program.start(QString::fromStdString(commandLinePath()), {QStringLiteral("log.TLM")});
        if (!program.waitForFinished(static_cast<int>(kTimeoutMilliseconds)) ||
            program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
            return -1;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (best < 0 || seconds < best) best = seconds;
    }
    return best;
}

bool settles()
{
    const char* env = std::getenv("VELTRANA_BENCH_SETTLE");
    return env != nullptr && std::string(env) == "1";
}

bool smallFirst()
{
    const char* env = std::getenv("VELTRANA_BENCH_SMALL_FIRST");
    return env == nullptr || std::string(env) != "0";
}

// A small log of the shared samples, opened and closed before the large one.
std::string smallLogPath()
{
    const std::filesystem::path sample = std::filesystem::path(sharedFolder()) / "realdata/tlm/POST_422.TLM";
    return std::filesystem::exists(sample) ? sample.string() : std::string();
}

// Answers the open panels with the working folder, then the log.
class BenchServices : public ApplicationServices {
public:
    std::deque<QString> openPanelAnswers;
    QStringList runOpenPanel(const OpenPanelRequest&) override
    {
        if (openPanelAnswers.empty()) return {};
        const QString answer = openPanelAnswers.front();
        openPanelAnswers.pop_front();
        return {answer};
    }
    std::optional<QString> runSavePanel(const SavePanelRequest&) override { return std::nullopt; }
    int runAlert(const AlertRequest&) override { return 0; }
    bool openExternally(const QUrl&) override { return false; }
    bool openWithApplication(const QString&, const QString&) override { return false; }
};


// Runs the event loop until the pool's idle threads have ended and what
// the window does after that has run; the longest stall on the way.
double settle()
{
    StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    const qint64 until = std::max(QThreadPool::globalInstance()->expiryTimeout(), backgroundPool().expiryTimeout()) + 4000;
    while (clock.elapsed() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return stalls.longestMilliseconds();
}

bool windowBusy(const TelemetryViewModel& viewModel)
{
    return viewModel.log().isReadRunning() || viewModel.isProcessing() || viewModel.log().isLoadingMapTrack() ||
           viewModel.levels().isWritingPerLogFiles() || backgroundPool().activeThreadCount() > 0 ||
           awaitedPool().activeThreadCount() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0;
}

struct OpeningFigures {
    double sessionsSeconds = -1;
    double idleSeconds = -1;
};

// Runs the event loop from `start` until the window is idle, noting when
// the sessions reached the pages.
OpeningFigures waitForOpening(TelemetryViewModel& viewModel, const std::function<void()>& start)
{
    OpeningFigures figures;
    QElapsedTimer clock;
    const QMetaObject::Connection published = QObject::connect(&viewModel.log(), &TelemetryLog::isParsedChanged, [&] {
        if (viewModel.log().isParsed() && figures.sessionsSeconds < 0) figures.sessionsSeconds = clock.nsecsElapsed() / 1e9;
    });
    // Traced: when each step of the read began, to see where the time goes.
    QMetaObject::Connection steps;
    if (traceThresholdNanoseconds() > 0) {
        steps = QObject::connect(&viewModel, &TelemetryViewModel::processingStatusChanged, [&] {
            std::fprintf(stderr, "[STEP] at %.3f s: %s\n", clock.nsecsElapsed() / 1e9,
                         viewModel.processingStatus().toUtf8().constData());
        });
    }
    // The loop sleeps until an event comes, as the window's own loop does:
    // spinning here took one of the two pinned cores from the readers and
    // the stall meter's ticks waited behind the spinning. The waker bounds
    // the sleep, since the pool's threads end without posting an event.
    QTimer waker;
    waker.setInterval(2);
    waker.start();
    clock.start();
    start();
    qint64 idleSince = -1;
    while (clock.elapsed() < kTimeoutMilliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (windowBusy(viewModel)) {
            idleSince = -1;
            continue;
        }
        if (idleSince < 0) idleSince = clock.nsecsElapsed();
        // Idle counts from the first moment nothing was left to do, once
        // it has held for a while (a queued step may still follow).
        if (clock.nsecsElapsed() - idleSince > 200'000'000) break;
        QThread::msleep(1);
    }
    QObject::disconnect(published);
    QObject::disconnect(steps);
    if (idleSince >= 0) figures.idleSeconds = idleSince / 1e9;
    return figures;
}

// Copies the memory map of the process to $VELTRANA_BENCH_SMAPS_DIR/<point>.smaps
// when that is set (to see which mappings grew), then ends the program
// here when VELTRANA_BENCH_STOP_AT names this point.
void stopIfAsked(const char* point)
{
    if (const char* folder = std::getenv("VELTRANA_BENCH_SMAPS_DIR")) {
        std::ifstream in("/proc/self/smaps", std::ios::binary);
        std::ofstream(std::string(folder) + "/" + point + ".smaps", std::ios::binary) << in.rdbuf();
#if defined(__GLIBC__)
        // Per arena: what is in use, what is free and where (the top of
        // each arena, its bins), to tell live blocks from held free pages.
        if (FILE* info = std::fopen((std::string(folder) + "/" + point + ".malloc.xml").c_str(), "w")) {
            malloc_info(0, info);
            std::fclose(info);
        }
#endif
    }
    const char* wanted = std::getenv("VELTRANA_BENCH_STOP_AT");
    if (wanted == nullptr || std::string(wanted) != point) return;
    std::fflush(nullptr);
    std::_Exit(0);
}

// A /proc/self/status value without a unit (read as kB, so scaled back).
long long procStatusCount(const char* key) { return bench::procStatusBytes(key) / 1024; }

double megabytes(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Bytes the program's live heap blocks take (what the allocator holds free
// is not counted); -1 where the allocator does not say.
long long heapInUse()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

void BM_LargeLogWindow(benchmark::State& state)
{
    const std::string log = largeLogPath();
    if (log.empty()) {
        state.SkipWithError("no large log: set VELTRANA_BENCH_LARGE_LOG or VELTRANA_SHARED_DIR");
        return;
    }
    const double logMB = megabytes(static_cast<long long>(std::filesystem::file_size(log)));
    const double cliSeconds = commandLineSummarySeconds(log);
    if (cliSeconds < 0) state.SkipWithError("the command line's summary run failed");
    for (auto _ : state) {
        QTemporaryDir workingFolder;
        BenchServices services;
        MainWindow window(services);
        window.show();
        TelemetryViewModel& viewModel = window.mainView().viewModel();
        waitForOpening(viewModel, [] {});
        StallMeter stalls;
        // Opens a log as the user does: the working folder, then the file.
        const auto openLog = [&](const std::string& path) {
            services.openPanelAnswers = {workingFolder.path(), QString::fromStdString(path)};
            return waitForOpening(viewModel, [&] {
                viewModel.log().selectWorkingDirectory();
                viewModel.log().setInputSource(InputSource::spektrum);
                viewModel.log().selectFile();
            });
        };

        const long long rssFresh = bench::procStatusBytes("VmRSS");
        const long long heapFresh = heapInUse();
        const long long anonFresh = bench::procStatusBytes("RssAnon");
        const long long fileFresh = bench::procStatusBytes("RssFile");
        const long long threadsFresh = procStatusCount("Threads");
        stopIfAsked("fresh");
        // A small log opened and closed first: what the first open loads
        // once (libraries, fonts, glyphs, the pool's threads) is then already
        // there, and what the large log leaves behind shows on its own.
        const std::string smallLog = smallFirst() ? smallLogPath() : std::string();
        if (!smallLog.empty()) {
            openLog(smallLog);
            waitForOpening(viewModel, [&] { viewModel.log().closeFile(); });
        }
        stopIfAsked("before");

        const long long rssBefore = bench::procStatusBytes("VmRSS");
        const long long heapBefore = heapInUse();
        const long long anonBefore = bench::procStatusBytes("RssAnon");
        const long long fileBefore = bench::procStatusBytes("RssFile");
        bench::resetPeakRss();
        stalls.start();
        TracingApplication::instance().takeLongestEvent();
        CoreTimeCounts& coreTimes = TracingApplication::instance().coreTimes();
        coreTimes.start();
        const OpeningFigures open = openLog(log);
        const double openStall = stalls.longestMilliseconds();
        const LongestEvent openEvent = TracingApplication::instance().takeLongestEvent();
        const long long openPeak = bench::procStatusBytes("VmHWM");
        if (!viewModel.log().isParsed()) state.SkipWithError("the log was not read");
        // Closed straight away, as a user who opened the log and closed it:
        // with VELTRANA_BENCH_SMALL_FIRST=0 this is the window that never
        // held another log. It is then opened again for the reloads.
        waitForOpening(viewModel, [&] { viewModel.log().closeFile(); });
        const long long rssFirstClose = bench::procStatusBytes("VmRSS");
        const long long heapFirstClose = heapInUse();
        const long long anonFirstClose = bench::procStatusBytes("RssAnon");
        const long long fileFirstClose = bench::procStatusBytes("RssFile");
        stopIfAsked("closed_first");
        double settledFirstStall = -1;
        long long rssFirstSettled = -1;
        long long threadsFirstSettled = -1;
        if (settles()) {
            settledFirstStall = settle();
            rssFirstSettled = bench::procStatusBytes("VmRSS");
            threadsFirstSettled = procStatusCount("Threads");
            stopIfAsked("closed_first_settled");
        }
        openLog(log);

        bench::resetPeakRss();
        stalls.start();
        TracingApplication::instance().takeLongestEvent();
        OpeningFigures reload;
        for (int i = 0; i < 3; ++i) reload = waitForOpening(viewModel, [&] { viewModel.log().reloadFile(); });
        const double reloadStall = stalls.longestMilliseconds();
        const long long reloadPeak = bench::procStatusBytes("VmHWM");
        const long long rssAfterReloads = bench::procStatusBytes("VmRSS");
        const long long heapAfterReloads = heapInUse();
        stopIfAsked("reloaded3");
        for (int i = 3; i < 10; ++i) waitForOpening(viewModel, [&] { viewModel.log().reloadFile(); });
        const double tenReloadsStall = stalls.longestMilliseconds();
        const LongestEvent reloadEvent = TracingApplication::instance().takeLongestEvent();
        const long long rssAfterTenReloads = bench::procStatusBytes("VmRSS");
        const long long heapAfterTenReloads = heapInUse();
        stopIfAsked("reloaded");

        stalls.start();
        TracingApplication::instance().takeLongestEvent();
        const OpeningFigures detection = waitForOpening(viewModel, [&] { viewModel.detection().detectFlights(); });
        const double detectionStall = stalls.longestMilliseconds();
        const LongestEvent detectionEvent = TracingApplication::instance().takeLongestEvent();

        stalls.start();
        const OpeningFigures closing = waitForOpening(viewModel, [&] { viewModel.log().closeFile(); });
        const double closeStall = stalls.longestMilliseconds();
        const LongestEvent closeEvent = TracingApplication::instance().takeLongestEvent();
        coreTimes.stop();
        const long long rssAfterClose = bench::procStatusBytes("VmRSS");
        const long long heapAfterClose = heapInUse();
        const long long anonAfterClose = bench::procStatusBytes("RssAnon");
        const long long fileAfterClose = bench::procStatusBytes("RssFile");
        const long long threadsAfterClose = procStatusCount("Threads");
        stopIfAsked("closed");
        const double consoleLines = static_cast<double>(viewModel.consoleLogger()->lineCount());
        const double consoleCharacters = static_cast<double>(viewModel.consoleLogger()->characterCount());

        // A second open and close: what the first left behind and a second
        // reuses (caches that fill once) does not grow.
        openLog(log);
        waitForOpening(viewModel, [&] { viewModel.log().closeFile(); });
        const long long rssAfterSecondClose = bench::procStatusBytes("VmRSS");
        const long long heapAfterSecondClose = heapInUse();
        stopIfAsked("closed_again");
        double settledStall = -1;
        long long rssSettled = -1;
        if (settles()) {
            settledStall = settle();
            rssSettled = bench::procStatusBytes("VmRSS");
            stopIfAsked("closed_again_settled");
        }

        state.counters["log_MB"] = logMB;
        // The figures the window is held to, as multiples of the command line.
        const double worstStall = std::max({openStall, tenReloadsStall, detectionStall, closeStall});
        state.counters["cli_summary_s"] = cliSeconds;
        state.counters["idle_x_cli"] = open.idleSeconds / cliSeconds;
        state.counters["sessions_x_cli"] = open.sessionsSeconds / cliSeconds;
        state.counters["reload3_idle_x_cli"] = reload.idleSeconds / cliSeconds;
        state.counters["worst_stall_ms"] = worstStall;
        // The longest single event the main thread handled in the same runs;
        // the label says which receiver and event type it was.
        const LongestEvent worstEvent = std::max({openEvent, reloadEvent, detectionEvent, closeEvent},
                                                 [](const LongestEvent& a, const LongestEvent& b) {
                                                     return a.nanoseconds < b.nanoseconds;
                                                 });
        state.counters["longest_event_ms"] = worstEvent.milliseconds();
        state.counters["longest_event_core_ms"] = worstEvent.coreNanoseconds / 1e6;
        // Every event from the open to the close (the first close and the
        // open before the reloads included), by time on the core.
        state.counters["events"] = static_cast<double>(coreTimes.events());
        state.counters["events_over_2ms_core"] = coreTimes.overSlice();
        state.counters["events_over_16ms_core"] = coreTimes.overFrame();
        state.counters["most_core_in_one_event_ms"] = coreTimes.longestMilliseconds();
        std::fprintf(stderr, "[EVENTS] %lld main-thread events, %d over 2 ms on the core, %d over 16 ms; most: %.1f ms\n",
                     coreTimes.events(), coreTimes.overSlice(), coreTimes.overFrame(), coreTimes.longestMilliseconds());
        for (const auto& [name, receiver] : coreTimes.top(15)) {
            std::fprintf(stderr, "[EVENTS] %5d over 2 ms, longest %6.1f ms, total %7.1f ms on the core: %s\n",
                         receiver.count, receiver.longest / 1e6, receiver.total / 1e6, name.c_str());
        }
        state.counters["open_longest_event_ms"] = openEvent.milliseconds();
        state.counters["reload10_longest_event_ms"] = reloadEvent.milliseconds();
        state.counters["detect_longest_event_ms"] = detectionEvent.milliseconds();
        state.counters["close_longest_event_ms"] = closeEvent.milliseconds();
        state.SetLabel("longest event: " + worstEvent.describe());
        state.counters["reload3_peak_x_open"] = static_cast<double>(reloadPeak) / static_cast<double>(openPeak);
        state.counters["sessions_s"] = open.sessionsSeconds;
        state.counters["idle_s"] = open.idleSeconds;
        state.counters["stall_ms"] = openStall;
        state.counters["peak_MB"] = megabytes(openPeak);
        state.counters["peak_x_log"] = megabytes(openPeak) / logMB;
        state.counters["reload3_sessions_s"] = reload.sessionsSeconds;
        state.counters["reload3_idle_s"] = reload.idleSeconds;
        state.counters["reload3_stall_ms"] = reloadStall;
        state.counters["reload3_peak_MB"] = megabytes(reloadPeak);
        state.counters["reload3_rss_MB"] = megabytes(rssAfterReloads);
        state.counters["reload3_heap_MB"] = megabytes(heapAfterReloads);
        state.counters["reload10_stall_ms"] = tenReloadsStall;
        state.counters["reload10_rss_MB"] = megabytes(rssAfterTenReloads);
        state.counters["reload10_heap_MB"] = megabytes(heapAfterTenReloads);
        state.counters["detect_idle_s"] = detection.idleSeconds;
        state.counters["detect_stall_ms"] = detectionStall;
        state.counters["close_idle_s"] = closing.idleSeconds;
        state.counters["close_stall_ms"] = closeStall;
        state.counters["rss_fresh_MB"] = megabytes(rssFresh);
        state.counters["heap_fresh_MB"] = megabytes(heapFresh);
        state.counters["rss_before_MB"] = megabytes(rssBefore);
        state.counters["small_first"] = smallLog.empty() ? 0 : 1;
        state.counters["rss_closed_first_MB"] = megabytes(rssFirstClose);
        state.counters["heap_closed_first_MB"] = megabytes(heapFirstClose);
        state.counters["rss_anon_closed_first_MB"] = megabytes(anonFirstClose);
        state.counters["rss_file_closed_first_MB"] = megabytes(fileFirstClose);
        state.counters["closed_first_vs_fresh_pct"] = 100.0 * (static_cast<double>(rssFirstClose) / rssFresh - 1.0);
        state.counters["closed_first_vs_before_pct"] = 100.0 * (static_cast<double>(rssFirstClose) / rssBefore - 1.0);
        if (settles()) {
            state.counters["rss_closed_first_settled_MB"] = megabytes(rssFirstSettled);
            state.counters["closed_first_settled_vs_fresh_pct"] =
                100.0 * (static_cast<double>(rssFirstSettled) / rssFresh - 1.0);
            state.counters["threads_closed_first_settled"] = static_cast<double>(threadsFirstSettled);
            state.counters["rss_closed_again_settled_MB"] = megabytes(rssSettled);
            state.counters["settle_stall_ms"] = std::max(settledFirstStall, settledStall);
        }
        state.counters["closed_vs_fresh_pct"] = 100.0 * (static_cast<double>(rssAfterClose) / rssFresh - 1.0);
        state.counters["closed_vs_before_pct"] = 100.0 * (static_cast<double>(rssAfterClose) / rssBefore - 1.0);
        state.counters["rss_anon_fresh_MB"] = megabytes(anonFresh);
        state.counters["rss_file_fresh_MB"] = megabytes(fileFresh);
        state.counters["threads_fresh"] = static_cast<double>(threadsFresh);
        state.counters["threads_closed"] = static_cast<double>(threadsAfterClose);
        state.counters["rss_closed_MB"] = megabytes(rssAfterClose);
        state.counters["rss_closed_again_MB"] = megabytes(rssAfterSecondClose);
        state.counters["rss_anon_before_MB"] = megabytes(anonBefore);
        state.counters["rss_anon_closed_MB"] = megabytes(anonAfterClose);
        state.counters["rss_file_before_MB"] = megabytes(fileBefore);
        state.counters["rss_file_closed_MB"] = megabytes(fileAfterClose);
        state.counters["console_lines_closed"] = consoleLines;
        state.counters["console_chars_closed"] = consoleCharacters;
        state.counters["heap_before_MB"] = megabytes(heapBefore);
        state.counters["heap_closed_MB"] = megabytes(heapAfterClose);
        state.counters["heap_closed_again_MB"] = megabytes(heapAfterSecondClose);
    }
}
BENCHMARK(BM_LargeLogWindow)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return veltrana::bench::runBenchmarksInThrowawayHome<TracingApplication>(argc, argv, QStringLiteral("bench_large_log_window"));
}
