#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "GridTestSupport.hpp"
#include "Generators/GPX/GPXGenerator.hpp"
#include "model/gridrows/GridRows.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// The positions of a session's GPX track, as the grid prints them.
std::set<std::pair<QString, QString>> gpxPositions(const GridRealLog& log, int session)
{
    OutputLogger quiet;
    quiet.suppressStdout = true;
    const TelemetrySessionProtocol* found = nullptr;
    for (const TelemetrySessionProtocol* s : log.parser->sessions())
        if (s->sessionNumber() == session) found = s;
    std::set<std::pair<QString, QString>> positions;
    if (!found) return positions;
    for (const GPXGenerator::TrackPoint& point :
         GPXGenerator::extractTrackPoints(*log.parser, *found, std::nullopt, quiet))
        positions.emplace(QString::asprintf("%.6f", point.latitude), QString::asprintf("%.6f", point.longitude));
    return positions;
}

}  // namespace

// The grid and its CSV take a row's position from the engine's one fix
// reading, as the GPX does: POST_124's first session once showed three rows
// 4,600 km away (a status record read as a location) that the GPX drops.
// Every position a grid row shows is one the session's GPX track holds.
TEST(GridFixRule, EveryPositionAGridRowShowsIsOneTheGPXTrackHolds)
{
    struct Case {
        const char* file;
        int session;
        std::uint32_t bucket;
    };
    const Case cases[] = {
        {"POST_124.TLM", 1, 100}, {"POST_124.TLM", 1, 10}, {"POST_124.TLM", 2, 100}, {"GPS-Sample.TLM", 1, 100},
        {"POST_429.TLM", 2, 100}, {"POST_422.TLM", 1, 100}, {"POST_474_2.TLM", 1, 100}, {"POST_339.TLM", 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " session " + std::to_string(c.session) + " bucket " +
                     std::to_string(c.bucket));
        auto log = GridRealLog::open(c.file);
        if (!log) GTEST_SKIP() << "real logs absent";
        const std::set<std::pair<QString, QString>> track = gpxPositions(*log, c.session);
        ASSERT_FALSE(track.empty());
        std::size_t shown = 0;
        for (const DataRow& row : buildGridRows(log->inputs(c.session, c.bucket))) {
            const QString* lat = row.sensorValues.find(QStringLiteral("0x16_lat"));
            const QString* lon = row.sensorValues.find(QStringLiteral("0x16_lon"));
            ASSERT_EQ(lat == nullptr, lon == nullptr) << row.time.toStdString();
            if (!lat) continue;
            ++shown;
            EXPECT_TRUE(track.count({*lat, *lon}))
                << row.time.toStdString() << ": " << lat->toStdString() << ", " << lon->toStdString();
        }
        EXPECT_GT(shown, 10u);
    }
}
