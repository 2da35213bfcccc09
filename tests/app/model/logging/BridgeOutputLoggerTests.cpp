#include "model/logging/BridgeOutputLogger.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/logging/LoggingTestSupport.hpp"
#include "model/support/MainThreadPost.hpp"
#include "synth/SyntheticFlight.hpp"

namespace veltrana::app {
namespace {

// A console whose core logger writes <home>/flight_log.txt for every type.
std::shared_ptr<ConsoleLogger> bridgeTestConsoleWithLogFile()
{
    auto console = std::make_shared<ConsoleLogger>();
    console->setWorkingDirectory(apptest::testHome());
    console->setInputFileBaseName(QStringLiteral("flight"));
    console->setConfigurationManager(apptest::loggingConfigRoutingEverythingToFile());
    return console;
}

QString bridgeTestLogFilePath() { return QDir(apptest::testHome()).filePath(QStringLiteral("flight_log.txt")); }

TEST(BridgeOutputLogger, LinesFromSeveralThreadsReachConsoleAndLogFileOnceInTheirOrder)
{
    auto console = bridgeTestConsoleWithLogFile();
    auto bridge = BridgeOutputLogger::create(console);
    EXPECT_EQ(bridge->workingDirectory, console->getCoreLogger().workingDirectory);
    EXPECT_EQ(bridge->inputFileBaseName, console->getCoreLogger().inputFileBaseName);

    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([bridge, t] {
            for (int i = 0; i < kLines; ++i) {
                std::string line = "t";
                line += std::to_string(t);
                line += " line ";
                line += std::to_string(i);
                bridge->log(line, LogCategory::info);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    const auto shownLines = [&] { return console->output().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    ASSERT_TRUE(apptest::loggingTestProcessEventsUntil([&] { return shownLines().size() >= kThreads * kLines; }));

    const QStringList shown = shownLines();
    EXPECT_EQ(shown.size(), kThreads * kLines);
    console->getCoreLogger().closeFile();
    QStringList fileLines = apptest::loggingTestReadFile(bridgeTestLogFilePath()).split(QLatin1Char('\n'));
    for (int t = 0; t < kThreads; ++t) {
        // Each thread's lines in its logging order, each once, in both places.
        int nextShown = 0;
        int nextInFile = 0;
        for (const QString& line : shown) {
            if (line.startsWith(QStringLiteral("t%1 ").arg(t))) {
                EXPECT_EQ(line, QStringLiteral("t%1 line %2").arg(t).arg(nextShown));
                ++nextShown;
            }
        }
        for (const QString& line : fileLines) {
            if (line.startsWith(QStringLiteral("[INFO] t%1 ").arg(t))) {
                EXPECT_EQ(line, QStringLiteral("[INFO] t%1 line %2").arg(t).arg(nextInFile));
                ++nextInFile;
            }
        }
        EXPECT_EQ(nextShown, kLines);
        EXPECT_EQ(nextInFile, kLines);
    }
    // The bridge never started the file afresh: one header block, the core logger's.
    EXPECT_EQ(fileLines.count(QString(80, QLatin1Char('='))), 2);
}

// The main thread takes a worker's batch while the worker still logs: the
// lines after it go into the next batch, none is lost or doubled, and a
// worker's lines reach the console before the work it posts after them.
TEST(BridgeOutputLogger, BatchesTakenWhileWorkersLogLoseNoLineAndComeBeforeTheirLaterCalls)
{
    auto console = std::make_shared<ConsoleLogger>();
    console->setConsoleFilter([](LogCategory) { return true; });
    auto bridge = BridgeOutputLogger::create(console);
    constexpr int kThreads = 3;
    constexpr int kLines = 3000;
    std::atomic<int> finished = 0;
    std::vector<int> linesShownWhenDone(kThreads, -1);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                // Appended piece by piece: GCC 12 at -O3 warns falsely on "literal" + std::string.
                std::string line = "t";
                line += std::to_string(t);
                line += " line ";
                line += std::to_string(i);
                bridge->log(line, LogCategory::info);
                // Now and then the worker lets the main thread catch up.
                if (i % 97 == 0) std::this_thread::yield();
            }
            postToMainThread([&, t] {
                const QString prefix = QStringLiteral("t%1 ").arg(t);
                int shown = 0;
                for (const QString& line : console->output().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    if (line.startsWith(prefix)) ++shown;
                linesShownWhenDone[static_cast<std::size_t>(t)] = shown;
            });
            ++finished;
        });
    }
    // The main thread delivers while the workers log.
    int rounds = 0;
    while (finished < kThreads || rounds == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ++rounds;
    }
    for (std::thread& worker : workers) worker.join();
    ASSERT_TRUE(apptest::loggingTestProcessEventsUntil([&] {
        return std::find(linesShownWhenDone.begin(), linesShownWhenDone.end(), -1) == linesShownWhenDone.end();
    }));
    const QStringList shown = console->output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(shown.size(), kThreads * kLines);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(linesShownWhenDone[static_cast<std::size_t>(t)], kLines) << "thread " << t;
        int next = 0;
        for (const QString& line : shown) {
            if (!line.startsWith(QStringLiteral("t%1 ").arg(t))) continue;
            ASSERT_EQ(line, QStringLiteral("t%1 line %2").arg(t).arg(next)) << "thread " << t;
            ++next;
        }
        EXPECT_EQ(next, kLines);
    }
}

// A worker that logs faster than the main thread shows its lines waits for
// it once it is a bounded number of batches ahead, instead of queueing them
// all; every line still arrives, in order.
TEST(BridgeOutputLogger, AWorkerGetsOnlySoFarAheadOfTheMainThread)
{
    auto console = std::make_shared<ConsoleLogger>();
    console->setConsoleFilter([](LogCategory) { return true; });
    auto bridge = BridgeOutputLogger::create(console);
    constexpr int kAhead = static_cast<int>(BridgeOutputLogger::kBatchesAhead * BridgeOutputLogger::kLinesPerBatch);
    constexpr int kLines = kAhead * 5 / 4;
    static_assert(kLines <= ConsoleLogger::kDefaultMaxLines);
    std::atomic<int> logged = 0;
    // The lines the worker had logged when it began to wait, taken on the
    // worker itself: the wait ends on its own after a stall, so a main thread
    // slow to look (a busy machine) would count lines logged after it.
    std::mutex mutex;
    std::condition_variable began;
    std::optional<int> loggedAtWait;
    bridge->onWaitingForMainThread([&] {
        std::lock_guard lock(mutex);
        if (!loggedAtWait) loggedAtWait = logged.load();
        began.notify_all();
    });
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            bridge->log("line " + std::to_string(i), LogCategory::info);
            ++logged;
        }
    });
    // The main thread takes nothing until the worker waits for it.
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(began.wait_for(lock, std::chrono::minutes(2), [&] { return loggedAtWait.has_value(); }))
            << "the worker never waited, " << logged.load() << " lines logged";
    }
    EXPECT_GE(*loggedAtWait, kAhead);
    EXPECT_LE(*loggedAtWait, kAhead + static_cast<int>(BridgeOutputLogger::kLinesPerBatch));

    while (logged < kLines) QCoreApplication::processEvents(QEventLoop::AllEvents);
    worker.join();
    const auto shownLines = [&] { return console->output().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    ASSERT_TRUE(apptest::loggingTestProcessEventsUntil([&] { return shownLines().size() >= kLines; }));
    const QStringList shown = shownLines();
    ASSERT_EQ(shown.size(), kLines);
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(shown[i], QStringLiteral("line %1").arg(i));
}

