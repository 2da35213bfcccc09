/*
 * Checks the grid page from its empty states to a sorted, resized and reconfigured table. Tests
 * that need rows put a parsed log into the view model, build the page on it and wait for the
 * controller to finish before reading cells. They then emit signals or change settings and read
 * the outcome from the table model, the header, the controller's rows and the shared
 * TimeSelectionManager. When the log is not there, these tests are skipped.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTableView>
#include <QToolButton>

#include <filesystem>

#include "Core/Configuration/OutputLogger.hpp"
#include "GridColumnHeader.hpp"
#include "GridPageView.hpp"
#include "GridTableModel.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "model/time/TimeSelectionManager.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

std::filesystem::path gridPageSharedDir()
{
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

// Puts a real log into the view model the way reading it leaves it.
bool gridPageOpenLog(TelemetryViewModel& model, const std::string& name)
{
    const auto path = gridPageSharedDir() / "realdata" / "tlm" / name;
    // Returns before the model is touched, so a caller that skips leaves nothing half filled.
    if (!std::filesystem::exists(path)) return false;
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto tlm = std::make_shared<TLMParser>(logger);
    tlm->parseFile(path.string());
    auto parser = std::make_shared<TLMParserWrapper>(tlm);
    ConsoleLogger console;
    // The index is built from the same wrapper that the model is given next, so index, parser and
    // sessions describe one and the same log.
    model.log().setSessionDataIndex(buildSessionDataIndex(*parser, console));
    model.log().setParser(parser);
    model.log().setSessions(parser->sessions());
    model.log().setSelectedFileURL(QString::fromStdString(path.string()));
    // With no configured columns the page falls back to those the log itself offers, such as
    // Latitude and Longitude in the header test.
    model.pageSettings().setGridDisplayColumns({});
    // A bucket of 100 is one second, as the screenshot's name says, and the export action is
    // expected to receive the same number.
    model.pageSettings().setGridTimeBucketCS(100);
    model.setGridSelectedSession(1);
    model.setUseMetricUnits(true);
    // Set last, once the parser, sessions and grid settings are in place for anything that looks
    // at them when the log counts as parsed.
    model.log().setIsParsed(true);
    return true;
}

// Runs the event loop until the page's rows are built and shown.
bool gridPageWaitForRows(GridPageView& page)
{
    // If nothing is being built, this returns true at once without running an event. Callers
    // therefore have to start the rebuild first; false means that a minute passed.
    QElapsedTimer waited;
    waited.start();
    while (page.controller().isBuilding() && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return !page.controller().isBuilding();
}

std::vector<QString> gridPageHeaderTitles(const GridPageView& page)
{
    std::vector<QString> titles;
    // Titles are taken from the table's model, not from the painted header, so they can be read
    // before the page is shown.
    const auto* model = page.table()->model();
    for (int i = 0; i < model->columnCount(); ++i)
        titles.push_back(model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
    return titles;
}

}  // namespace

TEST(GridPage, EmptyStatesTellNoFileFromNoData)
{
    TelemetryViewModel model;
    GridPageView page(model, {});
    EXPECT_EQ(page.emptyStateText(), QStringLiteral("No file selected"));
    // Nothing is read from this path. Naming a file and marking it parsed, without any sessions,
    // is enough to move the page from "No file selected" to "No data available".
    model.log().setSelectedFileURL(QStringLiteral("/tmp/none.TLM"));
    model.log().setIsParsed(true);
    EXPECT_EQ(page.emptyStateText(), QStringLiteral("No data available"));
    auto* exportButton = page.findChild<QToolButton*>(QStringLiteral("gridExport"));
    ASSERT_TRUE(exportButton);
    EXPECT_TRUE(exportButton->isEnabled());
    model.setIsProcessing(true);
    // The button is looked up again after the change, so the check holds even if the bar has put a
    // new one in its place.
    EXPECT_FALSE(page.findChild<QToolButton*>(QStringLiteral("gridExport"))->isEnabled());
    EXPECT_EQ(page.statusBar()->exportTitles(), std::vector<QString>{QStringLiteral("Save as CSV File")});
}

TEST(GridPage, GPSSampleHeaderSortResizeCursorAndScreenshot)
{
    // Clears what earlier tests may have selected, since the page highlights a row for the shared
    // time.
    TimeSelectionManager::shared().clearSelection();
    TelemetryViewModel model;
    if (!gridPageOpenLog(model, "GPS-Sample.TLM")) GTEST_SKIP() << "real logs absent";
    int exports = 0;
    GridPageActions actions;
    actions.exportCSV = [&](int session, std::uint32_t bucket, bool) {
        EXPECT_EQ(session, 1);
        EXPECT_EQ(bucket, 100u);
        ++exports;
    };
    GridPageView page(model, actions);
    page.resize(1200, 700);
    page.show();
    QApplication::processEvents();
    ASSERT_TRUE(gridPageWaitForRows(page));
    // The empty-state text is optional, and having none means that the table itself is showing.
    ASSERT_FALSE(page.emptyStateText());
    EXPECT_EQ(gridPageHeaderTitles(page), (std::vector<QString>{"Time", "Latitude", "Longitude", "GPS Status",
                                                                 "Variometer", "Standard", "RX"}));
    EXPECT_EQ(page.header()->sectionSize(0), 100);
    EXPECT_EQ(page.header()->sectionSize(1), 120);
    // The first row starts at 40:39 and not at zero because the time column shows the log's record
    // clock.
    EXPECT_TRUE(page.table()->model()->index(0, 0).data().toString().startsWith("40:39"));
    EXPECT_EQ(page.table()->model()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Click to sort by Longitude"));

    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(page.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/grid-gps-sample-1s.png")));

    // Header clicks: ascending, descending, build order.
    emit page.header()->sectionClicked(3);
    EXPECT_EQ(page.header()->sortSection(), 3);
    EXPECT_TRUE(page.header()->sortAscending());
    emit page.header()->sectionClicked(3);
    EXPECT_FALSE(page.header()->sortAscending());
    emit page.header()->sectionClicked(3);
    // The third click drops the sort altogether. Row ids follow build order, so id 0 is in front
    // again; the clicks further down rely on this when they match table rows to controller rows.
    EXPECT_FALSE(page.header()->sortSection());
    EXPECT_EQ(page.controller().rows().front().id, 0);

    // A dragged edge stops at 60 and the width survives a rebuild.
    page.header()->resizeSection(1, 30);
    // Asking for 30 pixels gives 60, the smallest width a column may have.
    EXPECT_EQ(page.header()->sectionSize(1), 60);
    page.header()->resizeSection(2, 400);
    page.rebuildDataRows();
    // The rebuild does not finish inside the call, so the page is caught here in its building
    // state.
    EXPECT_EQ(page.emptyStateText(), QStringLiteral("Building grid\u2026"));
    // Shown and laid out as the event loop would, the rows not yet taken.
    QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Layout requests come second because the queued calls delivered first may themselves ask for
    // a new layout.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(page.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/grid-building.png")));
    ASSERT_TRUE(gridPageWaitForRows(page));
    EXPECT_EQ(page.header()->sectionSize(2), 400);
    // Widths are kept by column id, not by position, which is how they carry over to the rebuilt
    // table.
    EXPECT_EQ(page.columnWidths().at(QStringLiteral("0x16_lon")), 400);

    // A click moves the shared cursor by the record clock; the graph's
    // cursor highlights the nearest row.
    const DataRow third = page.controller().rows().at(3);
    emit page.table()->clicked(page.table()->model()->index(3, 1));
    // The click passes on the row's exact timestamp and names the grid as its source, so listeners
    // can tell it from a selection made in the graph.
    EXPECT_EQ(TimeSelectionManager::shared().selectedTimestamp(), third.timestamp);
    EXPECT_EQ(TimeSelectionManager::shared().selectionSource(), TimeSelectionManager::SelectionSource::grid);
    EXPECT_EQ(page.controller().highlightedRowId(), third.id);
    // The header names the selected time once, in the session's row.
    QApplication::processEvents();
    int selectedCaptions = 0;
    // Each label adds 1 only if it would be visible within the page and starts with "Selected:",
    // so a caption that is present but hidden does not count.
    for (QLabel* label : page.findChildren<QLabel*>())
        selectedCaptions += label->isVisibleTo(&page) && label->text().startsWith(QLatin1String("Selected:"));
    EXPECT_EQ(selectedCaptions, 1);
    const DataRow later = page.controller().rows().at(200);
    // The time lies 0.2 seconds past the row on purpose. With rows at 100.0 and 101.0, a cursor at
    // 100.2 has to pick the row at 100.0.
    TimeSelectionManager::shared().selectTime(later.timestamp + 0.2, 1, TimeSelectionManager::SelectionSource::graph);
    EXPECT_EQ(page.controller().highlightedRowId(), later.id);
    QApplication::processEvents();
    // A cell without a background gives an invalid colour, so a valid one shows that the highlight
    // has reached the table.
    EXPECT_EQ(page.table()->model()->index(200, 0).data(Qt::BackgroundRole).value<QColor>().isValid(), true);

    auto* exportButton = page.findChild<QToolButton*>(QStringLiteral("gridExport"));
    ASSERT_TRUE(exportButton);
    EXPECT_TRUE(exportButton->isEnabled());
    // Removes the highlight, which is checked next, and also leaves the shared selection empty for
    // later tests.
    TimeSelectionManager::shared().clearSelection();
    EXPECT_FALSE(page.controller().highlightedRowId());
}

TEST(GridPage, SwitchingAConfiguredColumnOnRebuildsItsCells)
{
    TelemetryViewModel model;
    if (!gridPageOpenLog(model, "GPS-Sample.TLM")) GTEST_SKIP() << "real logs absent";
    GridColumnSpec altitude{"GPS_LOC.altitude", "altitude", "GPS_LOC", "altitude", "GPS Altitude (m)", true};
    // Listed but switched off, so at first the header has just the time and the GPS altitude.
    GridColumnSpec climb{"VARIO_ALTIMETER.altitude", "altitude", "VARIO_ALTIMETER", "altitude", "Vario Alt", false};
    model.pageSettings().setGridDisplayColumns({altitude, climb});
    // Undoes the metric setting made by gridPageOpenLog. The column's configured title says (m),
    // yet the header is expected to say (ft).
    model.setUseMetricUnits(false);
    GridPageView page(model, {});
    ASSERT_TRUE(gridPageWaitForRows(page));
    EXPECT_EQ(gridPageHeaderTitles(page), (std::vector<QString>{"Time", "GPS Altitude (ft)"}));
    // The page settings were given a copy, so changing this local spec does nothing until the list
    // is set again.
    climb.enabled = true;
    model.pageSettings().setGridDisplayColumns({altitude, climb});
    ASSERT_TRUE(gridPageWaitForRows(page));
    // Time plus the two configured columns. Asserted, not just expected, because the lines below
    // read column 2.
    ASSERT_EQ(page.table()->model()->columnCount(), 3);
    // A dash stands for a cell without a value, so this proves that the cells were rebuilt with
    // data and not just the header extended.
    EXPECT_NE(page.table()->model()->index(0, 2).data().toString(), QStringLiteral("-"));
    EXPECT_TRUE(page.table()->model()->index(0, 2).data().toString().endsWith(" ft"));
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    page.resize(1000, 500);
    page.show();
    QApplication::processEvents();
    page.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/grid-gps-sample-configured.png"));
}

}  // namespace veltrana::app
