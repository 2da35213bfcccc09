#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <string>
#include <vector>

#include "model/support/BackgroundPool.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Payloads/ESCData.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/telemetry/TelemetryViewModelSessionTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/BackgroundWorkSettling.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A model holding a fake reader as the open log, with a per-log file whose
// members besides "version" the test gives.
struct SessionDataModelFixture {
    QTemporaryDir dir;
    std::shared_ptr<SessionDataFakeParser> parser = std::make_shared<SessionDataFakeParser>();
    TelemetryViewModel model;

    QString tcfPath() const { return dir.filePath(QStringLiteral("flight.json")); }
    // Opens the reader's sessions as the log, with `tcfText` as its per-log file.
    void open(const std::string& tcfMembers = "")
    {
        writeViewModelLevelFile(tcfPath(), "{\"version\": \"1.0\"" + (tcfMembers.empty() ? "" : ", " + tcfMembers) + "}");
        model.levels().setTcfFileURL(tcfPath());
        model.configManager()->loadConfiguration(tcfPath().toStdString());
        model.log().setParser(parser);
        model.log().setSessions(parser->sessions());
        model.log().setIsParsed(true);
    }
    void buildIndex()
    {
        testing::internal::CaptureStdout();
        TelemetryViewModelSessionTestAccess::buildSessionDataIndex(model);
        stdoutText = testing::internal::GetCapturedStdout();
    }
    std::string stdoutText;
};

// Four sessions; only session 2 (and, when asked, 4) has a usable fix.
void addGPSSessions(SessionDataFakeParser& parser, bool fourHasGPS)
{
    for (int i = 0; i < 4; ++i) parser.addSession();
    parser.add(1, kGPSLocationSensorByte, 100, sessionDataFix(0.0, 8.0));
    parser.add(2, kGPSLocationSensorByte, 100, sessionDataFix(47.0, 8.0));
    parser.add(2, kGPSStatusSensorByte, 100, sessionDataStatus(9, 0));
    parser.add(3, kESCSensorByte, 50, ESCData{});
    if (fourHasGPS) parser.add(4, kGPSLocationSensorByte, 100, sessionDataFix(46.0, 7.0));
}

}  // namespace

TEST(TelemetryViewModelSessionData, IndexBuildFillsValidityChoiceAndCachesInOrder)
{
    SessionDataModelFixture f;
    addGPSSessions(*f.parser, false);
    f.parser->add(1, kESCSensorByte, 6100, ESCData{});
    f.open();

    std::vector<std::string> order;
    auto note = [&](const char* name) { return [&order, name] { order.push_back(name); }; };
    QObject::connect(&f.model.log(), &TelemetryLog::sessionGPSValidityChanged, note("validity"));
    QObject::connect(&f.model, &TelemetryViewModel::gridSelectedSessionChanged, note("grid"));
    QObject::connect(&f.model.log(), &TelemetryLog::selectedMapSessionChanged, note("map"));
    QObject::connect(&f.model.log(), &TelemetryLog::cachedSessionInfoChanged, note("info"));
    QObject::connect(&f.model.log(), &TelemetryLog::cachedSessionSummariesChanged, note("summaries"));
    f.buildIndex();

    // Session 4 has no records: it keeps no entry, and reads as empty.
    EXPECT_EQ(f.model.log().sessionDataIndex().size(), 3u);
    ASSERT_TRUE(f.model.log().indexedSensorsOf(4));
    EXPECT_TRUE(f.model.log().indexedSensorsOf(4)->empty());
    EXPECT_FALSE(f.model.log().indexedSensorsOf(5));
    EXPECT_EQ(f.model.log().sessionGPSValidity(),
              (TelemetryViewModel::GPSValidityMap{{1, false}, {2, true}, {3, false}}));
    // No session remembered: the grid opens on the first session with
    // records, the map on the first with GPS, and the map does not move the grid.
    EXPECT_EQ(f.model.log().selectedMapSession(), 2);
    EXPECT_EQ(f.model.gridSelectedSession(), 1);
    // The validity in batches of sessions (four sessions make one), then the
    // map's session (the grid was on session 1 already), then the caches.
    EXPECT_EQ(order, (std::vector<std::string>{"validity", "map", "info", "summaries"}));

    ASSERT_EQ(f.model.log().cachedSessionInfo().size(), 3u);
    EXPECT_EQ(f.model.log().cachedSessionInfo().at(1).duration, QStringLiteral("1:00"));
    EXPECT_EQ(f.model.log().cachedSessionInfo().at(1).sensorCount, 2);
    ASSERT_TRUE(f.model.log().sessionInfo(4));
    EXPECT_EQ(f.model.log().sessionInfo(4)->duration, QStringLiteral("0:00"));
    EXPECT_EQ(f.model.log().sessionInfo(4)->sensorCount, 0);
    EXPECT_EQ(f.model.log().sessionInfo(4)->actualTimeSpan, QStringLiteral("—"));
    ASSERT_EQ(f.model.log().cachedSessionSummaries().size(), 3u);
    EXPECT_EQ(f.model.log().computeSessionSummary(4), (SessionDataSummary{4, 0, {}}));
    EXPECT_EQ(f.model.log().cachedSessionSummaries().at(2), f.model.log().computeSessionSummary(2));
    EXPECT_EQ(f.model.log().cachedSessionSummaries().at(2).totalRecords, 2);

    EXPECT_NE(f.stdoutText.find("[PROFILE] GPS validity computation: "), std::string::npos);
    EXPECT_NE(f.stdoutText.find("[PROFILE] Session cache build: "), std::string::npos);
    EXPECT_NE(f.stdoutText.find("s for 4 sessions\n"), std::string::npos);
    EXPECT_TRUE(f.model.consoleLogger()->output().contains("Built data index for 4 sessions"));

    // The home of a session, remembered after the first search.
    const auto home = f.model.log().getHomePosition(2);
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, (HomePosition{47.0, 8.0}));
    EXPECT_EQ(f.model.log().homePositionCache().count(2), 1u);
    EXPECT_FALSE(f.model.log().getHomePosition(3));
}

