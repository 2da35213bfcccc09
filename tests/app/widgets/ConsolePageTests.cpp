/*
 * Drives a real console page widget against a live telemetry view model and checks that buttons,
 * status rows, progress display and console text follow the model. Each test builds a page over
 * the fixture's view model and recording callbacks, changes the model or clicks a button, then
 * reads the widgets back. The view model outlives the pages, so what one page logs is still there
 * for the next page in the same test. Tests that check the exact welcome text therefore prepare
 * the model and the stored bookmark before a page is shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include "ConsolePage.hpp"
#include "ConsoleStatusBar.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/WorkingFolder.hpp"

namespace veltrana::app {
namespace {

class ConsolePageTest : public ::testing::Test {
protected:
    TelemetryViewModel viewModel;
    // Operation names in the order the page invoked them, so one comparison checks both which
    // callbacks ran and their sequence.
    std::vector<QString> calls;

    TelemetryOperations consoleOperations()
    {
        TelemetryOperations operations;
        // The outer lambda binds a name and the inner one is the callback given to the page. The
        // callback holds the fixture through this, so it must not run after the fixture is gone.
        // It keeps the bare name pointer, which stays valid because string literals last for the
        // whole program.
        auto record = [this](const char* name) { return [this, name] { calls.push_back(QString::fromLatin1(name)); }; };
        operations.openLogFile = record("openLogFile");
        operations.openUCFFile = record("openUCFFile");
        operations.processFile = record("processFile");
        operations.selectWorkingDirectory = record("selectWorkingDirectory");
        return operations;
    }
    ConsoleLogger& console() { return *viewModel.consoleLogger(); }
};

TEST_F(ConsolePageTest, WithoutAFileOnlyUcfCopyAndClearAreEnabled)
{
    ConsolePageView page(viewModel, consoleOperations());
    for (const char* title : {"Open Log File", "Open TCF", "Open MCF"}) {
        EXPECT_FALSE(page.button(QString::fromLatin1(title))->isEnabled()) << title;
    }
    for (const char* title : {"Open UCF", "Copy", "Clear"}) {
        EXPECT_TRUE(page.button(QString::fromLatin1(title))->isEnabled()) << title;
    }
    EXPECT_FALSE(page.runButton()->isEnabled());
    EXPECT_EQ(page.runButton()->text(), QStringLiteral("Parse Only"));

    // Selecting a file is enough to open the log, but with no output format chosen the run button
    // also waits for the parse.
    viewModel.log().setSelectedFileURL(QStringLiteral("/logs/flight.TLM"));
    EXPECT_TRUE(page.button(QStringLiteral("Open Log File"))->isEnabled());
    EXPECT_FALSE(page.runButton()->isEnabled()) << "selected but not parsed";
    viewModel.log().setIsParsed(true);
    EXPECT_TRUE(page.runButton()->isEnabled());
    viewModel.setIsProcessing(true);
    EXPECT_FALSE(page.runButton()->isEnabled());
    EXPECT_FALSE(page.progress()->isHidden());
    // Processing has to end before the clicks below, because click() on a disabled button does
    // nothing and processFile would not be recorded.
    viewModel.setIsProcessing(false);

    page.runButton()->click();
    page.button(QStringLiteral("Open Log File"))->click();
    // The exact match also shows that none of the model changes above triggered an operation by
    // themselves.
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("processFile"), QStringLiteral("openLogFile")}));
}

TEST_F(ConsolePageTest, FormatSegmentsRetitleTheRunButtonAndShowTheOutputRow)
{
    ConsolePageView page(viewModel, consoleOperations());
    QStringList segments;
    for (QAbstractButton* b : page.formatGroup()->buttons()) segments << b->text();
    EXPECT_EQ(segments, (QStringList{"None", "GPX", "KML", "TLMX"}));
    EXPECT_TRUE(page.statusBar()->outputRow()->isHidden());

    // The group is asked by id, so every segment's id must equal its enum value. Without that
    // match button() would return null or another segment.
    page.formatGroup()->button(static_cast<int>(OutputFormat::kml))->click();
    EXPECT_EQ(viewModel.exports().outputFormat(), OutputFormat::kml);
    EXPECT_EQ(page.runButton()->text(), QStringLiteral("Export Files"));
    // isHidden is used because the page is not shown in this test: a child of an unshown window is
    // not visible, whatever its own setting.
    EXPECT_FALSE(page.statusBar()->outputRow()->isHidden());
    // With no output directory set, the tooltip explains where the files go instead of giving a
    // path.
    viewModel.log().setOutputDirectoryURL(std::nullopt);
    EXPECT_EQ(page.statusBar()->outputFolderValue()->toolTip(), QStringLiteral("Same as input file"));

    page.formatGroup()->button(static_cast<int>(OutputFormat::none))->click();
    EXPECT_EQ(page.runButton()->text(), QStringLiteral("Parse Only"));
    EXPECT_TRUE(page.statusBar()->outputRow()->isHidden());
}

TEST_F(ConsolePageTest, StatusRowsFollowFolderFileAndParse)
{
    ConsolePageView page(viewModel, consoleOperations());
    ConsoleStatusBar& bar = *page.statusBar();
    EXPECT_EQ(bar.workingFolderValue()->text(), QStringLiteral("Not selected"));
    // Italics set the placeholder text apart from a real folder path.
    EXPECT_TRUE(bar.workingFolderValue()->font().italic());
    EXPECT_EQ(bar.inputFileValue()->text(), QStringLiteral("No file selected"));

    viewModel.log().setWorkingDirectory(QStringLiteral("/data/work"));
    viewModel.log().setSelectedFileURL(QStringLiteral("/logs/flight.TLM"));
    // The row shows just the last part of the path: /logs/flight.TLM becomes flight.TLM.
    EXPECT_EQ(bar.inputFileValue()->text(), QStringLiteral("flight.TLM"));
    EXPECT_TRUE(bar.parsedMark()->isHidden());
    EXPECT_TRUE(bar.sessionCount()->isHidden());
    viewModel.log().setIsParsed(true);
    // Read without a session: the count, but no tick.
    EXPECT_TRUE(bar.parsedMark()->isHidden());
    EXPECT_FALSE(bar.sessionCount()->isHidden());
    EXPECT_EQ(bar.sessionCount()->text(), QStringLiteral("0 session(s)"));
}

TEST_F(ConsolePageTest, WelcomeLinesOnceAndOnlyWithoutAFile)
{
    // The bookmark is cleared through a static call, not through the view model, so a folder left
    // there could otherwise change the third welcome line.
    BookmarkManager::clearWorkingFolderBookmark();  // as on a first start
    viewModel.log().setSelectedFileURL(QStringLiteral("/logs/flight.TLM"));
    {
        // The inner scopes destroy each page before the next model change, so just one page at a
        // time can react or write to the console.
        ConsolePageView page(viewModel, consoleOperations());
        page.show();
        EXPECT_EQ(console().output(), QString());
    }
    // The showing with a file must not have used up the welcome, or the next page would print
    // nothing.
    viewModel.log().setSelectedFileURL(std::nullopt);
    {
        ConsolePageView page(viewModel, consoleOperations());
        page.show();
    }
    {
        // A second showing with the same view model adds nothing. If it greeted again, the exact
        // comparison below would see the text twice.
        ConsolePageView page(viewModel, consoleOperations());
        page.show();
    }
    // Opening a log needs no working folder chosen first; the buttons are
    // named as the status strip labels them. The first log's folder serves
    // every later log, as opening does it.
    EXPECT_EQ(console().output(),
              QStringLiteral("Welcome to Veltrana!\n"
                             "Select a telemetry file to parse with Select File...\n"
                             "Project files of every log you open go to the folder of the first one, kept as the "
                             "working folder (a log of the Model Library: its model's folder in ") +
                  ModelLibraryManager::outputRoot() + QStringLiteral("); Select Directory... chooses another\n"));
}

TEST_F(ConsolePageTest, WelcomeNamesTheWorkingFolderEveryLogUses)
{
    // A folder already in use (chosen, or an earlier log's) is where every
    // log's files go; a library log's own output folder is not.
    const QString library = QStringLiteral(" (a log of the Model Library: its model's folder in ") +
                            ModelLibraryManager::outputRoot() + QStringLiteral(")");
    // The first case is an ordinary folder and is named in the text. The second lies under the
    // library's output root, so the message falls back to the wording used when no folder is set.
    struct Case {
        QString workingFolder;
        QString expected;
    } cases[] = {
        {QStringLiteral("/data/work"), QStringLiteral("Project files of every log you open go to the working folder "
                                                      "/data/work") + library +
                                           QStringLiteral("; Select Directory... chooses another")},
        {ModelLibraryManager::outputRoot() + QStringLiteral("/Sky"),
         QStringLiteral("Project files of every log you open go to the folder of the first one, kept as the working "
                        "folder") + library + QStringLiteral("; Select Directory... chooses another")},
    };
    BookmarkManager::clearWorkingFolderBookmark();
    for (const Case& c : cases) {
        // The console and the welcome flag belong to the shared view model, so both are reset to
        // give each case its own greeting.
        console().clear();
        viewModel.setDidShowWelcome(false);
        // The folder is set before the page is shown, since the welcome text is composed from the
        // folder in use at that time.
        viewModel.log().setWorkingDirectory(c.workingFolder);
        ConsolePageView page(viewModel, consoleOperations());
        page.show();
        // The output ends in a newline, which would give an empty fourth part; skipping empty
        // parts leaves the three lines.
        const QStringList lines = console().output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A fatal check, because the next line indexes the third entry.
        ASSERT_EQ(lines.size(), 3) << c.workingFolder.toStdString();
        EXPECT_EQ(lines[2], c.expected);
    }
}

TEST_F(ConsolePageTest, TextFollowsTheConsoleLineByLineAndResets)
{
    // Logged before the page exists, so the page must take over the text already held and not just
    // follow new lines.
    console().log(QStringLiteral("before the page"), LogCategory::info);
    ConsolePageView page(viewModel, consoleOperations());
    page.resize(900, 600);
    page.show();
    console().log(QStringLiteral("careful"), LogCategory::warning);
    // The text widget puts newlines between lines but none after the last, while the console
    // closes every line with one. The added newline makes the two comparable.
    EXPECT_EQ(page.consoleText()->toPlainText() + QLatin1Char('\n'), console().output());
    EXPECT_EQ(page.consoleText()->objectName(), QStringLiteral("consoleText"));

    // Two hundred lines are far more than a page 600 pixels high can show, which forces a scroll
    // range.
    for (int i = 0; i < 200; ++i) console().log(QStringLiteral("line %1").arg(i), LogCategory::info);
    QScrollBar* bar = page.consoleText()->verticalScrollBar();
    // Without this check the next one could pass with nothing to scroll, as value and maximum
    // would both be 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is in view";

    // Copy takes the console's own text, closing newline included.
    page.copyConsole();
    EXPECT_EQ(QApplication::clipboard()->text(), console().output());

    page.button(QStringLiteral("Clear"))->click();
    EXPECT_EQ(console().output(), QString());
    EXPECT_EQ(page.consoleText()->toPlainText(), QString());
    // Copying an empty console replaces the earlier clipboard text instead of leaving it in place.
    page.copyConsole();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());

    console().log(QStringLiteral("first again"), LogCategory::info);
    // The first line after a clear starts at the top, with no blank line left over before it.
    EXPECT_EQ(page.consoleText()->toPlainText(), QStringLiteral("first again"));
}

TEST_F(ConsolePageTest, ABoundedConsoleShowsWhatItHoldsAndSaysHowManyLinesItDropped)
{
    // The first limit is the number of lines held, as the block count of 50 below confirms.
    console().setLimits(50, 100000);
    ConsolePageView page(viewModel, consoleOperations());
    page.resize(900, 600);
    page.show();
    // The welcome lines alone stay well under the limit, so nothing has been dropped yet.
    EXPECT_TRUE(page.droppedNotice()->isHidden());

    for (int i = 0; i < 1234; ++i) console().log(QStringLiteral("line %1").arg(i), LogCategory::info);
    // The page has to discard its oldest lines in step with the console, or it would keep text the
    // console no longer holds.
    EXPECT_EQ(page.consoleText()->toPlainText() + QLatin1Char('\n'), console().output());
    EXPECT_EQ(page.consoleText()->document()->blockCount(), 50);
    EXPECT_TRUE(page.consoleText()->toPlainText().startsWith(QStringLiteral("line 1184\n")));
    EXPECT_FALSE(page.droppedNotice()->isHidden());
    // The three welcome lines of the first showing went first.
    EXPECT_EQ(console().droppedLineCount(), 3 + 1184);
    // The total is 1187, large enough for a locale's thousands separator to appear, so the
    // expected text is formatted with QLocale as well.
    EXPECT_EQ(page.droppedNotice()->text(), QLocale().toString(3 + 1184) + QStringLiteral(" older lines dropped"));

    // Copy takes the lines held, Clear empties them and the notice goes.
    page.copyConsole();
    EXPECT_EQ(QApplication::clipboard()->text(), console().output());
    page.button(QStringLiteral("Clear"))->click();
    EXPECT_EQ(page.consoleText()->toPlainText(), QString());
    EXPECT_TRUE(page.droppedNotice()->isHidden());
}

}  // namespace
}  // namespace veltrana::app
