/*
 * Drives the graph set edits of a telemetry view model and checks three results of each: the sets
 * resolved in memory, the JSON on disk and the console lines. The fixture points the model at a
 * per-log file in a temporary folder, and the source level chosen there or in a test decides which
 * file an edit is saved to. Edits go through pageSettings(), and the file is then read back from
 * disk, so a change held only in memory would not pass. The later tests switch the level or damage
 * the target file to cover user-level saves and failed writes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

using GraphEditSet = UnifiedConfig::GraphConfig::GraphSet;
using GraphEditParameter = UnifiedConfig::GraphConfig::YAxisParameter;

// A model whose graph settings come from the open log's per-log file.
struct GraphEditsFixture {
    // Declared before the model so that it is destroyed after it: the folder still exists while
    // the model shuts down.
    QTemporaryDir dir;
    TelemetryViewModel model;
    QString tcf;

    GraphEditsFixture()
    {
        tcf = dir.filePath(QStringLiteral("flight.json"));
        // The section starts with just the inherit marker, so tests can see it go or stay, and
        // "other" is an unrelated key that a save has to preserve.
        writeViewModelTestFile(tcf, R"({"version": "1.0", "graphConfig": {"_inherit": true}, "other": 7})");
        model.log().setWorkingDirectory(dir.path());
        // Both the levels and their hierarchical configuration are given the path, and the source
        // level is set to the per-log file, so edits land there unless a test picks another level.
        model.levels().setTcfFileURL(tcf);
        model.levels().hierarchicalConfig().setTcfURL(tcf);
        model.levels().setGraphConfigSourceLevel(ConfigLevel::tcf);
        // Lets every log category through, since the tests look for exact console text and also
        // for its absence.
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    }
    // Reads the file again on each call, so a result taken before an edit can be compared with one
    // taken after it.
    OrderedJson stored() const { return readViewModelTestJson(tcf).value()["graphConfig"]; }
    QString console() const { return model.consoleLogger()->output(); }
};

TEST(GraphSetEdits, FirstSetBecomesDefaultAndIsStoredWithoutInheritMarker)
{
    GraphEditsFixture fixture;
    const QString first = fixture.model.pageSettings().addGraphSet(QStringLiteral("Power"), QStringLiteral("timestamp_time"));
    const QString second = fixture.model.pageSettings().addGraphSet(QStringLiteral("GPS"), QStringLiteral("gps_distance"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second);

    // Adding the second set leaves the default on the first.
    EXPECT_EQ(fixture.model.pageSettings().resolvedDefaultGraphSetId(), first);
    ASSERT_EQ(fixture.model.pageSettings().resolvedGraphSets().size(), 2u);
    const OrderedJson stored = fixture.stored();
    // Once the log has sets of its own the marker must go, as the section no longer inherits.
    EXPECT_FALSE(stored.contains("_inherit"));
    EXPECT_EQ(stored["defaultSetId"], first.toStdString());
    EXPECT_EQ(stored["graphSets"][1]["name"], "GPS");
    EXPECT_EQ(stored["graphSets"][1]["xAxis"], "gps_distance");
    EXPECT_TRUE(stored["graphSets"][1]["yAxisParameters"].empty());
    // Saving replaces the graph section only; the rest of the file stays.
    EXPECT_EQ(readViewModelTestJson(fixture.tcf).value()["other"], 7);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("[Hierarchy] saveGraphSetsHierarchical (2 sets) \u2192 Current File")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Saved 2 graph set(s)")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Added graph set 'GPS'")));
}

// With A as default, deleting A moves the default to B, and deleting B leaves none. The stored key
// is then removed, not written as null or as the id of a deleted set.
TEST(GraphSetEdits, DeletingTheDefaultMovesItToTheFirstRemainingSetOrNone)
{
    GraphEditsFixture fixture;
    const QString first = fixture.model.pageSettings().addGraphSet(QStringLiteral("A"), QStringLiteral("t"));
    const QString second = fixture.model.pageSettings().addGraphSet(QStringLiteral("B"), QStringLiteral("t"));
    fixture.model.pageSettings().deleteGraphSet(first);
    EXPECT_EQ(fixture.model.pageSettings().resolvedDefaultGraphSetId(), second);
    fixture.model.pageSettings().deleteGraphSet(second);
    EXPECT_FALSE(fixture.model.pageSettings().resolvedDefaultGraphSetId().has_value());
    EXPECT_TRUE(fixture.model.pageSettings().resolvedGraphSets().empty());
    EXPECT_FALSE(fixture.stored().contains("defaultSetId"));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Deleted graph set")));
}

TEST(GraphSetEdits, EditsOfAnUnknownSetChangeAndLogNothing)
{
    GraphEditsFixture fixture;
    fixture.model.pageSettings().addGraphSet(QStringLiteral("A"), QStringLiteral("t"));
    // Taken after one real set was added, so the unknown id is looked up in a list that is not
    // empty, and the log already holds lines to compare.
    const QString before = fixture.console();
    const OrderedJson storedBefore = fixture.stored();
    fixture.model.pageSettings().renameGraphSet(QStringLiteral("nope"), QStringLiteral("B"));
    fixture.model.pageSettings().updateGraphSetXAxis(QStringLiteral("nope"), QStringLiteral("x"));
    fixture.model.pageSettings().addYAxisParameter(QStringLiteral("nope"), QStringLiteral("esc_rpm"), QStringLiteral("#FF0000"));
    fixture.model.pageSettings().deleteYAxisParameter(QStringLiteral("nope"), QStringLiteral("p"));
    EXPECT_EQ(fixture.console(), before);
    EXPECT_EQ(fixture.stored(), storedBefore);
}

TEST(GraphSetEdits, ParametersAndOverridesAreStoredTogether)
{
    GraphEditsFixture fixture;
    const QString set = fixture.model.pageSettings().addGraphSet(QStringLiteral("A"), QStringLiteral("t"));
    fixture.model.pageSettings().renameGraphSet(set, QStringLiteral("Renamed"));
    fixture.model.pageSettings().updateGraphSetXAxis(set, QStringLiteral("gps_distance"));
    fixture.model.pageSettings().addYAxisParameter(set, QStringLiteral("esc_rpm"), QStringLiteral("#FF0000"));
    // Copied by value, so the parameter stays usable whatever later edits do to the resolved sets.
    const GraphEditParameter parameter = fixture.model.pageSettings().resolvedGraphSets()[0].yAxisParameters.at(0);
    EXPECT_TRUE(parameter.enabled);
    EXPECT_FALSE(parameter.scaleSync);
    const QString parameterId = QString::fromStdString(parameter.id);

    // An override is stored in a single write: the version rises by exactly one, even though the
    // bound sits inside the parameter's own object.
    const int version = fixture.model.levels().tcfVersion();
    fixture.model.pageSettings().updateAxisOverride(parameterId, std::nullopt, 120.0);
    EXPECT_EQ(fixture.model.levels().tcfVersion(), version + 1);
    OrderedJson storedParameter = fixture.stored()["graphSets"][0]["yAxisParameters"][0];
    EXPECT_EQ(storedParameter["yMaxOverride"], 120.0);
    // An unset bound is left out of the file. Here the minimum is nullopt and the maximum 120, so
    // only yMaxOverride appears.
    EXPECT_FALSE(storedParameter.contains("yMinOverride"));
    EXPECT_EQ(fixture.stored()["graphSets"][0]["name"], "Renamed");
    EXPECT_EQ(fixture.stored()["graphSets"][0]["xAxis"], "gps_distance");

    // A bound that cannot be drawn or stored counts as no bound.
    fixture.model.pageSettings().updateAxisOverride(parameterId, std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity());
    // Not a number and infinity both become unset, which also clears the earlier maximum of 120.
    // With neither bound left, the parameter's entry leaves the map altogether.
    EXPECT_TRUE(fixture.model.pageSettings().graphAxisOverrides().empty());
    storedParameter = fixture.stored()["graphSets"][0]["yAxisParameters"][0];
    EXPECT_FALSE(storedParameter.contains("yMaxOverride"));

    // Sets a fresh override first, so that the check below shows deleting a parameter takes its
    // override along.
    fixture.model.pageSettings().updateAxisOverride(parameterId, -5.0, 5.0);
    fixture.model.pageSettings().deleteYAxisParameter(set, parameterId);
    EXPECT_TRUE(fixture.model.pageSettings().graphAxisOverrides().empty());
    EXPECT_TRUE(fixture.stored()["graphSets"][0]["yAxisParameters"].empty());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Deleted parameter")));
}

TEST(GraphSetEdits, EditsOfTheBundledSetsAreSavedAtUserPreferences)
{
    GraphEditsFixture fixture;
    fixture.model.levels().hierarchicalConfig().ensureUCFExists();
    // The bundled level is not written to; an edit made there is saved one level up, in the user
    // preferences, and the console names that target.
    fixture.model.levels().setGraphConfigSourceLevel(ConfigLevel::defaultConfig);
    const QString id = fixture.model.pageSettings().addGraphSet(QStringLiteral("A"), QStringLiteral("t"));
    EXPECT_FALSE(id.isEmpty());
    ASSERT_EQ(fixture.model.pageSettings().resolvedGraphSets().size(), 1u);
    const OrderedJson user = readViewModelTestJson(fixture.model.levels().hierarchicalConfig().ucfURL()).value();
    EXPECT_EQ(user["graphConfig"]["graphSets"][0]["name"], "A");
    // The per-log file keeps its inherit marker and gets no copy of the new set.
    EXPECT_EQ(fixture.stored(), (OrderedJson{{"_inherit", true}}));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("saveGraphSetsHierarchical (1 sets) \u2192 User Preferences")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Added graph set 'A'")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("skipped")));
}

TEST(GraphSetEdits, FailedWriteIsAnErrorNeverASave)
{
    GraphEditsFixture fixture;
    // Text that does not parse makes the save fail, because the edit has to be put into the file's
    // existing contents. The console must then show the error and neither of the success lines.
    writeViewModelTestFile(fixture.tcf, "{ broken");
    fixture.model.pageSettings().addGraphSet(QStringLiteral("A"), QStringLiteral("t"));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Failed to save graphConfig to TCF: ")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("Saved ")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("Added graph set")));
}

TEST(GraphSetEdits, FailedUserLevelWriteIsReportedEvenBeforeALogHandsTheLevelsTheConsole)
{
    GraphEditsFixture fixture;
    fixture.model.levels().setGraphConfigSourceLevel(ConfigLevel::ucf);
    // A folder at the file's path makes the write fail.
    QDir().mkpath(fixture.model.levels().hierarchicalConfig().ucfURL());  // a folder where the file should be
    fixture.model.pageSettings().addGraphSet(QStringLiteral("A"), QStringLiteral("t"));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Failed to save graphConfig to User Preferences")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("Saved ")));
}

TEST(GraphSetEdits, UserLevelSaveMarksThePerLogFileInherited)
{
    GraphEditsFixture fixture;
    // Replaces the fixture's file with one that has its own, empty list of sets and no marker.
    writeViewModelTestFile(fixture.tcf, R"({"version": "1.0", "graphConfig": {"graphSets": []}})");
    fixture.model.levels().setGraphConfigSourceLevel(ConfigLevel::ucf);
    fixture.model.levels().hierarchicalConfig().ensureUCFExists();
    fixture.model.pageSettings().addGraphSet(QStringLiteral("A"), QStringLiteral("t"));
    // Saving at user level swaps the log's own section for the marker; otherwise its empty list
    // would remain in the per-log file beside the newly saved user sets.
    EXPECT_EQ(fixture.stored(), (OrderedJson{{"_inherit", true}})) << fixture.console().toStdString();
    const auto user = readViewModelTestJson(fixture.model.levels().hierarchicalConfig().ucfURL());
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ((*user)["graphConfig"]["graphSets"][0]["name"], "A");
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Saved 1 graph set(s)")));
}

}  // namespace
