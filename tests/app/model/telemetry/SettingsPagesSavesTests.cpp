/*
 * Runs the settings pages' saves against real JSON files in a temporary folder and checks which
 * level's file each save changes. A test prepares the level files, sets or loads the resolved
 * values and the level each page saves at, calls a save, then reads the files back from disk. The
 * per-log file overrides the model's file, which overrides the user's file, so a save at a less
 * specific level has to turn the sections above it into {"_inherit": true}. The console text and
 * the tcfVersion counter serve as second witnesses of which saves ran and how many. The order
 * matters: values are resolved before a save, because a save compares against them to decide
 * whether there is anything to write.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Gives the raw bytes, so a change in key order or spacing counts as a difference too. A file that
// cannot be opened reads as empty, the same as an empty file, which is why tests that care whether
// a file exists ask QFileInfo separately.
QByteArray savedFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An open per-log file and a model "Glider" with its own file.
struct PagesSavesFixture {
    // Declared before the model: members are destroyed in reverse order, so the folder is removed
    // only after the model that works in it is gone.
    QTemporaryDir dir;
    TelemetryViewModel model;
    QString tcf;

    // The text becomes the per-log file before the model is pointed at it. The default holds no
    // section at all, so any section found there later was put there by a save.
    explicit PagesSavesFixture(const QByteArray& text = R"({"version": "1.0"})")
    {
        tcf = dir.filePath(QStringLiteral("flight.json"));
        writeViewModelTestFile(tcf, text);
        model.log().setWorkingDirectory(dir.path());
        // The same path goes to both the levels object and its hierarchical configuration, as each
        // is told separately which per-log file is open.
        model.levels().setTcfFileURL(tcf);
        model.levels().hierarchicalConfig().setTcfURL(tcf);
        // Names the model and creates its file, so the tests can take mcfURL().value() without
        // checking it first.
        model.levels().hierarchicalConfig().ensureMCFExists(QStringLiteral("Glider"));
        // Lets every category through, so that checks for a console line, or for its absence, do
        // not hang on the logger's own filter.
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    }
    // Reads the disk anew on each call, so a test sees what a save wrote and not what the model
    // holds in memory. A file that cannot be read makes value() throw, which fails the test.
    OrderedJson file() const { return readViewModelTestJson(tcf).value(); }
    OrderedJson modelFile() const
    {
        return readViewModelTestJson(model.levels().hierarchicalConfig().mcfURL().value()).value();
    }
    QString console() const { return model.consoleLogger()->output(); }
};

// A save at Current Model swaps the defaultModel object as a whole, keeps the per-model table
// beside it, and makes the per-log file inherit the section.
TEST(SettingsPagesSaves, ModelParametersAtCurrentModelReplaceOnlyTheDefaultModel)
{
    PagesSavesFixture fixture;
    OrderedJson mcf = fixture.modelFile();
    // The 30 A differs from the 50 A of a default ResolvedModelParameters, so the save has a
    // visible effect; the "models" entry is there to prove that it survives.
    mcf["modelParameters"] = {{"defaultModel", {{"ESCMaxCurrent", 30.0}}}, {"models", {{"Glider", {{"x", 1}}}}}};
    writeViewModelTestFile(fixture.model.levels().hierarchicalConfig().mcfURL().value(), QByteArray::fromStdString(mcf.dump()));
    const int version = fixture.model.levels().tcfVersion();

    fixture.model.saves().updateModelParametersSettings(ResolvedModelParameters{});

    // A copy and not a reference: modelFile() returns a temporary, and a reference into it would
    // dangle after this statement.
    const OrderedJson section = fixture.modelFile()["modelParameters"];
    EXPECT_EQ(section["defaultModel"], (OrderedJson{{"ESCMaxCurrent", 50.0}, {"motorPoles", 14}}));
    // The JSON library holds 50 and 50.0 equal, so the comparison above would also pass for an
    // integer. This pins the number type in the file.
    EXPECT_TRUE(section["defaultModel"]["ESCMaxCurrent"].is_number_float());
    EXPECT_EQ(section["models"], (OrderedJson{{"Glider", {{"x", 1}}}}));
    EXPECT_EQ(fixture.file()["modelParameters"], (OrderedJson{{"_inherit", true}}));
    EXPECT_TRUE(fixture.console().contains(
        QStringLiteral("[Hierarchy] updateModelParametersSettings \u2192 Current Model")));
    EXPECT_EQ(fixture.model.levels().resolvedModelParameters(), ResolvedModelParameters{});
    EXPECT_EQ(fixture.model.levels().tcfVersion(), version + 1);
}

// The built-in defaults have no file to write to, so saves from that level land in the user's
// file.
TEST(SettingsPagesSaves, SavesFromDefaultsGoToUserPreferences)
{
    PagesSavesFixture fixture;
    fixture.model.levels().hierarchicalConfig().ensureUCFExists();
    fixture.model.levels().setModelParametersSourceLevel(ConfigLevel::defaultConfig);
    fixture.model.levels().setFlightDetectionSourceLevel(ConfigLevel::defaultConfig);
    ResolvedModelParameters parameters;
    // Differs from the 50 A that the detection settings below carry by default. The detection save
    // therefore sees a changed ESC current and writes the model parameters again, 50 over 61.
    parameters.escMaxCurrent = 61;
    fixture.model.saves().updateModelParametersSettings(parameters);
    // A value the defaults do not hold: settings equal to them write nothing.
    TelemetrySettingsSaves::FlightDetectionSettings detection;
    detection.autoTimePaddingSeconds = 16;
    fixture.model.saves().saveFlightDetectionSettings(detection);
    const OrderedJson user = readViewModelTestJson(fixture.model.levels().hierarchicalConfig().ucfURL()).value();
    EXPECT_EQ(user["modelParameters"]["defaultModel"]["ESCMaxCurrent"], 50.0) << "the flight page's value came last";
    EXPECT_TRUE(user["flightDetection"].contains("esc"));
    EXPECT_EQ(fixture.file()["flightDetection"], (OrderedJson{{"_inherit", true}}));
    EXPECT_TRUE(fixture.console().contains(
        QStringLiteral("[Hierarchy] updateModelParametersSettings \u2192 User Preferences")));
    EXPECT_TRUE(fixture.console().contains(
        QStringLiteral("[Hierarchy] saveFlightDetectionSettings \u2192 User Preferences")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("skipped")));
    EXPECT_TRUE(fixture.model.levels().resolvedFlightDetection());
    // The model parameters, the detection section, then the flight page's
    // ESC current (50 A against the 61 resolved) as a model parameters save.
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 3);
}

// The detection section is replaced whole, so the "old" key goes, while a changed ESC current is
// merged into the resolved model parameters and written with them.
TEST(SettingsPagesSaves, FlightDetectionWritesTheNestedShapeAndKeepsTheOtherModelParameters)
{
    PagesSavesFixture fixture(R"({"version": "1.0", "flightDetection": {"old": 1},
        "modelParameters": {"models": {"A": {}}, "defaultModel": {"ESCMaxCurrent": 40.0}}})");
    ResolvedModelParameters resolved;
    resolved.escMaxCurrent = 40;
    resolved.motorPoles = 12;
    resolved.batteryCapacityMAh = 3200;
    resolved.flyingStyle = QStringLiteral("mild");
    // Sets the values in memory only; the file still has nothing but the 40 A. The poles, capacity
    // and style expected in the file below can thus only come from the resolved parameters.
    fixture.model.levels().setResolvedModelParameters(resolved);
    // The ESC current is kept with the model parameters, at their level.
    fixture.model.levels().setModelParametersSourceLevel(ConfigLevel::tcf);

    TelemetrySettingsSaves::FlightDetectionSettings values = fixture.model.saves().getFlightDetectionSettings();
    EXPECT_EQ(values.escMaxCurrent, 40.0);
    values.autoTimePaddingSeconds = 16;
    values.escCurrentThresholdPercent = 0.125;
    values.escMaxCurrent = 500;
    fixture.model.saves().saveFlightDetectionSettings(values);

    // Kept in a local because the references below point into it.
    const OrderedJson file = fixture.file();
    const OrderedJson& detection = file["flightDetection"];
    EXPECT_FALSE(detection.contains("old"));
    EXPECT_EQ(detection["autoTimeRange"], (OrderedJson{{"enabled", true}, {"paddingSeconds", 16.0}}));
    EXPECT_EQ(detection["esc"]["takeoffDetection"]["currentThresholdPercent"], 0.125);
    EXPECT_EQ(detection["altitude"]["landingDetection"]["landingSigmaMultiplier"], 2.0);
    EXPECT_EQ(detection["altitudeSensor"], "auto");
    const OrderedJson& parameters = file["modelParameters"];
    EXPECT_EQ(parameters["models"], (OrderedJson{{"A", OrderedJson::object()}}));
    // The file is written with sorted keys.
    EXPECT_EQ(parameters["defaultModel"], (OrderedJson{{"ESCMaxCurrent", 500.0},
                                                        {"batteryCapacityMAh", 3200},
                                                        {"flyingStyle", "mild"},
                                                        {"motorPoles", 12}}));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("[Hierarchy] saveFlightDetectionSettings \u2192 Current File")));
    // Only the ESC current may differ from what was resolved before the save.
    resolved.escMaxCurrent = 500;
    EXPECT_EQ(fixture.model.levels().resolvedModelParameters(), resolved);
    ASSERT_TRUE(fixture.model.levels().resolvedFlightDetection());
    EXPECT_EQ(fixture.model.levels().resolvedFlightDetection()->autoTimePaddingSeconds, 16.0);
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 2) << "one save of each section";
}

// Every level holds both sections, each with values of its own; the flight
// detection page saves at User Preferences, the model parameters stay at
// Current Model. A detection edit writes the detection section alone at
// User Preferences (the more specific levels inheriting it); the ESC
// current goes with the model, at the model's level: no model's battery
// reaches the user's defaults.
TEST(SettingsPagesSaves, AFlightDetectionEditWritesItsSectionAloneAndTheESCCurrentGoesWithTheModel)
{
    PagesSavesFixture fixture;
    HierarchicalConfigManager& levels = fixture.model.levels().hierarchicalConfig();
    levels.ensureUCFExists();
    // Most specific first, and the indices below rely on it: 0 is the per-log file, 1 the model's
    // file, 2 the user's file.
    const QString files[] = {fixture.tcf, levels.mcfURL().value(), levels.ucfURL()};
    for (int i = 0; i < 3; ++i) {
        OrderedJson root = readViewModelTestJson(files[i]).value_or(OrderedJson::object());
        ResolvedFlightDetection detection;
        // Files 0, 1 and 2 get 1, 2 and 3 s of padding, 3, 4 and 5 cells, and 1000, 2000 and 3000
        // mAh, so a value read later tells which file it came from.
        detection.autoTimePaddingSeconds = 1 + i;
        ResolvedModelParameters parameters;
        parameters.batteryCellCount = 3 + i;
        parameters.batteryCapacityMAh = 1000 * (1 + i);
        root["flightDetection"] = flightDetectionJSON(detection);
        root["modelParameters"] = modelParametersWithDefaultModel(nullptr, defaultModelJSON(parameters));
        writeViewModelTestFile(files[i], QByteArray::fromStdString(root.dump()));
    }
    // Has to follow the writing of the three files, as it resolves the values from them. The
    // levels are chosen after it so that the load cannot replace the choice.
    fixture.model.levels().loadHierarchicalFlightDetection();
    fixture.model.levels().setFlightDetectionSourceLevel(ConfigLevel::ucf);
    // The log's own file holds model parameters: the model page saves there
    // until the pilot picks another level.
    ASSERT_EQ(fixture.model.levels().modelParametersSourceLevel(), ConfigLevel::tcf);
    fixture.model.levels().setModelParametersSourceLevel(ConfigLevel::mcf);
    // Compared whatever the order of their members: a level file is
    // written with its keys sorted.
    const auto read = [&files] {
        std::vector<nlohmann::json> roots;
        for (const QString& file : files) roots.push_back(nlohmann::json::parse(readViewModelTestJson(file).value().dump()));
        return roots;
    };
    const std::vector<nlohmann::json> before = read();
    const nlohmann::json inherit{{"_inherit", true}};

    TelemetrySettingsSaves::FlightDetectionSettings values = fixture.model.saves().getFlightDetectionSettings();
    ASSERT_EQ(values.autoTimePaddingSeconds, 1.0) << "resolved from the per-log file";
    values.autoTimePaddingSeconds = 2.5;
    fixture.model.saves().saveFlightDetectionSettings(values);
    const std::vector<nlohmann::json> detected = read();
    EXPECT_EQ(detected[2]["flightDetection"]["autoTimeRange"]["paddingSeconds"], 2.5);
    // Without the inherit mark the 1 s here and the 2 s in the model's file would go on hiding the
    // 2.5 s just saved for the user.
    EXPECT_EQ(detected[0]["flightDetection"], inherit);
    EXPECT_EQ(detected[1]["flightDetection"], inherit);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The expected file is the old one with the new detection section put in, so the
        // comparison fails on a change to anything else.
        nlohmann::json expected = before[static_cast<std::size_t>(i)];
        expected["flightDetection"] = detected[static_cast<std::size_t>(i)]["flightDetection"];
        EXPECT_EQ(detected[static_cast<std::size_t>(i)], expected) << "nothing but the detection section";
    }
    // The ESC current was sent back as it was read, so no model parameters save may have run up to
    // this point.
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("updateModelParametersSettings")));

    // The detection values stay as saved, so only the model parameters have something to write.
    values.escMaxCurrent = 70;
    fixture.model.saves().saveFlightDetectionSettings(values);
    const std::vector<nlohmann::json> after = read();
    const nlohmann::json& model = after[1]["modelParameters"]["defaultModel"];
    EXPECT_EQ(model["ESCMaxCurrent"], 70.0);
    // The model's file held 4 cells; the 3 come from the per-log file, whose values were the
    // resolved ones. The save carries them down to the model's file, and the per-log file then
    // inherits them.
    EXPECT_EQ(model["batteryCellCount"], 3) << "the model as the pages show it";
    EXPECT_EQ(after[0]["modelParameters"], inherit);
    EXPECT_EQ(after[2], detected[2]) << "the user's defaults keep their own battery";
    EXPECT_EQ(after[0]["flightDetection"], inherit);
    EXPECT_EQ(after[1]["flightDetection"], inherit);
    EXPECT_TRUE(fixture.console().contains(
        QStringLiteral("[Hierarchy] updateModelParametersSettings \u2192 Current Model")));
    EXPECT_EQ(fixture.model.levels().resolvedModelParameters()->escMaxCurrent, 70.0);
    EXPECT_EQ(fixture.model.levels().resolvedModelParameters()->batteryCapacityMAh, 1000);

    // The same values again, as a second Return sends them: nothing is written.
    fixture.model.saves().saveFlightDetectionSettings(values);
    EXPECT_EQ(read(), after);
}

// A sensor name that is not recognised is left out of the written section.
TEST(SettingsPagesSaves, UnknownAltitudeSensorIsNotWritten)
{
    PagesSavesFixture fixture;
    TelemetrySettingsSaves::FlightDetectionSettings values;
    values.altitudeSensor = QStringLiteral("sonar");
    fixture.model.saves().saveFlightDetectionSettings(values);
    EXPECT_FALSE(fixture.file()["flightDetection"].contains("altitudeSensor"));
    // A model parameters save at Current Model would have left an inherit mark here, so the
    // missing key shows that none ran.
    EXPECT_FALSE(fixture.file().contains("modelParameters")) << "the ESC current did not change";
}

}  // namespace

// Leaving the settings pages without an edit: no file is created or
// rewritten (a model whose file does not exist yet keeps having none), and
// with the debug lines routed nowhere the console hears nothing of it.
TEST(SettingsPagesSaves, LeavingPagesUneditedWritesNothingAndSaysNothing)
{
    QTemporaryDir dir;
    TelemetryViewModel model;
    const QString tcf = dir.filePath(QStringLiteral("flight.json"));
    writeViewModelTestFile(tcf, R"({"version": "1.0", "sessionControl": {}})");
    model.log().setWorkingDirectory(dir.path());
    model.levels().setTcfFileURL(tcf);
    HierarchicalConfigManager& levels = model.levels().hierarchicalConfig();
    levels.setTcfURL(tcf);
    levels.ensureUCFExists();
    // Only names the model, unlike ensureMCFExists in the fixture, so its file has a path but is
    // not created.
    levels.setModelName(QStringLiteral("Unseen Glider"));
    // The pages load their settings first, as they would when opened, so the saves below have
    // resolved values to compare with.
    model.pageSettings().loadHierarchicalMapSettings();
    model.levels().loadHierarchicalOutputSettings();
    model.pageSettings().loadHierarchicalGridConfig();
    ResolvedModelParameters parameters;
    parameters.escMaxCurrent = 45;
    // The very parameters handed to the save below, which makes that save one without a change.
    model.levels().setResolvedModelParameters(parameters);
    model.consoleLogger()->setConsoleFilter([](LogCategory category) { return category != LogCategory::debug; });

    const QString mcf = levels.mcfURL().value();
    ASSERT_FALSE(QFileInfo::exists(mcf));
    // Taken after all the loading, so that only the four saves can account for a difference.
    const QByteArray perLogBefore = savedFileBytes(tcf);
    const QByteArray userBefore = savedFileBytes(levels.ucfURL());
    const QString consoleBefore = model.consoleLogger()->output();

    model.saves().updateModelParametersSettings(parameters);
    model.pageSettings().saveMapSettings();
    model.saves().saveOutputSettings();
    model.pageSettings().saveGridSettings();

    EXPECT_FALSE(QFileInfo::exists(mcf));
    EXPECT_EQ(savedFileBytes(tcf), perLogBefore);
    EXPECT_EQ(savedFileBytes(levels.ucfURL()), userBefore);
    EXPECT_EQ(model.consoleLogger()->output(), consoleBefore);

    // An edit is still written, at the page's level.
    parameters.escMaxCurrent = 60;
    model.saves().updateModelParametersSettings(parameters);
    // The three files are compared as one run of bytes, so the edit may land in whichever level
    // the page saves at. The model's file did not exist before and so adds nothing to the expected
    // side.
    EXPECT_NE(savedFileBytes(tcf) + savedFileBytes(levels.ucfURL()) +
                  (QFileInfo::exists(mcf) ? savedFileBytes(mcf) : QByteArray()),
              perLogBefore + userBefore);
}