// The pilot's last choice for the log wins for the grid, with or without
// GPS; the map takes a session with GPS without moving the grid, and the
// grid's session is the one remembered.
TEST(TelemetryViewModelSessionData, RememberedSessionWinsAndTheMapKeepsToSessionsWithGPS)
{
    struct ChoiceCase {
        const char* tcf;
        bool fourHasGPS;
        std::optional<int> map;
        int grid;
        int stored;
    };
    const ChoiceCase cases[] = {
        {R"("lastSelectedSession": 3)", false, 2, 3, 3},  // remembered 3 has no GPS
        // No such session: the first with records (the grid's session
        // already), and the file keeps what it held until the pilot picks.
        {R"("lastSelectedSession": 9)", false, 2, 1, 9},
        {R"("lastSelectedSession": 4)", true, 4, 4, 4},   // remembered with GPS: both on it
        {R"("lastSelectedSession": 2)", true, 2, 2, 2},   // remembered with GPS before another with GPS
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.tcf);
        SessionDataModelFixture f;
        f.model.log().setSessionSaveDelay(std::chrono::milliseconds(1));
        addGPSSessions(*f.parser, c.fourHasGPS);
        f.open(c.tcf);
        f.buildIndex();
        EXPECT_EQ(f.model.log().selectedMapSession(), c.map);
        EXPECT_EQ(f.model.gridSelectedSession(), c.grid);
        ASSERT_TRUE(spinEventLoopUntil([&] { return !f.model.log().hasPendingSessionSave(); }));
        const auto stored = readViewModelTestJson(f.tcfPath());
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored)["lastSelectedSession"], c.stored);
    }

    // Without any session with GPS the grid keeps the remembered session and the map stays empty.
    SessionDataModelFixture f;
    for (int i = 0; i < 3; ++i) f.parser->addSession();
    f.open(R"("lastSelectedSession": 3)");
    f.buildIndex();
    EXPECT_EQ(f.model.log().selectedMapSession(), std::nullopt);
    EXPECT_EQ(f.model.gridSelectedSession(), 3);
}

// A log whose first sessions hold no records (a radio switched on and off)
// opens on the first session that has some.
TEST(TelemetryViewModelSessionData, LogOpensOnTheFirstSessionWithRecords)
{
    SessionDataModelFixture f;
    for (int i = 0; i < 4; ++i) f.parser->addSession();
    f.parser->add(3, kESCSensorByte, 50, ESCData{});
    f.parser->add(4, kESCSensorByte, 50, ESCData{});
    f.open();
    f.buildIndex();
    EXPECT_EQ(f.model.gridSelectedSession(), 3);
    EXPECT_EQ(f.model.log().selectedMapSession(), std::nullopt);
}

