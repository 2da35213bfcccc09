/*
 * Checks that a continuation handed to awaitLibraryScan runs once, after a scan that began late
 * enough to see earlier changes, and not after its context object is destroyed. The scans report
 * back through the event loop, so the tests must keep it turning while they wait.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "model/home/LibraryScanAwait.hpp"
#include "model/library/ModelLibraryManager.hpp"

using namespace veltrana::app;

namespace {

// Returns void because ASSERT_TRUE needs that; a failed open ends this helper, not the calling
// test.
void scanAwaitWriteLog(const QString& name)
{
    const QString folder = ModelLibraryManager::libraryRoot() + QStringLiteral("/UserImports/Telemetry");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64, '\0'));
}

// Tests the condition once more after the loop, so a result that arrives right at the two-minute
// limit still counts.
bool scanAwaitSpin(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

std::size_t scanAwaitFileCount(const ModelLibraryManager& manager)
{
    std::size_t count = 0;
    for (const LibraryModel& model : manager.models()) count += model.telemetryFiles.size();
    return count;
}

}  // namespace

TEST(LibraryScanAwait, ContinuesAfterAScanThatSawTheChange)
{
    testing::internal::CaptureStdout();
    ModelLibraryManager manager;
    scanAwaitWriteLog(QStringLiteral("Cub 2025-04-12 13-46-07.TLM"));
    manager.scanLibrary();
    ASSERT_TRUE(manager.isScanning());
    // A change made while a scan runs: that scan may have read the folder
    // before it, so the continuation must wait for the next one.
    scanAwaitWriteLog(QStringLiteral("Cub 2025-04-13 09-00-00.TLM"));
    std::optional<std::size_t> seen;
    QObject context;
    awaitLibraryScan(manager, &context, [&] { seen = scanAwaitFileCount(manager); });
    EXPECT_TRUE(scanAwaitSpin([&] { return seen.has_value(); }));
    // Two files prove that the continuation saw the log written during the first scan.
    EXPECT_EQ(seen, 2u);

    // Idle manager: the next scan is the awaited one; nothing runs twice.
    int runs = 0;
    awaitLibraryScan(manager, &context, [&] { ++runs; });
    // No scan is requested here, so the wait itself must start one.
    EXPECT_TRUE(scanAwaitSpin([&] { return runs > 0; }));
    manager.scanLibrary();
    EXPECT_TRUE(scanAwaitSpin([&] { return !manager.isScanning(); }));
    EXPECT_EQ(runs, 1);
    testing::internal::GetCapturedStdout();
}

TEST(LibraryScanAwait, NothingRunsOnceTheContextIsGone)
{
    testing::internal::CaptureStdout();
    ModelLibraryManager manager;
    bool ran = false;
    auto context = std::make_unique<QObject>();
    awaitLibraryScan(manager, context.get(), [&] { ran = true; });
    context.reset();
    // Waiting for the scan to end gives the continuation its chance to run; checking earlier would
    // prove nothing.
    EXPECT_TRUE(scanAwaitSpin([&] { return !manager.isScanning(); }));
    EXPECT_FALSE(ran);
    testing::internal::GetCapturedStdout();
}
