/*
 * Checks what lookups on a loaded configuration answer when settings are absent, and what a lookup
 * of an unknown model does to the configuration file. Known models are answered from memory. An
 * unknown one gets the default model, and the lookup then adds an entry to the file, keeps the
 * previous file under History and calls the reload callback. The failure tests break the file, the
 * write or the reload in turn and check the log and what is left on disk. The last test takes the
 * same route through ConfigurationManager.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ModelParameterQueries.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

using Q = ModelParameterQueries;

// The configuration is held as const, so a lookup cannot add a model to it in place; a new model
// shows up in the configuration that a reload builds.
Q::Config configFrom(const std::string& text) { return std::make_shared<const UnifiedConfig>(UnifiedConfig::decodeText(text)); }

// The section is inserted as raw JSON and must be a complete value, usually an object in braces.
Q::Config withFlightDetection(const std::string& section) {
    return configFrom(R"({"version": "1.0", "flightDetection": )" + section + "}");
}

// A configuration file on disk together with the loaded configuration the
// manager would hold for it, and a reload that records what it was asked.
struct LoadedFile {
    // Must stay above path, whose initializer calls dir.file: members are initialized in the order
    // they are declared.
    test::TempDir dir;
    std::string path = dir.file("flight.json");
    // Stays as first loaded. A reload fills reloaded instead, so a test can compare the state
    // before and after.
    Q::Config config;
    std::vector<std::string> reloads;
    Q::Config reloaded;
    // The lambda captures this, so a copy of the struct would still record into the original
    // object.
    Q::Reload reload = [this](const std::string& p) {
        reloads.push_back(p);
        reloaded = configFrom(test::readText(p));
    };

    // File and configuration start from the same text, so a later difference on disk comes from
    // the code under test.
    explicit LoadedFile(const std::string& text) {
        test::writeText(path, text);
        config = configFrom(text);
    }
};

// The default model has no motorPoles, which is why the 14 in the tests below cannot have come
// from this file.
const std::string kFileWithModels =
    R"({"version": "1.0", "mapSettings": {"zoom": 12}, "frSkyColumnMappings": {"RSSI": "rssi"},)"
    R"( "modelParameters": {"defaultModel": {"ESCMaxCurrent": 80, "batteryCellCount": 6, "flyingStyle": "mild"},)"
    R"( "models": {"Cub": {"ESCMaxCurrent": 30, "motorPoles": 12}}}})";

}  // namespace

// A null configuration and one without the sections must give the same answers.
TEST(ModelParameterQueries, DefaultsWithoutConfigurationOrSections) {
    for (const Q::Config& config : {Q::Config{}, configFrom(R"({"version": "1.0"})")}) {
        FlightDetectionParameters p = Q::getFlightDetectionParameters(config);
        EXPECT_TRUE(p.escEnabled);
        EXPECT_EQ(p.escCurrentThresholdPercent, 0.2);
        EXPECT_EQ(p.escMinDurationSeconds, 10.0);
        EXPECT_EQ(p.escUpperThresholdPercent, 0.5);
        EXPECT_EQ(p.escUpperMinDurationSeconds, 3.0);
        EXPECT_EQ(p.escRollingAverageSamples, 10);
        EXPECT_EQ(p.escGapToleranceSeconds, 5.0);
        EXPECT_TRUE(p.altitudeEnabled);
        EXPECT_EQ(p.altitudeSensor, AltitudeSensorChoice::automatic);
        EXPECT_EQ(p.altitudeTakeoffThresholdFeet, 25.0);
        EXPECT_EQ(p.altitudeRollingAverageSamples, 10);
        EXPECT_EQ(p.altitudeLandingSigmaMultiplier, 2.0);

        EXPECT_EQ(Q::getDefaultESCMaxCurrent(config), 50.0);
        EXPECT_EQ(Q::getBatteryCapacityMAh(config), std::nullopt);
        EXPECT_EQ(Q::getFlyingStyle(config), std::nullopt);
        AutoTimeRangeSettings range = Q::getAutoTimeRangeSettings(config);
        EXPECT_TRUE(range.enabled);
        // No padding: the trim is the detected flight itself.
        EXPECT_EQ(range.paddingSeconds, 0.0);

        // The two fallbacks differ: a model lookup gives an ESCMaxCurrent of 45.0, while
        // getDefaultESCMaxCurrent gives 50.0. The call must also cope with a null logger, a null
        // reload and a path that names no file.
        Q::ModelConfig model = Q::getModelParameters(config, "Cub", "/nonexistent/flight.json", nullptr, nullptr);
        EXPECT_EQ(model.ESCMaxCurrent, 45.0);
        EXPECT_EQ(model.motorPoles, 14);
        Q::ModelConfig onlyThose;
        onlyThose.ESCMaxCurrent = 45.0;
        onlyThose.motorPoles = 14;
        EXPECT_EQ(model, onlyThose);  // every other field absent
    }
}

// A case applies its change to a default set and compares the whole struct, so it also proves that
// the settings it leaves out keep their defaults. Setting currentThresholdPercent to 0.3, for
// instance, must leave escMinDurationSeconds at 10.0.
TEST(ModelParameterQueries, EachDetectionSettingIsTakenOnItsOwn) {
    struct Case {
        const char* section;
        std::function<void(FlightDetectionParameters&)> change;  // applied to the defaults
    };
    const Case cases[] = {
        {R"({"esc": {"enabled": false}})", [](auto& p) { p.escEnabled = false; }},
        {R"({"esc": {"takeoffDetection": {"currentThresholdPercent": 0.3, "gapToleranceSeconds": 2}}})",
         [](auto& p) { p.escCurrentThresholdPercent = 0.3; p.escGapToleranceSeconds = 2.0; }},
        {R"({"altitude": {"takeoffDetection": {"takeoffThresholdFeet": 40}}})",
         [](auto& p) { p.altitudeTakeoffThresholdFeet = 40.0; }},
        {R"({"altitudeSensor": "gps"})", [](auto& p) { p.altitudeSensor = AltitudeSensorChoice::gps; }},
        {R"({"altitude": {"enabled": false, "landingDetection": {"landingSigmaMultiplier": 3.5}}})",
         [](auto& p) { p.altitudeEnabled = false; p.altitudeLandingSigmaMultiplier = 3.5; }},
        {R"({"_inherit": true})", [](auto&) {}},
        {R"({"esc": {"enabled": true, "takeoffDetection": {"currentThresholdPercent": 0.25, "minDurationSeconds": 8,
            "upperThresholdPercent": 0.6, "upperMinDurationSeconds": 4, "rollingAverageSamples": 5,
            "gapToleranceSeconds": 6}}, "altitude": {"enabled": false, "takeoffDetection":
            {"takeoffThresholdFeet": 30, "rollingAverageSamples": 20}, "landingDetection":
            {"landingSigmaMultiplier": 1.5}}, "altitudeSensor": "barometer"})",
         [](auto& p) {
             // Values are matched to members by position, so this list must follow the declaration
             // order of FlightDetectionParameters. Apart from the leading true they all differ
             // from the defaults, so a setting that is not read shows up.
             p = {true, 0.25, 8.0, 0.6, 4.0, 5, 6.0, false, AltitudeSensorChoice::barometer, 30.0, 20, 1.5};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // The expectation starts from the struct's own defaults, which therefore have to agree
        // with what the query returns for an empty setting.
        FlightDetectionParameters expected;
        c.change(expected);
        EXPECT_EQ(Q::getFlightDetectionParameters(withFlightDetection(c.section)), expected);
    }
}

// Giving one member does not require the other: a padding of 5 alone leaves enabled at true, and
// enabled set to false leaves the padding at 0.0.
TEST(ModelParameterQueries, AutoTimeRangeMembersFallBackSeparately) {
    struct Case { const char* section; bool enabled; double padding; };
    const Case cases[] = {
        {R"({})", true, 0.0},
        {R"({"autoTimeRange": {"paddingSeconds": 5}})", true, 5.0},
        {R"({"autoTimeRange": {"enabled": false}})", false, 0.0},
        {R"({"autoTimeRange": {"enabled": true, "paddingSeconds": 15}})", true, 15.0},
        {R"({"autoTimeRange": {"enabled": false, "paddingSeconds": 0.5}})", false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(Q::getAutoTimeRangeSettings(withFlightDetection(c.section)), (AutoTimeRangeSettings{c.enabled, c.padding}));
    }
}

// Of these three queries just the current has a number to fall back on; capacity and style stay
// nullopt when the default model does not give them.
TEST(ModelParameterQueries, DefaultModelQueries) {
    struct Case { const char* section; double escMax; std::optional<std::int64_t> capacity; std::optional<std::string> style; };
    const Case cases[] = {
        {R"({"defaultModel": {"ESCMaxCurrent": 60}, "models": {}})", 60.0, std::nullopt, std::nullopt},
        {R"({"defaultModel": {"ESCMaxCurrent": 70.5, "batteryCapacityMAh": 2200, "flyingStyle": "aggressive"},
            "models": {}})", 70.5, 2200, "aggressive"},
        // Without "models" the section does not decode: the defaults answer.
        {R"({"defaultModel": {"ESCMaxCurrent": 60}})", 50.0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // A section that does not decode leaves the rest of the document usable, so the last case
        // queries a real configuration and not a null one.
        Q::Config config = configFrom(std::string(R"({"version": "1.0", "modelParameters": )") + c.section + "}");
        EXPECT_EQ(Q::getDefaultESCMaxCurrent(config), c.escMax);
        EXPECT_EQ(Q::getBatteryCapacityMAh(config), c.capacity);
        EXPECT_EQ(Q::getFlyingStyle(config), c.style);
    }
}

// For a model that is already loaded the lookup must leave no trace: file unchanged, no History
// folder, no reload and no log line.
TEST(ModelParameterQueries, AKnownModelIsAnsweredWithoutTouchingTheFile) {
    LoadedFile file(kFileWithModels);
    test::RecordingLogger logger;
    Q::ModelConfig model = Q::getModelParameters(file.config, "Cub", file.path, &logger, file.reload);
    EXPECT_EQ(model.ESCMaxCurrent, 30.0);
    EXPECT_EQ(model.motorPoles, 12);
    EXPECT_EQ(test::readText(file.path), kFileWithModels);
    EXPECT_FALSE(fs::exists(file.dir.path() / "History"));
    EXPECT_TRUE(file.reloads.empty());
    EXPECT_TRUE(logger.lines.empty());
    // Names are compared exactly: "cub" is another model, answered by the default one.
    test::StdoutCapture out;
    // This lookup takes the adding route, which prints a backup line; the capture keeps that out
    // of the test output.
    EXPECT_EQ(Q::getModelParameters(file.config, "cub", file.path, &logger, file.reload).ESCMaxCurrent, 80.0);
    out.finish();
}

// The answer and the written entry are different records. The caller gets the default model as
// loaded, with its six battery cells and no pole count, while the file receives just a current and
// a pole count.
TEST(ModelParameterQueries, AMissingModelIsAddedToTheFileWhichIsKeptInHistoryAndLoadedAgain) {
    LoadedFile file(kFileWithModels);
    test::RecordingLogger logger;
    test::StdoutCapture out;
    Q::ModelConfig model = Q::getModelParameters(file.config, "Extra 300", file.path, &logger, file.reload);
    const std::string printed = out.finish();

    // The answer is the default model as it was, every field included.
    EXPECT_EQ(model, file.config->modelParameters->defaultModel);
    EXPECT_EQ(model.batteryCellCount, 6);

    OrderedJson expected = OrderedJson::parse(kFileWithModels);
    // 80.0 comes from the default model, and 14 stands in for the pole count it does not give. The
    // cell count and flying style are not copied.
    expected["modelParameters"]["models"]["Extra 300"] = {{"ESCMaxCurrent", 80.0}, {"motorPoles", 14}};
    // Comparing the complete text also shows that the other sections, their order and the layout
    // came through.
    EXPECT_EQ(test::readText(file.path), AtomicFileWriter::jsonText(expected));
    // The history copy holds the old bytes exactly, under the file's own name with _1 added.
    EXPECT_EQ(test::readText(file.dir.file("History/flight_1.json")), kFileWithModels);
    // The backup notice goes to standard output and does not appear among the logger's lines.
    EXPECT_EQ(printed, "Backed up existing file to: History/flight_1.json\n");
    EXPECT_EQ(logger.lines, (std::vector<std::string>{
                                "[INFO] Model 'Extra 300' not found in configuration, adding with default parameters",
                                "[INFO] Added model 'Extra 300' to config with default parameters"}));
    // One write leads to one reload, with the same path the lookup was given.
    ASSERT_EQ(file.reloads, std::vector<std::string>{file.path});
    EXPECT_EQ(Q::getModelParameters(file.reloaded, "Extra 300", file.path, &logger, file.reload).ESCMaxCurrent, 80.0);
}

// An entry that already exists is replaced as a whole: Cub goes from 30 and 12 to 35 and 10, and
// the flying style passed in is not written.
TEST(ModelParameterQueries, AddingAModelCopiesOnlyTheCurrentAndThePoles) {
    LoadedFile file(kFileWithModels);
    Q::ModelConfig defaults;
    defaults.ESCMaxCurrent = 35.0;
    defaults.motorPoles = 10;
    defaults.flyingStyle = "typical";
    test::StdoutCapture out;
    EXPECT_TRUE(Q::addModelToConfig("Cub", file.path, defaults, nullptr, nullptr));  // replaces the entry
    out.finish();
    OrderedJson written = OrderedJson::parse(test::readText(file.path));
    EXPECT_EQ(written["modelParameters"]["models"]["Cub"], OrderedJson::parse(R"({"ESCMaxCurrent": 35.0, "motorPoles": 10})"));
    EXPECT_EQ(written["mapSettings"], OrderedJson::parse(R"({"zoom": 12})"));
    EXPECT_EQ(written["frSkyColumnMappings"], OrderedJson::parse(R"({"RSSI": "rssi"})"));
}

// The lookup still answers from the loaded configuration when the file cannot take the model. An
// error is logged, nothing is reloaded, and no History folder appears.
TEST(ModelParameterQueries, AModelThatCannotBeAddedLeavesTheFileAlone) {
    // Without text no file is created at all. The line is a prefix, because the messages may go on
    // with a path or a parser's wording.
    struct Case { const char* name; std::optional<std::string> text; std::string line; };
    // A models member that is absent or not an object gets the same message as a missing
    // modelParameters section.
    const Case cases[] = {
        {"missing file", std::nullopt, "[ERROR] Cannot add model: config file not found at "},
        {"not JSON", "{\"version\": ", "[ERROR] Failed to add model to config: "},
        {"root not an object", "[{\"version\": \"1.0\"}]", "[ERROR] Cannot add model: invalid config format"},
        {"no modelParameters", "{\"version\": \"1.0\"}", "[ERROR] Cannot add model: modelParameters section not found"},
        {"no models", R"({"version": "1.0", "modelParameters": {"defaultModel": {"ESCMaxCurrent": 60}}})",
         "[ERROR] Cannot add model: modelParameters section not found"},
        {"models not an object", R"({"version": "1.0", "modelParameters": {"defaultModel": {}, "models": []}})",
         "[ERROR] Cannot add model: modelParameters section not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("flight.json");
        if (c.text) test::writeText(path, *c.text);
        // The loaded configuration has a model section; the file on disk may not.
        Q::Config loaded = configFrom(kFileWithModels);
        test::RecordingLogger logger;
        bool reloaded = false;
        Q::ModelConfig model =
            Q::getModelParameters(loaded, "Extra 300", path, &logger, [&](const std::string&) { reloaded = true; });
        EXPECT_EQ(model.ESCMaxCurrent, 80.0);
        // The first line announces the missing model and the second gives the error, so both must
        // exist before the second is indexed.
        ASSERT_EQ(logger.lines.size(), 2u);
        EXPECT_EQ(logger.lines[1].rfind(c.line, 0), 0u) << logger.lines[1];
        EXPECT_FALSE(reloaded);
        if (c.text) {
            EXPECT_EQ(test::readText(path), *c.text);
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
        EXPECT_FALSE(fs::exists(dir.path() / "History"));
    }
}

// The stages run from creating the history folder to replacing the file. Whichever one fails, the
// user's file must keep its bytes and no reload may follow.
TEST(ModelParameterQueries, AFailedWriteKeepsTheUsersFileByteIdentical) {
    // The file holds the user's session enables, time ranges and verdicts.
    const std::string text = R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": false,)"
                             R"( "outputEnable": true, "startTime": "0:12.50", "endTime": "4:01.00",)"
                             R"( "flightDetection": "true"}}, "modelParameters": {"defaultModel":)"
                             R"( {"ESCMaxCurrent": 60}, "models": {}}})";
    for (FileWriteStage stage : {FileWriteStage::historyFolder, FileWriteStage::historyCopy, FileWriteStage::data,
                                 FileWriteStage::replace}) {
        SCOPED_TRACE(fileWriteStageName(stage));
        LoadedFile file(text);
        // Returning a text makes that stage fail with it, and nullopt lets the stage proceed. The
        // path is compared so that just stages reported for the flight file fail. It is declared
        // after the file has been set up and ends with the loop pass.
        AtomicFileWriter::FailureInjection failing([&](FileWriteStage s, const std::string& path) {
            return s == stage && path == file.path ? std::optional<std::string>("I/O error") : std::nullopt;
        });
        test::RecordingLogger logger;
        test::StdoutCapture out;
        Q::getModelParameters(file.config, "Cub", file.path, &logger, file.reload);
        out.finish();
        EXPECT_EQ(test::readText(file.path), text);
        ASSERT_EQ(logger.lines.size(), 2u);
        EXPECT_EQ(logger.lines[1].rfind("[ERROR] Failed to add model to config: ", 0), 0u) << logger.lines[1];
        // The injected text must reach the log, so the user sees the cause and not merely that
        // adding failed.
        EXPECT_NE(logger.lines[1].find("I/O error"), std::string::npos);
        EXPECT_TRUE(file.reloads.empty());
    }
}

// A reload that throws does not undo the write: the entry stays in the file, and the exception is
// logged instead of reaching the caller.
TEST(ModelParameterQueries, AFailedReloadIsLoggedAfterTheModelWasAdded) {
    LoadedFile file(kFileWithModels);
    test::RecordingLogger logger;
    test::StdoutCapture out;
    Q::getModelParameters(file.config, "Extra 300", file.path, &logger,
                          [](const std::string&) { throw std::runtime_error("Invalid data at '': broken"); });
    out.finish();
    EXPECT_EQ(logger.lines.back(), "[ERROR] Failed to add model to config: Invalid data at '': broken");
    EXPECT_NE(test::readText(file.path).find("Extra 300"), std::string::npos);
}

#include "Core/Configuration/ConfigurationManager.hpp"

// The manager answers through the same queries with its loaded configuration.
TEST(ConfigurationManagerModelParameters, DelegatesToTheLoadedConfiguration) {
    veltrana::test::TempDir dir;
    const std::string path = dir.file("flight.json");
    veltrana::test::writeText(path, R"({"version": "1.0", "modelParameters": {"defaultModel": {"ESCMaxCurrent": 80.0, "motorPoles": 10}, "models": {}}})");
    veltrana::ConfigurationManager manager;
    // Before a file is loaded the manager answers with the built-in 50.0; afterwards the file's
    // 80.0 takes over.
    EXPECT_DOUBLE_EQ(manager.getDefaultESCMaxCurrent(), 50.0);
    manager.loadConfiguration(path);
    EXPECT_DOUBLE_EQ(manager.getDefaultESCMaxCurrent(), 80.0);
    // A model the file lacks is added from the default model and the file reloaded.
    auto model = manager.getModelParameters("Cub", path);
    EXPECT_DOUBLE_EQ(model.ESCMaxCurrent, 80.0);
    // Fetched after the lookup, because the reload has to have given the manager a configuration
    // that contains the new entry.
    auto reloaded = manager.config();
    ASSERT_TRUE(reloaded && reloaded->modelParameters);
    EXPECT_EQ(reloaded->modelParameters->models.count("Cub"), 1u);
}
