/*
 * Checks how a session's records become grid columns and rows, and how the controller sorts,
 * highlights and scrolls them. Fixture logs fill a GridInputs value, which gridColumnsFor turns
 * into columns and buildGridRows into rows; controller cases pass the same inputs to setInputs,
 * call rebuildDataRows and wait for the rows before reading them. The cursor case also works
 * through the shared TimeSelectionManager, so it has to clear the selection at both ends. Cases on
 * recorded logs skip when the files are absent, so a run without them tells nothing about real
 * data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <nlohmann/json.hpp>

#include "GridTestSupport.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "model/grid/GridController.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/gridrows/GridSensorLists.hpp"
#include "model/time/TimeSelectionManager.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

TEST(GridColumns, FallbackSetByAscendingSensorIdAndConfiguredTitles)
{
    GridFixtureLog log;
    // The records are added as 0x7E, 0x16, 0x20, so the ascending ids below come from the column
    // builder and not from the order of adding. 0x16 holds a position and splits in two, which
    // makes four columns from three sensors.
    log.parser->add(1, 0x7E, 0, StandardTelemetryData{});
    log.parser->add(1, 0x16, 0, sessionDataFix(1, 1));
    log.parser->add(1, 0x20, 0, gridFixtureESC(1));
    GridInputs in = log.inputs();
    std::vector<QString> ids;
    std::vector<QString> titles;
    for (const GridColumn& column : gridColumnsFor(in)) {
        ids.push_back(column.id);
        titles.push_back(column.title);
    }
    EXPECT_EQ(ids, (std::vector<QString>{"0x16_lat", "0x16_lon", "0x20", "0x7E"}));
    EXPECT_EQ(titles, (std::vector<QString>{"Latitude", "Longitude", "ESC", "Standard"}));

    // With metric off, a metric unit in a title is swapped, "(m)" to "(ft)", and a title without
    // one gains it, as "Climb" does; the heading stays in degrees. RPM is disabled and drops out.
    // The variometer keeps its column although this log has no 0x40 record, so a configured column
    // does not depend on the sensor being logged.
    in.columns = {gridFixtureColumn("GPS_LOC", "altitude", true, "GPS Altitude (m)"),
                  gridFixtureColumn("VARIO_ALTIMETER", "climbRate", true, "Climb"),
                  gridFixtureColumn("GPS", "speed"), gridFixtureColumn("ESC", "RPM", false),
                  gridFixtureColumn("COMPUTED", "gpsHeadingToModel", true, "Heading")};
    in.metric = false;
    titles.clear();
    for (const GridColumn& column : gridColumnsFor(in)) titles.push_back(column.title);
    EXPECT_EQ(titles, (std::vector<QString>{"GPS Altitude (ft)", "Climb (ft/min)", "Heading (°)"}));

    // Every configured column off: no data columns, cells keyed by sensor.
    for (auto& column : in.columns) column.enabled = false;
    EXPECT_TRUE(gridColumnsFor(in).empty());
    const auto rows = buildGridRows(in);
    // The three records share tick 0, so they fall into one bucket and make one row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(gridCell(rows[0], "0x16_lat"), QStringLiteral("1.000000"));
    EXPECT_TRUE(gridCell(rows[0], "0x20"));
}

TEST(GridSessions, HiddenUnlessEnabledAndDetectedAsFlight)
{
    GridInputs in;
    in.sessionNumbers = {1, 2, 3};
    in.configManager = std::make_shared<ConfigurationManager>();
    OrderedJson control = {
        {"1", {{"sessionEnable", true}, {"outputEnable", true}, {"flightDetection", "true"}}},
        {"2", {{"sessionEnable", true}, {"outputEnable", true}, {"flightDetection", "undefined"}}},
        {"3", {{"sessionEnable", false}, {"outputEnable", true}, {"flightDetection", "true"}}}};
    in.configManager->loadConfigurationDocument({{"version", "1.0"}, {"sessionControl", control}}, std::nullopt);
    // Session 2 is enabled but its detection is "undefined", so the flight filter, on unless
    // switched off, hides it. Session 3 counts as a flight but is disabled.
    EXPECT_EQ(gridFilteredSessions(in), (std::vector<int>{1}));
    // Switching the flight filter off brings back session 2 alone: sessionEnable is a separate
    // condition and still keeps session 3 out.
    in.hideFlightless = false;
    EXPECT_EQ(gridFilteredSessions(in), (std::vector<int>{1, 2}));
}

TEST(GridSort, NumbersAsNumbersTextAsTextAndTheClickCycle)
{
    std::vector<DataRow> rows(4);
    const char* values[] = {"10", "9.5", nullptr, "10 V"};
    for (int i = 0; i < 4; ++i) {
        rows[i].id = i;
        rows[i].time = gridTimeText(static_cast<std::uint32_t>(59999 + i));
        // Row 2 gets no entry at all, which is how a cell without a reading reaches the sort.
        if (values[i]) rows[i].sensorValues["c"] = values[i];
    }
    auto ids = [](const std::vector<DataRow>& sorted) {
        std::vector<int> out;
        for (const auto& row : sorted) out.push_back(row.id);
        return out;
    };
    std::vector<DataRow> three(rows.begin(), rows.begin() + 3);
    sortGridRows(three, "c", true);
    // A missing cell comes first in ascending order, then 9.5 before 10. Compared as text, "10"
    // would come before "9.5".
    EXPECT_EQ(ids(three), (std::vector<int>{2, 1, 0}));
    sortGridRows(three, "c", false);
    EXPECT_EQ(ids(three), (std::vector<int>{0, 1, 2}));
    // Values with units sort by their numbers: 9.3 mph before 80.8 mph.
    std::vector<DataRow> units(5);
    const char* withUnits[] = {"80.8 mph", "9.3 mph", "n/a", "", "-2 mph"};
    for (int i = 0; i < 5; ++i) {
        units[i].id = i;
        // The empty string is left out of the map, so row 3 stands for a missing cell while row 2
        // holds the text "n/a".
        if (*withUnits[i]) units[i].sensorValues["c"] = withUnits[i];
    }
    sortGridRows(units, "c", true);
    // Ascending order is missing, then numbers, then text: nothing, -2, 9.3, 80.8, "n/a".
    // Descending is the exact reverse, so missing cells and text change ends too.
    EXPECT_EQ(ids(units), (std::vector<int>{3, 4, 1, 0, 2}));
    sortGridRows(units, "c", false);
    EXPECT_EQ(ids(units), (std::vector<int>{2, 0, 1, 4, 3}));
    // The time column sorts by the instant: 9:59.99 before 10:00.00.
    std::vector<DataRow> times(rows.begin(), rows.begin() + 2);
    times[0].timestamp = 599.99;
    times[1].timestamp = 600.0;
    // The later row goes first, so a sort that did nothing would fail. A sort by the shown text
    // would fail as well, since "10:00.00" comes before "9:59.99" character by character.
    std::swap(times[0], times[1]);
    sortGridRows(times, kGridTimeColumnId, true);
    EXPECT_EQ(times[0].time, gridTimeText(59999));
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // A number counts when it opens the text and is followed by nothing, by a space and a unit, or
    // by a sign such as % or the degree sign. Letters joined to the digits, a decimal comma or a
    // leading unit make the whole value text, so "12abc" is not read as 12.
    for (const Case& k : {Case{"12.5 V", 12.5}, Case{"85%", 85.0}, Case{"270\u00B0", 270.0}, Case{"-3", -3.0},
                          Case{"1,5", std::nullopt}, Case{"V 12", std::nullopt}, Case{"", std::nullopt},
                          Case{"12abc", std::nullopt}})
        EXPECT_EQ(gridSortNumber(k.text), k.number) << k.text;

    // The plain parser is stricter than the sort's: the whole text must be the number, so even one
    // space at either end is refused. An exponent is accepted, -2.5e1 being -25.
    for (const char* bad : {" 1", "1 ", "", "1,5", "0x"}) EXPECT_FALSE(parseGridNumber(bad)) << bad;
    EXPECT_EQ(parseGridNumber("-2.5e1"), -25.0);

    GridController controller;
    GridFixtureLog log;
    // The raw currents fall as time rises, 300, 200, 100, so ascending order by value is the
    // reverse of time order and the first click has a visible effect.
    for (std::uint32_t t = 0; t < 300; t += 100) log.parser->add(1, 0x20, t, gridFixtureESC(300 - t));
    GridInputs in = log.inputs();
    in.columns = {gridFixtureColumn("ESC", "current")};
    controller.setInputs(in);
    controller.rebuildDataRows();
    ASSERT_TRUE(waitForGridRows(controller));
    controller.toggleSort("ESC.current");
    EXPECT_EQ(ids(controller.rows()), (std::vector<int>{2, 1, 0}));
    // Sorting reorders the rows, not the session: the span stays.
    EXPECT_EQ(controller.durationText(), QStringLiteral("0:02"));
    // The second click sorts descending, 300 to 100, which here equals time order. The third click
    // gives the same ids, so the empty sortColumnId is what tells an unsorted grid from a
    // descending one.
    controller.toggleSort("ESC.current");
    EXPECT_EQ(ids(controller.rows()), (std::vector<int>{0, 1, 2}));
    controller.toggleSort("ESC.current");
    EXPECT_FALSE(controller.sortColumnId());
    EXPECT_EQ(ids(controller.rows()), (std::vector<int>{0, 1, 2}));
    // Rows run from 10.00 s to 12.00 s on the record clock, a span of two seconds. Taking it from
    // the first and last displayed rows would turn it negative under the ascending sort.
    EXPECT_EQ(controller.durationText(), QStringLiteral("0:02"));
}

TEST(GridCursor, HighlightsTheNearestRowOfItsOwnSession)
{
    TimeSelectionManager& cursor = TimeSelectionManager::shared();
    // The manager is shared by the whole process, so a selection left by another test would
    // otherwise reach this one.
    cursor.clearSelection();
    GridFixtureLog log;
    for (std::uint32_t t : {0u, 100u, 200u}) log.parser->add(1, 0x20, t, gridFixtureESC(1));
    GridController controller;
    controller.setInputs(log.inputs());
    controller.rebuildDataRows();
    ASSERT_TRUE(waitForGridRows(controller));
    std::vector<int> scrolls;
    QObject::connect(&controller, &GridController::scrollRequested, [&](int id) { scrolls.push_back(id); });

    // The rows stand at 10.00, 11.00 and 12.00 s. 11.49 is 0.49 from row 1 and 0.51 from row 2, so
    // row 1 wins by a hair.
    cursor.selectTime(11.49, 1, TimeSelectionManager::SelectionSource::graph);
    controller.handleTimeSelection(cursor.selectedTimestamp());
    EXPECT_EQ(controller.highlightedRowId(), 1);
    EXPECT_EQ(scrolls, std::vector<int>{1});

    // Exactly between two rows: the first in display order.
    cursor.selectTime(11.5, 1, TimeSelectionManager::SelectionSource::grid);
    controller.handleTimeSelection(cursor.selectedTimestamp());
    EXPECT_EQ(controller.highlightedRowId(), 1);
    EXPECT_EQ(scrolls.size(), 1u);  // the grid's own click does not scroll
    controller.toggleSort(kGridTimeColumnId);
    controller.toggleSort(kGridTimeColumnId);  // descending: row 2 first
    // No new time is handed over here. The toggles themselves recompute the highlight, and the tie
    // at 11.5 now goes to row 2 because it is displayed first.
    EXPECT_EQ(controller.highlightedRowId(), 2);

    // 11.0 matches row 1 exactly, yet the selection belongs to session 2, so nothing is
    // highlighted and the controller stays on session 1 instead of following the cursor.
    cursor.selectTime(11.0, 2, TimeSelectionManager::SelectionSource::map);
    controller.handleTimeSelection(cursor.selectedTimestamp());
    EXPECT_FALSE(controller.highlightedRowId());
    EXPECT_EQ(controller.inputs().session, 1);
    cursor.clearSelection();
}

TEST(GridRealLogs, GPSSampleAtOneSecondWithoutConfiguredColumns)
{
    auto log = GridRealLog::open("GPS-Sample.TLM");
    if (!log) GTEST_SKIP() << "real logs absent";
    const GridInputs in = log->inputs(1, 100);
    std::vector<QString> titles;
    for (const GridColumn& column : gridColumnsFor(in)) titles.push_back(column.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Latitude", "Longitude", "GPS Status", "Variometer", "Standard", "RX"}));
    const auto rows = buildGridRows(in);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front().time.startsWith("40:39")) << rows.front().time.toStdString();
    const std::regex latitude(R"(-23\.\d{6})");
    // A missing cell becomes an empty string, which the pattern rejects, so absence fails here
    // too.
    EXPECT_TRUE(std::regex_match(gridCell(rows.front(), "0x16_lat").value_or("").toStdString(), latitude));

    // A configured receiver column is filled from 0x7F on this log.
    GridInputs configured = in;
    configured.columns = {gridFixtureColumn("RX_TELEM", "rxVoltage"), gridFixtureColumn("GPS_LOC", "altitude")};
    configured.metric = false;
    const auto filled = buildGridRows(configured);
    ASSERT_FALSE(filled.empty());
    EXPECT_TRUE(gridCell(filled.front(), "RX_TELEM.rxVoltage").value_or("").endsWith(" V"));
    EXPECT_TRUE(gridCell(filled.front(), "GPS_LOC.altitude"));

    // Its barometer's glitches (2,509 m, -3,251 m, 2,177 m in a flight under
    // 130 m) are no reading, in the configured column as in the summary one.
    GridInputs every = in;
    // One-hundredth buckets give the densest rows the grid can make. At a width of 100 a short
    // glitch could stand between two rows and go unseen.
    every.bucketCS = 1;
    every.columns = {gridFixtureColumn("VARIO_ALTIMETER", "altitude")};
    std::size_t readings = 0;
    for (const DataRow& row : buildGridRows(every)) {
        const std::optional<QString> cell = gridCell(row, "VARIO_ALTIMETER.altitude");
        if (!cell || cell->isEmpty()) continue;
        ++readings;
        bool number = false;
        const double metres = QString(*cell).remove(QLatin1Char(',')).section(QLatin1Char(' '), 0, 0).toDouble(&number);
        EXPECT_TRUE(number && metres > -50.0 && metres < 200.0) << cell->toStdString() << " at " << row.time.toStdString();
    }
    // Empty cells are skipped above, so without this count a column with no readings at all would
    // pass.
    EXPECT_GT(readings, 1000u);
    for (const DataRow& row : buildGridRows(in)) {
        const QString summary = gridCell(row, "0x40").value_or("");
        EXPECT_FALSE(summary.contains(QStringLiteral("2509")) || summary.contains(QStringLiteral("3250")) ||
                     summary.contains(QStringLiteral("2176")))
            << summary.toStdString();
    }
}

TEST(GridRealLogs, LongSessionsAndEmptySessions)
{
    auto long_ = GridRealLog::open("POST_474_2.TLM");
    auto empty = GridRealLog::open("POST_610.TLM");
    if (!long_ || !empty) GTEST_SKIP() << "real logs absent";
    bool pastTheHour = false;
    const std::regex time(R"(\d+:\d{2}\.\d{2})");
    for (const auto* session : long_->parser->sessions()) {
        for (const DataRow& row : buildGridRows(long_->inputs(session->sessionNumber(), 100))) {
            ASSERT_TRUE(std::regex_match(row.time.toStdString(), time)) << row.time.toStdString();
            // Minutes must keep counting past the hour: 3600 s has to show as 60:00.00, with no
            // hours part. The flag also proves that the log reaches an hour, since otherwise this
            // rule would never be exercised.
            if (row.timestamp >= 3600) pastTheHour = pastTheHour || row.time.section(':', 0, 0).toInt() >= 60;
        }
    }
    EXPECT_TRUE(pastTheHour);
    EXPECT_TRUE(buildGridRows(empty->inputs(5, 100)).empty());
}

// A grid nobody has set up shows the log's own fields: those a record of the
// log fills, in the list's order; a logged sensor whose field is never
// filled, a sensor the log lacks and a computed column add nothing.
TEST(GridDefaults, ColumnsAreTheFieldsTheLogHasValuesFor)
{
    GridFixtureLog log;
    for (std::uint32_t t = 0; t < 500; t += 100) {
        log.parser->add(1, 0x20, t, gridFixtureESC(300 + t, 0xFFFF));  // voltage never read
        log.parser->add(1, 0x40, t, gridFixtureVario(120));
    }
    const GridInputs in = log.inputs();
    const SessionDataIndex index = {{log.session, *in.sensors}};
    // The columns are passed as disabled and two of them still come back, so the function judges
    // by the log's values and not by the enabled flag.
    const GridColumnList columns = {gridFixtureColumn("ESC", "current", false), gridFixtureColumn("ESC", "voltage", false),
                                    gridFixtureColumn("GPS_LOC", "altitude", false),
                                    gridFixtureColumn("VARIO_ALTIMETER", "altitude", false),
                                    gridFixtureColumn("COMPUTED", "gpsHeadingToModel", false)};
    EXPECT_EQ(gridColumnIdsWithValues(columns, *log.parser, index, gridMissingRegistry()),
              (std::vector<QString>{"ESC.current", "VARIO_ALTIMETER.altitude"}));
    // With an empty index there is no session to sample, so no column qualifies.
    EXPECT_TRUE(gridColumnIdsWithValues(columns, *log.parser, {}, gridMissingRegistry()).empty());
}

// On a log of many sessions the sample stays within its budget: a field
// never filled is looked for in an even share of the sessions, not in
// every one, and a field filled everywhere is still found.
TEST(GridDefaults, ALongLogIsSampledWithinTheBudget)
{
    GridFixtureLog log;
    for (std::uint32_t t = 0; t < 500; t += 100) log.parser->add(1, 0x20, t, gridFixtureESC(300 + t, 0xFFFF));
    const GridInputs in = log.inputs();
    SessionDataIndex index;
    // A thousand sessions share the same five records, which makes the log long for the sampler
    // without building more data.
    for (int session = 1; session <= 1000; ++session) index.emplace(session, *in.sensors);

    log.parser->decodes = 0;
    // Voltage is never filled, so no hit can end the search early and the budget alone has to stop
    // it.
    EXPECT_TRUE(gridColumnIdsWithValues({gridFixtureColumn("ESC", "voltage", false)}, *log.parser, index,
                                        gridMissingRegistry())
                    .empty());
    // Five records a session: every one of 1,000 sessions would be 5,000.
    EXPECT_GT(log.parser->decodes.load(), 0);
    // 600 decodes at five a session is about 120 sessions' worth out of 1,000. The lower bound
    // above shows that the counter did run.
    EXPECT_LE(log.parser->decodes.load(), 600);
    EXPECT_EQ(gridColumnIdsWithValues({gridFixtureColumn("ESC", "current", false)}, *log.parser, index,
                                      gridMissingRegistry()),
              (std::vector<QString>{"ESC.current"}));
}

// What the settings page lists as enabled is what the grid shows, and
// enabling one more column keeps the others.
TEST(GridDefaults, TheSettingsListAndTheGridShowTheSameColumns)
{
    GridColumnList all;
    for (const auto& [sensor, field] : kGridColumnCatalogue)
        all.push_back(gridFixtureColumn(QLatin1String(sensor), QLatin1String(field), false));
    // A list with nothing enabled, at the default level, means that the grid falls back to showing
    // every sensor.
    ASSERT_TRUE(gridShowsEverySensor(all, ConfigLevel::defaultConfig));
    EXPECT_EQ(gridColumnsInCatalogueOrder(all).front().id, "GPS_LOC.latitude");

    const GridColumnList shown = gridColumnsEnabling(all, {"GPS_LOC.altitude", "ESC.current"});
    // Enabling returns the full list, with the named columns moved to the front in the order given
    // and the rest kept behind them as disabled.
    ASSERT_EQ(shown.size(), all.size());
    EXPECT_FALSE(gridShowsEverySensor(shown, ConfigLevel::defaultConfig));
    std::vector<QString> enabled;
    for (const GridColumnSpec& column : shown)
        if (column.enabled) enabled.push_back(column.id);
    EXPECT_EQ(enabled, (std::vector<QString>{"GPS_LOC.altitude", "ESC.current"}));
    EXPECT_TRUE(shown[0].enabled && shown[1].enabled && !shown[2].enabled);

    // The log stays empty on purpose: the columns on screen must follow from the settings alone.
    GridFixtureLog log;
    GridInputs in = log.inputs();
    in.columns = shown;
    std::vector<QString> onScreen;
    for (const GridColumn& column : gridColumnsFor(in)) onScreen.push_back(column.id);
    EXPECT_EQ(onScreen, enabled);
}
