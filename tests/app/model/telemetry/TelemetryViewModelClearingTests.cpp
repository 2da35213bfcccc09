/*
 * Checks what remains in the view model once a log is closed or cleared: state derived from the
 * log goes back to its empty value, the user's own choices stay, and a waiting save still reaches
 * the file it was meant for. The tests fill a TelemetryViewModel through its parts and then call
 * closeFile, or clearParsedData through the test access, which forgets less. A log generation
 * number changes with each clear, so that work begun for an earlier log can be told apart. Writing
 * per-log files and freeing the reader happen on workers, so the tests wait before they check
 * either. The last test covers how axis overrides are read from a per-log file.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include "model/support/BackgroundPool.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "support/AppTestEnvironment.hpp"
#include "support/ViewModelLogReading.hpp"
#include "synth/SyntheticFlight.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A state provider that only has to exist: the graph cache holds one.
class ClearingTestStateProvider : public TelemetryStateProvider {
public:
    TelemetryState getState(double) const override { return {}; }
    std::vector<double> getStateTimestamps() const override { return {}; }
    int sessionNumber() const override { return 2; }
    double timeBucketSize() const override { return 1.0; }
};

// Only the cell count is set; the clearing tests ask whether a result is still held, not what it
// says.
BatteryHealthResult clearingTestBattery(int cells)
{
    BatteryHealthResult result;
    result.cellCount = cells;
    return result;
}

// Puts the model in the state of an open log whose per-log file is `tcf`,
// with every cleared member away from its empty value.
void openClearingTestLog(TelemetryViewModel& model, const QString& tcf)
{
    model.levels().setTcfFileURL(tcf);
    // Really reads the file, so `tcf` must exist and hold valid JSON; loading a broken one throws.
    model.configManager()->loadConfiguration(tcf.toStdString());
    model.log().setIsParsed(true);
    model.log().setSessionDataIndex({{1, {}}});
    model.log().setHomePositionCache({{1, {47.1, 8.5}}});
    model.log().setSessionGPSValidity({{1, true}, {2, true}, {3, false}});
    model.log().setSelectedMapSession(2);
    model.log().setIsLoadingMapTrack(true);
    model.levels().setTcfVersion(4);
    model.levels().setIsLogFileConfigured(true);
    model.levels().hierarchicalConfig().setTcfURL(tcf);
    model.levels().hierarchicalConfig().setModelName("Edge 540");
    model.levels().hierarchicalConfig().setWorkingDirectoryURL("/work/folder");
    // Clearing puts a level back to tcf, so each is set to something else here; one left at tcf
    // would pass without being cleared.
    model.levels().setGridDisplaySourceLevel(ConfigLevel::ucf);
    model.levels().setGraphConfigSourceLevel(ConfigLevel::mcf);
    model.levels().setMapSettingsSourceLevel(ConfigLevel::defaultConfig);
    model.levels().setOutputSettingsSourceLevel(ConfigLevel::ucf);
    model.levels().setFlightDetectionSourceLevel(ConfigLevel::mcf);
    // Set like the others, but this level is expected to survive the clear.
    model.levels().setModelParametersSourceLevel(ConfigLevel::ucf);
    model.pageSettings().setResolvedGraphSets({UnifiedConfig::GraphConfig::GraphSet("g", "Power", "timestamp_time", {})});
    model.pageSettings().setResolvedDefaultGraphSetId(QString("g"));
    model.pageSettings().setResolvedUserNames({{"esc_current", "Amps"}});
    model.detection().setBatteryHealthResults({{2, clearingTestBattery(6)}});
    model.setCachedGraphStateProvider(std::make_shared<ClearingTestStateProvider>());
    // Matches the session number reported by the cached provider.
    model.setCachedGraphSession(2);
    model.pageSettings().setFrSkyColumnMappings({{"Alt(m)", "baro_altitude"}});
    model.pageSettings().setFrSkyAllColumns({"Date", "Time", "Alt(m)"});
    model.pageSettings().setFrSkyParsedColumns({"Alt(m)"});
    model.pageSettings().setGraphAxisOverrides({{"p", {0.0, 10.0}}});
    // An installed filter, even one that lets everything through, makes it visible that clearing
    // removes it.
    model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    model.consoleLogger()->setInputFileBaseName(QString("flight"));
}

// The tests declare this before the model, so the folder and its files outlast the model that
// writes to them.
struct ClearingTestFolder {
    QTemporaryDir dir;
    QString makeTcf(const QString& name, const QByteArray& text) const
    {
        writeViewModelTestFile(dir.filePath(name), text);
        return dir.filePath(name);
    }
};

// Pages read the sessions from the change signals of closing; the reader
// they point into must still be there while the signals run.
TEST(TelemetryViewModelClearing, SessionsStayReadableWhileTheirChangesAreSignalled)
{
    const QString log = testHome() + QStringLiteral("/clearing-signals.TLM");
    synth::SyntheticFlightOptions options;
    // One short session is enough: the test needs a real reader with something to point into,
    // which hand-set state would not give.
    options.sessions = {synth::FlightSpec{synth::SessionProfile::ground, 0.2}};
    synth::writeFlightLog(log.toStdString(), options);
    TelemetryViewModel model;
    readLogThroughViewModel(model, log, testHome() + QStringLiteral("/work"));
    ASSERT_EQ(model.log().sessions().size(), 1u);

    // Held weakly, because a shared pointer here would itself keep the reader alive and hide a
    // release that comes too early.
    const std::weak_ptr<TelemetryParserProtocol> reader = model.log().parser();
    std::vector<bool> readerAlive;
    std::vector<int> seenSessions;
    // Goes through the session pointers instead of only counting them, so that each signal touches
    // memory owned by the reader.
    const auto look = [&] {
        readerAlive.push_back(!reader.expired());
        for (const TelemetrySessionProtocol* session : model.log().sessions()) seenSessions.push_back(session->sessionNumber());
    };
    // Connected after reading has finished, so that only the signals of closing are recorded.
    QObject::connect(&model.log(), &TelemetryLog::isParsedChanged, look);
    QObject::connect(&model.log(), &TelemetryLog::sessionsChanged, look);
    model.log().closeFile();

    // Two notifications arrive during the close and the reader is alive for both. Releasing it
    // before the last one would leave listeners with dangling session pointers.
    EXPECT_EQ(readerAlive, (std::vector<bool>{true, true}));
    EXPECT_EQ(seenSessions, std::vector<int>{1});  // seen once, before the list was emptied
    // Freed by a worker, so that a large log does not hold up the window.
    backgroundPool().waitForDone();
    EXPECT_TRUE(reader.expired());
}

}  // namespace

TEST(TelemetryViewModelClearing, ClearingForgetsEverythingDerivedFromTheLog)
{
    ClearingTestFolder folder;
    const QString tcf = folder.makeTcf("flight.json", R"({"version": "1.0", "lastSelectedSession": 1})");
    TelemetryViewModel model;
    // The values from here to the map density are the user's choices or belong to no single log.
    // They are set before the log is opened and checked again at the end.
    model.setErrorMessage(QString("earlier failure"));
    model.log().setSelectedFileURL(QString("/logs/flight.TLM"));
    model.log().setWorkingDirectory(QString("/work/folder"));
    model.exports().setOutputFormat(OutputFormat::kml);
    model.setUseMetricUnits(true);
    model.log().setInputSource(InputSource::frSky);
    model.setIsProcessing(true);
    model.pageSettings().setGridTimeBucketCS(50);
    model.pageSettings().setMapPointDensity(MapPointDensity::s5);
    openClearingTestLog(model, tcf);
    // Taken just before the clear, so a different number afterwards can only come from the clear.
    const std::uint64_t generation = model.log().logGeneration();

    // Reaches the clearing step alone. closeFile would also drop the selected file, the working
    // folder and the input source, which this test expects to keep.
    TelemetryViewModelTestAccess::clearParsedData(model);

    EXPECT_FALSE(model.log().parser());
    EXPECT_FALSE(model.log().isParsed());
    EXPECT_TRUE(model.log().sessions().empty());
    EXPECT_TRUE(model.log().sessionDataIndex().empty());
    EXPECT_TRUE(model.log().homePositionCache().empty());
    EXPECT_TRUE(model.log().sessionGPSValidity().empty());
    EXPECT_FALSE(model.log().selectedMapSession());
    EXPECT_FALSE(model.log().isLoadingMapTrack());
    EXPECT_FALSE(model.levels().tcfFileURL());
    EXPECT_EQ(model.levels().tcfVersion(), 0);
    EXPECT_FALSE(model.levels().isLogFileConfigured());
    EXPECT_FALSE(model.levels().hierarchicalConfig().tcfURL());
    EXPECT_FALSE(model.levels().hierarchicalConfig().modelName());
    EXPECT_FALSE(model.levels().hierarchicalConfig().workingDirectoryURL());
    // The level of the model parameters is left out of this list on purpose of the rule, not by
    // accident: it keeps ucf and is checked with the values that stay.
    for (ConfigLevel level : {model.levels().gridDisplaySourceLevel(), model.levels().graphConfigSourceLevel(),
                              model.levels().mapSettingsSourceLevel(), model.levels().outputSettingsSourceLevel(),
                              model.levels().flightDetectionSourceLevel()}) {
        EXPECT_EQ(level, ConfigLevel::tcf);
    }
    EXPECT_TRUE(model.pageSettings().resolvedGraphSets().empty());
    EXPECT_FALSE(model.pageSettings().resolvedDefaultGraphSetId());
    EXPECT_TRUE(model.pageSettings().resolvedUserNames().empty());
    EXPECT_FALSE(model.consoleLogger()->consoleFilter());
    EXPECT_FALSE(model.consoleLogger()->getCoreLogger().inputFileBaseName);
    EXPECT_TRUE(model.pageSettings().frSkyColumnMappings().empty());
    EXPECT_TRUE(model.pageSettings().frSkyAllColumns().isEmpty());
    EXPECT_TRUE(model.pageSettings().frSkyParsedColumns().isEmpty());
    // Session 1 is the resting value of the grid selection. The way back from another session is
    // checked in the closeFile test.
    EXPECT_EQ(model.gridSelectedSession(), 1);
    EXPECT_TRUE(model.pageSettings().graphAxisOverrides().empty());
    // Nothing of this log may reach the next one.
    EXPECT_FALSE(model.configManager()->hasConfiguration());
    EXPECT_TRUE(model.detection().batteryHealthResults().empty());
    EXPECT_FALSE(model.cachedGraphStateProvider());
    EXPECT_FALSE(model.cachedGraphSession());
    EXPECT_NE(model.log().logGeneration(), generation);
    // Work that remembered the old number can see that its log is gone and drop its result, while
    // work started now is accepted.
    EXPECT_FALSE(model.log().isCurrentLogGeneration(generation));
    EXPECT_TRUE(model.log().isCurrentLogGeneration(model.log().logGeneration()));

    // What is not derived from the log stays.
    EXPECT_EQ(model.levels().modelParametersSourceLevel(), ConfigLevel::ucf);
    EXPECT_EQ(model.errorMessage(), QString("earlier failure"));
    EXPECT_EQ(model.log().selectedFileURL(), QString("/logs/flight.TLM"));
    EXPECT_EQ(model.log().workingDirectory(), QString("/work/folder"));
    EXPECT_EQ(model.log().inputSource(), InputSource::frSky);
    EXPECT_EQ(model.exports().outputFormat(), OutputFormat::kml);
    EXPECT_TRUE(model.useMetricUnits());
    // Clearing does not end an operation in progress; the flag stays with whoever set it.
    EXPECT_TRUE(model.isProcessing());
    EXPECT_EQ(model.pageSettings().gridTimeBucketCS(), 50u);
    EXPECT_EQ(model.pageSettings().mapPointDensity(), MapPointDensity::s5);
}

TEST(TelemetryViewModelClearing, CloseFileAlsoForgetsTheFoldersAndTheInputSource)
{
    TelemetryViewModel model;
    model.log().setSelectedFileURL(QString("/logs/flight.csv"));
    model.log().setWorkingDirectory(QString("/work/folder"));
    // This flag can be true, false or absent, so it is set to true first to show which of the
    // other two closing leaves.
    model.log().setWorkingDirectoryAccessOK(true);
    model.log().setOutputDirectoryURL(QString("/work/out"));
    model.log().setInputSource(InputSource::frSky);
    model.log().setIsParsed(true);
    // Moved away from 1 so that the return to session 1 is a real change. There is no per-log file
    // here to save the selection to.
    model.setGridSelectedSession(2);

    model.log().closeFile();

    EXPECT_FALSE(model.log().selectedFileURL());
    EXPECT_FALSE(model.log().workingDirectory());
    EXPECT_EQ(model.log().workingDirectoryAccessOK(), false);  // false, not absent
    EXPECT_FALSE(model.log().outputDirectoryURL());
    EXPECT_EQ(model.log().inputSource(), InputSource::spektrum);
    // The reset also reaches the stored settings, so the old choice does not come back from there.
    EXPECT_EQ(QSettings().value(TelemetryViewModel::kInputSourceKey).toString(), "Spektrum (.tlm)");
    EXPECT_FALSE(model.log().isParsed());
    EXPECT_EQ(model.gridSelectedSession(), 1);
    // The closing line is logged after the clear; only the end is compared, since other lines may
    // come before it.
    EXPECT_TRUE(model.consoleLogger()->output().endsWith("Telemetry file closed\n"));
}

TEST(TelemetryViewModelClearing, HeldConsoleLinesAppearWhenTheLogIsCleared)
{
    TelemetryViewModel model;
    // While buffering, lines are held back and the output stays empty, which the check before the
    // close confirms.
    model.consoleLogger()->startBuffering();
    model.consoleLogger()->log("Reading flight.TLM", LogCategory::info);
    model.consoleLogger()->log("1.00, 2.00", LogCategory::data);
    EXPECT_TRUE(model.consoleLogger()->output().isEmpty());

    model.log().closeFile();

    EXPECT_FALSE(model.consoleLogger()->isBuffering());
    // Closing ends the buffering and shows the held lines before its own message, so the order
    // stays true. The data line is not shown, although it was logged while buffering.
    EXPECT_EQ(model.consoleLogger()->output(), "Reading flight.TLM\nTelemetry file closed\n");
}

// The second log sees nothing of the first: the first's pending selection is
// written into the first's file at once, no configuration, battery result or
// graph cache is carried over, and no save lands in the second's file.
TEST(TelemetryViewModelClearing, ASecondLogStartsFromNothingOfTheFirst)
{
    ClearingTestFolder folder;
    // The file starts with session 1, so the 3 found at the end can only come from the pending
    // save.
    const QString first = folder.makeTcf("first.json", R"({"version": "1.0", "lastSelectedSession": 1})");
    const QString second = folder.makeTcf("second.json", R"({"version": "1.0"})");
    TelemetryViewModel model;
    // A selection is saved only after this delay, so the close below meets a save that is still
    // waiting.
    model.log().setSessionSaveDelay(std::chrono::milliseconds(60));
    openClearingTestLog(model, first);
    model.setGridSelectedSession(3);
    ASSERT_TRUE(model.log().hasPendingSessionSave());
    // Kept to show at the end that the first log's number is not accepted for the second.
    const std::uint64_t firstGeneration = model.log().logGeneration();

    model.log().closeFile();

    // Not lost, not delayed: queued for the first's file at the close, and
    // written by its worker without the close waiting for the disk.
    EXPECT_TRUE(model.levels().isWritingPerLogFiles());
    // The write runs on a worker, so the file must not be read before this ends. The event loop
    // keeps running during the wait instead of being blocked.
    ASSERT_TRUE(spinEventLoopUntil([&] { return !model.levels().isWritingPerLogFiles(); }));
    EXPECT_EQ((*readViewModelTestJson(first))["lastSelectedSession"], 3);
    EXPECT_FALSE(model.log().hasPendingSessionSave());  // session 1 with no per-log file: nothing to save

    // The second log's file fails to load: it has no configuration at all.
    writeViewModelTestFile(second, "{ not json");
    // The path is set although loading fails next: the model then knows the second file but has no
    // configuration for it, the state in which leftovers of the first log would show.
    model.levels().setTcfFileURL(second);
    EXPECT_THROW(model.configManager()->loadConfiguration(second.toStdString()), std::exception);
    EXPECT_FALSE(model.configManager()->hasConfiguration());
    // The selection of 3 belonged to the first log and must not be offered for this one.
    EXPECT_FALSE(model.configManager()->getLastSelectedSession());
    EXPECT_TRUE(model.detection().batteryHealthResults().empty());
    EXPECT_FALSE(model.cachedGraphStateProvider());
    EXPECT_FALSE(model.log().isCurrentLogGeneration(firstGeneration));

    // Nothing is left to land: no save waits, no write is queued.
    EXPECT_FALSE(model.log().hasPendingSessionSave());
    EXPECT_FALSE(model.levels().isWritingPerLogFiles());
    // The file is not valid JSON, so it is compared as bytes. Unchanged text shows that no save of
    // the first log was redirected to the path now in force.
    QFile secondFile(second);
    ASSERT_TRUE(secondFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(secondFile.readAll(), "{ not json");
}

TEST(TelemetryViewModelClearing, ClearingWithSessionOneSelectedSchedulesNoSave)
{
    ClearingTestFolder folder;
    const QString tcf = folder.makeTcf("flight.json", R"({"version": "1.0"})");
    TelemetryViewModel model;
    // With a per-log file set, a save would have somewhere to go, so finding none pending means
    // that none was asked for.
    model.levels().setTcfFileURL(tcf);
    model.log().closeFile();
    // Closing puts the grid back to session 1, which is already selected here. That is no change,
    // so nothing is scheduled and the file gains no lastSelectedSession.
    EXPECT_FALSE(model.log().hasPendingSessionSave());
    EXPECT_FALSE((*readViewModelTestJson(tcf)).contains("lastSelectedSession"));
}

TEST(TelemetryViewModelClearing, AxisOverridesLoadFromThePerLogFile)
{
    ClearingTestFolder folder;
    TelemetryViewModel model;
    // A marker value that none of the files contains: finding it again means the load left the
    // overrides alone.
    const AxisOverrideMap earlier{{"old", {1.0, std::nullopt}}};

    model.pageSettings().setGraphAxisOverrides(earlier);
    // Having no file and having an unusable one are different cases: without a path the overrides
    // are emptied, while the files below leave them as they were.
    model.pageSettings().loadGraphAxisOverrides();  // no per-log file: no overrides
    EXPECT_TRUE(model.pageSettings().graphAxisOverrides().empty());

    // Four ways to lack a usable section: no graphConfig, one that is not an object, graphSets
    // that is not a list, and text that does not parse.
    const std::pair<const char*, QByteArray> unchanged[] = {
        {"nographs.json", R"({"version": "1.0"})"},
        {"notobject.json", R"({"version": "1.0", "graphConfig": [1]})"},
        {"nosets.json", R"({"version": "1.0", "graphConfig": {"graphSets": 4}})"},
        {"broken.json", R"({"version": )"},
    };
    for (const auto& [name, text] : unchanged) {
        // Set again in each round, so that a load which changed the overrides cannot affect the
        // next file's result.
        model.pageSettings().setGraphAxisOverrides(earlier);
        model.levels().setTcfFileURL(folder.makeTcf(name, text));
        model.pageSettings().loadGraphAxisOverrides();
        EXPECT_EQ(model.pageSettings().graphAxisOverrides(), earlier) << name;
    }
    // A path to a file that does not exist counts as unreadable, not as having no file, so the
    // earlier overrides stay.
    model.levels().setTcfFileURL(folder.dir.filePath("missing.json"));
    model.pageSettings().loadGraphAxisOverrides();
    EXPECT_EQ(model.pageSettings().graphAxisOverrides(), earlier);

    model.levels().setTcfFileURL(folder.makeTcf("flight.json", R"({"version": "1.0", "graphConfig": {"graphSets": [
        {"id": "g", "name": "G", "xAxis": "timestamp_time",
         "yAxisParameters": [{"id": "p", "yMaxOverride": 12.5}]}]}})"));
    model.pageSettings().loadGraphAxisOverrides();
    // Only the upper bound is given, so the lower one stays absent instead of becoming 0. The
    // earlier "old" entry is gone: a successful load replaces the map and does not merge into it.
    EXPECT_EQ(model.pageSettings().graphAxisOverrides(), (AxisOverrideMap{{"p", {std::nullopt, 12.5}}}));

    // A section whose sets carry no overrides clears them.
    model.pageSettings().loadGraphAxisOverrides(OrderedJson::parse(R"({"graphSets": [{"id": "g", "yAxisParameters": []}]})"));
    // The section passed in is used instead of the file, which still holds 12.5 for "p". An empty
    // result is therefore a valid outcome of a load, unlike the unusable sections above.
    EXPECT_TRUE(model.pageSettings().graphAxisOverrides().empty());
}