TEST(TelemetryViewModelSessionData, MapTrackLoadsInTheBackgroundAndOnlyTheNewestRequestLands)
{
    SessionDataModelFixture f;
    addGPSSessions(*f.parser, true);
    f.parser->add(2, kGPSLocationSensorByte, 200, sessionDataFix(47.1, 8.1));
    f.open();
    f.buildIndex();

    // A session the index does not know changes nothing.
    f.model.log().loadMapTrack(42);
    EXPECT_FALSE(f.model.log().isLoadingMapTrack());

    f.model.log().loadMapTrack(2);
    EXPECT_TRUE(f.model.log().isLoadingMapTrack());
    EXPECT_TRUE(f.model.log().mapTrackPoints().empty());
    f.model.log().loadMapTrack(4);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !f.model.log().isLoadingMapTrack(); }));
    backgroundPool().waitForDone();
    QCoreApplication::processEvents();
    ASSERT_EQ(f.model.log().mapTrackPoints().size(), 1u);
    EXPECT_EQ(f.model.log().mapTrackPoints()[0].coordinate, (GeoCoordinate{46.0, 7.0}));

    // A track still on its way when the log is cleared never lands.
    f.model.log().loadMapTrack(2);
    TelemetryViewModelTestAccess::clearParsedData(f.model);
    EXPECT_FALSE(f.model.log().isLoadingMapTrack());
    ASSERT_TRUE(apptest::settleBackgroundWork());
    EXPECT_TRUE(f.model.log().mapTrackPoints().empty());
    EXPECT_FALSE(f.model.log().isLoadingMapTrack());
}

TEST(TelemetryViewModelSessionData, PointDetailUsesTheResolvedMotorPoles)
{
    SessionDataModelFixture f;
    const int s = f.parser->addSession();
    f.parser->add(s, kGPSLocationSensorByte, 500, sessionDataFix(47.0, 8.0, 0.8, 120.5));
    ESCData esc;
    esc.RPM = 1000;
    esc.current = 1234;
    f.parser->add(s, kESCSensorByte, 560, esc);
    f.open();
    f.buildIndex();

    struct PolesCase {
        std::optional<int> poles;
        std::optional<int> rpm;
    };
    const PolesCase cases[] = {{std::nullopt, 1428}, {12, 1666}, {1, std::nullopt}};
    for (const PolesCase& c : cases) {
        // Each branch hands over an optional whose state is fixed where it is
        // made: one filled in after an emplace() on some paths only left GCC
        // at -O3 unable to tell that its payload is read only when present
        // (-Wmaybe-uninitialized through QString's copy).
        if (c.poles) {
            ResolvedModelParameters parameters;
            parameters.motorPoles = *c.poles;
            f.model.levels().setResolvedModelParameters(parameters);
        } else {
            f.model.levels().setResolvedModelParameters(std::nullopt);
        }
        const TrackPointDetail detail = f.model.log().fetchPointDetail(s, 500);
        EXPECT_EQ(detail.escRPM, c.rpm);
        EXPECT_EQ(detail.escCurrent, 12.34);
        EXPECT_EQ(detail.hdop, 0.8);
    }
    EXPECT_EQ(f.model.log().fetchPointDetail(9, 500), TrackPointDetail{});
}

TEST(TelemetryViewModelSessionData, ClearingForgetsTrackAndResolvedSettingsButKeepsTheTables)
{
    SessionDataModelFixture f;
    addGPSSessions(*f.parser, false);
    f.open();
    f.buildIndex();
    f.model.log().setMapTrackPoints({GPSTrackPoint{QUuid::createUuid(), {47.0, 8.0}, 1.0, 100, 90.0, 300.0}});
    f.model.levels().setResolvedOutputSettings(ResolvedOutputSettings{});
    f.model.levels().setResolvedFlightDetection(ResolvedFlightDetection{});
    f.model.levels().setResolvedModelParameters(ResolvedModelParameters{});
    f.model.pageSettings().setGridDisplayColumns({GridColumnSpec{"ESC.RPM", "esc_rpm", "ESC", "RPM", "RPM", true}});

    TelemetryViewModelTestAccess::clearParsedData(f.model);
    EXPECT_TRUE(f.model.log().mapTrackPoints().empty());
    EXPECT_FALSE(f.model.levels().resolvedOutputSettings());
    EXPECT_FALSE(f.model.levels().resolvedFlightDetection());
    EXPECT_FALSE(f.model.levels().resolvedModelParameters());
    // Replaced at the next read, not on clearing (session 4, without
    // records, has no entry).
    EXPECT_EQ(f.model.log().cachedSessionInfo().size(), 3u);
    EXPECT_TRUE(f.model.log().sessionInfo(4));
    EXPECT_EQ(f.model.log().cachedSessionSummaries().size(), 3u);
    EXPECT_EQ(f.model.pageSettings().gridDisplayColumns().size(), 1u);
    // Nothing left to compute from.
    EXPECT_EQ(f.model.log().fetchPointDetail(2, 100), TrackPointDetail{});
    f.model.log().rebuildSessionCaches();
    EXPECT_EQ(f.model.log().cachedSessionInfo().size(), 3u);
}

