/*
 * Checks a freshly built TelemetryViewModel and the values it keeps between runs. The first tests
 * read its starting state and follow the input source and the unit choice through QSettings, which
 * outlives a single model. Later ones tie the grid session to the map session, then follow a
 * session choice on its way to disk: the choice schedules a save, the save waits out a delay, and
 * background work writes lastSelectedSession into the per-log JSON file. Tests of that path set
 * the delay and the file before choosing a session, then spin the event loop until no save is
 * pending.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "support/AppTestEnvironment.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/BackgroundWorkSettling.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Used where the save should run by itself and the test waits for it in real time. The test that
// must see the time before the save uses an hour instead and ends the wait by hand.
constexpr auto kShortSaveDelay = std::chrono::milliseconds(60);

// A per-log file in a fresh folder, as the model writes them.
struct ConstructionTcfFolder {
    // The folder is deleted together with this object, so the tests declare it before the model.
    // Locals are destroyed in reverse order, and the files therefore outlast the model that may
    // still use them.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString makeTcf(const QString& name, const QByteArray& text = R"({"version": "1.0"})") const
    {
        writeViewModelTestFile(path(name), text);
        return path(name);
    }
};

// Gives nullopt both when the file yields no JSON and when it has no lastSelectedSession, so an
// empty result alone does not tell these two apart.
std::optional<std::int64_t> storedSelection(const QString& tcf)
{
    auto json = readViewModelTestJson(tcf);
    if (!json || !json->contains("lastSelectedSession")) return std::nullopt;
    return (*json)["lastSelectedSession"].get<std::int64_t>();
}

}  // namespace

TEST(TelemetryViewModelConstruction, StartsWithTheDocumentedValues)
{
    // The input source and the units are read from QSettings, so the values expected below also
    // need a store that holds no other choice from an earlier test.
    TelemetryViewModel model;
    EXPECT_TRUE(model.consoleLogger());
    EXPECT_TRUE(model.consoleLogger()->output().isEmpty());
    EXPECT_FALSE(model.isProcessing());
    EXPECT_EQ(model.processingProgress(), 0.0);
    EXPECT_TRUE(model.processingStatus().isEmpty());
    EXPECT_FALSE(model.errorMessage());
    EXPECT_FALSE(model.didShowWelcome());
    EXPECT_FALSE(model.log().selectedFileURL());
    EXPECT_EQ(model.log().inputSource(), InputSource::spektrum);
    EXPECT_EQ(model.exports().outputFormat(), OutputFormat::none);
    EXPECT_FALSE(model.log().isParsed());
    EXPECT_TRUE(model.log().sessions().empty());
    EXPECT_FALSE(model.log().workingDirectory());
    EXPECT_FALSE(model.log().workingDirectoryAccessOK());  // untested, not false
    EXPECT_TRUE(model.log().sessionGPSValidity().empty());
    EXPECT_FALSE(model.log().selectedMapSession());
    EXPECT_FALSE(model.log().isLoadingMapTrack());
    EXPECT_TRUE(model.pageSettings().frSkyColumnMappings().empty());
    EXPECT_TRUE(model.pageSettings().frSkyAllColumns().isEmpty());
    EXPECT_TRUE(model.pageSettings().frSkyParsedColumns().isEmpty());
    EXPECT_FALSE(model.useMetricUnits());
    EXPECT_TRUE(model.log().sessionDataIndex().empty());
    EXPECT_FALSE(model.configManager()->hasConfiguration());
    EXPECT_FALSE(model.configManager()->configPath());
    EXPECT_FALSE(model.configManager()->outputLogger());
    EXPECT_FALSE(model.log().parser());
    EXPECT_FALSE(model.levels().tcfFileURL());
    EXPECT_EQ(model.levels().tcfVersion(), 0);
    // These are the values of the inner configuration object, which starts without a logger
    // although the model itself already has one.
    const HierarchicalConfigManager& levels = model.levels().hierarchicalConfig();
    EXPECT_FALSE(levels.tcfURL());
    EXPECT_FALSE(levels.workingDirectoryURL());
    EXPECT_FALSE(levels.modelName());
    EXPECT_FALSE(levels.consoleLogger());
    EXPECT_TRUE(levels.resolvedSources().empty());
    // Five sections start out attributed to the per-log level, while the model parameters checked
    // after the loop start at ConfigLevel::mcf.
    for (ConfigLevel level : {model.levels().gridDisplaySourceLevel(), model.levels().graphConfigSourceLevel(),
                              model.levels().mapSettingsSourceLevel(), model.levels().outputSettingsSourceLevel(),
                              model.levels().flightDetectionSourceLevel()}) {
        EXPECT_EQ(level, ConfigLevel::tcf);
    }
    EXPECT_EQ(model.levels().modelParametersSourceLevel(), ConfigLevel::mcf);
    EXPECT_TRUE(model.pageSettings().resolvedGraphSets().empty());
    EXPECT_FALSE(model.pageSettings().resolvedDefaultGraphSetId());
    EXPECT_TRUE(model.pageSettings().resolvedUserNames().empty());
    EXPECT_TRUE(model.detection().batteryHealthResults().empty());
    EXPECT_FALSE(model.levels().isLogFileConfigured());
    EXPECT_EQ(model.gridSelectedSession(), 1);
    EXPECT_EQ(model.pageSettings().gridTimeBucketCS(), 100u);
    EXPECT_TRUE(model.pageSettings().gridHideSessionsWithoutFlight());
    EXPECT_TRUE(model.pageSettings().gridTrimSessionTime());
    EXPECT_FALSE(model.gridScrollPosition());
    EXPECT_EQ(model.pageSettings().mapPointDensity(), MapPointDensity::s1);
    EXPECT_EQ(model.pageSettings().mapAltitudePalette(), AltitudeColorPalette::blueToRed);
    EXPECT_EQ(model.pageSettings().mapAltitudeCustomLowHue(), 240.0);
    EXPECT_EQ(model.pageSettings().mapAltitudeCustomHighHue(), 0.0);
    EXPECT_TRUE(model.pageSettings().graphAxisOverrides().empty());
    EXPECT_FALSE(model.cachedGraphStateProvider());
    EXPECT_FALSE(model.cachedGraphSession());
    EXPECT_TRUE(model.log().homePositionCache().empty());
    // Session 1 was followed at construction, but there is no per-log file.
    EXPECT_FALSE(model.log().hasPendingSessionSave());
}

TEST(TelemetryViewModelConstruction, OutputFolderStartsAtTheDownloadsFolder)
{
    TelemetryViewModel model;
    const QStringList downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    // Stops the test here if the platform names no such folder, because first() must not be called
    // on an empty list.
    ASSERT_FALSE(downloads.isEmpty());
    EXPECT_EQ(model.log().outputDirectoryURL(), downloads.first());
}

TEST(TelemetryViewModelConstruction, InputSourceIsRestoredAndWrittenBackAsItsRawText)
{
    // The stored text must match exactly, including case: "FrSky (.csv)" gives frSky, but "frsky
    // (.csv)" falls back to spektrum, as do an unknown text and a missing key.
    const std::pair<std::optional<QString>, InputSource> cases[] = {
        {QString("FrSky (.csv)"), InputSource::frSky},
        {QString("Veltrana (.tlmx)"), InputSource::veltrana},
        {QString("Spektrum (.tlm)"), InputSource::spektrum},
        {QString("frsky (.csv)"), InputSource::spektrum},
        {QString("CSV"), InputSource::spektrum},
        {std::nullopt, InputSource::spektrum},
    };
    for (const auto& [stored, expected] : cases) {
        // Each model writes its source back, so the key has to be cleared every round. Otherwise
        // the last case, which stores nothing, would find the text left by the round before it.
        QSettings().remove(TelemetryViewModel::kInputSourceKey);
        if (stored) QSettings().setValue(TelemetryViewModel::kInputSourceKey, *stored);
        TelemetryViewModel model;
        EXPECT_EQ(model.log().inputSource(), expected) << stored.value_or("(missing)").toStdString();
        // The fallback is written back too: after "CSV" was stored, the key holds the text for
        // spektrum once the model exists.
        EXPECT_EQ(QSettings().value(TelemetryViewModel::kInputSourceKey).toString(), inputSourceText(expected));
    }

    TelemetryViewModel model;
    // A later change reaches the settings within the setter itself. No event loop runs before the
    // check, unlike with the delayed session save.
    model.log().setInputSource(InputSource::veltrana);
    EXPECT_EQ(QSettings().value(TelemetryViewModel::kInputSourceKey).toString(), "Veltrana (.tlmx)");
}

TEST(TelemetryViewModelConstruction, MetricUnitsAreRestoredAndWrittenBack)
{
    {
        TelemetryViewModel model;
        EXPECT_FALSE(model.useMetricUnits());
        // Checked separately because toBool() on a missing key also gives false. This proves that
        // construction wrote the default.
        ASSERT_TRUE(QSettings().contains(TelemetryViewModel::kUseMetricUnitsKey));
        EXPECT_FALSE(QSettings().value(TelemetryViewModel::kUseMetricUnitsKey).toBool());
        model.setUseMetricUnits(true);
        EXPECT_TRUE(QSettings().value(TelemetryViewModel::kUseMetricUnitsKey).toBool());
    }
    // The first model is gone by now, so the value can only have come back through the settings.
    TelemetryViewModel reopened;
    EXPECT_TRUE(reopened.useMetricUnits());
}

TEST(TelemetryViewModelConstruction, ConsoleLinesAnnounceAChangeOfTheModel)
{
    TelemetryViewModel model;
    int announcements = 0;
    QObject::connect(&model, &TelemetryViewModel::consoleOutputChanged, [&] { ++announcements; });
    model.consoleLogger()->log("hello", LogCategory::info);
    // No events are processed between the log call and this check, so the signal has to be emitted
    // while log() runs.
    EXPECT_EQ(announcements, 1);
}

// A grid choice moves the map only to sessions with usable GPS; a map choice
// always moves the grid; an absent map session moves nothing.
TEST(TelemetryViewModelConstruction, GridAndMapSessionsFollowEachOther)
{
    TelemetryViewModel model;
    // Sessions 4 and 6 are left out on purpose, to cover a session whose GPS state is unknown
    // beside the known good (2, 5) and known bad (3) ones.
    model.log().setSessionGPSValidity({{2, true}, {3, false}, {5, true}});

    model.setGridSelectedSession(3);
    EXPECT_FALSE(model.log().selectedMapSession());
    model.setGridSelectedSession(4);  // no validity known
    EXPECT_FALSE(model.log().selectedMapSession());
    model.setGridSelectedSession(2);
    EXPECT_EQ(model.log().selectedMapSession(), 2);

    model.log().setSelectedMapSession(5);
    EXPECT_EQ(model.gridSelectedSession(), 5);
    model.log().setSelectedMapSession(std::nullopt);
    EXPECT_EQ(model.gridSelectedSession(), 5);
    model.log().setSelectedMapSession(6);  // a map choice moves the grid whatever its GPS
    EXPECT_EQ(model.gridSelectedSession(), 6);
    EXPECT_EQ(model.log().selectedMapSession(), 6);

    model.setGridSelectedSession(3);
    EXPECT_EQ(model.log().selectedMapSession(), 6);  // no GPS in 3: the map stays
}

TEST(TelemetryViewModelConstruction, QuickSelectionsWriteOnlyTheLastOneAfterTheDelay)
{
    ConstructionTcfFolder folder;
    const QString tcf = folder.makeTcf("flight.json", R"({"version": "1.0", "sessionControl": {}})");
    TelemetryViewModel model;
    // A wait that never ends by itself, ended by the test: the selections
    // all fall within it however slow the machine.
    model.log().setSessionSaveDelay(std::chrono::hours(1));
    // The file has to be set before the first choice, since a save is bound to the file in use
    // when it is scheduled.
    model.levels().setTcfFileURL(tcf);

    model.setGridSelectedSession(2);
    // Lets queued events run between the choices, so they arrive as separate steps and not within
    // one pass of the event loop.
    QCoreApplication::processEvents();
    model.setGridSelectedSession(3);
    QCoreApplication::processEvents();
    model.setGridSelectedSession(4);
    // Waits for background work to finish first, so that the missing value below means no write
    // was started, not that one was still under way.
    ASSERT_TRUE(apptest::settleBackgroundWork());
    EXPECT_FALSE(storedSelection(tcf));  // nothing written before the wait is over
    EXPECT_FALSE(model.levels().isWritingPerLogFiles());
    model.log().endSessionSaveDelayNow();
    // Ending the wait only starts the save. The write and the reload are complete once the pending
    // flag has dropped.
    ASSERT_TRUE(spinEventLoopUntil([&] { return !model.log().hasPendingSessionSave(); }));
    // Of the choices 2, 3 and 4 the file ends up with the last.
    EXPECT_EQ(storedSelection(tcf), 4);
    EXPECT_EQ(model.configManager()->getLastSelectedSession(), 4);  // reloaded
    auto json = readViewModelTestJson(tcf);
    ASSERT_TRUE(json);
    EXPECT_TRUE(json->contains("sessionControl"));  // the rest of the file stays

    // Choosing the session already chosen schedules nothing.
    model.setGridSelectedSession(4);
    EXPECT_FALSE(model.log().hasPendingSessionSave());
}

// The selection belongs to the log it was made in, even when another per-log
// file is in use by the time the save runs.
TEST(TelemetryViewModelConstruction, DelayedSaveWritesTheFileCurrentWhenScheduled)
{
    ConstructionTcfFolder folder;
    const QString first = folder.makeTcf("first.json");
    const QString second = folder.makeTcf("second.json");
    TelemetryViewModel model;
    model.log().setSessionSaveDelay(kShortSaveDelay);
    model.levels().setTcfFileURL(first);
    model.setGridSelectedSession(3);
    model.levels().setTcfFileURL(second);
    // Puts the second file in force in the manager as well, so a save that reloaded the first one
    // would show up in configPath() below.
    model.configManager()->loadConfiguration(second.toStdString());
    ASSERT_TRUE(spinEventLoopUntil([&] { return !model.log().hasPendingSessionSave(); }));
    EXPECT_EQ(storedSelection(first), 3);
    // The second file exists and holds valid JSON, so nullopt here means that the key was not
    // added to it.
    EXPECT_FALSE(storedSelection(second));
    // The manager keeps the file in use; the other log's is not put in force.
    EXPECT_EQ(model.configManager()->configPath(), second.toStdString());
}

TEST(TelemetryViewModelConstruction, DelayedSaveLeavesFilesItCannotUseAlone)
{
    ConstructionTcfFolder folder;
    // One text is valid JSON but an array, with no place for a key; the other breaks off in the
    // middle and cannot be parsed.
    const std::pair<const char*, QByteArray> cases[] = {
        {"list.json", "[1, 2]"},
        {"broken.json", "{\"version\": "},
    };
    TelemetryViewModel model;
    model.log().setSessionSaveDelay(kShortSaveDelay);
    for (const auto& [name, text] : cases) {
        const QString tcf = folder.makeTcf(name, text);
        model.levels().setTcfFileURL(tcf);
        // Each round needs a session different from the current one, because choosing the same one
        // schedules no save. Starting from 1, the rounds choose 2 and 3, and the 9 further down is
        // a change again.
        model.setGridSelectedSession(model.gridSelectedSession() + 1);
        ASSERT_TRUE(spinEventLoopUntil([&] { return !model.log().hasPendingSessionSave(); }));
        QFile file(tcf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compares the raw bytes, so even rewriting the same content with other spacing would
        // fail.
        EXPECT_EQ(file.readAll(), text) << name;
    }
    // Only the path is built here and no file is created, so the check below shows that a save
    // does not bring a missing file into being.
    model.levels().setTcfFileURL(folder.path("missing.json"));
    model.setGridSelectedSession(9);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !model.log().hasPendingSessionSave(); }));
    EXPECT_FALSE(QFile::exists(folder.path("missing.json")));
    EXPECT_TRUE(model.consoleLogger()->output().isEmpty());  // silently
}