// A turn of the main thread's event loop shows every event posted before
// it began, so what a worker queued while the window was busy elsewhere is
// shown in one go before the window answers anything again. However far
// ahead a worker is, one turn shows no more of its lines than fit in a
// frame (about 80 microseconds each on the main thread, more on a busy
// machine); 8,000 at once held the window still for seconds.
TEST(BridgeOutputLogger, OneTurnOfTheEventLoopShowsAtMostAFrameOfAWorkersLines)
{
    constexpr int kFrameOfLines = 256;
    auto console = std::make_shared<ConsoleLogger>();
    console->setConsoleFilter([](LogCategory) { return true; });
    auto bridge = BridgeOutputLogger::create(console);
    // The worker is held where it begins to wait for the main thread, so
    // nothing more is queued until the turn has been taken.
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    bool turnTaken = false;
    bridge->onWaitingForMainThread([&] {
        std::unique_lock lock(mutex);
        waiting = true;
        changed.notify_all();
        changed.wait(lock, [&] { return turnTaken; });
    });
    // Enough for the worker to reach its bound, whatever the bound is.
    const int lines = std::max(kFrameOfLines * 4, static_cast<int>((BridgeOutputLogger::kBatchesAhead + 2) *
                                                                    BridgeOutputLogger::kLinesPerBatch));
    std::thread worker([&] {
        for (int i = 0; i < lines; ++i) bridge->log("line " + std::to_string(i), LogCategory::info);
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(2), [&] { return waiting; }))
            << "the worker never waited for the main thread";
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const qsizetype shownInOneTurn = console->output().count(QLatin1Char('\n'));
    {
        const std::lock_guard lock(mutex);
        turnTaken = true;
    }
    changed.notify_all();
    EXPECT_GT(shownInOneTurn, 0);
    EXPECT_LE(shownInOneTurn, kFrameOfLines);

    const auto shownLines = [&] { return console->output().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    ASSERT_TRUE(apptest::loggingTestProcessEventsUntil([&] { return shownLines().size() >= lines; }));
    worker.join();
    const QStringList shown = shownLines();
    ASSERT_EQ(shown.size(), lines);
    for (int i = 0; i < lines; ++i) ASSERT_EQ(shown[i], QStringLiteral("line %1").arg(i));
}

// A main thread that takes nothing at all (blocked, or the application
// ending) does not hold a worker for good: after a stall the worker goes on
// queueing, and the lines arrive once the main thread runs again.
TEST(BridgeOutputLogger, AWorkerStopsWaitingForAStalledMainThread)
{
    auto console = std::make_shared<ConsoleLogger>();
    console->setConsoleFilter([](LogCategory) { return true; });
    auto bridge = BridgeOutputLogger::create(console);
    constexpr int kLines =
        static_cast<int>((BridgeOutputLogger::kBatchesAhead + 10) * BridgeOutputLogger::kLinesPerBatch);
    static_assert(kLines <= ConsoleLogger::kDefaultMaxLines);
    std::atomic<int> waits = 0;
    bridge->onWaitingForMainThread([&] { ++waits; });
    // The worker ends on its own: the main thread takes nothing meanwhile.
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) bridge->log("line " + std::to_string(i), LogCategory::info);
    });
    worker.join();
    // Waited once, not once per batch.
    EXPECT_EQ(waits.load(), 1);
    const auto shownLines = [&] { return console->output().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    ASSERT_TRUE(apptest::loggingTestProcessEventsUntil([&] { return shownLines().size() >= kLines; }));
    EXPECT_EQ(shownLines().size(), kLines);
    EXPECT_EQ(shownLines().back(), QStringLiteral("line %1").arg(kLines - 1));
}

