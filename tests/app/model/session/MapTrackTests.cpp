/*
 * Checks how GPS records of a session become map points, what is shown for a selected point, and
 * how tracks are built in the background. A fake parser is filled with records, indexed once
 * filling is done, and then read through that index. Times are in hundredths of a second. A
 * location supplies an altitude below one thousand metres and a status record supplies the
 * thousands, so most altitude checks depend on which status is matched to a fix.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include "model/support/BackgroundPool.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/MapTrack.hpp"
#include "model/session/MapTrackLoader.hpp"
#include "model/session/SessionDataFixtures.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

struct MapTrackFixtureRun {
    std::shared_ptr<SessionDataFakeParser> parser = std::make_shared<SessionDataFakeParser>();
    SessionDataIndex index;
    // Must run after the last record is added, because the index is built from what the parser
    // holds at that moment.
    void indexAll() {
        ConsoleLogger console;
        index = buildSessionDataIndex(*parser, console);
    }
    // Returns a reference, so a sensor without records needs a lasting empty list to refer to. An
    // unknown session is not covered: at() throws for it.
    const app::SessionRecords& records(int session, std::uint8_t sensor) {
        static const app::SessionRecords none;
        auto found = index.at(session).find(sensor);
        return found == index.at(session).end() ? none : found->second;
    }
    std::vector<GPSTrackPoint> track(int session) {
        return buildMapTrack(parser.get(), records(session, 0x16), records(session, 0x17));
    }
};

// Runs the event loop while waiting, since results posted from a worker thread would otherwise not
// arrive. The limit is two minutes, so a hang becomes a failed test.
template <typename Done>
bool mapTrackTestWaitFor(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks again after the loop, so a condition met by the last round of events still counts when
    // the time is up.
    return done();
}

}  // namespace

TEST(MapTrack, KeepsFixesOnTheGlobeInIndexOrderWithComposedAltitude) {
    MapTrackFixtureRun run;
    const int s = run.parser->addSession();
    run.parser->add(s, 0x17, 300, sessionDataStatus(8, 1));
    run.parser->add(s, 0x16, 300, sessionDataFix(47.0, 8.0, 1.0, 120.5, 45.0));
    run.parser->add(s, 0x16, 310, sessionDataFix(0.0, 8.0));
    run.parser->add(s, 0x16, 320, sessionDataFix(47.0, 0.0));
    run.parser->add(s, 0x16, 330, sessionDataFix(-90.0, 8.0, 9.9));  // no HDOP check on the track
    run.parser->add(s, 0x16, 340, std::nullopt);
    run.indexAll();
    const std::vector<GPSTrackPoint> points = run.track(s);
    // Two of the five entries remain: a zero latitude or longitude means no position, and the
    // empty record has no fix. Latitude -90 lies on the edge of the valid range and is kept.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].coordinate, (GeoCoordinate{47.0, 8.0}));
    EXPECT_EQ(points[0].sessionTimestamp, 300u);
    EXPECT_DOUBLE_EQ(points[0].timestamp, 3.0);
    EXPECT_EQ(points[0].recordTimestamp, 1300u);  // the fixture's session 1 starts at record tick 1000
    EXPECT_EQ(points[0].course, 45.0);
    ASSERT_TRUE(points[0].altitude);
    EXPECT_DOUBLE_EQ(*points[0].altitude, 1120.5);  // 120.5 m + one thousand
    EXPECT_EQ(points[1].coordinate.latitude, -90.0);
    EXPECT_NE(points[0].id, points[1].id);
    EXPECT_FALSE(points[0] == points[1]);
}

TEST(MapTrack, AltitudesAgreeWithTheEnginesFixReading) {
    // Statuses a second away and beyond, a tie, a fix before any status: the
    // track takes whatever the shared reading gives, as the exports do.
    MapTrackFixtureRun run;
    const int s = run.parser->addSession();
    run.parser->add(s, 0x16, 100, sessionDataFix(47.0, 8.0, 1.0, 950.0));
    run.parser->add(s, 0x17, 300, sessionDataStatus(8, 1));
    run.parser->add(s, 0x16, 400, sessionDataFix(47.0, 8.0, 1.0, 10.0));
    run.parser->add(s, 0x17, 500, sessionDataStatus(8, 2));
    // This fix is 101 ticks after the last status, just past the one-second limit. It keeps one
    // thousand from the fix before it, which is why the next fix reads 1030 and not 2030.
    run.parser->add(s, 0x16, 601, sessionDataFix(47.0, 8.0, 1.0, 20.0));
    run.parser->add(s, 0x16, 900, sessionDataFix(47.0, 8.0, 1.0, 30.0));
    run.indexAll();
    const std::vector<GPSTrackPoint> points = run.track(s);
    app::SessionRecords gps = run.records(s, 0x16);
    // The shared reading takes locations and statuses in one list, while the track builder takes
    // them separately.
    gps.insert(gps.end(), run.records(s, 0x17).begin(), run.records(s, 0x17).end());
    const SessionGPSFixes fixes = readSessionGPSFixes(*run.parser, gps);
    // The lengths must agree before the loop compares the two lists by index.
    ASSERT_EQ(points.size(), fixes.readings.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].altitude, fixes.readings[i].altitude) << i;
        ASSERT_TRUE(points[i].altitude);
    }
    EXPECT_DOUBLE_EQ(*points[0].altitude, 1950.0);  // before any status: the first thousands found
    EXPECT_DOUBLE_EQ(*points[1].altitude, 1010.0);  // equally near two statuses: the earlier one
    EXPECT_DOUBLE_EQ(*points[3].altitude, 1030.0);  // 4 s from any status: the previous fix's thousands
}

TEST(MapTrack, NearestRecordPrefersTheLaterOnATieWithinTolerance) {
    SessionDataFakeParser parser;
    const int s = parser.addSession();
    for (std::uint32_t t : {100u, 300u, 600u}) parser.add(s, 0x20, t, ESCData{});
    const veltrana::SessionRecords all = parser.getSessionRecords(s);
    const std::vector<RecordView> sorted(all.begin(), all.end());
    struct Case {
        std::uint32_t target;
        std::int64_t tolerance;
        std::optional<std::uint32_t> found;
    };
    // The tolerance is inclusive: target 0 finds the record at 100 with a tolerance of 100, but
    // not with 99. A tie goes to the later record here, whereas the altitude reading above takes
    // the earlier status.
    const std::vector<Case> cases = {
        {200, 100, 300},  // equally near 100 and 300
        {120, 100, 100},
        {0, 100, 100},
        {0, 99, std::nullopt},
        {700, 100, 600},   // past the last record
        {701, 100, std::nullopt},
        {450, 100, std::nullopt},
    };
    for (const Case& c : cases) {
        RecordView record = nearestRecord(sorted, c.target, c.tolerance);
        EXPECT_EQ(record ? std::optional(record->sessionTimestamp()) : std::nullopt, c.found) << c.target;
    }
    EXPECT_EQ(nearestRecord({}, 10, 100), nullptr);
}

TEST(MapTrack, PointDetailGathersGPSAndESCValues) {
    MapTrackFixtureRun run;
    const int s = run.parser->addSession();
    run.parser->add(s, 0x16, 500, sessionDataFix(47.0, 8.0, 0.8, 120.5));
    run.parser->add(s, 0x17, 520, sessionDataStatus(9, 1, 20.0));
    run.parser->add(s, 0x16, 700, sessionDataFix(47.0, 8.0, 0.0, 50.0));
    ESCData esc;
    esc.RPM = 1000;
    esc.current = 1234;
    run.parser->add(s, 0x20, 560, esc);
    // 0xFFFF stands for no reading in both fields, as the checks at time 900 show.
    esc.current = 0xFFFF;
    esc.RPM = 0xFFFF;
    run.parser->add(s, 0x20, 900, esc);
    run.indexAll();
    // One lookup serves all the requests below, so they also check that an earlier request does
    // not disturb a later one.
    SessionRecordLookup lookup;

    const TrackPointDetail at500 = fetchPointDetail(run.parser.get(), run.index, lookup, s, 500, std::nullopt);
    EXPECT_EQ(at500.altitude, 1120.5);
    EXPECT_EQ(at500.hdop, 0.8);
    ASSERT_TRUE(at500.speed);
    // The status holds the speed in knots, and the detail gives metres per second.
    EXPECT_NEAR(*at500.speed, 20.0 * 0.514444, 1e-9);
    EXPECT_EQ(at500.numSatellites, 9);
    // Raw current is in hundredths of an ampere. Raw RPM is in tens of electrical turns, so 1000
    // becomes 10000, and 10000 / 7 pole pairs is cut to 1428.
    EXPECT_EQ(at500.escCurrent, 12.34);
    EXPECT_EQ(at500.escRPM, 1428);  // 7 pole pairs without model parameters

    // A location must match the time exactly, while status and ESC records may be up to a second
    // away. The last argument is the number of motor poles.
    const TrackPointDetail between = fetchPointDetail(run.parser.get(), run.index, lookup, s, 600, 12);
    EXPECT_EQ(between.altitude, std::nullopt);  // no location at exactly that time
    EXPECT_EQ(between.hdop, std::nullopt);
    EXPECT_EQ(between.numSatellites, 9);      // the status 0.8 s away
    EXPECT_EQ(between.escRPM, 1666);          // 12 poles: 6 pairs

    const TrackPointDetail onePole = fetchPointDetail(run.parser.get(), run.index, lookup, s, 600, 1);
    EXPECT_EQ(onePole.escRPM, std::nullopt);  // a one-pole motor has no pole pair
    EXPECT_EQ(onePole.escCurrent, 12.34);

    const TrackPointDetail at700 = fetchPointDetail(run.parser.get(), run.index, lookup, s, 700, std::nullopt);
    EXPECT_EQ(at700.hdop, std::nullopt);     // HDOP 0 is no reading
    EXPECT_EQ(at700.altitude, 1050.0);       // no status near: the previous fix's thousands
    EXPECT_EQ(at700.numSatellites, std::nullopt);
    EXPECT_EQ(at700.escCurrent, std::nullopt);  // the ESC records are more than a second away

    // The ESC record at exactly 900 is the nearest, and its lack of readings stands: the values
    // are not taken from the earlier record.
    const TrackPointDetail at900 = fetchPointDetail(run.parser.get(), run.index, lookup, s, 900, std::nullopt);
    EXPECT_EQ(at900.escCurrent, std::nullopt);
    EXPECT_EQ(at900.escRPM, std::nullopt);
    EXPECT_EQ(at900.speed, std::nullopt);

    // A session that is not in the index gives an empty detail instead of an error.
    EXPECT_EQ(fetchPointDetail(run.parser.get(), run.index, lookup, 42, 500, std::nullopt), TrackPointDetail{});
    EXPECT_EQ(polePairsFor(std::nullopt), 7u);
    EXPECT_EQ(polePairsFor(2), 1u);
    EXPECT_EQ(polePairsFor(0), std::nullopt);
    EXPECT_EQ(polePairsFor(-4), std::nullopt);
}

TEST(MapTrack, LoaderHandsBackOnlyTheNewestRequestOfTheCurrentGeneration) {
    MapTrackFixtureRun run;
    const int first = run.parser->addSession();
    run.parser->add(first, 0x16, 100, sessionDataFix(47.0, 8.0));
    const int second = run.parser->addSession();
    run.parser->add(second, 0x16, 100, sessionDataFix(46.0, 7.0));
    run.parser->add(second, 0x16, 200, sessionDataFix(46.1, 7.1));
    run.indexAll();

    MapTrackLoader loader;
    std::vector<std::vector<GPSTrackPoint>> delivered;
    QObject::connect(&loader, &MapTrackLoader::trackReady,
                     [&](const std::vector<GPSTrackPoint>& points) { delivered.push_back(points); });
    loader.load(run.parser, run.records(first, 0x16), {});
    // Replaces the request before it, whose build may already be running. The second track has two
    // points and the first has one, so the size below shows which was delivered.
    loader.load(run.parser, run.records(second, 0x16), {});
    EXPECT_TRUE(loader.isLoading());
    ASSERT_TRUE(mapTrackTestWaitFor([&] { return !loader.isLoading(); }));
    // Let any older build that is still running finish too.
    backgroundPool().waitForDone();
    // Results travel through the event loop, so a stale one could still be waiting after the pool
    // is done. Handling events here gives it the chance to show up.
    QCoreApplication::processEvents();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].size(), 2u);

    loader.load(run.parser, run.records(first, 0x16), {});
    loader.setGeneration(loader.generation() + 1);  // the log was closed meanwhile
    // Changing the generation ends the loading state at once, without waiting for the build to
    // finish.
    EXPECT_FALSE(loader.isLoading());
    backgroundPool().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Still the single delivery from before, so the track of the closed log was discarded.
    EXPECT_EQ(delivered.size(), 1u);
}
