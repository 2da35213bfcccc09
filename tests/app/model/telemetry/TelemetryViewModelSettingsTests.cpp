/*
 * Runs the loaders of the telemetry view model's settings against real files on disk and checks
 * which level wins, which values are accepted and what stays in the model afterwards. A typical
 * test creates a model, then a SettingsLevelFiles that points the model at test folders, writes
 * JSON to one or more levels, calls a loader and reads back the resolved record and its source
 * level. The files must be written before the loader runs. A table of cases drives the same check
 * through the different sections, while the reader functions for output settings, flight detection
 * and model parameters are also called directly with parsed JSON.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelSessionTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A letter and a number built piece by piece: GCC 12 at -O3 warns falsely
// (-Wrestrict) on a literal + std::to_string(n).
std::string numbered(char letter, int n) {
    // The result is one letter followed by the number, so numbered('f', 3) gives "f3".
    // numberAfterLetter() turns that text back into 3.0, which lets string settings carry a level
    // marker.
    std::string text(1, letter);
    text += std::to_string(n);
    return text;
}

// The four level files of one test: the per-log file in a temporary folder,
// the model and user files in the application-support folder, and the
// bundled defaults in the test's resource folder.
class SettingsLevelFiles {
public:
    // The model must already exist and has to outlive this object, which keeps only a reference.
    // path() dereferences mcfURL() without a check, so the model name and the per-log file are set
    // here, before a test can write a file.
    explicit SettingsLevelFiles(TelemetryViewModel& model) : model_(model)
    {
        model_.levels().hierarchicalConfig().setModelName(QStringLiteral("Test Model"));
        model_.levels().hierarchicalConfig().setTcfURL(dir_.filePath(QStringLiteral("flight.json")));
    }

    QString path(ConfigLevel level) const
    {
        // The per-log path repeats the name given to setTcfURL() in the constructor; the two must
        // stay equal, or the loader would look for a file the test never wrote. The model and user
        // paths are asked from the configuration itself, so they follow its own rules.
        switch (level) {
        case ConfigLevel::tcf: return dir_.filePath(QStringLiteral("flight.json"));
        case ConfigLevel::mcf: return *model_.levels().hierarchicalConfig().mcfURL();
        case ConfigLevel::ucf: return model_.levels().hierarchicalConfig().ucfURL();
        case ConfigLevel::defaultConfig: return resources_.file(QStringLiteral("DefaultConfig.json"));
        }
        // Reached only by a value outside the four enumerators, since each case above returns.
        return {};
    }
    // Replaces the whole file of that level. Sections from an earlier write to the same level are
    // gone, which some tests use to make a section disappear between two loads.
    void write(ConfigLevel level, const OrderedJson& document) const
    {
        writeViewModelLevelFile(path(level), document.dump(2));
    }
    // Every level holds the section, the most specific `inheritedLevels`
    // of them as {"_inherit": true}.
    void writeSection(const std::string& key, std::size_t inheritedLevels,
                      const std::function<OrderedJson(int)>& make) const
    {
        // Markers count from 1 while the level index counts from 0. With inheritedLevels = 2,
        // indexes 0 and 1 get the inherit mark, index 2 gets make(3) and index 3 gets make(4), so
        // the loader should come back with marker 3. Each file holds this one section and nothing
        // else.
        for (std::size_t i = 0; i < allConfigLevels.size(); ++i) {
            OrderedJson section = i < inheritedLevels ? OrderedJson{{"_inherit", true}} : make(static_cast<int>(i) + 1);
            write(allConfigLevels[i], OrderedJson{{key, section}});
        }
    }
    const ViewModelResourceFolder& resources() const { return resources_; }
    QString folder() const { return dir_.path(); }

private:
    TelemetryViewModel& model_;
    // The folder is deleted with this object, so the per-log file and a log file opened in it last
    // no longer than the test's use of them.
    QTemporaryDir dir_;
    // Holds the resource override for as long as the level files live; its destructor puts the
    // former environment value back.
    ViewModelResourceFolder resources_;
};

// Searches the whole output gathered so far, not just the last line. Tests that log several times
// therefore use a different text for each step.
bool consoleShows(const TelemetryViewModel& model, const QString& text)
{
    return model.consoleLogger()->output().contains(text);
}

// One row of the level test. make writes a marker into the section and marker reads it back from
// the loaded model, so the two must agree on the field that carries it.
struct SettingsLevelCase {
    const char* name;
    std::string key;
    std::function<OrderedJson(int)> make;
    std::function<void(TelemetryViewModel&)> load;
    // The marker the loader took over (the level's number, 1 = Current File).
    std::function<std::optional<double>(const TelemetryViewModel&)> marker;
    // An empty result means that the row has no recorded level to compare, and the test then skips
    // that check.
    std::function<std::optional<ConfigLevel>(const TelemetryViewModel&)> sourceLevel;
    // The console line naming the level; empty: the loader logs none.
    std::function<QString(std::optional<ConfigLevel>)> line;
};

// Builds the trace line shared by most loaders. Without a level it says "no resolved data"; flight
// detection words its line differently and builds it in its own rows.
QString settingsLevelLine(const char* loader, std::optional<ConfigLevel> level)
{
    if (!level) return QStringLiteral("[Hierarchy] %1: no resolved data").arg(QLatin1String(loader));
    return QStringLiteral("[Hierarchy] %1: resolved from %2").arg(QLatin1String(loader), configLevelName(*level));
}

std::optional<double> numberAfterLetter(const std::optional<QString>& text)
{
    if (!text) return std::nullopt;
    return text->mid(1).toDouble();
}

// Adding a row here is enough to run a section through all the inheritance combinations. A new row
// needs a marker that is empty when nothing was loaded and differs from the field's default for
// the values 1 to 4.
std::vector<SettingsLevelCase> settingsLevelCases()
{
    return {
        {"map settings", "mapSettings", [](int n) { return OrderedJson{{"customLowHue", n}}; },
         [](TelemetryViewModel& m) { m.pageSettings().loadHierarchicalMapSettings(); },
         [](const TelemetryViewModel& m) -> std::optional<double> {
             // The hue has no empty state, so 240.0, its value when no level supplies one, is read
             // as "nothing loaded". The markers 1 to 4 cannot be mistaken for it.
             return m.pageSettings().mapAltitudeCustomLowHue() == 240.0 ? std::nullopt : std::optional(m.pageSettings().mapAltitudeCustomLowHue());
         },
         [](const TelemetryViewModel& m) { return std::optional(m.levels().mapSettingsSourceLevel()); },
         [](std::optional<ConfigLevel> l) { return settingsLevelLine("loadMapSettings", l); }},
        {"output settings", "outputSettings",
         [](int n) {
             // The marker travels in "format", but the section also needs a "messageTypes" object:
             // without one readResolvedOutputSettings() returns nothing and the marker would be
             // lost.
             return OrderedJson{{"messageTypes", {{"INFO", {{"enabled", true}, {"destination", "console"}}}}},
                                {"format", numbered('f', n)}};
         },
         [](TelemetryViewModel& m) { m.levels().loadHierarchicalOutputSettings(); },
         [](const TelemetryViewModel& m) {
             const auto& s = m.levels().resolvedOutputSettings();
             return s ? numberAfterLetter(s->format) : std::nullopt;
         },
         [](const TelemetryViewModel& m) { return std::optional(m.levels().outputSettingsSourceLevel()); },
         [](std::optional<ConfigLevel> l) { return settingsLevelLine("loadOutputSettings", l); }},
        {"graph configuration", "graphConfig",
         [](int n) { return OrderedJson{{"defaultSetId", numbered('g', n)}, {"graphSets", OrderedJson::array()}}; },
         [](TelemetryViewModel& m) { m.pageSettings().loadHierarchicalGraphConfig(); },
         [](const TelemetryViewModel& m) { return numberAfterLetter(m.pageSettings().resolvedDefaultGraphSetId()); },
         [](const TelemetryViewModel& m) { return std::optional(m.levels().graphConfigSourceLevel()); },
         [](std::optional<ConfigLevel> l) { return settingsLevelLine("loadGraphConfig", l); }},
        {"user names", "userNames", [](int n) { return OrderedJson{{"esc_rpm", numbered('N', n)}}; },
         [](TelemetryViewModel& m) { m.pageSettings().loadHierarchicalGraphConfig(); },
         [](const TelemetryViewModel& m) {
             // User names have no loader of their own here; they come in with the graph
             // configuration. The level and the console line are left empty in this row because
             // those belong to the graph section.
             auto found = m.pageSettings().resolvedUserNames().find(QStringLiteral("esc_rpm"));
             return found == m.pageSettings().resolvedUserNames().end() ? std::nullopt : numberAfterLetter(found->second);
         },
         [](const TelemetryViewModel&) { return std::optional<ConfigLevel>(); },
         [](std::optional<ConfigLevel>) { return QString(); }},
        {"flight detection", "flightDetection",
         [](int n) { return OrderedJson{{"autoTimeRange", {{"paddingSeconds", n}}}}; },
         [](TelemetryViewModel& m) { m.levels().loadHierarchicalFlightDetection(); },
         [](const TelemetryViewModel& m) {
             const auto& fd = m.levels().resolvedFlightDetection();
             return fd ? std::optional(fd->autoTimePaddingSeconds) : std::nullopt;
         },
         [](const TelemetryViewModel& m) { return std::optional(m.levels().flightDetectionSourceLevel()); },
         [](std::optional<ConfigLevel> l) {
             // One loader resolves two sections and reports both in one line. These files hold
             // only flight detection, so the model parameters half reads "from Defaults"; the
             // model parameters row has the halves the other way round.
             if (!l) return QStringLiteral("[Hierarchy] loadFlightDetection: no resolved data for either section");
             return QStringLiteral("[Hierarchy] loadFlightDetection: FD from %1, MP from Defaults").arg(configLevelName(*l));
         }},
        {"model parameters", "modelParameters",
         [](int n) { return OrderedJson{{"defaultModel", {{"motorPoles", n}}}}; },
         [](TelemetryViewModel& m) { m.levels().loadHierarchicalFlightDetection(); },
         [](const TelemetryViewModel& m) {
             const auto& mp = m.levels().resolvedModelParameters();
             return mp ? std::optional<double>(mp->motorPoles) : std::nullopt;
         },
         [](const TelemetryViewModel&) { return std::optional<ConfigLevel>(); },
         [](std::optional<ConfigLevel> l) {
             if (!l) return QStringLiteral("[Hierarchy] loadFlightDetection: no resolved data for either section");
             return QStringLiteral("[Hierarchy] loadFlightDetection: FD from Defaults, MP from %1").arg(configLevelName(*l));
         }},
        {"grid display", "gridDisplay",
         [](int n) {
             // The nested braces make "columns" an array with one object, whose "fields" is again
             // an object. For n = 2 that is [{"sensor": "ESC", "fields": {"f2": "last"}}], and the
             // marker is the field's name, not its value.
             return OrderedJson{{"columns", {{{"sensor", "ESC"}, {"fields", {{numbered('f', n), "last"}}}}}}};
         },
         [](TelemetryViewModel& m) { m.pageSettings().loadHierarchicalGridConfig(); },
         [](const TelemetryViewModel& m) -> std::optional<double> {
             // Only an enabled first column counts as loaded, so an empty list or a disabled first
             // column both read as no marker.
             const auto& columns = m.pageSettings().gridDisplayColumns();
             if (columns.empty() || !columns.front().enabled) return std::nullopt;
             return numberAfterLetter(columns.front().fieldName);
         },
         [](const TelemetryViewModel& m) { return std::optional(m.levels().gridDisplaySourceLevel()); },
         // The grid records the level also when none holds the section.
         [](std::optional<ConfigLevel> l) {
             return settingsLevelLine("loadGridConfig", l.value_or(ConfigLevel::defaultConfig));
         }},
    };
}

}  // namespace

TEST(TelemetryViewModelSettings, EachSectionComesFromTheMostSpecificLevelThatDoesNotInherit)
{
    for (const SettingsLevelCase& c : settingsLevelCases()) {
        // inherited = number of most specific levels marked {"_inherit": true}; 4 = all of them.
        for (std::size_t inherited = 0; inherited <= allConfigLevels.size(); ++inherited) {
            SCOPED_TRACE(std::string(c.name) + ", inherited levels: " + std::to_string(inherited));
            // A new model and new files for each combination keep values and levels of an earlier
            // load from passing for the result of this one.
            TelemetryViewModel model;
            SettingsLevelFiles files(model);
            files.writeSection(c.key, inherited, c.make);
            c.load(model);

            // With inherited = 1 the level is allConfigLevels[1] and the marker 2. With inherited
            // = 4 no level holds a real section, so index 4 must not be read and both expectations
            // are empty.
            const bool found = inherited < allConfigLevels.size();
            const std::optional<ConfigLevel> level = found ? std::optional(allConfigLevels[inherited]) : std::nullopt;
            EXPECT_EQ(c.marker(model), found ? std::optional<double>(inherited + 1) : std::nullopt);
            if (auto recorded = c.sourceLevel(model)) {
                // Without a holder the level keeps its initial value (the grid alone records Defaults).
                const ConfigLevel expected =
                    level.value_or(c.key == "gridDisplay" ? ConfigLevel::defaultConfig : ConfigLevel::tcf);
                EXPECT_EQ(*recorded, expected);
            }
            const QString line = c.line(level);
            // The level line is a trace: debug, which the console leaves out by default.
            if (!line.isEmpty()) {
                EXPECT_FALSE(consoleShows(model, line)) << line.toStdString();
            }
        }
    }
}

TEST(TelemetryViewModelSettings, OutputSettingsOpenTheLogFileNamedAfterTheLogInTheWorkingFolder)
{
    TelemetryViewModel model;
    SettingsLevelFiles files(model);
    // The folder and the base name have to be set before the load, because loading settings that
    // route a message type to the log file opens that file at once.
    model.consoleLogger()->setWorkingDirectory(files.folder());
    model.consoleLogger()->setInputFileBaseName(QStringLiteral("flight"));
    files.write(ConfigLevel::tcf, OrderedJson::parse(R"({"outputSettings": {"messageTypes": {
        "INFO": {"enabled": true, "destination": "console, log_file"},
        "DEBUG": {"enabled": false, "destination": "console"}}}})"));

    model.levels().loadHierarchicalOutputSettings();

    ASSERT_TRUE(model.levels().resolvedOutputSettings());
    // Two names are in play: the resolved record carries the fallback "Veltrana_log.txt", as the
    // section names no file, while the file on disk takes the base name "flight" and becomes
    // "flight_log.txt".
    EXPECT_EQ(model.levels().resolvedOutputSettings()->logFile, QStringLiteral("Veltrana_log.txt"));
    EXPECT_EQ(model.levels().resolvedOutputSettings()->format, QStringLiteral("text"));
    EXPECT_TRUE(model.levels().isLogFileConfigured());
    const QString logFile = files.folder() + QStringLiteral("/flight_log.txt");
    EXPECT_TRUE(QFileInfo::exists(logFile));

    // The console follows the new filter: info shown, debug hidden.
    model.consoleLogger()->log(QStringLiteral("shown line"), LogCategory::info);
    model.consoleLogger()->log(QStringLiteral("hidden line"), LogCategory::debug);
    EXPECT_TRUE(consoleShows(model, QStringLiteral("shown line")));
    EXPECT_FALSE(consoleShows(model, QStringLiteral("hidden line")));
}

TEST(TelemetryViewModelSettings, OutputSettingsRoutingRules)
{
    struct RoutingCase {
        const char* section;
        bool logFileUsed;
        std::optional<QString> logFile;
    };
    // Routing looks at enabled entries only, so "all" on a disabled entry uses no log file. A
    // "logFile" given in the section is kept as it is, while a number there is dropped. "yes" is
    // not a Boolean and leaves its entry disabled.
    const RoutingCase cases[] = {
        // Capitals count for "used" but not for the fallback name.
        {R"({"messageTypes": {"INFO": {"enabled": true, "destination": "LOG_FILE"}}})", true, std::nullopt},
        {R"({"messageTypes": {"INFO": {"enabled": true, "destination": "all"}}})", true, QString("Veltrana_log.txt")},
        {R"({"messageTypes": {"INFO": {"enabled": false, "destination": "all"}}})", false, std::nullopt},
        {R"({"messageTypes": {"INFO": {"enabled": true, "destination": "output_file"}}, "logFile": "mine.txt"})", true,
         QString("mine.txt")},
        {R"({"messageTypes": {"INFO": {"enabled": "yes", "destination": "log_file"}}, "logFile": 3})", false,
         std::nullopt},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.section);
        const auto settings = readResolvedOutputSettings(OrderedJson::parse(c.section));
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->isLogFileUsed(), c.logFileUsed);
        EXPECT_EQ(settings->logFile, c.logFile);
    }

    // A section without a "messageTypes" object resolves to nothing as a whole, even if its other
    // values are good; an array does not count as an object.
    EXPECT_FALSE(readResolvedOutputSettings(OrderedJson::parse(R"({"format": "text"})")));
    EXPECT_FALSE(readResolvedOutputSettings(OrderedJson::parse(R"({"messageTypes": []})")));
    const auto mixed = readResolvedOutputSettings(OrderedJson::parse(
        R"({"messageTypes": {"INFO": 5, "ERROR": {"destination": 2}}, "format": "json"})"));
    ASSERT_TRUE(mixed);
    // "INFO": 5 is no object and is left out. "ERROR" is an object, so it stays, with its missing
    // "enabled" read as false and its numeric destination as "none".
    ASSERT_EQ(mixed->messageTypes.size(), 1u);
    EXPECT_EQ(mixed->messageTypes.at("ERROR"), (ResolvedOutputSettings::MessageTypeConfig{false, "none"}));
    EXPECT_EQ(mixed->format, QStringLiteral("json"));

    const auto filterSettings = readResolvedOutputSettings(OrderedJson::parse(R"({"messageTypes": {
        "INFO": {"enabled": true, "destination": "console, log_file"},
        "WARNING": {"enabled": true, "destination": "Console"},
        "ERROR": {"enabled": false, "destination": "console"}}})"));
    // The filter works from the resolved entries alone: a listed type is shown if it is enabled
    // and its destination names "console", also within a list such as "console, log_file".
    const ConsoleLogger::ConsoleFilter filter = consoleFilterFor(*filterSettings);
    EXPECT_TRUE(filter(LogCategory::info));
    EXPECT_TRUE(filter(LogCategory::success));   // rides on "INFO"
    EXPECT_FALSE(filter(LogCategory::warning));  // "Console" is not "console"
    EXPECT_FALSE(filter(LogCategory::error));
    EXPECT_TRUE(filter(LogCategory::debug));     // no entry: shown
    EXPECT_TRUE(filter(LogCategory::console));
}

TEST(TelemetryViewModelSettings, OutputSectionWithoutMessageTypesKeepsTheFilterInForce)
{
    TelemetryViewModel model;
    SettingsLevelFiles files(model);
    files.write(ConfigLevel::ucf, OrderedJson::parse(
        R"({"outputSettings": {"messageTypes": {"DEBUG": {"enabled": false, "destination": "console"}}}})"));
    model.levels().loadHierarchicalOutputSettings();
    ASSERT_TRUE(model.levels().resolvedOutputSettings());

    // The user file stays in place, but the per-log file is more specific and now holds the
    // section, so its incomplete section wins. Nothing is merged in from the user level.
    files.write(ConfigLevel::tcf, OrderedJson::parse(R"({"outputSettings": {"format": "text"}})"));
    model.levels().loadHierarchicalOutputSettings();
    // The level is recorded even though the section itself could not be resolved.
    EXPECT_EQ(model.levels().outputSettingsSourceLevel(), ConfigLevel::tcf);
    EXPECT_FALSE(model.levels().resolvedOutputSettings());
    model.consoleLogger()->log(QStringLiteral("debug after"), LogCategory::debug);
    EXPECT_FALSE(consoleShows(model, QStringLiteral("debug after")));
    EXPECT_FALSE(model.levels().isLogFileConfigured());

    // Settings gone altogether remove the filter: the console's own default
    // then keeps debug lines out as the bundled settings do, the rest in.
    model.levels().updateConsoleFilter();
    model.consoleLogger()->log(QStringLiteral("debug now"), LogCategory::debug);
    model.consoleLogger()->log(QStringLiteral("info now"), LogCategory::info);
    EXPECT_FALSE(consoleShows(model, QStringLiteral("debug now")));
    EXPECT_TRUE(consoleShows(model, QStringLiteral("info now")));
}

TEST(TelemetryViewModelSettings, MapAndGraphSectionsTakeOnlyKnownWellTypedValues)
{
    TelemetryViewModel model;
    SettingsLevelFiles files(model);
    files.write(ConfigLevel::mcf, OrderedJson::parse(R"({
        "mapSettings": {"pointDensity": "Every 3s", "altitudePalette": "Green → Red", "customHighHue": "90"},
        "userNames": {"esc_rpm": "Motor", "esc_current": 5, "_inherit": false},
        "graphConfig": {"defaultSetId": 7, "graphSets": [{"id": "s", "yAxisParameters": [
            {"id": "p", "yMinOverride": 1, "yMaxOverride": 9}]}]}})"));
    // Starts from a different level, so that finding mcf after the load proves that the loader
    // recorded it.
    model.levels().setGraphConfigSourceLevel(ConfigLevel::ucf);

    model.pageSettings().loadHierarchicalMapSettings();
    EXPECT_EQ(model.levels().mapSettingsSourceLevel(), ConfigLevel::mcf);
    EXPECT_EQ(model.pageSettings().mapPointDensity(), MapPointDensity::s1);  // unknown text: unchanged
    EXPECT_EQ(model.pageSettings().mapAltitudePalette(), AltitudeColorPalette::greenToRed);
    // The hue was given as the text "90", which is not converted, so the initial 0.0 stays.
    EXPECT_EQ(model.pageSettings().mapAltitudeCustomHighHue(), 0.0);

    model.pageSettings().loadHierarchicalGraphConfig();
    // The number 5 is no name and "_inherit" is a control key, so neither becomes an entry.
    EXPECT_EQ(model.pageSettings().resolvedUserNames(), (TelemetrySettingsPages::UserNameMap{{"esc_rpm", "Motor"}}));
    // A number as default set id fails the decoding, yet level and overrides are taken.
    EXPECT_EQ(model.levels().graphConfigSourceLevel(), ConfigLevel::mcf);
    EXPECT_TRUE(model.pageSettings().resolvedGraphSets().empty());
    EXPECT_FALSE(model.pageSettings().resolvedDefaultGraphSetId());
    EXPECT_EQ(model.pageSettings().graphAxisOverrides(), (AxisOverrideMap{{"p", {1.0, 9.0}}}));

    // No level holds the graph section any more: sets emptied, level and overrides kept.
    files.write(ConfigLevel::mcf, OrderedJson::parse(R"({"graphConfig": {"_inherit": true}})"));
    // A leftover value is planted so that the next load has something to clear; otherwise the
    // empty id expected below would prove nothing. The user names end up empty as well, because
    // the file just written no longer holds that section.
    model.pageSettings().setResolvedDefaultGraphSetId(QStringLiteral("old"));
    model.pageSettings().loadHierarchicalGraphConfig();
    EXPECT_FALSE(model.pageSettings().resolvedDefaultGraphSetId());
    EXPECT_EQ(model.levels().graphConfigSourceLevel(), ConfigLevel::mcf);
    EXPECT_EQ(model.pageSettings().graphAxisOverrides(), (AxisOverrideMap{{"p", {1.0, 9.0}}}));
    EXPECT_TRUE(model.pageSettings().resolvedUserNames().empty());
}

TEST(TelemetryViewModelSettings, FlightDetectionTypeAcceptance)
{
    EXPECT_EQ(readResolvedFlightDetection(OrderedJson::object()), ResolvedFlightDetection{});
    const ResolvedFlightDetection defaults;
    EXPECT_TRUE(defaults.escEnabled && defaults.altitudeEnabled && defaults.autoTimeEnabled);
    EXPECT_EQ(defaults.altitudeSensor, QStringLiteral("auto"));

    struct SamplesCase {
        const char* value;
        int expected;
    };
    // Integers take only whole numbers within range; other values give the default 10.
    const SamplesCase samples[] = {{"12", 12}, {"12.0", 12}, {"12.5", 10}, {"\"12\"", 10},
                                   {"true", 10}, {"1e12", 10}, {"-3", -3}};
    for (const SamplesCase& c : samples) {
        SCOPED_TRACE(c.value);
        // The value is pasted into the text as raw JSON, which is why the string case brings its
        // own quotes.
        const auto fd = readResolvedFlightDetection(OrderedJson::parse(
            std::string(R"({"altitude": {"takeoffDetection": {"rollingAverageSamples": )") + c.value + "}}}"));
        // 12.0 is whole and accepted, 12.5 is not, and 1e12 is whole but too large for the
        // integer. -3 passes unchanged: only type and range are checked, not whether the number
        // makes sense as a count.
        EXPECT_EQ(fd.altitudeRollingAverageSamples, c.expected);
    }

    const auto fd = readResolvedFlightDetection(OrderedJson::parse(R"({
        "esc": {"enabled": "no", "takeoffDetection": {"currentThresholdPercent": 1, "minDurationSeconds": "5"}},
        "altitude": 7,
        "autoTimeRange": {"enabled": false, "paddingSeconds": 2.5}})"));
    EXPECT_TRUE(fd.escEnabled);                       // not a Boolean
    EXPECT_EQ(fd.escCurrentThresholdPercent, 1.0);    // any number for a double
    EXPECT_EQ(fd.escMinDurationSeconds, 10.0);        // not a number
    EXPECT_TRUE(fd.altitudeEnabled);                  // "altitude" not an object: all defaults
    EXPECT_EQ(fd.altitudeTakeoffThresholdFeet, 25.0);
    EXPECT_FALSE(fd.autoTimeEnabled);
    EXPECT_EQ(fd.autoTimePaddingSeconds, 2.5);
    // "altitudeSensor" is read at the top of the section. Placed inside "altitude" it is ignored
    // and the default "auto" stays.
    EXPECT_EQ(readResolvedFlightDetection(OrderedJson::parse(R"({"altitude": {"altitudeSensor": "gps"}})")).altitudeSensor,
              QStringLiteral("auto"));
    EXPECT_EQ(readResolvedFlightDetection(OrderedJson::parse(R"({"altitudeSensor": "sonar"})")).altitudeSensor,
              QStringLiteral("sonar"));

    // Only "defaultModel" is read here, and it must be an object; entries under "models" do not
    // stand in for it.
    EXPECT_FALSE(readResolvedModelParameters(OrderedJson::parse(R"({"models": {"Edge": {"motorPoles": 12}}})")));
    EXPECT_FALSE(readResolvedModelParameters(OrderedJson::parse(R"({"defaultModel": 3})")));
    const auto mp = readResolvedModelParameters(OrderedJson::parse(R"({"defaultModel": {
        "escMaxCurrent": 80, "motorPoles": 12.0, "batteryCapacityMAh": "3000", "batteryCellCount": 6,
        "motorKV": 920.5, "propDiameter": 10, "motorSize": 2212, "flyingStyle": "3D", "edfBladeCount": 12}})"));
    ASSERT_TRUE(mp);
    EXPECT_EQ(mp->escMaxCurrent, 50.0);  // the key is "ESCMaxCurrent"
    EXPECT_EQ(mp->motorPoles, 12);
    // Fields without a default stay empty when their value does not fit: "3000" is text, 920.5 is
    // not whole, and motorSize does not take the bare number 2212. An integer is fine for a
    // double, so propDiameter 10 becomes 10.0.
    EXPECT_FALSE(mp->batteryCapacityMAh);
    EXPECT_EQ(mp->batteryCellCount, 6);
    EXPECT_FALSE(mp->motorKV);
    EXPECT_EQ(mp->propDiameter, 10.0);
    EXPECT_FALSE(mp->motorSize);
    EXPECT_EQ(mp->flyingStyle, QStringLiteral("3D"));
    EXPECT_EQ(mp->edfBladeCount, 12);
}

// A mistyped value at a settings level costs the window only that setting
// (the per-log file, which the detector reads, would drop the section).
TEST(TelemetryViewModelSettings, AMistypedFlightDetectionValueTakesOnlyItsDefault)
{
    TelemetryViewModel model;
    SettingsLevelFiles files(model);
    files.write(ConfigLevel::ucf, OrderedJson::parse(R"({"flightDetection": {
        "esc": {"takeoffDetection": {"minDurationSeconds": "4", "upperThresholdPercent": 0.6}},
        "altitude": {"enabled": false}, "autoTimeRange": {"paddingSeconds": 30}}})"));
    model.levels().loadHierarchicalFlightDetection();
    EXPECT_EQ(model.levels().flightDetectionSourceLevel(), ConfigLevel::ucf);
    ASSERT_TRUE(model.levels().resolvedFlightDetection());
    // Starts from the defaults and changes just the three accepted values, so comparing the whole
    // record also shows that no other field was touched.
    ResolvedFlightDetection expected;
    expected.escUpperThresholdPercent = 0.6;
    expected.altitudeEnabled = false;
    expected.autoTimePaddingSeconds = 30.0;
    EXPECT_EQ(*model.levels().resolvedFlightDetection(), expected);
    EXPECT_EQ(model.levels().resolvedFlightDetection()->escMinDurationSeconds, kFlightDetectionDefaults.escMinDurationSeconds);
}

TEST(TelemetryViewModelSettings, FlightDetectionWithOnlyModelParametersRecordsDefaultsForTheDetection)
{
    TelemetryViewModel model;
    SettingsLevelFiles files(model);
    files.write(ConfigLevel::ucf, OrderedJson::parse(R"({"modelParameters": {"defaultModel": {"ESCMaxCurrent": 60}}})"));
    // An old detection record is put in place first, to show that the load clears it when only the
    // model parameters are found.
    model.levels().setResolvedFlightDetection(ResolvedFlightDetection{});
    // The console's default leaves debug lines out; the trace is shown once asked for.
    model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    model.levels().loadHierarchicalFlightDetection();
    EXPECT_TRUE(consoleShows(model, "[Hierarchy] loadFlightDetection: FD from Defaults, MP from User Preferences"));
    // Finding one of the two sections is enough to record a level for the detection, here
    // Defaults. When neither is found, the recorded level keeps its previous value, as the level
    // test expects.
    EXPECT_EQ(model.levels().flightDetectionSourceLevel(), ConfigLevel::defaultConfig);
    EXPECT_FALSE(model.levels().resolvedFlightDetection());
    ASSERT_TRUE(model.levels().resolvedModelParameters());
    EXPECT_EQ(model.levels().resolvedModelParameters()->escMaxCurrent, 60.0);
    // "motorPoles" is missing from the file, so the record fills in its default of 14 beside the
    // 60 that was read.
    EXPECT_EQ(model.levels().resolvedModelParameters()->motorPoles, 14);

    // A model section without "defaultModel" leaves its record absent.
    files.write(ConfigLevel::ucf, OrderedJson::parse(R"({"modelParameters": {"models": {}}, "flightDetection": {}})"));
    model.levels().loadHierarchicalFlightDetection();
    EXPECT_EQ(model.levels().flightDetectionSourceLevel(), ConfigLevel::ucf);
    // An empty "flightDetection" object still counts as holding the section: its level is recorded
    // and the record exists, filled with defaults. That differs from an absent section, which
    // leaves no record.
    EXPECT_EQ(model.levels().resolvedFlightDetection(), ResolvedFlightDetection{});
    EXPECT_FALSE(model.levels().resolvedModelParameters());
}
