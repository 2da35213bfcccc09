/*
 * Logs lines through a ConsoleLogger and compares three results: the text it shows, the number of
 * outputChanged signals, and the log file its core logger writes. A line takes two independent
 * paths: the configured routing decides whether it reaches the file, while the console filter
 * decides whether it is shown. Buffering delays the console path until setConsoleFilter ends it,
 * and logWhenRouted can delay the file path as well. Tests that read the file need the directory,
 * base name and configuration set first, and they read it through the fixture, which closes the
 * file before reading.
 */
#include "model/logging/ConsoleLogger.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "Core/Configuration/OutputLogger.hpp"
#include "model/logging/LoggingTestSupport.hpp"

namespace veltrana::app {
namespace {

struct ConsoleLoggerFixture {
    ConsoleLogger console;
    int changes = 0;
    QString logFile;

    // With `withLogFile`, the core logger writes <home>/flight_log.txt.
    explicit ConsoleLoggerFixture(bool withLogFile = false, bool dataEnabled = true)
    {
        // The lambda writes to this fixture through `this`, so the fixture has to stay where it
        // was built. The QObject-based member makes it non-copyable, which keeps that true.
        QObject::connect(&console, &ConsoleLogger::outputChanged, [this] { ++changes; });
        // The directory and base name go in before the configuration, since the configuration is
        // what makes the log file appear. Without this block the console has no file, and a test
        // can supply the routing later itself.
        if (withLogFile) {
            console.setWorkingDirectory(apptest::testHome());
            console.setInputFileBaseName(QStringLiteral("flight"));
            console.setConfigurationManager(apptest::loggingConfigRoutingEverythingToFile(dataEnabled));
            logFile = QDir(apptest::testHome()).filePath(QStringLiteral("flight_log.txt"));
        }
    }
    // The file as written so far: the core logger closes it to flush it and
    // opens it again (appending) for later lines.
    QString fileText()
    {
        // The order matters: lines still in the writer's buffer would be missing from a read made
        // before the close, and lines logged afterwards would be lost to the file without the
        // reopening. A file that can't be opened reads as empty text, so it fails the caller's
        // endsWith check.
        console.getCoreLogger().closeFile();
        const QString text = apptest::loggingTestReadFile(logFile);
        console.enableLogFile();
        return text;
    }
};

// Needed wherever debug or data lines must show up, because with no filter set at least the data
// lines are kept off the console.
bool consoleAdmitsEverything(LogCategory) { return true; }

TEST(ConsoleLogger, EachCategoryGetsItsConsolePrefix)
{
    struct Case {
        LogCategory category;
        QString line;
    };
    const Case cases[] = {
        {LogCategory::debug, QStringLiteral("[DEBUG] m\n")},  {LogCategory::info, QStringLiteral("m\n")},
        {LogCategory::warning, QStringLiteral("\u26A0 m\n")}, {LogCategory::error, QStringLiteral("\u2717 m\n")},
        {LogCategory::success, QStringLiteral("\u2713 m\n")}, {LogCategory::data, QStringLiteral("m\n")},
        {LogCategory::summary, QStringLiteral("m\n")},        {LogCategory::console, QStringLiteral("m\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.category));
        // A fresh fixture per category keeps the output to exactly one line and the signal count
        // at 1, so no case depends on the one before it.
        ConsoleLoggerFixture f;
        f.console.setConsoleFilter(consoleAdmitsEverything);
        f.console.log(QStringLiteral("m"), c.category);
        EXPECT_EQ(f.console.output(), c.line);
        EXPECT_EQ(f.changes, 1);
    }
}

TEST(ConsoleLogger, WithoutAFilterDataLinesReachOnlyTheLogFile)
{
    ConsoleLoggerFixture f(/*withLogFile=*/true);
    f.console.log(QStringLiteral("1.0,2.0"), LogCategory::data);
    f.console.log(QStringLiteral("Ready"), LogCategory::info);
    EXPECT_EQ(f.console.output(), QStringLiteral("Ready\n"));
    // Two lines were logged but one was shown, so the data line must not raise the signal.
    EXPECT_EQ(f.changes, 1);
    const QString written = f.fileText();
    // The leading newline in the expected text proves that the data line stands alone without a
    // category tag, unlike the [INFO] line after it. Comparing only the end leaves room for
    // whatever the file holds before these lines.
    EXPECT_TRUE(written.endsWith(QStringLiteral("\n1.0,2.0\n[INFO] Ready\n"))) << written.toStdString();

    // A filter that admits data shows it without prefix.
    f.console.setConsoleFilter([](LogCategory category) { return category == LogCategory::data; });
    f.console.log(QStringLiteral("3.0"), LogCategory::data);
    f.console.log(QStringLiteral("hidden"), LogCategory::info);
    // Text already shown stays when the filter changes. The new filter appends "3.0" and rejects
    // the info line, although info was shown before.
    EXPECT_EQ(f.console.output(), QStringLiteral("Ready\n3.0\n"));
}

TEST(ConsoleLogger, LinesHeldWhileBufferingGoToTheFileAtOnceAndToTheConsoleThroughTheNewFilter)
{
    ConsoleLoggerFixture f(/*withLogFile=*/true);
    f.console.log(QStringLiteral("before"), LogCategory::info);
    f.console.startBuffering();
    f.console.log(QStringLiteral("opening"), LogCategory::info);
    f.console.log(QStringLiteral("noise"), LogCategory::debug);
    f.console.log(QStringLiteral("bad"), LogCategory::error);
    // Reading here closes and reopens the file in the middle of buffering, which must not disturb
    // the held lines. The tags in the file are words such as [ERROR], while the console uses
    // symbols.
    EXPECT_TRUE(f.fileText().endsWith(QStringLiteral("[INFO] opening\n[DEBUG] noise\n[ERROR] bad\n")));
    EXPECT_EQ(f.console.output(), QStringLiteral("before\n"));

    // Setting the filter is what ends buffering: the held lines are replayed in the order they
    // were logged, and the filter given here judges them, not the one in force when they were
    // logged.
    f.console.setConsoleFilter([](LogCategory category) { return category != LogCategory::debug; });
    EXPECT_FALSE(f.console.isBuffering());
    EXPECT_EQ(f.console.output(), QStringLiteral("before\nopening\n\u2717 bad\n"));
    // "before" raised one signal, and the replay of "opening" and "bad" two more. "noise" was
    // rejected and raises none.
    EXPECT_EQ(f.changes, 3);  // one per line shown

    // Not buffering: a new filter flushes nothing and only changes later lines.
    f.console.setConsoleFilter(consoleAdmitsEverything);
    // The count staying at 3 also shows that the held debug line rejected earlier is gone for
    // good; a more generous filter does not bring it back.
    EXPECT_EQ(f.changes, 3);
    f.console.log(QStringLiteral("noise"), LogCategory::debug);
    EXPECT_TRUE(f.console.output().endsWith(QStringLiteral("[DEBUG] noise\n")));
}

// A reader's warning is logged before the routing of the log it reads is
// known: it reaches the log file by the routing set before the filter, in
// its place among the console's lines.
TEST(ConsoleLogger, ALineLoggedWhenRoutedWaitsForTheRoutingOfTheLogBeingOpened)
{
    // Built without a log file so that the routing can arrive late, after lines have already been
    // logged.
    ConsoleLoggerFixture f;
    f.console.setWorkingDirectory(apptest::testHome());
    f.console.setInputFileBaseName(QStringLiteral("flight"));
    f.console.startBuffering();
    f.console.log(QStringLiteral("opening"), LogCategory::info);
    f.console.logWhenRouted(QStringLiteral("Skipped 100 unreadable bytes"), LogCategory::warning);
    f.console.log(QStringLiteral("read"), LogCategory::info);
    // No routing yet: no log file, and nothing shown.
    EXPECT_FALSE(QFileInfo::exists(QDir(apptest::testHome()).filePath(QStringLiteral("flight_log.txt"))));
    EXPECT_EQ(f.console.output(), QString());

    // The routing has to be set before the filter: the filter ends the hold, and the waiting
    // warning then needs a file to go to.
    f.console.setConfigurationManager(apptest::loggingConfigRoutingEverythingToFile());
    f.logFile = QDir(apptest::testHome()).filePath(QStringLiteral("flight_log.txt"));
    f.console.setConsoleFilter(consoleAdmitsEverything);
    // On the console the warning keeps its place between the two ordinary lines, so both kinds of
    // line share one held sequence.
    EXPECT_EQ(f.console.output(), QStringLiteral("opening\n\u26A0 Skipped 100 unreadable bytes\nread\n"));
    const QString written = f.fileText();
    // The warning ends the file although "read" was logged after it. The ordinary lines were
    // offered to the file at once, before one existed, whereas the warning waited for the routing.
    EXPECT_TRUE(written.endsWith(QStringLiteral("[WARNING] Skipped 100 unreadable bytes\n"))) << written.toStdString();

    // Not held: logged at once, as any line.
    f.console.logWhenRouted(QStringLiteral("later"), LogCategory::warning);
    EXPECT_TRUE(f.console.output().endsWith(QStringLiteral("\u26A0 later\n")));
    EXPECT_TRUE(f.fileText().endsWith(QStringLiteral("[WARNING] later\n")));
}

TEST(ConsoleLogger, BufferingEdgeCases)
{
    {
        SCOPED_TRACE("setting no filter ends buffering and drops data lines");
        ConsoleLoggerFixture f;
        f.console.startBuffering();
        f.console.log(QStringLiteral("x"), LogCategory::data);
        f.console.log(QStringLiteral("i"), LogCategory::info);
        // An empty function stands for "no filter". It still ends the hold and replays through the
        // default choice, which drops data and keeps info.
        f.console.setConsoleFilter({});
        EXPECT_FALSE(f.console.isBuffering());
        EXPECT_EQ(f.console.output(), QStringLiteral("i\n"));
    }
    {
        SCOPED_TRACE("a second startBuffering drops the lines held by the first");
        ConsoleLoggerFixture f;
        f.console.startBuffering();
        f.console.log(QStringLiteral("first"), LogCategory::info);
        // Restarting discards what was held, so "first" never reaches the console even though the
        // filter admits everything.
        f.console.startBuffering();
        f.console.log(QStringLiteral("second"), LogCategory::info);
        f.console.setConsoleFilter(consoleAdmitsEverything);
        EXPECT_EQ(f.console.output(), QStringLiteral("second\n"));
    }
    {
        SCOPED_TRACE("clear while buffering keeps the held lines");
        ConsoleLoggerFixture f;
        f.console.log(QStringLiteral("old"), LogCategory::info);
        f.console.startBuffering();
        f.console.log(QStringLiteral("held"), LogCategory::warning);
        // Clearing empties the shown text, not the held lines, so "old" disappears and "held"
        // still arrives with the filter.
        f.console.clear();
        EXPECT_EQ(f.console.output(), QString());
        f.console.setConsoleFilter(consoleAdmitsEverything);
        EXPECT_EQ(f.console.output(), QStringLiteral("\u26A0 held\n"));
    }
}

TEST(ConsoleLogger, OutputChangedFiresOnlyOnARealChange)
{
    ConsoleLoggerFixture f;
    f.console.clear();  // already empty
    f.console.setOutput(QString());
    EXPECT_EQ(f.changes, 0);
    f.console.setOutput(QStringLiteral("a\n"));
    // Setting identical text is no change, so the two calls together count as one signal.
    f.console.setOutput(QStringLiteral("a\n"));
    EXPECT_EQ(f.changes, 1);
    f.console.log(QStringLiteral("b"), LogCategory::info);
    EXPECT_EQ(f.changes, 2);
    f.console.log(QStringLiteral("hidden"), LogCategory::data);  // not shown: nothing changed
    EXPECT_EQ(f.changes, 2);
    f.console.clear();
    EXPECT_EQ(f.changes, 3);
    EXPECT_EQ(f.console.property("output").toString(), QString());
}

TEST(ConsoleLogger, ALogFileChosenByPathIsOpenedByTheSilentCoreLogger)
{
    ConsoleLoggerFixture f;
    // The core logger must stay off standard output.
    EXPECT_TRUE(f.console.getCoreLogger().suppressStdout);
    EXPECT_FALSE(f.console.isLogFileConfigured());
    const QString path = QDir(apptest::testHome()).filePath(QStringLiteral("chosen.txt"));
    // A path given directly needs no directory, base name or configuration beforehand.
    f.console.enableLogFile(path);
    EXPECT_TRUE(f.console.isLogFileConfigured());
    f.console.getCoreLogger().closeFile();
    // No line was logged, so the row of 80 equals signs comes from opening the file.
    EXPECT_TRUE(apptest::loggingTestReadFile(path).contains(QString(80, QLatin1Char('='))));
}

}  // namespace
}  // namespace veltrana::app
