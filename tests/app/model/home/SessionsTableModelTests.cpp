/*
 * Checks the sessions table at two levels. The cell tests fill the inputs of one session by hand
 * and compare the text, colour and symbol that sessionTableCell gives for a column, with no model
 * involved. The model tests put fake sessions into a TelemetryViewModel and read the cells back
 * through SessionsTableModel, while counting the signals it sends. There the session list, the
 * per-log file and the battery results are changed one after another, and the table has to follow
 * each. Pending writes of the per-log file are finished before the file is read back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// The text of a cell that has no value; the cell tests expect it together with the secondary
// colour.
const QString kTableDash = QStringLiteral("\u2014");

// A measured result of a 4-cell pack whose figures agree with each other: 4 × 7.5 mΩ per cell make
// the 30 mΩ of the pack, and 16.8 V at rest are 4.2 V per cell, a full charge. Tests copy it and
// change the one figure they are about.
BatteryHealthResult measuredTableBattery()
{
    BatteryHealthResult r;
    r.cellCount = 4;
    r.totalChargeConsumedMAh = 1500.0;
    r.totalEnergyConsumedWh = 21.46;
    r.voltageMax = 16.9;
    r.voltageResting = 16.8;
    r.voltageMin = 14.0;
    r.esrPerCellMilliOhms = 7.5;
    r.packResistanceMilliOhms = 30.0;
    r.trueCRate = 31.25;
    return r;
}

// An estimated result of a 3-cell pack. Charge, energy and resting voltage are left unset, so the
// start charge has to come from the maximum (12.6 V / 3 = 4.2 V per cell) and the end charge from
// the end voltage.
BatteryHealthResult estimatedTableBattery()
{
    BatteryHealthResult r;
    r.cellCount = 3;
    r.isEstimated = true;
    r.voltageMax = 12.6;
    r.voltageMin = 10.5;
    r.voltageEnd = 11.1;  // 3.7 V per cell
    r.esrPerCellMilliOhms = 12.0;
    r.packResistanceMilliOhms = 36.0;
    r.trueCRate = 8.44;
    return r;
}

// The inputs point at their result, which stays alive for the whole test run.
struct TableInputsHolder {
    // Empty for a session without a result; its inputs then carry a null pointer.
    std::optional<BatteryHealthResult> battery;
};

// Builds the inputs of session 3 from a battery result and a capacity; what is not set here keeps
// its default, and a test changes the returned copy for its own case. Passing std::nullopt as
// capacity is a case of its own, different from leaving the argument out, which means 2200.
SessionCellInputs tableInputs(std::optional<BatteryHealthResult> battery, std::optional<int> capacity = 2200)
{
    static std::vector<std::unique_ptr<TableInputsHolder>> holders;
    // Each holder has its own heap block, so the addresses handed out earlier stay valid when the
    // vector grows and moves its elements. Holders stored by value would move with it and leave
    // older inputs pointing at freed memory.
    holders.push_back(std::make_unique<TableInputsHolder>());
    holders.back()->battery = std::move(battery);
    SessionCellInputs in;
    in.sessionNumber = 3;
    // The address is taken from the holder and not from the parameter, which is gone once the
    // function returns.
    in.battery = holders.back()->battery ? &*holders.back()->battery : nullptr;
    in.capacityMAh = capacity;
    // Neither "true" nor "false", so the flight column shows the dash until a test sets a verdict.
    in.flightDetectionStatus = "\u2014";
    return in;
}

// Compares text and colour only; symbol, marker and action are checked by the tests themselves. A
// failure is reported at these lines and not at the caller's, so what has to name the cell.
void expectTableCell(const SessionCell& cell, const QString& text, HomeColor color, const char* what)
{
    EXPECT_EQ(cell.text, text) << what;
    EXPECT_EQ(cell.color, color) << what << " " << cell.text.toStdString();
}

using TableFakeSession = SessionDataFakeSession;

}  // namespace

TEST(SessionsTableCells, WithoutAnyResultTheFallbacksShow)
{
    SessionCellInputs in = tableInputs(std::nullopt, std::nullopt);
    expectTableCell(sessionTableCell(in, durationColumn), kTableDash, HomeColor::secondary, "duration");
    expectTableCell(sessionTableCell(in, sensorsColumn), QStringLiteral("0"), HomeColor::secondary, "sensors");
    // Unlike the flight column, the GPS column does not fall back to the dash: the default inputs
    // already give the red cross.
    EXPECT_EQ(sessionTableCell(in, gpsColumn).symbol, QStringLiteral("xmark.circle.fill"));
    EXPECT_EQ(sessionTableCell(in, gpsColumn).color, HomeColor::red);
    expectTableCell(sessionTableCell(in, flightDetectedColumn), kTableDash, HomeColor::secondary, "flight");
    // The loop counts through the column constants, so it covers every column from capacity to
    // C-rate and depends on these being consecutive, with the battery columns between them.
    for (int column = capacityColumn; column <= cRateColumn; ++column) {
        expectTableCell(sessionTableCell(in, column), kTableDash, HomeColor::secondary, "battery columns");
    }
    EXPECT_TRUE(sessionTableCell(in, infoColumn).symbol.isEmpty());
    expectTableCell(sessionTableCell(in, startTimeColumn), kTableDash, HomeColor::secondary, "start");
    // With no start time there is nothing to clear, so no context item is offered.
    EXPECT_TRUE(sessionTableCell(in, startTimeColumn).contextAction.isEmpty());
    const SessionCell span = sessionTableCell(in, actualTimeSpanColumn);
    expectTableCell(span, kTableDash, HomeColor::secondary, "span");
    EXPECT_TRUE(span.monospaced);

    in.capacityMAh = 2200;  // the capacity shows without any detection run
    expectTableCell(sessionTableCell(in, capacityColumn), QStringLiteral("2200"), HomeColor::primary, "capacity");
}

TEST(SessionsTableCells, CachedInfoGPSFlightVerdictAndTimes)
{
    SessionCellInputs in = tableInputs(std::nullopt);
    const CachedSessionInfo info{QStringLiteral("3:12"), 7, QStringLiteral("10:00:01 - 10:03:13")};
    // The inputs keep only the address of info, so it has to stay alive for every call of
    // sessionTableCell below.
    in.info = &info;
    in.gpsValid = true;
    in.flightDetectionStatus = "true";
    // Only the start is set. Each end of the range is judged alone: the start cell shows its time
    // and can be cleared, while the end cell keeps the dash and offers nothing.
    in.timeRange = ConfigurationManager::SessionTimeRange{std::string("0:15.00"), std::nullopt};
    expectTableCell(sessionTableCell(in, durationColumn), QStringLiteral("3:12"), HomeColor::secondary, "duration");
    expectTableCell(sessionTableCell(in, sensorsColumn), QStringLiteral("7"), HomeColor::secondary, "sensors");
    EXPECT_EQ(sessionTableCell(in, gpsColumn).symbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(sessionTableCell(in, gpsColumn).color, HomeColor::green);
    EXPECT_EQ(sessionTableCell(in, flightDetectedColumn).symbol, QStringLiteral("checkmark.circle.fill"));
    in.flightDetectionStatus = "false";
    EXPECT_EQ(sessionTableCell(in, flightDetectedColumn).symbol, QStringLiteral("xmark.circle.fill"));
    EXPECT_EQ(sessionTableCell(in, flightDetectedColumn).color, HomeColor::red);
    // The verdict is a text, not a flag: any value other than the two above has to end in the dash
    // and must not be taken for a "no".
    in.flightDetectionStatus = "undefined";
    expectTableCell(sessionTableCell(in, flightDetectedColumn), kTableDash, HomeColor::secondary, "other verdict");

    const SessionCell start = sessionTableCell(in, startTimeColumn);
    expectTableCell(start, QStringLiteral("0:15.00"), HomeColor::primary, "start");
    EXPECT_EQ(start.contextAction, QStringLiteral("Clear Start Time"));
    const SessionCell end = sessionTableCell(in, endTimeColumn);
    expectTableCell(end, kTableDash, HomeColor::secondary, "end");
    EXPECT_TRUE(end.contextAction.isEmpty());
    expectTableCell(sessionTableCell(in, actualTimeSpanColumn), QStringLiteral("10:00:01 - 10:03:13"),
                    HomeColor::secondary, "span");
}

TEST(SessionsTableCells, SessionCellFollowsEnableAndPerLogFile)
{
    SessionCellInputs in = tableInputs(std::nullopt);
    in.sessionEnabled = true;
    in.hasPerLogFile = true;
    // The tick and the right to press the box are separate parts of the cell, symbol and
    // checkboxEnabled. The per-log file matters because that is where the enable is stored.
    SessionCell cell = sessionTableCell(in, sessionColumn);
    EXPECT_EQ(cell.text, QStringLiteral("Session 3"));
    EXPECT_EQ(cell.symbol, QStringLiteral("checkmark.square.fill"));
    EXPECT_EQ(cell.color, HomeColor::accent);
    EXPECT_TRUE(cell.checkboxEnabled);
    in.sessionEnabled = false;
    in.hasPerLogFile = false;
    cell = sessionTableCell(in, sessionColumn);
    EXPECT_EQ(cell.symbol, QStringLiteral("square"));
    EXPECT_EQ(cell.color, HomeColor::secondary);
    EXPECT_FALSE(cell.checkboxEnabled);
}

TEST(SessionsTableCells, MeasuredBatteryFigures)
{
    const SessionCellInputs in = tableInputs(measuredTableBattery());
    // 21.46 Wh is rounded to one decimal, not cut off.
    expectTableCell(sessionTableCell(in, energyColumn), QStringLiteral("21.5"), HomeColor::primary, "energy");
    expectTableCell(sessionTableCell(in, consumedColumn), QStringLiteral("1500"), HomeColor::primary, "consumed");
    // 16.8 V / 4 cells = 4.2 V per cell, the upper end of the charge scale, which runs from 3.0 V
    // to 4.2 V.
    expectTableCell(sessionTableCell(in, batteryStartColumn), QStringLiteral("100%"), HomeColor::primary, "start");
    // 100 − 1500 / 2200 × 100 = 31.8
    expectTableCell(sessionTableCell(in, batteryEndColumn), QStringLiteral("32%"), HomeColor::primary, "end");
    expectTableCell(sessionTableCell(in, esrColumn), QStringLiteral("7.5"), HomeColor::primary, "esr");
    expectTableCell(sessionTableCell(in, healthColumn), QStringLiteral("Excellent"), HomeColor::green, "health");
    // 31.25 lies exactly between two decimals and can be held exactly by a double, so the expected
    // text also fixes how a tie is rounded: to 31.2, not 31.3.
    expectTableCell(sessionTableCell(in, cRateColumn), QStringLiteral("31.2C"), HomeColor::primary, "c-rate");
    const SessionCell info = sessionTableCell(in, infoColumn);
    EXPECT_EQ(info.symbol, QStringLiteral("info.circle"));
    EXPECT_EQ(info.help, QStringLiteral("Battery Health Details"));
    EXPECT_FALSE(sessionTableCell(in, esrColumn).estimatedMarker);
}

TEST(SessionsTableCells, EndChargeAndResistanceThresholds)
{
    struct Case {
        double consumed;
        std::optional<int> capacity;
        const char* text;
        HomeColor color;
    };
    // 1800 of 2200 mAh leave 18.2 %, which is red, while 31.8 % is not. 3000 of 2200 would leave
    // −36.4 % and is held at 0. A capacity of 0 has to give the dash, as there is nothing to
    // divide by, and so does a missing capacity.
    const Case cases[] = {{1800, 2200, "18%", HomeColor::red},  {1500, 2200, "32%", HomeColor::primary},
                          {3000, 2200, "0%", HomeColor::red},   {1500, 0, "\u2014", HomeColor::secondary},
                          {1500, std::nullopt, "\u2014", HomeColor::secondary}};
    for (const Case& c : cases) {
        BatteryHealthResult r = measuredTableBattery();
        r.totalChargeConsumedMAh = c.consumed;
        expectTableCell(sessionTableCell(tableInputs(r, c.capacity), batteryEndColumn), QString::fromUtf8(c.text),
                        c.color, "end charge");
    }
    // Capacity 0 still rates, in the smallest bracket (7.5 mΩ ≤ 30: excellent).
    expectTableCell(sessionTableCell(tableInputs(measuredTableBattery(), 0), healthColumn), QStringLiteral("Excellent"),
                    HomeColor::green, "health at capacity 0");
    // A missing capacity is not treated as 0: without one there is no rating at all.
    expectTableCell(sessionTableCell(tableInputs(measuredTableBattery(), std::nullopt), healthColumn), kTableDash,
                    HomeColor::secondary, "health without capacity");

    struct EsrCase {
        double esr;
        const char* text;
        HomeColor color;
    };
    // The colour goes by the exact figure and the text by the rounded one. 10.0 is still within
    // the limit, while 10.04 also reads "10.0" but is above it and turns orange.
    for (const EsrCase& c : {EsrCase{10.0, "10.0", HomeColor::primary}, EsrCase{10.04, "10.0", HomeColor::orange},
                             EsrCase{10.1, "10.1", HomeColor::orange}}) {
        BatteryHealthResult r = measuredTableBattery();
        r.esrPerCellMilliOhms = c.esr;
        expectTableCell(sessionTableCell(tableInputs(r), esrColumn), QString::fromUtf8(c.text), c.color, "esr");
    }
}

TEST(SessionsTableCells, StartChargeFromVoltage)
{
    struct Case {
        double resting;
        const char* text;
    };
    // With 4 cells, 14.8 V are 3.7 V per cell: (3.7 − 3.0) / 1.2 × 100 = 58.3. 11.6 V are 2.9 V
    // per cell, below the scale, and give 0. NaN compares false with both limits, so std::clamp
    // alone would pass it on; the cell has to show 0% all the same.
    for (const Case& c : {Case{16.8, "100%"}, Case{14.8, "58%"}, Case{11.6, "0%"}, Case{NAN, "0%"}}) {
        BatteryHealthResult r = measuredTableBattery();
        r.voltageResting = c.resting;
        EXPECT_EQ(sessionTableCell(tableInputs(r), batteryStartColumn).text, QString::fromUtf8(c.text)) << c.resting;
    }
    BatteryHealthResult noResting = measuredTableBattery();
    // With the resting voltage still at 16.8 V the cell would show 100%, so the 58% below can only
    // come from the maximum.
    noResting.voltageResting.reset();
    noResting.voltageMax = 14.8;  // the maximum stands in
    EXPECT_EQ(sessionTableCell(tableInputs(noResting), batteryStartColumn).text, QStringLiteral("58%"));
    // 4.3 V would be 1.3 / 1.2 × 100 = 108.3, so the scale is capped at its upper end too.
    EXPECT_DOUBLE_EQ(chargeFromCellVoltage(4.3), 100.0);
}

TEST(SessionsTableCells, EstimatedResultIsMarkedAndSecondary)
{
    const SessionCellInputs in = tableInputs(estimatedTableBattery());
    expectTableCell(sessionTableCell(in, energyColumn), kTableDash, HomeColor::secondary, "energy");
    expectTableCell(sessionTableCell(in, consumedColumn), kTableDash, HomeColor::secondary, "consumed");
    // The start charge is read from a voltage even here (12.6 V / 3 = 4.2 V), so it keeps its
    // plain text and primary colour although the result is an estimate.
    expectTableCell(sessionTableCell(in, batteryStartColumn), QStringLiteral("100%"), HomeColor::primary, "start");
    // 3.7 V per cell: (0.7 / 1.2) × 100 = 58.3
    expectTableCell(sessionTableCell(in, batteryEndColumn), QStringLiteral("~58%"), HomeColor::secondary, "end");
    expectTableCell(sessionTableCell(in, esrColumn), QStringLiteral("~12.0"), HomeColor::secondary, "esr");
    // An estimate gives up the colour of its rating: the cell is secondary, where the measured
    // "Excellent" is green.
    expectTableCell(sessionTableCell(in, healthColumn), QStringLiteral("~Good"), HomeColor::secondary, "health");
    expectTableCell(sessionTableCell(in, cRateColumn), QStringLiteral("~8.4C"), HomeColor::secondary, "c-rate");
    // The flag has to go along with the "~" in the text: these four columns carry both, the start
    // charge neither.
    for (int column : {batteryEndColumn, esrColumn, healthColumn, cRateColumn}) {
        EXPECT_TRUE(sessionTableCell(in, column).estimatedMarker) << column;
    }
    EXPECT_FALSE(sessionTableCell(in, batteryStartColumn).estimatedMarker);
    // Without the end voltage the minimum stands in (10.5 V / 3 = 3.5 V: 42%).
    BatteryHealthResult noEnd = estimatedTableBattery();
    // The capacity of 2200 does not help here, since an estimate has no consumed charge; the end
    // charge has to come from a voltage.
    noEnd.voltageEnd.reset();
    EXPECT_EQ(sessionTableCell(tableInputs(noEnd), batteryEndColumn).text, QStringLiteral("~42%"));
}

TEST(SessionsTableColumns, TitlesAndWidths)
{
    // The list is indexed with the column constants, so its order has to match theirs; an entry
    // put in the wrong place would give a column another one's title and width.
    const auto& columns = sessionTableColumns();
    EXPECT_EQ(QString::fromUtf8(columns[esrColumn].title), QStringLiteral("ESR/Cell\n(m\u2126)"));
    EXPECT_EQ(QString::fromUtf8(columns[flightDetectedColumn].title), QStringLiteral("Flight\nDetected"));
    // The info column shows just a symbol, so its header stays empty.
    EXPECT_EQ(QString::fromUtf8(columns[infoColumn].title), QString());
    EXPECT_EQ(columns[actualTimeSpanColumn].minimumWidth, 140);
    EXPECT_EQ(columns[actualTimeSpanColumn].idealWidth, 180);
    for (const SessionTableColumnInfo& column : columns) EXPECT_LE(column.minimumWidth, column.idealWidth);
}

// A log of one radio holding the flights of several model memories.
TEST(SessionsTableModel, SessionsNameTheirModelWhenTheLogFliesSeveral)
{
    TelemetryViewModel model;
    // Sessions 1 and 4 share a model, so four sessions hold three different names.
    TableFakeSession pro(1, "450 Pro"), gaui(2, "Gaui X5"), goblin(3, "Goblin 700"), proAgain(4, "450 Pro");
    model.log().setSessions({&pro, &gaui, &goblin, &proAgain});
    model.log().setIsParsed(true);
    SessionsTableModel table(model);
    ASSERT_EQ(table.rowCount(), 4);
    // Once the list holds more than one model, each session is named, also those that share a
    // model: sessions 1 and 4 both read 450 Pro.
    EXPECT_EQ(table.data(table.index(0, sessionColumn)).toString(), QStringLiteral("Session 1 \u00B7 450 Pro"));
    EXPECT_EQ(table.data(table.index(2, sessionColumn)).toString(), QStringLiteral("Session 3 \u00B7 Goblin 700"));
    EXPECT_EQ(table.data(table.index(3, sessionColumn)).toString(), QStringLiteral("Session 4 \u00B7 450 Pro"));

    // One model: the sessions need no name.
    TableFakeSession first(1, "450 Pro"), second(2, "450 Pro");
    model.log().setSessions({&first, &second});
    // Whether a name is shown depends on the whole list, so a cell's text can change with the
    // sessions around it.
    EXPECT_EQ(table.data(table.index(1, sessionColumn)).toString(), QStringLiteral("Session 2"));
}

TEST(SessionsTableModel, RowsFollowTheViewModelAndCellsReReadTheConfiguration)
{
    QTemporaryDir dir;
    const QString tcf = dir.filePath(QStringLiteral("log.json"));
    writeViewModelTestFile(tcf, R"({"version": "1.0", "sessionControl": {
        "1": {"sessionEnable": true, "outputEnable": true, "startTime": "0:10.00", "endTime": null, "flightDetection": "true"},
        "2": {"sessionEnable": false, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "false"}}})");
    TelemetryViewModel model;
    // Session 5 is held back for the longer list further down; the file has no entry for it.
    TableFakeSession one(1), two(2), five(5);
    model.log().setSessions({&one, &two});
    model.levels().setTcfFileURL(tcf);
    model.configManager()->loadConfiguration(tcf.toStdString());
    model.log().setIsParsed(true);

    // The table is made after the sessions and the configuration are in place, so the first checks
    // read its initial state and not the outcome of an update.
    SessionsTableModel table(model);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.columnCount(), sessionTableColumnCount);
    EXPECT_EQ(table.headerData(esrColumn, Qt::Horizontal).toString(), QStringLiteral("ESR/Cell\n(m\u2126)"));
    EXPECT_EQ(table.data(table.index(1, sessionColumn), SessionsTableModel::symbolRole).toString(), QStringLiteral("square"));
    EXPECT_EQ(table.data(table.index(0, startTimeColumn)).toString(), QStringLiteral("0:10.00"));
    // rowOfSession takes a session number, not a row: session 2 sits in row 1. The answer is empty
    // for a number that is not listed, since 0 is a valid row.
    EXPECT_EQ(table.rowOfSession(2), 1);
    EXPECT_FALSE(table.rowOfSession(7));

    // The enable box writes the per-log file; the cell shows it after the reload.
    int changed = 0;
    QObject::connect(&table, &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
    // The argument is a row: row 1 is session 2, the one stored as disabled under the key "2".
    table.toggleSessionEnabled(1);
    // Read before the pending writes are finished, the file could still hold the old value.
    model.levels().finishPerLogFileWrites();
    EXPECT_EQ(readViewModelTestJson(tcf).value()["sessionControl"]["2"]["sessionEnable"], true);
    // At least one, because a single toggle may announce its change more than once.
    EXPECT_GE(changed, 1);
    EXPECT_EQ(table.data(table.index(1, sessionColumn), SessionsTableModel::symbolRole).toString(),
              QStringLiteral("checkmark.square.fill"));

    // The start time's context item clears it; the empty end cell offers nothing.
    table.runContextAction(0, endTimeColumn);
    table.runContextAction(0, startTimeColumn);
    model.levels().finishPerLogFileWrites();
    EXPECT_TRUE(readViewModelTestJson(tcf).value()["sessionControl"]["1"]["startTime"].is_null());
    EXPECT_EQ(table.data(table.index(0, startTimeColumn)).toString(), kTableDash);

    // Battery results and a new session list reach the cells.
    model.detection().setBatteryHealthResults({{1, measuredTableBattery()}});
    EXPECT_EQ(table.data(table.index(0, consumedColumn)).toString(), QStringLiteral("1500"));
    EXPECT_EQ(table.data(table.index(0, infoColumn), Qt::ToolTipRole).toString(), QStringLiteral("Battery Health Details"));
    int reset = 0;
    // Counted apart from dataChanged because a reset costs more than a repaint: views drop their
    // selection and current row when the model is reset.
    QObject::connect(&table, &QAbstractItemModel::modelReset, [&reset] { ++reset; });
    // The same sessions announced again (detection changed their enables
    // and times) keep their rows: their cells change, nothing is reset.
    const int changedBefore = changed;
    emit model.detection().sessionControlsChanged();
    EXPECT_EQ(reset, 0);
    EXPECT_GT(changed, changedBefore);
    EXPECT_EQ(table.rowCount(), 2);
    // A list that really differs does reset the table, and just once, although its first two
    // sessions are the same as before.
    model.log().setSessions({&one, &two, &five});
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(table.rowCount(), 3);
    // Row and number part ways here: row 2 holds session 5.
    EXPECT_EQ(table.data(table.index(2, sessionColumn), SessionsTableModel::sessionNumberRole).toInt(), 5);

    // Without a per-log file no box can be pressed.
    model.levels().setTcfFileURL(std::nullopt);
    EXPECT_FALSE(table.data(table.index(0, sessionColumn), SessionsTableModel::checkboxEnabledRole).toBool());
    // The call goes past the disabled box, so the model itself has to refuse it; otherwise session
    // 1 would lose its enable in the file.
    table.toggleSessionEnabled(0);
    EXPECT_EQ(readViewModelTestJson(tcf).value()["sessionControl"]["1"]["sessionEnable"], true);
}

// A long session list reaches the table a batch of rows at a time, one per
// turn of the event loop, in the list's order; a newer list stops the
// appends of an older one.
TEST(SessionsTableModel, LongSessionListsArriveInBatchesOfRows)
{
    TelemetryViewModel model;
    // This vector owns the sessions; the next one holds their bare pointers in the same order,
    // which is what the log is given, and is used again below in reverse and in part.
    std::vector<std::unique_ptr<TableFakeSession>> owned;
    std::vector<const TelemetrySessionProtocol*> sessions;
    for (int number = 1; number <= 250; ++number) {
        owned.push_back(std::make_unique<TableFakeSession>(number));
        sessions.push_back(owned.back().get());
    }
    // The table is made while the log is still empty, so the long list reaches it as a change and
    // not through its constructor.
    SessionsTableModel table(model);
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(&table, &QAbstractItemModel::rowsInserted,
                     [&inserted](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });

    model.log().setSessions(sessions);
    // The first 100 rows are there as soon as setSessions returns, before the event loop has
    // turned.
    EXPECT_EQ(table.rowCount(), 100);
    // Two turns bring the remaining 150 rows, 100 and then 50; the third shows that nothing is
    // added past the end of the list.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(table.rowCount(), 250);
    // Both ends of a range are inclusive, so {100, 199} is a full batch and {200, 249} the last
    // 50. The first 100 rows are missing here because they did not come as an insertion.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{100, 199}, {200, 249}}));
    for (int row = 0; row < table.rowCount(); ++row) {
        ASSERT_EQ(table.data(table.index(row, sessionColumn), SessionsTableModel::sessionNumberRole).toInt(), row + 1);
    }

    // A shorter list given while a long one is still coming in stays as given.
    model.log().setSessions(std::vector<const TelemetrySessionProtocol*>(sessions.rbegin(), sessions.rend()));
    // The list is now reversed, which puts session 250 in row 0 and tells the new rows from the
    // old. 150 rows are still to come when the next list is set.
    EXPECT_EQ(table.rowCount(), 100);
    EXPECT_EQ(table.rowOfSession(250), 0);
    // Index 7 is session 8 and index 3 is session 4, since the numbers start at 1.
    model.log().setSessions({sessions[7], sessions[3]});
    // Five turns are more than the 150 outstanding rows would need, so an append left over from
    // the reversed list would show up as extra rows.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.rowOfSession(8), 0);
    EXPECT_EQ(table.rowOfSession(4), 1);
}

// The rows are the log's own sessions: a view told of a new, shorter list
// before the table has been reset finds no row past its end, and every row
// it reads is a session of the new list, never one of the list just left.
TEST(SessionsTableModel, RowsReadOnlyTheLogsCurrentList)
{
    TelemetryViewModel model;
    TableFakeSession one(1), two(2), three(3), nine(9);
    model.log().setSessions({&one, &two, &three});
    // Each entry holds the row count and the session numbers as they were while the signal was
    // being sent, not after it.
    std::vector<std::pair<int, std::vector<int>>> seen;
    // The slot has to be connected before the table exists, because direct connections run in the
    // order they were made. It therefore reaches the table through this pointer, which must be set
    // before the next setSessions; until then the slot would dereference null.
    SessionsTableModel* table = nullptr;
    // Connected before the table's own reload, so it runs first.
    QObject::connect(&model.log(), &TelemetryLog::sessionsChanged, [&] {
        std::vector<int> numbers;
        for (int row = 0; row < table->rowCount(); ++row) {
            numbers.push_back(table->data(table->index(row, sessionColumn), SessionsTableModel::sessionNumberRole).toInt());
        }
        seen.emplace_back(table->rowCount(), numbers);
    });
    SessionsTableModel owned(model);
    table = &owned;
    // Three rows before the change: a count kept from here would send the slot two rows past the
    // end of the new one-session list.
    ASSERT_EQ(table->rowCount(), 3);

    model.log().setSessions({&nine});
    // One entry only: the first list was set before the slot was connected.
    ASSERT_EQ(seen.size(), 1u);
    // The count is already 1 and the row already session 9, although the table's own reload has
    // not run yet, so both have to come from the log's current list and not from a copy.
    EXPECT_EQ(seen[0], (std::pair<int, std::vector<int>>{1, {9}}));
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->rowOfSession(9), 0);
    EXPECT_FALSE(table->rowOfSession(3));
}
