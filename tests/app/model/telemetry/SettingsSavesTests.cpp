/*
 * Drives the view model's save paths against real JSON files and checks three things afterwards:
 * what is on disk, what the console reported and what the model now holds. Most tests build a
 * SettingsSavesFixture, set values through the model's parts and call one save or migration, then
 * read the file again instead of relying on memory. The source level in force when a section is
 * saved decides which file receives it; for a user-level save the per-log file keeps only an
 * `_inherit` marker. The flight detection and C rate tests touch no file and use a bare
 * TelemetryViewModel.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <QTemporaryDir>


#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A model with an open per-log file in its working folder.
struct SettingsSavesFixture {
    // Declared before the model so that it is destroyed after it: the folder still exists while
    // the model is being torn down.
    QTemporaryDir dir;
    TelemetryViewModel model;
    QString tcf;

    // The text is written byte for byte and not parsed here, so a test can start from a broken or
    // unusual file. The constructor only hands over paths; a test that needs the configuration
    // manager filled loads it itself.
    explicit SettingsSavesFixture(const QByteArray& text = R"({"version": "1.0", "sessionControl": {}})")
    {
        tcf = dir.filePath(QStringLiteral("flight.json"));
        writeViewModelTestFile(tcf, text);
        model.log().setWorkingDirectory(dir.path());
        // The levels part and its hierarchical configuration each keep a path of their own, so
        // both are pointed at the same file.
        model.levels().setTcfFileURL(tcf);
        model.levels().hierarchicalConfig().setTcfURL(tcf);
        // Lets each category through, so that console checks see debug lines too. Applying output
        // settings can install another filter over this one, as the routing test shows.
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    }
    // Reads the disk again on each call, so a result taken before a save does not follow later
    // writes. It needs a file that parses; the test with broken text compares raw bytes instead.
    OrderedJson file() const { return readViewModelTestJson(tcf).value(); }
    QString console() const { return model.consoleLogger()->output(); }
};

// The log file in the test's own folder: the routing opens it as soon as
// the settings are applied.
ResolvedOutputSettings savesOutputSettings(const QTemporaryDir& dir)
{
    // The destinations mix spellings that the routing test tells apart: "output_file" reads as the
    // log file, while "all" and the upper-case "LOG_FILE" read as neither console nor log file.
    ResolvedOutputSettings settings;
    settings.messageTypes = {{"SUMMARY", {true, "console"}},
                             {"DATA", {false, "output_file"}},
                             {"ERROR", {true, "all"}},
                             {"INFO", {true, "LOG_FILE"}}};
    settings.logFile = dir.filePath(QStringLiteral("run.txt"));
    return settings;
}

// Defaults are a source but not a place to save to: a change made while they are in force goes to
// the user-level file.
TEST(SettingsSaves, MapSettingsFromDefaultsAreSavedAtUserPreferences)
{
    SettingsSavesFixture fixture;
    fixture.model.levels().hierarchicalConfig().ensureUCFExists();
    fixture.model.levels().setMapSettingsSourceLevel(ConfigLevel::defaultConfig);
    fixture.model.pageSettings().setMapPointDensity(MapPointDensity::s2);
    fixture.model.pageSettings().saveMapSettings();
    EXPECT_EQ(readViewModelTestJson(fixture.model.levels().hierarchicalConfig().ucfURL()).value()["mapSettings"]["pointDensity"],
              "Every 2s");
    // Compared as a whole section: a copied pointDensity next to the marker would fail here, not
    // just a missing marker.
    EXPECT_EQ(fixture.file()["mapSettings"], (OrderedJson{{"_inherit", true}}));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("[Hierarchy] saveMapSettings \u2192 User Preferences")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("skipped")));
}

TEST(SettingsSaves, MapSettingsAtCurrentFileReplaceTheSectionAndItsInheritMarker)
{
    // No source level is set in this test, so the save goes to the level a new model starts with,
    // the current file.
    SettingsSavesFixture fixture(R"({"version": "1.0", "mapSettings": {"_inherit": true}, "keep": 1})");
    fixture.model.pageSettings().setMapPointDensity(MapPointDensity::s5);
    fixture.model.pageSettings().setMapAltitudePalette(AltitudeColorPalette::custom);
    fixture.model.pageSettings().setMapAltitudeCustomLowHue(30.0);
    fixture.model.pageSettings().saveMapSettings();
    const OrderedJson file = fixture.file();
    // The exact match shows that `_inherit` is gone. It also shows that the section is written in
    // full: customHighHue was not set here, yet it appears with 0.0.
    EXPECT_EQ(file["mapSettings"], (OrderedJson{{"altitudePalette", "Custom"},
                                                {"customHighHue", 0.0},
                                                {"customLowHue", 30.0},
                                                {"pointDensity", "Every 5s"}}));
    // The save merges into the document it finds, so keys outside mapSettings survive.
    EXPECT_EQ(file["keep"], 1);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("[Hierarchy] saveMapSettings \u2192 Current File")));
}

TEST(SettingsSaves, MapSettingsAtUserLevelAreInheritedByThePerLogFileAndReloaded)
{
    SettingsSavesFixture fixture;
    fixture.model.levels().hierarchicalConfig().ensureUCFExists();
    fixture.model.levels().setMapSettingsSourceLevel(ConfigLevel::ucf);
    fixture.model.pageSettings().setMapPointDensity(MapPointDensity::s10);
    fixture.model.pageSettings().saveMapSettings();
    EXPECT_EQ(fixture.file()["mapSettings"], (OrderedJson{{"_inherit", true}}));
    EXPECT_EQ(readViewModelTestJson(fixture.model.levels().hierarchicalConfig().ucfURL()).value()["mapSettings"]["pointDensity"],
              "Every 10s");
    // A trace line at debug level, which this per-log file's routing shows.
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("[DEBUG] [Hierarchy] loadMapSettings: resolved from User Preferences")));
    // The save is followed by a reload that goes through the marker to the user file. The level
    // therefore stays at ucf, and a further save would go to the same place.
    EXPECT_EQ(fixture.model.levels().mapSettingsSourceLevel(), ConfigLevel::ucf);
}

TEST(SettingsSaves, UnreadablePerLogFileIsReportedAndKept)
{
    // The text cannot be parsed, so there is no document to merge the section into. The save must
    // give up with an error instead of replacing the file with a new one.
    SettingsSavesFixture fixture("{ not json");
    fixture.model.pageSettings().saveMapSettings();
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Failed to save mapSettings to TCF: ")));
    QFile file(fixture.tcf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{ not json"));
}

TEST(SettingsSaves, OutputSettingsNeedResolvedSettingsAndAreWrittenWhole)
{
    SettingsSavesFixture fixture;
    // Nothing has been resolved yet, so there is nothing to write: the call logs a line and adds
    // no section, not even an empty one.
    fixture.model.saves().saveOutputSettings();
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("[Hierarchy] saveOutputSettings: no JSON to save")));
    EXPECT_FALSE(fixture.file().contains("outputSettings"));

    fixture.model.levels().setResolvedOutputSettings(savesOutputSettings(fixture.dir));
    fixture.model.saves().saveOutputSettings();
    const OrderedJson section = fixture.file()["outputSettings"];
    EXPECT_EQ(section["logFile"], fixture.dir.filePath(QStringLiteral("run.txt")).toStdString());
    // The settings above leave the format unset, yet it is written with its default. The section
    // is complete and not a list of changes.
    EXPECT_EQ(section["format"], "text");
    // A plain save keeps the destination as it was spelled. Only updateMessageTypeDestinations,
    // tested below, rewrites it.
    EXPECT_EQ(section["messageTypes"]["DATA"], (OrderedJson{{"destination", "output_file"}, {"enabled", false}}));
}

TEST(SettingsSaves, MessageRoutingReadsAndRewritesDestinations)
{
    SettingsSavesFixture fixture;
    EXPECT_TRUE(fixture.model.saves().getMessageTypes().isEmpty());
    fixture.model.saves().updateMessageTypeDestinations(QStringLiteral("INFO"), true, true);  // nothing resolved: nothing
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 0);

    fixture.model.levels().setResolvedOutputSettings(savesOutputSettings(fixture.dir));
    // The names come back in alphabetical order, although savesOutputSettings lists SUMMARY first.
    EXPECT_EQ(fixture.model.saves().getMessageTypes(), (QStringList{"DATA", "ERROR", "INFO", "SUMMARY"}));
    using Destinations = TelemetrySettingsSaves::MessageTypeDestinations;
    // The pair is console first, log file second, the same order as the two flags of
    // updateMessageTypeDestinations.
    EXPECT_EQ(fixture.model.saves().getMessageTypeDestinations("DATA"), (Destinations{false, true}));
    EXPECT_EQ(fixture.model.saves().getMessageTypeDestinations("ERROR"), (Destinations{false, false}));
    EXPECT_EQ(fixture.model.saves().getMessageTypeDestinations("INFO"), (Destinations{false, false}));
    // An unknown type is no error; it reads as going nowhere, just like a known type whose text is
    // not recognised.
    EXPECT_EQ(fixture.model.saves().getMessageTypeDestinations("nope"), (Destinations{false, false}));
    // Enabled and destination are independent: DATA is switched off but still names the log file.
    EXPECT_FALSE(fixture.model.saves().getMessageTypeEnabled("DATA"));
    EXPECT_TRUE(fixture.model.saves().getMessageTypeEnabled("SUMMARY"));

    // The four combinations of the two flags and the text each produces. The last one must stay
    // last: it leaves SUMMARY at "none", which the console filter check after the loop relies on.
    const std::vector<std::tuple<bool, bool, const char*>> cases{
        {true, false, "console"}, {false, true, "log_file"}, {true, true, "console, log_file"}, {false, false, "none"}};
    int version = 0;
    // Each update has to reach memory and file together and raise the version by exactly one, so
    // the version runs from 0 to 4 here.
    for (const auto& [console, logFile, written] : cases) {
        fixture.model.saves().updateMessageTypeDestinations(QStringLiteral("SUMMARY"), console, logFile);
        EXPECT_EQ(fixture.model.levels().resolvedOutputSettings()->messageTypes.at("SUMMARY").destination, written);
        EXPECT_EQ(fixture.file()["outputSettings"]["messageTypes"]["SUMMARY"]["destination"], written);
        EXPECT_EQ(fixture.model.levels().tcfVersion(), ++version);
    }
    // Routing SUMMARY away from the console hides summary lines there.
    ASSERT_TRUE(fixture.model.consoleLogger()->consoleFilter());
    EXPECT_FALSE(fixture.model.consoleLogger()->consoleFilter()(LogCategory::summary));

    // A type that is not in the resolved settings is not added, but the call still raises the
    // version, from 4 to 5.
    fixture.model.saves().updateMessageTypeDestinations(QStringLiteral("NEW"), true, false);
    EXPECT_FALSE(fixture.model.levels().resolvedOutputSettings()->messageTypes.contains("NEW"));
    EXPECT_EQ(fixture.model.levels().tcfVersion(), version + 1);
}

TEST(SettingsSaves, FlightDetectionSettingsFallBackPerSource)
{
    TelemetryViewModel model;
    // With nothing resolved each value is a built-in default. The battery capacity has none and
    // stays absent, so callers must handle a missing value.
    const TelemetrySettingsSaves::FlightDetectionSettings defaults = model.saves().getFlightDetectionSettings();
    EXPECT_TRUE(defaults.escEnabled);
    EXPECT_EQ(defaults.escCurrentThresholdPercent, 0.2);
    EXPECT_EQ(defaults.escRollingAverageSamples, 10);
    EXPECT_EQ(defaults.escMaxCurrent, 50.0);
    EXPECT_EQ(defaults.altitudeSensor, QStringLiteral("auto"));
    EXPECT_EQ(defaults.autoTimePaddingSeconds, 0.0);
    EXPECT_FALSE(defaults.batteryCapacityMAh.has_value());

    ResolvedFlightDetection detection;
    detection.escMinDurationSeconds = 4.0;
    detection.altitudeSensor = QStringLiteral("gps");
    model.levels().setResolvedFlightDetection(detection);
    TelemetrySettingsSaves::FlightDetectionSettings settings = model.saves().getFlightDetectionSettings();
    EXPECT_EQ(settings.escMinDurationSeconds, 4.0);
    EXPECT_EQ(settings.altitudeSensor, QStringLiteral("gps"));
    // The maximum current is taken from the model parameters, not from flight detection, so it
    // keeps its default of 50 until those are set below.
    EXPECT_EQ(settings.escMaxCurrent, 50.0);

    ResolvedModelParameters parameters;
    parameters.escMaxCurrent = 80.0;
    parameters.batteryCapacityMAh = 2200;
    model.levels().setResolvedModelParameters(parameters);
    // The earlier result is a copy and does not follow the model, so the settings have to be
    // fetched again.
    settings = model.saves().getFlightDetectionSettings();
    EXPECT_EQ(settings.escMaxCurrent, 80.0);
    EXPECT_EQ(settings.batteryCapacityMAh, 2200);
}

TEST(SettingsSaves, GridSaveAtCurrentFileKeepsOldAggregationsAndNames)
{
    // The old aggregations sit in csvSummary, and there is no gridDisplay section yet: the save
    // has to look them up in the older section.
    SettingsSavesFixture fixture(R"({
      "version": "1.0",
      "csvSummary": {"columns": [{"sensor": "ESC", "fields": {"RPM": "max", "voltage": ["min", "max"]}}]},
      "columnNames": {"ESC.RPM": "Old"},
      "userNames": {"kept_name": "Kept"}
    })");
    // The altitude column is the only one whose last value is false. Its name is still expected
    // under userNames, so names are saved for more than the columns shown.
    fixture.model.pageSettings().setGridDisplayColumns({{"ESC.RPM", "esc_rpm", "ESC", "RPM", "Revs", true},
                                         {"ESC.voltage", "esc_voltage", "ESC", "voltage", "Volts", true},
                                         {"ESC.current", "esc_current", "ESC", "current", "Amps", true},
                                         {"GPS_LOC.altitude", "gps_altitude", "GPS_LOC", "altitude", "Alt", false}});
    fixture.model.pageSettings().saveGridSettings();

    const OrderedJson file = fixture.file();
    // Columns are grouped by sensor, so the three ESC columns share the first entry and differ
    // only in its fields.
    const OrderedJson fields = file["gridDisplay"]["columns"][0]["fields"];
    EXPECT_EQ(fields["RPM"], "max");       // an old text aggregation stays
    EXPECT_EQ(fields["voltage"], "last");  // a list is not kept
    EXPECT_EQ(fields["current"], "last");
    // The old name for ESC.RPM is replaced by "Revs" under userNames and its section removed,
    // while the older csvSummary stays in the file.
    EXPECT_FALSE(file.contains("columnNames"));
    EXPECT_TRUE(file.contains("csvSummary"));
    EXPECT_EQ(file["userNames"]["kept_name"], "Kept");
    EXPECT_EQ(file["userNames"]["gps_altitude"], "Alt");
    EXPECT_EQ(file["userNames"]["esc_rpm"], "Revs");
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("[Hierarchy] saveGridDisplay \u2192 Current File")));
}

TEST(SettingsSaves, GridSaveFailureIsAnErrorAndAnEmptyListDoesNothing)
{
    SettingsSavesFixture fixture("[]");
    // The column list is still empty, so the save returns before it looks at the file. That the
    // file holds an array and not an object goes unnoticed, and nothing is logged.
    fixture.model.pageSettings().saveGridSettings();
    EXPECT_TRUE(fixture.console().isEmpty());

    fixture.model.pageSettings().setGridDisplayColumns({{"ESC.RPM", "esc_rpm", "ESC", "RPM", "Revs", true}});
    // With one column the save goes ahead, and the removed file makes it fail with a message.
    QFile::remove(fixture.tcf);
    fixture.model.pageSettings().saveGridSettings();
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Failed to save gridDisplay to TCF: ")));
}

TEST(SettingsSaves, OlderColumnNamesAreMigratedOnlyWithoutUserNames)
{
    SettingsSavesFixture fixture(R"({"version": "1.0", "columnNames": {"ESC.RPM": "Revs"}})");
    fixture.model.configManager()->loadConfiguration(fixture.tcf.toStdString());
    fixture.model.levels().migrateTCFIfNeeded();
    const OrderedJson file = fixture.file();
    EXPECT_FALSE(file.contains("columnNames"));
    ASSERT_TRUE(file.contains("userNames"));
    EXPECT_EQ(file["userNames"].size(), 1u);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Migrated TCF to new userNames format")));

    // Having userNames already is enough to stop the migration. The document must stay equal as a
    // whole, so the leftover columnNames is neither merged nor removed.
    SettingsSavesFixture both(R"({"version": "1.0", "columnNames": {"a": "b"}, "userNames": {"c": "d"}})");
    both.model.configManager()->loadConfiguration(both.tcf.toStdString());
    const OrderedJson before = both.file();
    both.model.levels().migrateTCFIfNeeded();
    EXPECT_EQ(both.file(), before);
}

TEST(SettingsSaves, CRateRecalculationReplacesAllResultsInOneChange)
{
    TelemetryViewModel model;
    int changes = 0;
    QObject::connect(&model.detection(), &TelemetryDetection::batteryHealthResultsChanged, [&changes] { ++changes; });
    // Without results there is nothing to replace, so listeners are not woken.
    model.detection().recalculateCRateForExistingResults(2200);
    EXPECT_EQ(changes, 0);

    BatteryHealthResult result;
    result.cellCount = 3;
    result.currentMax = 44.0;
    result.packResistanceMilliOhms = 12.0;
    model.detection().setBatteryHealthResults({{1, result}, {3, result}});
    // Setting the results can signal as well, so the count starts again and covers the
    // recalculation alone.
    changes = 0;
    model.detection().recalculateCRateForExistingResults(2200);
    // Two results are replaced but one signal is sent, so a listener does not see a half-updated
    // set.
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(model.detection().batteryHealthResults().size(), 2u);
    // The expected value comes from the result's own method, so this checks that the calculation
    // is applied to each stored entry, not the formula itself.
    EXPECT_EQ(model.detection().batteryHealthResults().at(3), result.withRecalculatedCRate(2200));
}

}  // namespace
