/*
 * Checks how the list of grid columns is built from the configuration levels, edited, and turned
 * back into JSON. A load or refresh puts the configured columns first as enabled and adds the rest
 * of the catalogue behind them, disabled and sorted. Enabling, disabling, moving and renaming then
 * work on that list, and the JSON builders read it. The fixture only puts the files in place, so a
 * test has to load or refresh before it looks at the columns, and again after it rewrites a file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelSessionTestSupport.hpp"
#include "model/support/SummaryFormatting.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A model whose per-log file (in a temporary folder) holds `tcfText`, with
// the universal mapping bundled and no bundled defaults.
struct GridColumnsFixture {
    // The member order matters: the folder and the resources are set up before the model and
    // destroyed after it, so the files are there for its whole life.
    QTemporaryDir dir;
    ViewModelResourceFolder resources;
    TelemetryViewModel model;

    explicit GridColumnsFixture(const std::string& tcfText)
    {
        resources.addBundled(QStringLiteral("UniversalMapping.json"));
        writeTcf(tcfText);
        // Only names the file and loads nothing. The path goes to the hierarchical configuration
        // alone; the configuration manager stays empty until a test loads a file into it.
        model.levels().hierarchicalConfig().setTcfURL(dir.filePath(QStringLiteral("flight.json")));
    }
    void writeTcf(const std::string& text) const
    {
        // Each call replaces the same flight.json, so a test can change the configuration under a
        // living model and load again.
        writeViewModelLevelFile(dir.filePath(QStringLiteral("flight.json")), text);
    }
};

// Keeps the order of the list, so comparing the result checks the position of the columns as well
// as their presence.
std::vector<QString> gridColumnIds(const GridColumnList& columns, bool enabled)
{
    std::vector<QString> ids;
    for (const GridColumnSpec& column : columns) {
        if (column.enabled == enabled) ids.push_back(column.id);
    }
    return ids;
}

bool disabledBlockSorted(const GridColumnList& columns)
{
    // Everything from the first disabled column on must be disabled too, so an enabled column
    // further back fails the check. With no disabled column the range is empty and the result is
    // true.
    auto first = std::find_if(columns.begin(), columns.end(), [](const GridColumnSpec& c) { return !c.enabled; });
    return std::all_of(first, columns.end(), [](const GridColumnSpec& c) { return !c.enabled; }) &&
           std::is_sorted(first, columns.end(), gridColumnSortsBefore);
}

}  // namespace

TEST(TelemetryViewModelGridColumns, WithoutAnySectionTheWholeCatalogueIsDisabledAndSorted)
{
    GridColumnsFixture fixture("{}");
    // Set explicitly so that the defaultConfig expected below can only come from the load.
    fixture.model.levels().setGridDisplaySourceLevel(ConfigLevel::tcf);
    fixture.model.pageSettings().loadHierarchicalGridConfig();

    const GridColumnList& columns = fixture.model.pageSettings().gridDisplayColumns();
    // The size of the whole catalogue. The counts of 53 and 54 in the other tests build on it.
    ASSERT_EQ(columns.size(), 53u);
    EXPECT_TRUE(gridColumnIds(columns, true).empty());
    EXPECT_TRUE(disabledBlockSorted(columns));
    EXPECT_EQ(columns.front().id, QStringLiteral("ACCELEROMETER.gForceX"));
    EXPECT_EQ(columns.back().id, QStringLiteral("VARIO_ALTIMETER.climbRate"));
    // Character codes: capitals first.
    auto rpm = std::find_if(columns.begin(), columns.end(), [](auto& c) { return c.id == "ESC.RPM"; });
    auto current = std::find_if(columns.begin(), columns.end(), [](auto& c) { return c.id == "ESC.current"; });
    EXPECT_LT(rpm, current);
    // Neither the file nor a bundled default has a grid section here, and the level still ends at
    // defaultConfig.
    EXPECT_EQ(fixture.model.levels().gridDisplaySourceLevel(), ConfigLevel::defaultConfig);
    // A trace line, debug and so off by default.
    EXPECT_FALSE(fixture.model.consoleLogger()->output().contains("[Hierarchy] loadGridConfig: resolved from"));
    // Names come from the universal mapping and are formatted as titles.
    EXPECT_EQ(rpm->systemName, QStringLiteral("esc_rpm"));
    EXPECT_EQ(rpm->displayName, QStringLiteral("ESC Rpm"));
}

TEST(TelemetryViewModelGridColumns, ConfiguredColumnsComeFirstOnceAndOutsideOnesLastUntilRebuilt)
{
    // CUSTOM.probe is not in the catalogue. The two user names use different kinds of key: esc_rpm
    // is a system name, ESC.voltage a column id.
    GridColumnsFixture fixture(R"({
        "gridDisplay": {"columns": [
            {"sensor": "ESC", "fields": {"RPM": "last", "voltage": "max"}, "fieldOrder": ["RPM", "voltage"]},
            {"sensor": "CUSTOM", "fields": {"probe": "last"}}]},
        "userNames": {"esc_rpm": "Motor", "ESC.voltage": "Volts"}})");
    fixture.model.pageSettings().loadHierarchicalGridConfig();

    // A copy, not a reference, so the checks on it do not depend on the changes made to the model
    // further down.
    const GridColumnList columns = fixture.model.pageSettings().gridDisplayColumns();
    EXPECT_EQ(gridColumnIds(columns, true), (std::vector<QString>{"ESC.RPM", "ESC.voltage", "CUSTOM.probe"}));
    // 53 from the catalogue plus the one outside column gives 54.
    EXPECT_EQ(columns.size(), 54u);  // ESC.RPM and ESC.voltage are not repeated among the disabled
    EXPECT_TRUE(disabledBlockSorted(columns));
    EXPECT_EQ(columns[0].displayName, QStringLiteral("Motor"));
    // A name stored under the internal name is not the system name's.
    EXPECT_NE(columns[1].systemName, QStringLiteral("ESC.voltage"));
    // User names are looked up by system name, so "Volts" is not found and the title is formatted
    // from the system name.
    EXPECT_EQ(columns[1].displayName, formatSystemName(columns[1].systemName));
    // A column without a catalogue entry uses its own id as its system name.
    EXPECT_EQ(columns[2].systemName, QStringLiteral("CUSTOM.probe"));
    EXPECT_EQ(fixture.model.levels().gridDisplaySourceLevel(), ConfigLevel::tcf);

    fixture.model.pageSettings().setGridColumnEnabled(QStringLiteral("CUSTOM.probe"), false);
    const GridColumnList afterDisable = fixture.model.pageSettings().gridDisplayColumns();
    // Disabling moves the outside column into the sorted block instead of dropping it, so the
    // count stays at 54.
    EXPECT_EQ(afterDisable.size(), 54u);
    EXPECT_TRUE(disabledBlockSorted(afterDisable));
    auto probe = std::find_if(afterDisable.begin(), afterDisable.end(), [](auto& c) { return c.id == "CUSTOM.probe"; });
    ASSERT_NE(probe, afterDisable.end());
    // CUSTOM is sorted in by name, directly behind the COMPUTED columns, and not appended at the
    // end.
    EXPECT_EQ((probe - 1)->sensorName, QStringLiteral("COMPUTED"));

    fixture.writeTcf(R"({"gridDisplay": {"columns": [{"sensor": "ESC", "fields": {"RPM": "last"}}]}})");
    fixture.model.pageSettings().loadHierarchicalGridConfig();
    // The load builds the list anew from the file and the catalogue. CUSTOM.probe is in neither
    // now, so the count is back at 53.
    EXPECT_EQ(fixture.model.pageSettings().gridDisplayColumns().size(), 53u);
    EXPECT_EQ(gridColumnIds(fixture.model.pageSettings().gridDisplayColumns(), true), (std::vector<QString>{"ESC.RPM"}));
}

TEST(TelemetryViewModelGridColumns, EnablingDisablingAndMovingKeepEnabledFirstAndDisabledSorted)
{
    // The two ESC columns are kept apart by a GPS_LOC one, which matters for the grouping checked
    // below.
    GridColumnsFixture fixture(R"({"gridDisplay": {"columns": [
        {"sensor": "ESC", "fields": {"RPM": "last"}},
        {"sensor": "GPS_LOC", "fields": {"altitude": "last"}},
        {"sensor": "ESC", "fields": {"voltage": "last"}}]}})");
    TelemetryViewModel& model = fixture.model;
    model.pageSettings().loadHierarchicalGridConfig();

    // Builds the JSON anew on each call, so it shows the current order. Only neighbouring columns
    // of one sensor share a group: ESC, GPS_LOC, ESC gives three groups, and moving the last
    // column next to the first leaves two.
    auto groups = [&] { return TelemetryViewModelSessionTestAccess::buildGridDisplayJSON(model)["columns"]; };
    ASSERT_EQ(groups().size(), 3u);
    // fieldOrder is written out even though the loaded file had none.
    EXPECT_EQ(groups()[0], OrderedJson::parse(R"({"sensor": "ESC", "fields": {"RPM": "last"}, "fieldOrder": ["RPM"]})"));

    // The first argument holds the positions to move, the second the position to insert at. Here
    // the third enabled column goes in front of the second.
    model.pageSettings().moveGridColumn({2}, 1);
    EXPECT_EQ(gridColumnIds(model.pageSettings().gridDisplayColumns(), true),
              (std::vector<QString>{"ESC.RPM", "ESC.voltage", "GPS_LOC.altitude"}));
    ASSERT_EQ(groups().size(), 2u);
    EXPECT_EQ(groups()[0]["fieldOrder"], OrderedJson::parse(R"(["RPM", "voltage"])"));
    // To the end, and a move to its own place changes nothing.
    model.pageSettings().moveGridColumn({0}, 3);
    EXPECT_EQ(gridColumnIds(model.pageSettings().gridDisplayColumns(), true),
              (std::vector<QString>{"ESC.voltage", "GPS_LOC.altitude", "ESC.RPM"}));
    model.pageSettings().moveGridColumn({1}, 1);
    EXPECT_EQ(gridColumnIds(model.pageSettings().gridDisplayColumns(), true),
              (std::vector<QString>{"ESC.voltage", "GPS_LOC.altitude", "ESC.RPM"}));

    // Removal and insertion are two changes.
    int changes = 0;
    QObject::connect(&model.pageSettings(), &TelemetrySettingsPages::gridDisplayColumnsChanged, [&changes] { ++changes; });
    model.pageSettings().setGridColumnEnabled(QStringLiteral("ESC.voltage"), false);
    EXPECT_EQ(changes, 2);
    model.pageSettings().setGridColumnEnabled(QStringLiteral("ESC.voltage"), true);
    // An enabled column joins at the end of the enabled block. ESC.voltage was first before it was
    // disabled and does not get its old place back.
    EXPECT_EQ(gridColumnIds(model.pageSettings().gridDisplayColumns(), true),
              (std::vector<QString>{"GPS_LOC.altitude", "ESC.RPM", "ESC.voltage"}));
    model.pageSettings().setGridColumnEnabled(QStringLiteral("NO.such"), true);
    model.pageSettings().setGridColumnEnabled(QStringLiteral("ESC.RPM"), true);
    // Two changes from disabling and two from enabling make 4. The unknown id and the column that
    // is already enabled add none.
    EXPECT_EQ(changes, 4);

    for (const char* id : {"GPS_LOC.altitude", "ESC.RPM", "ESC.voltage"}) model.pageSettings().setGridColumnEnabled(id, false);
    EXPECT_TRUE(gridColumnIds(model.pageSettings().gridDisplayColumns(), true).empty());
    EXPECT_TRUE(disabledBlockSorted(model.pageSettings().gridDisplayColumns()));
    EXPECT_EQ(model.pageSettings().gridDisplayColumns().size(), 53u);
    // With nothing enabled, the columns entry is still written, as an empty array.
    EXPECT_EQ(groups(), OrderedJson::array());
    model.pageSettings().moveGridColumn({0}, 1);  // nothing enabled: nothing moves
    model.pageSettings().setGridColumnEnabled(QStringLiteral("GYRO.gyroY"), true);
    EXPECT_EQ(model.pageSettings().gridDisplayColumns().front().id, QStringLiteral("GYRO.gyroY"));
}

TEST(TelemetryViewModelGridColumns, UserNamesCoverEveryColumnAndRenamingToEmptyIsKept)
{
    GridColumnsFixture fixture(R"({"gridDisplay": {"columns": [{"sensor": "ESC", "fields": {"RPM": "last"}}]}})");
    TelemetryViewModel& model = fixture.model;
    model.pageSettings().loadHierarchicalGridConfig();
    // An empty name is a choice like any other: it is stored as "" and not replaced by the
    // formatted title.
    model.pageSettings().setGridColumnDisplayName(QStringLiteral("ESC.RPM"), QString());
    model.pageSettings().setGridColumnDisplayName(QStringLiteral("NO.such"), QStringLiteral("x"));

    const OrderedJson names = TelemetryViewModelSessionTestAccess::buildUserNamesJSON(model);
    // One entry for each column, disabled ones included. The unknown id renamed above has added
    // nothing.
    EXPECT_EQ(names.size(), model.pageSettings().gridDisplayColumns().size());
    EXPECT_EQ(names["esc_rpm"], "");
    // Picks a column that was neither configured nor renamed, to show that its default title is
    // written under its system name as well.
    const GridColumnSpec& gyro = *std::find_if(model.pageSettings().gridDisplayColumns().begin(), model.pageSettings().gridDisplayColumns().end(),
                                               [](auto& c) { return c.id == "GYRO.gyroZ"; });
    EXPECT_FALSE(gyro.enabled);
    EXPECT_EQ(names[gyro.systemName.toStdString()], gyro.displayName.toStdString());
}

TEST(TelemetryViewModelGridColumns, RefreshUsesThePerLogConfigurationOrTheBundledDefault)
{
    GridColumnsFixture fixture("{}");
    TelemetryViewModel& model = fixture.model;
    writeViewModelLevelFile(fixture.resources.file(QStringLiteral("DefaultConfig.json")),
                            R"({"version": "1.0", "gridDisplay": {"columns": [{"sensor": "GPS_STATS", "fields": {"speed": "last"}}]}})");
    // No file is loaded in the configuration manager yet, so the refresh takes its columns from
    // the bundled default.
    model.pageSettings().refreshGridDisplayColumns();
    EXPECT_EQ(gridColumnIds(model.pageSettings().gridDisplayColumns(), true), (std::vector<QString>{"GPS_STATS.speed"}));

    // Has to come before the refresh, which applies these names while it builds the columns. The
    // file written below has no userNames, so "Motor" can only come from here.
    model.pageSettings().setResolvedUserNames({{"esc_rpm", "Motor"}});
    const QString tcf = fixture.dir.filePath(QStringLiteral("flight.json"));
    fixture.writeTcf(R"({"version": "1.0", "gridDisplay": {"columns": [{"sensor": "ESC", "fields": {"RPM": "last"}}]}})");
    // Once the manager holds a configuration, the next refresh uses it, and GPS_STATS.speed from
    // the default is no longer enabled.
    model.configManager()->loadConfiguration(tcf.toStdString());
    model.pageSettings().refreshGridDisplayColumns();
    ASSERT_EQ(gridColumnIds(model.pageSettings().gridDisplayColumns(), true), (std::vector<QString>{"ESC.RPM"}));
    EXPECT_EQ(model.pageSettings().gridDisplayColumns().front().displayName, QStringLiteral("Motor"));
}

TEST(TelemetryViewModelGridColumns, AFaultyGridSectionFallsBackToTheBundledDefault)
{
    // The section is present, but its _inherit is a text and its column list is empty.
    GridColumnsFixture fixture(R"({"gridDisplay": {"columns": [], "_inherit": "no"}})");
    writeViewModelLevelFile(fixture.resources.file(QStringLiteral("DefaultConfig.json")),
                            R"({"version": "1.0", "gridDisplay": {"columns": [{"sensor": "GYRO", "fields": {"gyroX": "last"}}]}})");
    fixture.model.pageSettings().loadHierarchicalGridConfig();
    // The level still names the per-log file although the columns come from the default. A file
    // with no section at all ends at defaultConfig instead.
    EXPECT_EQ(fixture.model.levels().gridDisplaySourceLevel(), ConfigLevel::tcf);
    EXPECT_EQ(gridColumnIds(fixture.model.pageSettings().gridDisplayColumns(), true), (std::vector<QString>{"GYRO.gyroX"}));
}
