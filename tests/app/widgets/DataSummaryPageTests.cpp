/*
 * Drives the data summary page through a TelemetryViewModel and reads back what its widgets show:
 * the sensor table, the session picker, or the message that takes the table's place. Where a log
 * is needed it is opened before the page is built, so the page has to pick up state that existed
 * before it. After a change in the model the widgets are checked with no event processing in
 * between, so the page must follow at once. Tests that need a shared log skip themselves when it
 * cannot be opened.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>

#include "DataSummaryPageView.hpp"
#include "StatusBarControls.hpp"
#include "SummaryPagesTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

TEST(DataSummaryPageView, WithoutAParsedLogShowsWhyAndNoPicker)
{
    TelemetryViewModel model;
    DataSummaryPageView page(model);
    page.resize(900, 650);
    page.show();
    EXPECT_FALSE(page.showsTable());
    EXPECT_FALSE(page.sessionPicker()->isVisible());
    EXPECT_EQ(page.emptyMessageLabel()->text(), "No file selected");

    // Only the selection changes and no parse is asked for, so the message has to tell a chosen
    // but unread file from no file at all.
    model.log().setSelectedFileURL(QStringLiteral("/nowhere/log.TLM"));
    EXPECT_EQ(page.emptyMessageLabel()->text(), "No data parsed yet");
    model.log().setSelectedFileURL(std::nullopt);
    EXPECT_EQ(page.emptyMessageLabel()->text(), "No file selected");
}

TEST(DataSummaryPageView, FollowsTheSharedSessionButAPickStaysOnThisPage)
{
    apptest::SummaryPagesLog log;
    log.openSynthetic();
    ASSERT_EQ(log.model.log().sessions().size(), 2u);
    // Set before the page exists, so the page must read the shared session when it is built and
    // not only on a later change.
    log.model.setGridSelectedSession(2);
    DataSummaryPageView page(log.model);
    page.resize(1000, 700);
    page.show();
    EXPECT_EQ(page.selectedSession(), 2);
    ASSERT_TRUE(page.showsTable());
    EXPECT_TRUE(page.sessionPicker()->isVisible());
    EXPECT_EQ(page.sessionPicker()->comboBox()->currentText(), "Session 2");
    EXPECT_EQ(page.tableView()->sensorList()->summary().sessionNumber, 2);

    // Emitting the signal stands in for the user's choice. The page and its table move to session
    // 1 while the model keeps 2, so a pick is never written back.
    emit page.sessionPicker()->selectionChosen(1);
    EXPECT_EQ(page.selectedSession(), 1);
    EXPECT_EQ(page.tableView()->sensorList()->summary().sessionNumber, 1);
    EXPECT_EQ(log.model.gridSelectedSession(), 2);
    const SummaryCountsRow* counts = page.tableView()->countsRow();
    ASSERT_TRUE(counts);
    EXPECT_TRUE(counts->recordsLabel()->text().endsWith(QLatin1String(" records")));

    // A change of the shared session overrides the pick.
    log.model.setGridSelectedSession(1);
    // The shared session was still 2 after the pick, so the detour through 1 makes this a real
    // change.
    log.model.setGridSelectedSession(2);
    EXPECT_EQ(page.selectedSession(), 2);
    EXPECT_EQ(page.sessionPicker()->comboBox()->currentText(), "Session 2");
}

TEST(DataSummaryPageView, ClickingASensorOpensItsParametersAndClickingAgainClosesIt)
{
    apptest::SummaryPagesLog log;
    log.openSynthetic();
    log.model.setGridSelectedSession(1);
    DataSummaryPageView page(log.model);
    page.resize(745, 650);  // the page's room in the window at its first size
    page.show();
    ASSERT_TRUE(page.showsTable());
    SummarySensorList* list = page.tableView()->sensorList();
    const std::size_t closedRows = list->rows().size();
    const int listHeight = list->minimumHeight();

    ASSERT_TRUE(apptest::summaryPagesClickSensor(list, QStringLiteral("ESC")));
    EXPECT_TRUE(page.expandedSensors().contains(QStringLiteral("ESC")));
    EXPECT_EQ(apptest::summaryPagesParameterRows(list), 6);  // RPM, voltage, current, temperature, throttle, fuel
    // Seven rows are added for six parameter rows, so one of them is of another kind.
    EXPECT_EQ(list->rows().size(), closedRows + 7);
    EXPECT_GT(list->minimumHeight(), listHeight);
    apptest::summaryPagesShot(&page, QStringLiteral("data-summary-opened-esc.png"));
    // The name columns give way so that the values need no sideways scrolling.
    EXPECT_FALSE(page.tableView()->horizontalScrollBar()->isVisible());

    // Redraws caused by the view model keep what is open.
    log.model.setGridSelectedSession(2);
    log.model.setGridSelectedSession(1);
    EXPECT_EQ(apptest::summaryPagesParameterRows(page.tableView()->sensorList()), 6);

    // The list pointer from before the session changes is used again, so the page must keep the
    // same list widget through its redraws.
    ASSERT_TRUE(apptest::summaryPagesClickSensor(list, QStringLiteral("ESC")));
    EXPECT_FALSE(page.expandedSensors().contains(QStringLiteral("ESC")));
    EXPECT_EQ(list->rows().size(), closedRows);
}

TEST(DataSummaryPageView, SensorWithoutParametersIgnoresClicks)
{
    apptest::SummaryPagesLog log;
    log.openSynthetic();
    DataSummaryPageView page(log.model);
    page.resize(1000, 700);
    page.show();
    SummarySensorList* list = page.tableView()->sensorList();
    const std::size_t rows = list->rows().size();
    ASSERT_TRUE(apptest::summaryPagesClickSensor(list, QStringLiteral("SESSION_START")));
    EXPECT_TRUE(page.expandedSensors().isEmpty());
    EXPECT_EQ(list->rows().size(), rows);
}

TEST(DataSummaryPageView, ClosingTheLogReturnsToTheEmptyState)
{
    apptest::SummaryPagesLog log;
    log.openSynthetic();
    DataSummaryPageView page(log.model);
    page.show();
    ASSERT_TRUE(page.showsTable());
    // Closing has to drop the selection as well as the parsed data, or the message would be "No
    // data parsed yet".
    log.model.log().closeFile();
    EXPECT_FALSE(page.showsTable());
    EXPECT_EQ(page.emptyMessageLabel()->text(), "No file selected");
    EXPECT_FALSE(page.sessionPicker()->isVisible());
}

TEST(DataSummaryPageView, SessionWithoutRecordsKeepsThePicker)
{
    apptest::SummaryPagesLog log;
    if (!log.openShared("POST_610.TLM")) GTEST_SKIP() << "no shared POST_610.TLM";
    log.model.setGridSelectedSession(5);
    DataSummaryPageView page(log.model);
    page.resize(900, 650);
    page.show();
    // A session without records differs from having no log: the message names the session, and the
    // picker stays so that another one can be chosen.
    EXPECT_FALSE(page.showsTable());
    EXPECT_EQ(page.emptyMessageLabel()->text(), "No sensor data in session 5");
    EXPECT_TRUE(page.sessionPicker()->isVisible());
    apptest::summaryPagesShot(&page, QStringLiteral("data-summary-no-sensor-data.png"));
}

TEST(DataSummaryPageView, ReceiverTelemetryUnderBothBytesShowsBothIDs)
{
    apptest::SummaryPagesLog log;
    // POST_144: null sensor records (0x00) beside its receiver telemetry.
    if (!log.openShared("POST_144.TLM")) GTEST_SKIP() << "no shared POST_144.TLM";
    DataSummaryPageView page(log.model);
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(page.showsTable());
    SummarySensorList* list = page.tableView()->sensorList();
    ASSERT_TRUE(apptest::summaryPagesClickSensor(list, QStringLiteral("NULL_SENSOR")));
    ASSERT_TRUE(apptest::summaryPagesClickSensor(list, QStringLiteral("RX_TELEM")));
    // Counted over both opened sensors together; how the rows divide between them is left open.
    EXPECT_GE(apptest::summaryPagesParameterRows(list), 2);
    apptest::summaryPagesShot(&page, QStringLiteral("data-summary-null-sensor.png"));
}

}  // namespace