TEST(BridgeOutputLogger, OnTheMainThreadALineReachesTheConsoleAtOnce)
{
    auto console = bridgeTestConsoleWithLogFile();
    auto bridge = BridgeOutputLogger::create(console);
    console->setConsoleFilter([](LogCategory) { return true; });
    bridge->log("Flight detected", LogCategory::success);
    bridge->writeFileHeader("a.TLM", "Edge 540");
    EXPECT_EQ(console->output(), QStringLiteral("\u2713 Flight detected\nFile: a.TLM  Model: Edge 540\n"));
    // With a console every line is wanted: the console shows more than the file takes.
    EXPECT_TRUE(bridge->wants(LogCategory::debug));
    EXPECT_FALSE(bridge->hasOpenLogFile());
}

TEST(BridgeOutputLogger, WithoutAConsoleItAppendsToTheLogFileItShares)
{
    const QString path = bridgeTestLogFilePath();
    {
        // Another logger started the file and wrote a line.
        OutputLogger first;
        first.suppressStdout = true;
        first.workingDirectory = apptest::testHome().toStdString();
        first.inputFileBaseName = "flight";
        first.setConfigurationManager(apptest::loggingConfigRoutingEverythingToFile());
        first.log("from the first", LogCategory::info);
    }
    auto bridge = BridgeOutputLogger::create(nullptr);
    bridge->workingDirectory = apptest::testHome().toStdString();
    bridge->inputFileBaseName = "flight";
    bridge->setConfigurationManager(apptest::loggingConfigRoutingEverythingToFile());
    bridge->log("from the bridge", LogCategory::warning);
    bridge.reset();

    const QString text = apptest::loggingTestReadFile(path);
    EXPECT_TRUE(text.contains(QStringLiteral("[INFO] from the first\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("[WARNING] from the bridge\n"))) << text.toStdString();
}

TEST(BridgeOutputLogger, ReleasedOnAWorkerItIsDestroyedOnTheMainThread)
{
    auto console = std::make_shared<ConsoleLogger>();
    auto bridge = BridgeOutputLogger::create(console);
    std::thread worker([released = std::move(bridge)]() mutable { released.reset(); });
    worker.join();
    EXPECT_EQ(console.use_count(), 2);  // the bridge still lives: its deletion waits for the main thread
    EXPECT_TRUE(apptest::loggingTestProcessEventsUntil([&] { return console.use_count() == 1; }));
}

// What the console showed and its log file took of one session report
// written from a worker thread through a bridge, as the window writes it.
struct BridgedReport {
    QString shown;
    QString logFile;
};

BridgedReport reportThroughBridge(const std::shared_ptr<const TelemetryParserProtocol>& log, unsigned workers)
{
    const QString baseName = QStringLiteral("report%1").arg(workers);
    auto console = std::make_shared<ConsoleLogger>();
    console->setWorkingDirectory(apptest::testHome());
    console->setInputFileBaseName(baseName);
    console->setConfigurationManager(apptest::loggingConfigRoutingEverythingToFile());
    console->setConsoleFilter([](LogCategory) { return true; });
    {
        auto bridge = BridgeOutputLogger::create(console);
        bridge->suppressStdout = true;
        // The main thread takes the lines as they come: a worker gets only
        // so far ahead of it.
        std::atomic<bool> done = false;
        std::thread worker([&] {
            TelemetryRenderer(log, bridge, nullptr).printSessionDetails(workers);
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
        worker.join();
    }
    // Every batch was posted before the worker ended, the bridge's release last.
    EXPECT_TRUE(apptest::loggingTestProcessEventsUntil([&] { return console.use_count() == 1; }));
    console->getCoreLogger().closeFile();
    const QString file = apptest::loggingTestReadFile(QDir(apptest::testHome()).filePath(baseName + "_log.txt"));
    // The file's heading carries the time of day; the lines after it are compared.
    const QString rule(80, QLatin1Char('='));
    return {console->output(), file.mid(file.lastIndexOf(rule) + rule.size())};
}

// The window's session report runs on worker threads: the bridge is handed
// the lines one by one in session order by whichever thread writes them,
// and the console and its log file must read exactly as from one thread.
TEST(BridgeOutputLogger, TheSessionReportOnWorkerThreadsReachesTheConsoleAsFromOneThread)
{
    const std::string path = (std::filesystem::path(apptest::testHome().toStdString()) / "report.tlm").string();
    synth::SyntheticFlightOptions options;
    options.seed = 11;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 0.3},
                        synth::FlightSpec{synth::SessionProfile::flight, 0.5},
                        synth::FlightSpec{synth::SessionProfile::ground, 0.2},
                        synth::FlightSpec{synth::SessionProfile::flight, 0.8},
                        synth::FlightSpec{synth::SessionProfile::flight, 0.2}};
    synth::writeFlightLog(path, options);
    auto quiet = std::make_shared<OutputLogger>();
    quiet->suppressStdout = true;
    auto tlm = std::make_shared<TLMParser>(quiet);
    tlm->parseFile(path);
    const auto log = std::make_shared<TLMParserWrapper>(tlm, TLMParserWrapper::PayloadCaching::perSession);
    ASSERT_EQ(log->sessions().size(), 6u);

    const BridgedReport alone = reportThroughBridge(log, 0);
    // Data lines of every session and the summaries after them.
    ASSERT_GT(alone.shown.count(QLatin1Char('\n')), 1000);
    ASSERT_TRUE(alone.shown.contains(QStringLiteral("=== Session Summaries ===")));
    ASSERT_GT(alone.logFile.size(), alone.shown.size() / 2);
    for (unsigned workers : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const BridgedReport parallel = reportThroughBridge(log, workers);
        EXPECT_TRUE(parallel.shown == alone.shown);
        EXPECT_TRUE(parallel.logFile == alone.logFile);
    }
}

}  // namespace
}  // namespace veltrana::app
