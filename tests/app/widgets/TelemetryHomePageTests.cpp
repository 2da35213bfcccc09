/*
 * Drives the telemetry home page with a real view model and checks what its labels, sessions
 * table, splitter, progress line and battery sheet then show. Logs come either from a shared
 * folder, in which case the test skips if the file is absent, or from a generator that writes them
 * into a temporary folder. A typical test sets a working folder, shows the page, reads a log, may
 * click flight detection, and then compares cells and texts. Reading and detection finish while
 * the event loop turns, so the tests poll a condition between turns before looking at the page.
 * Screenshots are saved along the way and compared with nothing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThread>

#include "model/ApplicationPaths.hpp"
#include "BatteryHealthInfoView.hpp"
#include "MainPageView.hpp"
#include "MainView.hpp"
#include "MainWindow.hpp"
#include "ToolbarButtons.hpp"
#include "SessionSummaryRegion.hpp"
#include "SessionsTableView.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "model/home/TelemetryHomeState.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/shell/NavigationState.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticFlight.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;
using veltrana::apptest::RecordingApplicationServices;

namespace {

// The environment variable wins over the path compiled in, even when it is set but empty. For
// "tlm/POST_429.TLM" the result is the shared folder followed by "/realdata/tlm/POST_429.TLM".
// Whether the file exists is not checked here; the callers do that and skip their test.
QString telemetryHomeSharedFile(const QString& relative)
{
    const QString shared = qEnvironmentVariableIsSet("VELTRANA_SHARED_DIR") ? qEnvironmentVariable("VELTRANA_SHARED_DIR")
                                                                             : QStringLiteral(VELTRANA_SHARED_DIR);
    return shared + QStringLiteral("/realdata/") + relative;
}

// Polls the condition while keeping the event loop turning, since results reach the page through
// it. The condition is tested before the clock, so one that already holds succeeds even with a
// tiny timeout. False means the time ran out, and the caller has to assert on it.
bool telemetryHomeWaitFor(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        // Handles events for up to 20 ms, then sleeps 5 ms so that the wait does not keep a core
        // busy while other threads work. The timeout is looked at only between these turns, so a
        // slow event handler can stretch it.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // One more turn after the condition holds: events queued by the same change that made it true
    // are delivered before the test reads the widgets.
    QApplication::processEvents();
    return true;
}

void saveTelemetryHomeShot(QWidget& widget, const QString& name)
{
    // mkpath also succeeds when the folder is already there, so the tests can run in any order.
    // The result of saving is ignored: a picture that cannot be written fails no test. The suffix
    // of the name picks the image format.
    const QString folder = QStringLiteral(VELTRANA_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name);
}

// A view model with a working folder of its own and the page on it.
struct TelemetryHomeFixture {
    // The order of these members matters, as they are destroyed from last to first: the page goes
    // before the navigation and the model it was built on, the model before the services it holds
    // a pointer to, and the temporary folder is removed last.
    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;
    NavigationState navigation;
    // Null until showPage() has run. detect(), table(), text() and cell() all go through it, so
    // none of them may be called earlier.
    std::unique_ptr<MainPageView> page;

    TelemetryHomeFixture()
    {
        model.setApplicationServices(&services);
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    }
    // The folder is a subfolder of the temporary one, which keeps what is written there apart from
    // the logs the tests put beside it. Path and access flag are both set by hand. Call it before
    // read(), as the tests here do.
    void useWorkingFolder()
    {
        const QString folder = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(folder);
        model.log().setWorkingDirectory(folder);
        model.log().setWorkingDirectoryAccessOK(true);
    }
    // The fixed size gives the layout checks and screenshots the same start in each test. The
    // event turn lets show and layout events arrive; without it, visibility and splitter sizes
    // could be read too early.
    void showPage()
    {
        page = std::make_unique<MainPageView>(model, navigation);
        page->resize(1280, 800);
        page->show();
        QApplication::processEvents();
    }
    // True means only that the reader has stopped, not that it understood the file: an unreadable
    // log also returns true here. Tests that need sessions check isParsed() or the row count
    // afterwards.
    bool read(const QString& path)
    {
        model.log().setSelectedFileURL(path);
        model.log().parseFile();
        return telemetryHomeWaitFor([this] { return !model.log().isReadRunning(); }, 60000);
    }
    // Clicks a button that toggles: the first call detects flights, the next one clears the
    // verdicts. It returns true once nothing is running, whatever came out, so the caller checks
    // the cells itself.
    bool detect()
    {
        page->flightDetectionButton()->click();
        // Done once its results are written into the per-log file.
        return telemetryHomeWaitFor([this] { return !model.isProcessing() && !model.levels().isWritingPerLogFiles(); },
                                    60000);
    }
    SessionsTableModel& table() const { return page->sessionsTable()->sessionsModel(); }
    // Rows count from 0 while sessions count from 1, so row 2 is session 3. Calls that take a
    // session number, such as showBatteryInfo(), need the row plus one.
    QString text(int row, int column) const { return table().cell(row, column).text; }
    SessionCell cell(int row, int column) const { return table().cell(row, column); }
};

}  // namespace

TEST(TelemetryHomePage, WithoutFileOnlyTheOutputRowAndThePlaceholder)
{
    TelemetryHomeFixture f;
    f.showPage();
    EXPECT_TRUE(f.page->placeholder()->isVisible());
    EXPECT_FALSE(f.page->splitter()->isVisible());
    EXPECT_FALSE(f.page->flightDetectionButton()->isVisible());
    EXPECT_FALSE(f.page->modelLabel()->isVisible());
    bool placeholderText = false;
    // The search goes through nested children too and includes hidden ones, so visibility is
    // tested along with the text: a label that exists but is hidden must not satisfy the check.
    for (QLabel* label : f.page->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == QStringLiteral("Select a model and file on the Home page")) {
            placeholderText = true;
        }
    }
    EXPECT_TRUE(placeholderText);
    // Looks at each button below the page, not only the known ones, so a button added later that
    // shows without a file fails here and is named by its text.
    for (QPushButton* button : f.page->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
    }
}

TEST(TelemetryHomePage, RealLogBeforeAndAfterFlightDetection)
{
    const QString log = telemetryHomeSharedFile(QStringLiteral("tlm/POST_429.TLM"));
    // The skip returns from the test at once, so it stands before the fixture and nothing is set
    // up for a log that is not there.
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "real logs not available";
    TelemetryHomeFixture f;
    f.useWorkingFolder();
    f.showPage();
    ASSERT_TRUE(f.read(log));
    // Needed besides the line above, because read() also returns true when the reader gave up.
    ASSERT_TRUE(f.model.log().isParsed());
    EXPECT_EQ(f.page->modelLabel()->text(), QStringLiteral("Toledo Special"));
    EXPECT_EQ(f.page->sessionCountLabel()->text(), QStringLiteral("5 Sessions"));
    EXPECT_TRUE(f.page->splitter()->isVisible());
    EXPECT_FALSE(f.page->placeholder()->isVisible());
    ASSERT_EQ(f.table().rowCount(), 5);
    EXPECT_EQ(f.cell(0, gpsColumn).color, HomeColor::red);
    for (int row = 1; row < 5; ++row) EXPECT_EQ(f.cell(row, gpsColumn).color, HomeColor::green) << row;
    EXPECT_EQ(f.page->flightDetectionButton()->text(), QStringLiteral("Perform Flight Detection"));
    EXPECT_FALSE(f.page->flightDetectionNote()->isVisible());
    saveTelemetryHomeShot(*f.page, QStringLiteral("telemetry-home-post429.png"));

    ASSERT_TRUE(f.detect());
    // Session 1 waited on the field for a GPS fix that never came: the log
    // cannot tell, so the session stays enabled and says so.
    EXPECT_EQ(f.cell(0, sessionColumn).symbol, QStringLiteral("checkmark.square.fill"));
    EXPECT_EQ(f.cell(0, flightDetectedColumn).text, QStringLiteral("Cannot tell"));
    EXPECT_EQ(f.cell(0, flightDetectedColumn).color, HomeColor::orange);
    for (int row = 1; row < 5; ++row) {
        EXPECT_EQ(f.cell(row, sessionColumn).symbol, QStringLiteral("checkmark.square.fill")) << row;
        EXPECT_EQ(f.cell(row, flightDetectedColumn).color, HomeColor::green) << row;
        // The long dash is what the table shows for a cell without a value, so being different
        // from it means that detection filled in a time.
        EXPECT_NE(f.text(row, startTimeColumn), QStringLiteral("\u2014")) << row;
        EXPECT_NE(f.text(row, endTimeColumn), QStringLiteral("\u2014")) << row;
    }
    EXPECT_EQ(f.page->flightDetectionButton()->text(), QStringLiteral("Clear Flight Detection"));
    EXPECT_TRUE(f.page->flightDetectionNote()->isVisible());
    EXPECT_EQ(f.page->flightDetectionNote()->text(), QStringLiteral("Start and End times set to flight times"));
    saveTelemetryHomeShot(*f.page, QStringLiteral("telemetry-home-post429-detected.png"));

    // The time cell's context menu clears that time only.
    SessionsTableView& view = *f.page->sessionsTable();
    // The menu is built and handed over without being opened, which lets the test trigger its
    // action directly instead of blocking in a popup. The pointer is null when the cell has
    // nothing to offer.
    std::unique_ptr<QMenu> menu = view.contextMenuFor(f.table().index(1, startTimeColumn));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Clear Start Time"));
    menu->actions().front()->trigger();
    // The change is also written to the per-log file. Waiting for that write keeps it from
    // overlapping the next detection, and the wait's event turns let the table catch up.
    ASSERT_TRUE(telemetryHomeWaitFor([&f] { return !f.model.levels().isWritingPerLogFiles(); }, 5000));
    EXPECT_EQ(f.text(1, startTimeColumn), QStringLiteral("\u2014"));
    EXPECT_NE(f.text(1, endTimeColumn), QStringLiteral("\u2014"));
    // With the time gone there is nothing left to clear, so the same cell that had one action a
    // moment ago now yields no menu at all.
    EXPECT_FALSE(view.contextMenuFor(f.table().index(1, startTimeColumn)));

    // Clearing takes the verdicts away again.
    ASSERT_TRUE(f.detect());
    EXPECT_EQ(f.page->flightDetectionButton()->text(), QStringLiteral("Perform Flight Detection"));
    EXPECT_FALSE(f.page->flightDetectionNote()->isVisible());
}

TEST(TelemetryHomePage, SyntheticBatteryColumnsAndSheets)
{
    TelemetryHomeFixture f;
    // The capacity comes from the user level; the voltage-only estimate of
    // the session without current needs the pilot's flying style too.
    QDir().mkpath(applicationSupportDirectory());
    QFile user(applicationSupportDirectory() + QStringLiteral("/UserConfig.ucf.json"));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write(R"({"modelParameters": {"defaultModel": {"batteryCapacityMAh": 2200, "flyingStyle": "typical"}}})");
    // Closed by hand because the file object lives until the end of the test: the buffered text
    // has to be on disk before the log is read and the capacity is looked up.
    user.close();

    const QString log = f.dir.filePath(QStringLiteral("synthetic.TLM"));
    synth::SyntheticFlightOptions options;
    // Each session covers one case: session 1 is a flight with current, session 2 stays on the
    // ground, and session 3 is a flight whose last value, true, leaves out the current. They
    // become rows 0, 1 and 2 of the table.
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 8.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 2.0},
                        synth::FlightSpec{synth::SessionProfile::flight, 6.0, true}};
    synth::writeFlightLog(log.toStdString(), options);
    f.useWorkingFolder();
    f.showPage();
    ASSERT_TRUE(f.read(log));
    ASSERT_EQ(f.table().rowCount(), 3);
    EXPECT_EQ(f.text(0, capacityColumn), QStringLiteral("2200"));
    ASSERT_TRUE(f.detect());
    // Results are keyed by session number, not by row. Both flights must have one before their
    // cells and sheets are worth checking; the ground session gets none, which the end of the test
    // relies on.
    ASSERT_TRUE(f.model.detection().batteryHealthResults().count(1));
    ASSERT_TRUE(f.model.detection().batteryHealthResults().count(3));

    // A leading "~" marks an estimated figure. Session 1 has measured current, so its cells must
    // hold values and carry no such mark.
    for (int column : {energyColumn, consumedColumn, batteryStartColumn, batteryEndColumn}) {
        EXPECT_NE(f.text(0, column), QStringLiteral("\u2014")) << column;
        EXPECT_FALSE(f.text(0, column).startsWith(QLatin1Char('~'))) << column;
    }
    // The exact verdict depends on the generated data, so only the vocabulary is checked: one of
    // the four words, and neither a dash nor an empty cell.
    const QStringList words{QStringLiteral("Excellent"), QStringLiteral("Good"), QStringLiteral("Aging"),
                            QStringLiteral("Worn Out")};
    EXPECT_TRUE(words.contains(f.text(0, healthColumn))) << f.text(0, healthColumn).toStdString();
    // Without current there is no energy to add up, so the cell stays a dash, while the battery's
    // end value is still given as an estimate: with the "~", the marker flag and the subdued
    // colour.
    EXPECT_EQ(f.text(2, energyColumn), QStringLiteral("\u2014"));
    EXPECT_TRUE(f.text(2, batteryEndColumn).startsWith(QLatin1Char('~'))) << f.text(2, batteryEndColumn).toStdString();
    EXPECT_TRUE(f.cell(2, batteryEndColumn).estimatedMarker);
    EXPECT_EQ(f.cell(2, batteryEndColumn).color, HomeColor::secondary);
    EXPECT_TRUE(f.text(1, energyColumn) == QStringLiteral("\u2014"));
    saveTelemetryHomeShot(*f.page, QStringLiteral("telemetry-home-synthetic.png"));

    // Collects the text of hidden labels as well. A text missing from the list therefore has no
    // label on the sheet at all, which makes the negative checks below stricter than a test of
    // visibility.
    const auto labelTexts = [](QWidget& sheet) {
        QStringList texts;
        for (QLabel* label : sheet.findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    f.page->showBatteryInfo(3);
    ASSERT_TRUE(f.page->batterySheet());
    BatteryHealthInfoView& estimated = *f.page->batterySheet();
    EXPECT_TRUE(estimated.isVisible());
    EXPECT_EQ(estimated.windowModality(), Qt::WindowModal);
    EXPECT_EQ(estimated.size(), QSize(420, 560));
    // Equal minimum and maximum sizes mean that the sheet cannot be resized.
    EXPECT_EQ(estimated.minimumSize(), estimated.maximumSize());
    QStringList texts = labelTexts(estimated);
    EXPECT_TRUE(texts.contains(QStringLiteral("Battery Health \u2014 Session 3")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Voltage-only analysis")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Energy Consumption")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Current")));
    saveTelemetryHomeShot(estimated, QStringLiteral("battery-sheet-session3.png"));
    // The key press is sent straight to the sheet, so the test does not depend on which window has
    // the focus. The reference to the sheet must not be used after this point, since the sheet is
    // expected to go away.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&estimated, &escape);
    EXPECT_TRUE(telemetryHomeWaitFor([&f] { return !f.page->batterySheet(); }, 5000));

    f.page->showBatteryInfo(1);
    ASSERT_TRUE(f.page->batterySheet());
    texts = labelTexts(*f.page->batterySheet());
    EXPECT_TRUE(texts.contains(QStringLiteral("Battery Health \u2014 Session 1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Regression R\u00B2")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Energy Consumption")));
    saveTelemetryHomeShot(*f.page->batterySheet(), QStringLiteral("battery-sheet-session1.png"));
    f.page->batterySheet()->doneButton()->click();
    EXPECT_TRUE(telemetryHomeWaitFor([&f] { return !f.page->batterySheet(); }, 5000));

    // A session without a result opens nothing.
    f.page->showBatteryInfo(2);
    EXPECT_FALSE(f.page->batterySheet());
}

TEST(TelemetryHomePage, LogWithoutSessionsAndUnreadableLog)
{
    const QString notFrSky = telemetryHomeSharedFile(QStringLiteral("frsky/not-frsky/castle-sample-1.csv"));
    if (!QFileInfo::exists(notFrSky)) GTEST_SKIP() << "real logs not available";
    TelemetryHomeFixture f;
    // Bytes that hold no session: every real log holds some.
    const QString empty = f.dir.filePath(QStringLiteral("noise.TLM"));
    {
        // The enclosing block ends the file's life before the log is read: its destructor flushes
        // and closes it. Otherwise the reader could find fewer than the 3000 bytes.
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray noise(3000, '\0');
        std::uint32_t state = 55;
        // A small generator with a fixed start, so each run writes the same bytes. The product
        // wraps at 32 bits, which is well defined for unsigned numbers, and the top byte is kept.
        // The first step turns 55 into 55 * 1664525 + 1013904223 = 1105453098, whose top byte is
        // 65.
        for (char& byte : noise) byte = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
        file.write(noise);
    }
    f.useWorkingFolder();
    f.showPage();
    ASSERT_TRUE(f.read(empty));
    // A log without sessions still counts as parsed: the page names the file and explains itself.
    // This differs from the second log below, which ends with an error message and isParsed()
    // false.
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_EQ(f.page->modelLabel()->text(), QStringLiteral("\u2014"));
    // The sentence below says it; no count in the colour of success.
    EXPECT_FALSE(f.page->sessionCountLabel()->isVisible());
    EXPECT_TRUE(f.page->placeholder()->isVisible());
    EXPECT_EQ(f.page->placeholder()->messageLabel()->text(),
              QStringLiteral("noise.TLM holds no telemetry session this program can read"));
    EXPECT_TRUE(f.page->placeholder()->messageLabel()->isVisible());
    EXPECT_FALSE(f.page->splitter()->isVisible());

    // Read on the same page after the first log, so this also checks that nothing of the earlier
    // file stays on show once a read fails.
    ASSERT_TRUE(f.read(notFrSky));
    EXPECT_TRUE(f.model.errorMessage().has_value());
    EXPECT_FALSE(f.model.log().isParsed());
    EXPECT_FALSE(f.page->modelLabel()->isVisible());
    EXPECT_TRUE(f.page->placeholder()->isVisible());
}

TEST(TelemetryHomePage, SplitFollowsRowsUntilDraggedAndSelectionFollowsTheViewModel)
{
    TelemetryHomeFixture f;
    const QString log = f.dir.filePath(QStringLiteral("three.TLM"));
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::ground, 1.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 1.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 1.0}};
    synth::writeFlightLog(log.toStdString(), options);
    f.useWorkingFolder();
    f.showPage();
    ASSERT_TRUE(f.read(log));
    QSplitter& splitter = *f.page->splitter();
    ASSERT_TRUE(splitter.isVisible());
    // The panes share the height less the handle between them; the percentages below are taken of
    // this figure, not of the whole splitter.
    const int height = splitter.height() - splitter.handleWidth();
    ASSERT_GT(height, 0);
    // Automatic: just enough for the heading, the titles and every row.
    SessionsTableView& view = *f.page->sessionsTable();
    EXPECT_LT(splitter.sizes().at(0), height * 2 / 3);
    // Three rows have to fit, and there must not be room for five, so the table is neither
    // scrolled nor padded out. With rows of 30 pixels the viewport may be 90 to 149 high.
    EXPECT_GE(view.viewport()->height(), 3 * view.verticalHeader()->defaultSectionSize());
    EXPECT_LT(view.viewport()->height(), 5 * view.verticalHeader()->defaultSectionSize());

    f.page->dragSplit(5);  // far too small: held at 15 %
    // With 600 pixels to share, the 5 asked for become 90, and the later request for 600 becomes
    // 510. The tolerance of 1.5 allows for rounding to whole pixels.
    EXPECT_NEAR(splitter.sizes().at(0), height * 0.15, 1.5);
    f.page->dragSplit(height);  // far too large: held at 85 %
    EXPECT_NEAR(splitter.sizes().at(0), height * 0.85, 1.5);
    f.page->resize(1280, 900);
    QApplication::processEvents();
    const int taller = splitter.height() - splitter.handleWidth();
    // After a drag the share is kept, not the pixels: at 700 to share, the upper pane should have
    // 595 and not stay at 510.
    EXPECT_NEAR(splitter.sizes().at(0), taller * 0.85, 1.5);

    // Choosing a row sets the session; deselecting leaves it selected.
    view.selectRow(2);
    EXPECT_EQ(f.model.gridSelectedSession(), 3);
    // The page puts the selection back, but the check comes only after an event turn, as the
    // repair need not happen inside this call. The session in the view model must not change
    // meanwhile.
    view.selectionModel()->clearSelection();
    QApplication::processEvents();
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 2);
    EXPECT_EQ(f.model.gridSelectedSession(), 3);
    // The opposite direction: the view model changes and the table follows. No event turn lies
    // between the two lines, so the selection has to move within the call.
    f.model.setGridSelectedSession(1);
    EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 0);
    // Two-line titles are not clipped: every column is at least as wide as its title.
    const QFontMetrics metrics(view.horizontalHeader()->font());
    // A log without wall-clock times leaves out the column of its spans.
    EXPECT_TRUE(view.isColumnHidden(actualTimeSpanColumn));
    for (int column = 0; column < sessionTableColumnCount; ++column) {
        // Qt reports a width of 0 for a hidden column, which would fail the comparison for no
        // reason.
        if (view.isColumnHidden(column)) continue;
        // A title is split at its line breaks and each line measured alone, because the column has
        // to fit the longest line and not the whole title in one row.
        for (const QString& line : f.table().headerData(column, Qt::Horizontal).toString().split(QLatin1Char('\n'))) {
            EXPECT_GE(view.columnWidth(column), metrics.horizontalAdvance(line)) << column;
        }
    }
}

// A run that reports often is shown a few times a second: the figures of
// its first report at once, later ones held a moment, the latest shown.
TEST(TelemetryHomePage, ProgressFiguresFollowTheLatestReportAFewTimesASecond)
{
    TelemetryHomeFixture f;
    f.showPage();
    // No log and no real run are involved: the setters play the part of a run, in the order flag,
    // progress, status. That gives the test control over how quickly the reports follow each
    // other.
    f.model.setIsProcessing(true);
    f.model.setProcessingProgress(0.1);
    f.model.setProcessingStatus(QStringLiteral("Analyzing sessions..."));
    ASSERT_FALSE(f.page->progressLine()->isHidden());
    EXPECT_EQ(f.page->progressPercentLabel()->text(), progressPercentText(0.1));
    f.model.setProcessingProgress(0.2);
    f.model.setProcessingStatus(QStringLiteral("Analyzing session 2..."));
    f.model.setProcessingProgress(0.3);
    // The event loop has not turned since the first report, so a held update cannot have come
    // through yet. The 0.2 and 0.3 are waiting, and the label still shows the figure for 0.1.
    EXPECT_EQ(f.page->progressPercentLabel()->text(), progressPercentText(0.1));
    // The wait turns the event loop, which lets the held update arrive. Only the latest figure is
    // asked for; whether 0.2 appears in between is left open.
    EXPECT_TRUE(telemetryHomeWaitFor(
        [&f] { return f.page->progressPercentLabel()->text() == progressPercentText(0.3); }, 5000));
    // A new run shows its first figures at once again.
    f.model.setIsProcessing(false);
    f.model.setProcessingStatus(QString());
    EXPECT_TRUE(f.page->progressLine()->isHidden());
    f.model.setIsProcessing(true);
    f.model.setProcessingProgress(0.05);
    f.model.setProcessingStatus(QStringLiteral("Parsing telemetry file..."));
    // Checked without an event turn: if the hold of the earlier run were still in force, the label
    // would not show 0.05 yet.
    EXPECT_EQ(f.page->progressPercentLabel()->text(), progressPercentText(0.05));
}

// The columns are measured a slice of rows per turn and widened a few times
// a second: once the table is done, the widest cell of the last row counts
// as much as the first row's.
TEST(TelemetryHomePage, ColumnsEndAsWideAsTheirWidestCellInAnyRow)
{
    TelemetryHomeFixture f;
    const QString log = f.dir.filePath(QStringLiteral("many.TLM"));
    synth::SyntheticFlightOptions options;
    for (int i = 0; i < 40; ++i) options.sessions.push_back(synth::FlightSpec{synth::SessionProfile::ground, 0.2});
    // The longest session comes last: its duration is the widest text.
    options.sessions.push_back(synth::FlightSpec{synth::SessionProfile::ground, 12.0});
    synth::writeFlightLog(log.toStdString(), options);
    f.useWorkingFolder();
    f.showPage();
    ASSERT_TRUE(f.read(log));
    // 40 short sessions and the long one make 41 rows. Fewer would mean that the last row, on
    // which the test depends, may be missing.
    ASSERT_GE(f.table().rowCount(), 41);
    SessionsTableView& view = *f.page->sessionsTable();
    QStyleOptionViewItem option;
    option.font = view.font();
    // Asks the delegate about each row in turn, apart from the table's own gradual measuring, and
    // so gives the width the column should reach in the end.
    const auto widest = [&](int column) {
        int width = 0;
        for (int row = 0; row < f.table().rowCount(); ++row) {
            const QModelIndex index = f.table().index(row, column);
            width = std::max(width, view.itemDelegate()->sizeHint(option, index).width());
        }
        return width;
    };
    // Guards the test itself: if the first row were already the widest, a table that measured only
    // its first rows would pass too.
    EXPECT_GT(widest(durationColumn), view.itemDelegate()->sizeHint(option, f.table().index(0, durationColumn)).width());
    // The last column on screen stretches to the table's edge instead.
    const QHeaderView& header = *view.horizontalHeader();
    // The header's last place on screen is turned into the model's column number, since the two
    // differ when columns have been moved.
    const int stretched = header.logicalIndex(header.count() - 1);
    const auto measured = [&](int column) { return column != stretched && !view.isColumnHidden(column); };
    const auto fitted = [&] {
        for (int column = 0; column < sessionTableColumnCount; ++column) {
            if (measured(column) && view.columnWidth(column) < widest(column)) return false;
        }
        return true;
    };
    // Waits for all measured columns together. The loop below repeats the comparison so that a
    // failure names the column that stayed too narrow.
    EXPECT_TRUE(telemetryHomeWaitFor(fitted, 5000));
    for (int column = 0; column < sessionTableColumnCount; ++column) {
        if (measured(column)) {
            EXPECT_GE(view.columnWidth(column), widest(column)) << column;
        }
    }
}

// The table remembers the widths it measured: a cell asked for in another
// font is measured in that font, and back in the first it is as before.
TEST(TelemetryHomePage, CellWidthsFollowTheFontTheyAreMeasuredIn)
{
    TelemetryHomeFixture f;
    const QString log = f.dir.filePath(QStringLiteral("two.TLM"));
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::ground, 1.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 1.0}};
    synth::writeFlightLog(log.toStdString(), options);
    f.useWorkingFolder();
    f.showPage();
    ASSERT_TRUE(f.read(log));
    SessionsTableView& view = *f.page->sessionsTable();
    const QAbstractItemDelegate& delegate = *view.itemDelegate();
    QStyleOptionViewItem option;
    option.font = view.font();
    QFont larger = option.font;
    // Three times the size makes the text clearly wider, beyond what rounding could hide.
    // pointSizeF() is -1 for a font sized in pixels, so this relies on the table's font being set
    // in points.
    larger.setPointSizeF(option.font.pointSizeF() * 3);
    int measured = 0;
    for (int column = 0; column < sessionTableColumnCount; ++column) {
        const QModelIndex index = f.table().index(0, column);
        // Cells with no text or a single character are left out, as their width may be set by
        // something other than the font.
        if (index.data(Qt::DisplayRole).toString().size() < 2) continue;
        ++measured;
        option.font = view.font();
        const int usual = delegate.sizeHint(option, index).width();
        option.font = larger;
        EXPECT_GT(delegate.sizeHint(option, index).width(), usual) << column;
        option.font = view.font();
        // The third measurement matters most: widths remembered without regard to the font would
        // return the larger one here, or the usual one in the check before.
        EXPECT_EQ(delegate.sizeHint(option, index).width(), usual) << column;
    }
    // Makes sure that the loop compared something: if nearly all cells were skipped, the test
    // would otherwise pass without proving anything.
    EXPECT_GE(measured, 2);
}

TEST(TelemetryHomePage, MainWindowShowsItForTheTelemetryHomeRoute)
{
    RecordingApplicationServices services;
    MainWindow window(services);
    window.show();
    QApplication::processEvents();
    TelemetryViewModel& model = window.mainView().viewModel();
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("window.TLM"));
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 4.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 1.0}};
    synth::writeFlightLog(log.toStdString(), options);
    model.log().setWorkingDirectory(dir.path());
    model.log().setWorkingDirectoryAccessOK(true);
    model.log().setSelectedFileURL(log);
    model.log().parseFile();
    // The read finishes before the navigation below, so the page has to show sessions that the
    // view model already holds.
    ASSERT_TRUE(telemetryHomeWaitFor([&model] { return !model.log().isReadRunning(); }, 60000));
    window.mainView().navigation().navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::home});
    QApplication::processEvents();
    // processEvents() does not deliver deferred deletions when no event loop is running, as in a
    // test. Sending them explicitly removes widgets still waiting to be deleted, so the window is
    // left with its current page.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The cast gives null if the route led to another kind of page, and the assertion stops the
    // test before the pointer is used.
    auto* page = qobject_cast<MainPageView*>(window.mainView().currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->sessionsTable()->sessionsModel().rowCount(), 2);
    saveTelemetryHomeShot(window, QStringLiteral("telemetry-home-window.png"));

    // The gear opens the model parameters with Telemetry to return to.
    page->findChild<ToolbarIconButton*>()->click();
    const NavigationSelection& selection = window.mainView().navigation().selection();
    EXPECT_EQ(selection.page, NavigationPage::settings);
    EXPECT_EQ(selection.settingsPage, SettingsPage::modelParams);
    EXPECT_EQ(selection.settingsReturnPage, NavigationPage::telemetry);
}

TEST(TelemetryHomePage, FrSkyLogShowsItsSettingsButtonAndALongNameNeverWidensThePage)
{
    const QString log = telemetryHomeSharedFile(QStringLiteral("frsky/Flik-Wing-2025-04-12-134607.csv"));
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "real logs not available";
    TelemetryHomeFixture f;
    f.useWorkingFolder();
    // Set before the log is read, so that the CSV file is taken as a FrSky log.
    f.model.log().setInputSource(InputSource::frSky);
    f.showPage();
    ASSERT_TRUE(f.read(log));
    ASSERT_TRUE(f.model.log().isParsed());
    QPushButton* frSky = nullptr;
    for (QPushButton* button : f.page->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("FrSky Settings")) frSky = button;
    ASSERT_NE(frSky, nullptr);
    EXPECT_TRUE(frSky->isVisible());
    // The page is as narrow as a small window leaves it: the name gives way,
    // the button stays whole and inside the page.
    f.page->resize(745, 640);
    QApplication::processEvents();
    // A name that insisted on its full width would raise this minimum and keep the page from
    // shrinking to 745.
    EXPECT_LE(f.page->minimumSizeHint().width(), 745);
    // The button's own corner is translated into the page's coordinates, as its position is
    // otherwise relative to its direct parent. The rectangle test then fails if any edge sticks
    // out.
    const QRect button(frSky->mapTo(f.page.get(), QPoint(0, 0)), frSky->size());
    EXPECT_TRUE(f.page->rect().contains(button)) << button.x() << ',' << button.width();
    EXPECT_GE(frSky->width(), frSky->sizeHint().width());
}

// A reload that found the log replaced says so under the file's details;
// one that found it grown (the same log) says nothing.
TEST(TelemetryHomePage, AReplacedLogSaysItsEarlierSettingsWentToHistory)
{
    TelemetryHomeFixture f;
    f.useWorkingFolder();
    f.showPage();
    const QString log = f.dir.filePath(QStringLiteral("Field.TLM"));
    // Writes the given number of default sessions and replaces what the path held. The seed stands
    // for the identity of the log: the same path written with another seed counts as a different
    // log.
    const auto writeFlights = [](const QString& path, std::uint64_t seed, int sessions) {
        synth::SyntheticFlightOptions options;
        options.seed = seed;
        options.sessions.assign(static_cast<std::size_t>(sessions), synth::FlightSpec{});
        synth::writeFlightLog(path.toStdString(), options);
    };
    writeFlights(log, 3, 1);
    ASSERT_TRUE(f.read(log));
    EXPECT_FALSE(f.page->logChangedRow()->isVisible());

    // The radio appended a session: the same log.
    const QString more = f.dir.filePath(QStringLiteral("more.TLM"));
    writeFlights(more, 4, 1);
    {
        QFile appended(more);
        ASSERT_TRUE(appended.open(QIODevice::ReadOnly));
        QFile file(log);
        // Append leaves the existing bytes untouched, so the file still begins as the log read
        // before. The block closes both files before the reload, which puts the added session on
        // disk.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(appended.readAll());
    }
    f.model.log().reloadFile();
    ASSERT_TRUE(telemetryHomeWaitFor([&f] { return !f.model.log().isReadRunning(); }, 60000));
    EXPECT_EQ(f.model.log().sessions().size(), 2u);
    EXPECT_FALSE(f.page->logChangedRow()->isVisible());
    saveTelemetryHomeShot(*f.page, QStringLiteral("telemetry-home-grown-log.png"));

    // Another seed rewrites the file from its first byte, so nothing of the earlier log is left at
    // its start. That is what sets this reload apart from the one above, where the file only grew.
    writeFlights(log, 9, 3);
    f.model.log().reloadFile();
    ASSERT_TRUE(telemetryHomeWaitFor([&f] { return !f.model.log().isReadRunning(); }, 60000));
    ASSERT_TRUE(f.page->logChangedRow()->isVisible());
    EXPECT_EQ(f.page->logChangedNote()->text(),
              QStringLiteral("The log changed: its earlier settings were kept in History"));
    saveTelemetryHomeShot(*f.page, QStringLiteral("telemetry-home-replaced-log.png"));

    f.model.log().closeFile();
    QApplication::processEvents();
    EXPECT_FALSE(f.page->logChangedRow()->isVisible());
}

// A log its reader found damaged says so under the file's details, with
// what was left out; its undamaged original says nothing.
TEST(TelemetryHomePage, ADamagedLogSaysWhatItsReaderLeftOut)
{
    TelemetryHomeFixture f;
    f.useWorkingFolder();
    f.showPage();
    const QString log = f.dir.filePath(QStringLiteral("Field.TLM"));
    synth::SyntheticFlightOptions options;
    options.seed = 5;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 4.0}};
    synth::writeFlightLog(log.toStdString(), options);
    ASSERT_TRUE(f.read(log));
    EXPECT_FALSE(f.page->readDamageRow()->isVisible());

    {
        // ReadWrite keeps the content; WriteOnly alone would empty the file first and leave
        // nothing to damage.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites 4096 bytes from the middle on, leaving what lies before and after as it was.
        // In a file of 100000 bytes, those from 50000 to 54095 become zero.
        ASSERT_TRUE(file.seek(file.size() / 2));
        file.write(QByteArray(4096, '\0'));
    }
    f.model.log().reloadFile();
    ASSERT_TRUE(telemetryHomeWaitFor([&f] { return !f.model.log().isReadRunning(); }, 60000));
    ASSERT_TRUE(f.model.log().readDamage().any());
    ASSERT_TRUE(f.page->readDamageRow()->isVisible());
    // The first check ties the note to the damage the reader recorded, whatever its amount; the
    // second fixes the opening words, which the first would let change unnoticed.
    EXPECT_EQ(f.page->readDamageNote()->text(), readDamageText(f.model.log().readDamage()));
    EXPECT_TRUE(f.page->readDamageNote()->text().startsWith(QStringLiteral("This log is damaged: ")));
    saveTelemetryHomeShot(*f.page, QStringLiteral("telemetry-home-damaged-log.png"));

    f.model.log().closeFile();
    QApplication::processEvents();
    EXPECT_FALSE(f.page->readDamageRow()->isVisible());
}

// Two logs of one name from folders of their own: opening the first again
// after the other says, under the file's details, which log it is and that
// its own settings came back; its detected verdicts show again.
TEST(TelemetryHomePage, ASameNamedLogOpenedAgainSaysItsOwnSettingsWereRestored)
{
    TelemetryHomeFixture f;
    f.useWorkingFolder();
    f.showPage();
    QDir().mkpath(f.dir.filePath(QStringLiteral("data")));
    QDir().mkpath(f.dir.filePath(QStringLiteral("other")));
    const QString data = f.dir.filePath(QStringLiteral("data/POST_429.TLM"));
    const QString other = f.dir.filePath(QStringLiteral("other/POST_429.TLM"));
    // The seeds 21 and 22 give the two files different content under the same name, so only the
    // name can cause a mix-up.
    for (const auto& [path, seed] : {std::pair{data, 21}, std::pair{other, 22}}) {
        synth::SyntheticFlightOptions options;
        options.seed = static_cast<std::uint64_t>(seed);
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 2.0},
                            synth::FlightSpec{synth::SessionProfile::ground, 1.0}};
        synth::writeFlightLog(path.toStdString(), options);
    }
    const auto open = [&f](const QString& path) {
        // When openFile() refuses, the wait is skipped and the result is false. Otherwise true
        // means that the read has ended.
        return f.model.log().openFile(path) &&
               telemetryHomeWaitFor([&f] { return !f.model.log().isReadRunning(); }, 60000);
    };
    ASSERT_TRUE(open(data));
    ASSERT_TRUE(f.detect());
    const QString verdicts = f.text(0, flightDetectedColumn) + u'|' + f.text(1, flightDetectedColumn);
    // Guards the comparison at the end: if nothing had been detected, two dashes would equal two
    // dashes and the restored verdicts would prove nothing.
    ASSERT_NE(verdicts, QStringLiteral("\u2014|\u2014")) << "detected";
    EXPECT_TRUE(f.page->inputFileName()->toolTip().contains(QDir::toNativeSeparators(data)));
    ASSERT_TRUE(open(other));
    ASSERT_TRUE(f.page->logChangedRow()->isVisible());
    // Nothing changed: another log of the name, from its own folder.
    EXPECT_EQ(f.page->logChangedNote()->text(),
              QStringLiteral("Another log named POST_429.TLM used this folder: its settings are kept in "
                             "History/POST_429_1.json"));
    EXPECT_EQ(f.page->inputFileName()->toolTip(), QDir::toNativeSeparators(other));
    // Flight detection is not run again after this. The verdicts compared below can therefore only
    // come from the settings kept when the other log was opened.
    ASSERT_TRUE(open(data));
    ASSERT_TRUE(f.page->logChangedRow()->isVisible());
    EXPECT_EQ(f.page->logChangedNote()->text(),
              QStringLiteral("data/POST_429.TLM: its own settings were restored from History/POST_429_1.json"));
    EXPECT_EQ(f.text(0, flightDetectedColumn) + u'|' + f.text(1, flightDetectedColumn), verdicts);
    f.page->resize(900, 700);
    QApplication::processEvents();
    saveTelemetryHomeShot(*f.page, QStringLiteral("telemetry-home-restored-settings.png"));
}
