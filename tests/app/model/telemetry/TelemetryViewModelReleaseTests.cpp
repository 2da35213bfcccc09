#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

#include "model/support/BackgroundPool.hpp"
#include "model/support/FreedPages.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "synth/SyntheticLog.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// A model reading logs in a working folder of its own; waits by the clock
// for every step, background ones included.
struct ReleaseFixture {
    QTemporaryDir dir;
    TelemetryViewModel model;

    ReleaseFixture()
    {
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        model.log().setWorkingDirectory(work);
        model.log().setWorkingDirectoryAccessOK(true);
    }
    QString writeLog(int sessions)
    {
        std::vector<synth::SynthSession> written;
        for (int i = 0; i < sessions; ++i) written.push_back(synth::simpleSession("Cub", 1000 + 9000 * i, 40));
        const QString path = dir.filePath(QStringLiteral("Release.TLM"));
        synth::writeTLM(path.toStdString(), written);
        return path;
    }
    void settle()
    {
        QDeadlineTimer deadline(60000);
        while ((model.log().isReadRunning() || backgroundPool().activeThreadCount() > 0) &&
               !deadline.hasExpired()) {
            QCoreApplication::processEvents();
        }
        // Deletions and console lines queued by the last step.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ASSERT_FALSE(model.log().isReadRunning());
    }
    void read(const QString& path)
    {
        testing::internal::CaptureStdout();
        model.log().setSelectedFileURL(path);
        model.log().parseFile();
        settle();
        testing::internal::GetCapturedStdout();
    }
    void reload()
    {
        testing::internal::CaptureStdout();
        model.log().reloadFile();
        settle();
        testing::internal::GetCapturedStdout();
    }
};

// What one open log holds, seen through the objects that hold it.
void expectLogHeld(const TelemetryViewModel& model, std::size_t sessions)
{
    EXPECT_TRUE(model.log().isParsed());
    EXPECT_EQ(model.log().sessions().size(), sessions);
    EXPECT_EQ(model.log().sessionDataIndex().size(), sessions);
    EXPECT_EQ(model.log().cachedSessionInfo().size(), sessions);
    EXPECT_EQ(model.log().cachedSessionSummaries().size(), sessions);
}

// The reader owns the records and the decoded payload slots of the kept
// session, so its end is the end of both; the sessions table's values and
// the summaries go with the close (a reload keeps them until the next read
// replaces them).
TEST(TelemetryViewModelRelease, ClosingFreesTheReaderSessionsCachesAndReport)
{
    ReleaseFixture f;
    f.read(f.writeLog(3));
    expectLogHeld(f.model, 3);
    std::weak_ptr<TelemetryParserProtocol> reader = f.model.log().parser();
    ASSERT_FALSE(reader.expired());

    // Pages showing the values and summaries hear that they are gone.
    int cacheSignals = 0;
    QObject::connect(&f.model.log(), &TelemetryLog::cachedSessionInfoChanged, [&] { ++cacheSignals; });
    QObject::connect(&f.model.log(), &TelemetryLog::cachedSessionSummariesChanged, [&] { ++cacheSignals; });
    f.model.log().closeFile();
    f.settle();

    EXPECT_TRUE(reader.expired()) << "the reader of the closed log is still held somewhere";
    EXPECT_EQ(cacheSignals, 2);
    EXPECT_TRUE(f.model.log().sessions().empty());
    EXPECT_TRUE(f.model.log().sessionDataIndex().empty());
    EXPECT_TRUE(f.model.log().sessionGPSValidity().empty());
    EXPECT_TRUE(f.model.log().mapTrackPoints().empty());
    EXPECT_FALSE(f.model.cachedGraphStateProvider());
    EXPECT_TRUE(f.model.log().cachedSessionInfo().empty());
    EXPECT_TRUE(f.model.log().cachedSessionSummaries().empty());
    // The report went to the console, which keeps no more than its bound.
    const ConsoleLogger& console = *f.model.consoleLogger();
    EXPECT_LE(console.lineCount(), console.maxLines());
    EXPECT_LE(console.characterCount(), console.maxCharacters());
}

TEST(TelemetryViewModelRelease, EachReloadFreesThePreviousRead)
{
    ReleaseFixture f;
    f.read(f.writeLog(2));
    std::vector<std::weak_ptr<TelemetryParserProtocol>> readers{f.model.log().parser()};
    for (int i = 0; i < 3; ++i) {
        f.reload();
        expectLogHeld(f.model, 2);
        readers.push_back(f.model.log().parser());
    }
    for (std::size_t i = 0; i + 1 < readers.size(); ++i) EXPECT_TRUE(readers[i].expired()) << "read " << i;
    EXPECT_FALSE(readers.back().expired());
}

// A reload frees the previous log on a worker, and reading starts only once
// it is gone, so the two never hold the memory (and the allocator) at once.
TEST(TelemetryViewModelRelease, AReloadReadsOnlyOnceThePreviousReaderIsFreed)
{
    ReleaseFixture f;
    f.read(f.writeLog(2));
    const std::weak_ptr<TelemetryParserProtocol> previous = f.model.log().parser();
    std::vector<bool> freedAtStep;
    QObject::connect(&f.model, &TelemetryViewModel::processingStatusChanged, [&] {
        if (f.model.processingStatus() == QStringLiteral("Loading configuration...")) {
            freedAtStep.push_back(previous.expired());
        }
    });
    f.reload();
    expectLogHeld(f.model, 2);
    EXPECT_EQ(freedAtStep, std::vector<bool>{true});
}

// A read that follows a release takes its freed pages again, so only a
// closed log gives them back: a trim holds each heap arena's lock while it
// gives that arena's pages back, and the main thread's own blocks (a
// paint's, the settings') waited behind the trims of a reload's releases.
TEST(TelemetryViewModelRelease, OnlyAClosedLogGivesItsFreedPagesBack)
{
    ReleaseFixture f;
    const QString log = f.writeLog(3);
    long long before = freedPagesReturns().load();
    f.read(log);
    const long long byARead = freedPagesReturns().load() - before;
    for (int i = 0; i < 2; ++i) {
        before = freedPagesReturns().load();
        f.reload();
        expectLogHeld(f.model, 3);
        EXPECT_EQ(freedPagesReturns().load() - before, byARead) << "reload " << i << " gave back more than its read";
    }
    before = freedPagesReturns().load();
    f.model.log().closeFile();
    f.settle();
    EXPECT_EQ(freedPagesReturns().load() - before, 1);
}

// With the user level the window writes, a data line per record stays out
// of the console (and is never formatted for it); once a level routes data
// lines to the console, the report shows them.
TEST(TelemetryViewModelRelease, DataLinesStayOutOfTheConsoleUnlessALevelAsks)
{
    ReleaseFixture f;
    f.read(f.writeLog(2));  // 2 × 40 records
    ConsoleLogger& console = *f.model.consoleLogger();
    EXPECT_FALSE(console.showsCategory(LogCategory::data));
    console.clear();
    f.reload();
    ASSERT_TRUE(console.output().contains(QStringLiteral("File parsed and ready for export")));
    const qsizetype withoutData = console.lineCount();

    f.model.saves().updateMessageTypeDestinations(QStringLiteral("DATA"), true, false);
    console.clear();
    f.reload();
    EXPECT_TRUE(console.showsCategory(LogCategory::data));
    EXPECT_GE(console.lineCount(), withoutData + 80);
}

}  // namespace
