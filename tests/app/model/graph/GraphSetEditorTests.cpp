/*
 * Drives the graph set editor over a real view model and a temporary per-log file, and checks both
 * the rows it holds and the JSON it writes. An edit goes through the editor into the model's
 * settings and from there to disk, so most checks read the file again after the call. Each test
 * builds its own fixture, and nothing carries over between tests. Most edits are saved at once; a
 * colour drag is the exception and needs the event loop to run before it reaches the file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "model/graph/GraphSetEditor.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// An editor over a model whose graph settings are saved to its per-log file.
struct GraphSetEditorFixture {
    // Members are destroyed in reverse order, so the editor goes before the model it was built
    // over, and the folder goes last, once nothing can write to it.
    QTemporaryDir dir;
    TelemetryViewModel model;
    QString tcf;
    // Held by pointer because it can only be built at the end of the constructor body, once the
    // model knows its file and level.
    std::unique_ptr<GraphSetEditor> editor;

    // The order matters: the file exists and is the chosen source level before the editor loads,
    // so later edits land in flight.json. The file holds only the inherit flag, and the editor
    // starts with no sets.
    GraphSetEditorFixture()
    {
        tcf = dir.filePath(QStringLiteral("flight.json"));
        writeViewModelTestFile(tcf, R"({"version": "1.0", "graphConfig": {"_inherit": true}})");
        model.log().setWorkingDirectory(dir.path());
        model.levels().setTcfFileURL(tcf);
        model.levels().hierarchicalConfig().setTcfURL(tcf);
        model.levels().setGraphConfigSourceLevel(ConfigLevel::tcf);
        editor = std::make_unique<GraphSetEditor>(model);
        editor->loadGraphSets();
    }
    // Reads the file anew on each call, so a result shows what was saved up to that moment and
    // does not follow later edits.
    OrderedJson stored() const { return readViewModelTestJson(tcf).value()["graphConfig"]; }
    // The reference points into the editor's own list, so an id that is needed after the set is
    // deleted has to be copied first. An index past the end throws.
    const GraphEditorSetRow& set(std::size_t i = 0) const { return editor->graphSets().at(i); }
};

TEST(GraphSetEditor, NewSetsOpenExpandedAndParametersTakeThePaletteInTurn)
{
    GraphSetEditorFixture f;
    f.editor->addNewGraphSet();
    ASSERT_EQ(f.editor->graphSets().size(), 1u);
    EXPECT_EQ(f.set().name, "New Graph Set");
    EXPECT_EQ(f.set().xAxis, "timestamp_time");
    EXPECT_TRUE(f.editor->isExpanded(f.set().id));
    EXPECT_EQ(f.stored()["defaultSetId"], f.set().id.toStdString());

    const QString id = f.set().id;
    // Seven parameters against a palette of six: the seventh has index 6, and 6 % 6 = 0 gives the
    // first colour again.
    for (int i = 0; i < 7; ++i) f.editor->addYAxisParameter(id);
    std::vector<std::string> colors;
    // The named copy keeps the JSON alive during the loop; looping over a part of the temporary
    // returned by stored() would leave the range dangling.
    const OrderedJson stored = f.stored();
    for (const auto& p : stored["graphSets"][0]["yAxisParameters"]) colors.push_back(p["colorHex"]);
    EXPECT_EQ(colors, (std::vector<std::string>{"#0000FF", "#FF0000", "#00FF00", "#FFA500", "#800080", "#FFC0CB",
                                                "#0000FF"}));
    EXPECT_EQ(graphParameterBadge(0), "0 parameters");
    EXPECT_EQ(graphParameterBadge(1), "1 parameter");
    EXPECT_EQ(graphParameterBadge(6), "6 parameters");

    // After a deletion the next colour follows the new count.
    f.editor->deleteYAxisParameter(id, f.set().parameters[6].id);
    // Deleting from the highest index down keeps the remaining indices valid while the list
    // shrinks from seven to three.
    f.editor->deleteYAxisParameter(id, f.set().parameters[5].id);
    f.editor->deleteYAxisParameter(id, f.set().parameters[4].id);
    f.editor->deleteYAxisParameter(id, f.set().parameters[3].id);
    // Three parameters are left, so the new one takes palette index 3, #FFA500. A running count of
    // additions would stand at 7 and give index 1, #FF0000.
    f.editor->addYAxisParameter(id);
    EXPECT_EQ(graphColorHex(f.set().parameters.back().color), "#FFA500");

    f.editor->deleteGraphSet(id);
    EXPECT_FALSE(f.editor->isExpanded(id));
    EXPECT_TRUE(f.editor->graphSets().empty());
}

TEST(GraphSetEditor, RenamingKeepsTheOldNameForAnEmptyOne)
{
    GraphSetEditorFixture f;
    f.editor->addNewGraphSet();
    const QString id = f.set().id;
    f.editor->startRenaming(id);
    EXPECT_EQ(f.editor->editingSetId(), id);
    f.editor->finishRenaming(id, QString());
    EXPECT_FALSE(f.editor->editingSetId());
    EXPECT_EQ(f.set().name, "New Graph Set");
    // Only a truly empty name is refused; two spaces are stored untrimmed. The rename also takes
    // effect although no editing is in progress any more.
    f.editor->finishRenaming(id, QStringLiteral("  "));
    EXPECT_EQ(f.stored()["graphSets"][0]["name"], "  ");
}

// The whole text must be a number, so a blank at either end or a decimal comma spoils it. "0x1p3"
// is a hexadecimal float, 1 × 2³ = 8, and "1e999" is beyond the range of a double, so it is
// refused like "inf".
TEST(GraphSetEditor, AxisBoundsAreFiniteCLocaleNumbersOnly)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"10", 10.0},      {"-5", -5.0},           {"1e3", 1000.0},        {"0x1p3", 8.0},
                 {"", std::nullopt}, {" 5", std::nullopt},  {"5 ", std::nullopt},   {"5,5", std::nullopt},
                 {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt}, {"abc", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseGraphAxisBound(QString::fromLatin1(c.text)), c.value);
    }
    EXPECT_EQ(graphAxisBoundText(100.0), "100.0");
    EXPECT_EQ(graphAxisBoundText(-2.5), "-2.5");
    // No bound gives the empty text, which the parser above reads back as no bound.
    EXPECT_EQ(graphAxisBoundText(std::nullopt), "");
}

TEST(GraphSetEditor, OverridesAreSavedOnlyWhenTheMaximumIsAboveTheMinimum)
{
    GraphSetEditorFixture f;
    f.editor->addNewGraphSet();
    f.editor->addYAxisParameter(f.set().id);
    const QString p = f.set().parameters[0].id;
    // The plain auto return type makes the lambda return a copy; a reference would point into the
    // JSON that dies with the call.
    auto storedParameter = [&] { return f.stored()["graphSets"][0]["yAxisParameters"][0]; };

    EXPECT_TRUE(f.editor->commitOverrides(p, QStringLiteral("10"), QString()));
    EXPECT_EQ(storedParameter()["yMinOverride"], 10);
    EXPECT_FALSE(storedParameter().contains("yMaxOverride"));
    EXPECT_EQ(f.set().parameters[0].yMinOverride, 10.0);

    // Equal bounds are refused as well as reversed ones, and a refused pair changes nothing: the
    // minimum of 10 saved before is still there.
    EXPECT_FALSE(f.editor->commitOverrides(p, QStringLiteral("50"), QStringLiteral("50")));
    EXPECT_FALSE(f.editor->commitOverrides(p, QStringLiteral("50"), QStringLiteral("49.5")));
    EXPECT_EQ(storedParameter()["yMinOverride"], 10);

    // An unreadable minimum is automatic while the maximum is still saved.
    EXPECT_TRUE(f.editor->commitOverrides(p, QStringLiteral("5,5"), QStringLiteral("1e3")));
    // "5,5" does not parse, so the earlier minimum of 10 is removed, not kept.
    EXPECT_FALSE(storedParameter().contains("yMinOverride"));
    EXPECT_EQ(storedParameter()["yMaxOverride"], 1000);

    EXPECT_TRUE(f.editor->commitOverrides(p, QString(), QString()));
    // With both bounds cleared the parameter's entry goes away altogether; no entry with two empty
    // bounds is left behind.
    EXPECT_TRUE(f.model.pageSettings().graphAxisOverrides().empty());
}

TEST(GraphSetEditor, RowChangesReplaceTheParameterAndAMissingOneSavesNothing)
{
    GraphSetEditorFixture f;
    f.editor->addNewGraphSet();
    const QString set = f.set().id;
    f.editor->addYAxisParameter(set);
    // A copy of the row: changing it does nothing until it is handed to updateParameter, which
    // finds its target by the row's id.
    GraphEditorParameterRow row = f.set().parameters[0];
    row.systemName = QStringLiteral("esc_rpm");
    row.color = {255, 149, 0, 255};
    row.scaleSync = true;
    row.enabled = false;
    f.editor->updateParameter(set, row);
    const OrderedJson stored = f.stored()["graphSets"][0]["yAxisParameters"][0];
    EXPECT_EQ(stored["systemName"], "esc_rpm");
    // 255, 149, 0 in hexadecimal is FF, 95, 00; the alpha of 255 is not part of the stored text.
    EXPECT_EQ(stored["colorHex"], "#FF9500");
    EXPECT_EQ(stored["scaleSync"], true);
    EXPECT_EQ(stored["enabled"], false);

    const OrderedJson before = f.stored();
    row.id = QStringLiteral("removed meanwhile");
    f.editor->updateParameter(set, row);
    // Here the parameter exists but the set does not. Either id failing to match leaves the file
    // as it was, and no row is added.
    f.editor->updateParameter(QStringLiteral("no such set"), f.set().parameters[0]);
    EXPECT_EQ(f.stored(), before);
}

TEST(GraphSetEditor, AColourDragIsSavedOnceWithTheLastColour)
{
    GraphSetEditorFixture f;
    f.editor->addNewGraphSet();
    const QString set = f.set().id;
    f.editor->addYAxisParameter(set);
    GraphEditorParameterRow row = f.set().parameters[0];
    int saves = 0;
    // Connected after the set and its parameter were added, so their own saves are not counted.
    QObject::connect(&f.model.pageSettings(), &TelemetrySettingsPages::resolvedGraphSetsChanged, [&] { ++saves; });
    for (int i = 0; i < 100; ++i) {
        row.color = {i, 0, 255 - i, 255};
        f.editor->updateParameterColorSoon(set, row);
    }
    // The event loop has not run since the first colour, so the delayed save cannot have happened
    // yet.
    EXPECT_EQ(saves, 0);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !f.editor->hasPendingColorSave(); }));
    EXPECT_EQ(saves, 1);
    // The last step has i = 99: red 99 is 0x63 and blue 255 - 99 = 156 is 0x9C.
    EXPECT_EQ(f.stored()["graphSets"][0]["yAxisParameters"][0]["colorHex"], "#63009C");
}

TEST(GraphSetEditor, AtDefaultsEditsAreKeptAtUserPreferences)
{
    GraphSetEditorFixture f;
    f.model.levels().setGraphConfigSourceLevel(ConfigLevel::defaultConfig);
    f.editor->addNewGraphSet();
    ASSERT_EQ(f.editor->graphSets().size(), 1u);
    // The per-log file still holds nothing but its first key; the new set went to the user's file,
    // checked next.
    EXPECT_EQ(f.stored(), (OrderedJson{{"_inherit", true}}));
    EXPECT_EQ(readViewModelTestJson(f.model.levels().hierarchicalConfig().ucfURL()).value()["graphConfig"]["graphSets"][0]["name"],
              "New Graph Set");
}

TEST(GraphSetEditor, XAxisChoicesAlwaysHoldTimeAndDistanceInCodeOrder)
{
    GraphSetEditorFixture f;
    const std::vector<QString> options = f.editor->availableXAxisOptions();
    ASSERT_GE(options.size(), 2u);
    // QString's < compares UTF-16 code units and ignores the locale, so the order is the same on
    // every machine.
    EXPECT_TRUE(std::is_sorted(options.begin(), options.end()));
    EXPECT_NE(std::find(options.begin(), options.end(), "gps_distance"), options.end());
    EXPECT_NE(std::find(options.begin(), options.end(), "timestamp_time"), options.end());
    // Without a summary no parameter has data to offer.
    EXPECT_TRUE(f.editor->groupedParameters(QStringLiteral("timestamp_time")).empty());
    EXPECT_EQ(f.editor->displayName(QStringLiteral("esc_rpm")), "ESC Rpm");
    EXPECT_EQ(f.editor->displayName(QString()), "");
}

}  // namespace