TEST(TelemetryViewModelSessionData, FrSkyColumnsAreCapturedDetectedAndMappingEditsBumpTheVersion)
{
    SessionDataModelFixture f;
    const QString csv = f.dir.filePath(QStringLiteral("log.csv"));
    writeViewModelLevelFile(csv, "\n Date ,Time,GPS,RSSI(dB)\n2024-01-01,10:00:00,,\n");
    const FrSkyMappingConfig mapping = FrSkyMappingConfig::decode(R"J({"version": "1", "mappings": {
        "timestamp": {"date": ["Date"], "time": ["Time"]}, "gps_altitude": {"sources": ["Alt(m)"]},
        "gps_latitude": {"sources": ["Lat"]}, "gps_longitude": {"sources": ["Lon"]},
        "gps_combined_lat_lon": {"sources": ["gps"]}}})J",
                                                                  "test");
    TelemetryViewModelSessionTestAccess::captureFrSkyColumns(f.model, csv, mapping);
    EXPECT_EQ(f.model.pageSettings().frSkyAllColumns(), (QStringList{"Date", "Time", "GPS", "RSSI(dB)"}));
    EXPECT_EQ(f.model.pageSettings().frSkyColumnMappings(),
              (TelemetrySettingsPages::FrSkyColumnMappingList{
                  {"Date", "timestamp_date"}, {"Time", "timestamp_time"}, {"GPS", "gps_combined_lat_lon"}}));
    // An unreadable file leaves the columns as they were.
    TelemetryViewModelSessionTestAccess::captureFrSkyColumns(f.model, f.dir.filePath("missing.csv"), mapping);
    EXPECT_EQ(f.model.pageSettings().frSkyAllColumns().size(), 4);

    f.open(R"J("frSkyColumnMappings": {"RSSI(dB)": "rssi_primary", "Gone": "rx_voltage"})J");
    TelemetryViewModelSessionTestAccess::cleanupFrSkyMappings(f.model);
    FrSkySession session;
    FrSkyRecord row;
    row.rssiPrimary = -60.0;
    session.records.push_back(row);
    TelemetryViewModelSessionTestAccess::detectParsedFrSkyColumns(f.model, {session});
    EXPECT_EQ(f.model.pageSettings().frSkyParsedColumns(), (QSet<QString>{"Date", "Time", "RSSI(dB)"}));
    const auto cleaned = readViewModelTestJson(f.tcfPath());
    ASSERT_TRUE(cleaned);
    EXPECT_EQ((*cleaned)["frSkyColumnMappings"], OrderedJson::parse(R"J({"RSSI(dB)": "rssi_primary"})J"));

    const auto rows = f.model.pageSettings().getFrSkyCSVMappings();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].frSkyColumn, QStringLiteral("RSSI(dB)"));
    EXPECT_TRUE(rows[2].parsedSuccessfully);

    const int version = f.model.levels().tcfVersion();
    testing::internal::CaptureStdout();
    f.model.pageSettings().updateFrSkyMapping(QStringLiteral("GPS"), QStringLiteral("gps_latitude"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.model.levels().tcfVersion(), version + 1);
    EXPECT_NE(printed.find("[DEBUG] UI refresh triggered via tcfVersion increment to " + std::to_string(version + 1)),
              std::string::npos);

    // A failed update leaves the version alone.
    writeViewModelLevelFile(f.tcfPath(), "[1, 2]");
    f.model.pageSettings().updateFrSkyMapping(QStringLiteral("GPS"), QString());
    EXPECT_EQ(f.model.levels().tcfVersion(), version + 1);
    f.model.levels().setTcfFileURL(std::nullopt);
    f.model.pageSettings().updateFrSkyMapping(QStringLiteral("GPS"), QString());
    EXPECT_EQ(f.model.levels().tcfVersion(), version + 1);
    EXPECT_TRUE(f.model.consoleLogger()->output().contains("Cannot update FrSky mapping: no TCF file loaded"));
}
