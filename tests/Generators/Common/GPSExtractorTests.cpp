/*
 * Checks how a session's location and status records become a track of points, and how a session's
 * metadata becomes an export name and description. Each extractor test fills a fixture parser with
 * session 1, runs the extraction through one shared helper and compares the points with values
 * worked out by hand. Locations pair with statuses by tick, at 100 ticks a second, and elevations
 * come either from those pairs or from altitude data handed in beside the parser. The metadata
 * tests need only a session and, optionally, its calibrations.
 */
#include <gtest/gtest.h>

#include "Generators/Common/GPSExtractor.hpp"
#include "Generators/Common/GeneratorMetadata.hpp"
#include "Generators/ExportFixtures.hpp"

using namespace veltrana;
using test::ExportFixtureParser;
using test::exportFixtureLocation;
using test::exportFixtureStatus;

namespace {

// Reads session 1, so a test must add that session first. Leaving altitude out keeps the elevation
// on the GPS records' own values.
std::vector<GPSTrackPoint> extract(const ExportFixtureParser& parser,
                                   const std::optional<SessionAltitudeData>& altitude = std::nullopt) {
    return GPSExtractor::extractTrackPoints(parser, parser.session(1), altitude, test::exportFixtureClock());
}

}  // namespace

TEST(GPSExtractor, PairsTheNearestStatusWithinASecondAndLeavesNoFixesOut) {
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    parser.add(100, exportFixtureLocation(47.0, 8.0, 125.5), 1000)
        .add(110, exportFixtureStatus(10.0, 9, 2), 1020)             // 0.1 s later: paired
        .add(200, exportFixtureLocation(-0.10216667, 0.0, 0.0), 2000) // no fix yet
        .add(300, exportFixtureLocation(47.001, 8.001, 130.0), 3000)      // no status within 1 s
        .add(500, exportFixtureLocation(47.002, 8.002, 50.0), 5000)
        .add(580, exportFixtureStatus(12.0, 7, 2), 5020);            // 0.8 s later: paired
    auto points = extract(parser);
    // Four locations went in and the one with a zero longitude is dropped. The assertion stops the
    // test here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(points.size(), 3u);
    // GPS altitude thousands join the location's metres as everywhere else (× 1000).
    EXPECT_EQ(points[0].elevation, 2125.5);
    // Status speed is in knots and the point's in metres per second: 10.0 × 0.514444 = 5.14444.
    EXPECT_NEAR(*points[0].speed, 5.14444, 1e-9);
    EXPECT_EQ(points[0].satellites, 9);
    EXPECT_EQ(points[0].course, 90.0);
    EXPECT_EQ(points[0].hdop, 0.8);
    // Unpaired: the previous fix's thousands, no speed or satellites.
    EXPECT_EQ(points[1].elevation, 2130.0);
    EXPECT_FALSE(points[1].speed);
    EXPECT_FALSE(points[1].satellites);
    // The paired status gives 2 thousands, so 50.0 becomes 2050.0. That is also nearer to the
    // previous 2130.0 than 1050.0 or 3050.0 would be.
    EXPECT_EQ(points[2].elevation, 2050.0);
    EXPECT_EQ(points[2].satellites, 7);
}

TEST(GPSExtractor, OrdersByTimeThenFileOffsetAndAnchorsTheLastFixAtTheClock) {
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    // Records are added out of order on purpose. The two at tick 1000 can only be told apart by
    // their offsets, 300 before 400, which is the reverse of the order they are added in.
    parser.add(2000, exportFixtureLocation(1.002, 1.002, 1.0), 500)
        .add(1000, exportFixtureLocation(1.001, 1.001, 1.0), 400)
        .add(1000, exportFixtureLocation(1.0, 1.0, 1.0), 300)
        .add(2500, exportFixtureLocation(0.0, 0.0, 1.0), 600);  // no fix, but still the latest time
    auto points = extract(parser);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].latitude, 1.0);
    EXPECT_EQ(points[1].latitude, 1.001);
    EXPECT_EQ(points[2].latitude, 1.002);
    // The location at tick 2500 yields no point yet stands for the clock's time, so the fix at
    // 2000 lies 500 ticks, or 5.0 s, before it.
    EXPECT_DOUBLE_EQ(points[2].timestamp.secondsSince1970, test::kExportFixtureNow - 5.0);
    EXPECT_DOUBLE_EQ(points[2].timestamp - points[0].timestamp, 10.0);
    EXPECT_TRUE(points[0].isValid());
    EXPECT_FALSE(GPSTrackPoint{}.isValid());
}

TEST(GPSExtractor, CalibratedElevationComesFromTheCloseOrElseTheNearestDataPoint) {
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    parser.add(1000, exportFixtureLocation(47.0, 8.0, 300.0))   // t = 10.0
        .add(2000, exportFixtureLocation(47.0, 8.0, 300.0))     // t = 20.0
        .add(3000, exportFixtureLocation(47.0, 8.0, 300.0));    // t = 30.0
    auto point = [](double t, std::optional<double> raw, std::optional<double> correction) {
        AltitudeDataPoint p;
        p.timestamp = t;
        p.gpsRawMeters = raw;
        p.gpsCorrectionMeters = correction;
        return p;
    };
    // The reversed pass shows that lookup does not depend on sorted data points; only the tie at
    // 20.0 may change its answer.
    for (bool reversed : {false, true}) {  // data points in time order, and not
        SessionAltitudeData data;
        // The usable point at 10.3 would give 87.5 for the first fix. It must not be picked in
        // place of the closer 10.05, even though that one holds no values.
        data.dataPoints = {point(10.05, std::nullopt, std::nullopt), point(10.3, 100.0, -12.5),
                           point(19.75, 50.0, 1.0),  point(20.25, 60.0, 1.0),
                           point(29.95, 10.0, 2.0)};
        if (reversed) std::reverse(data.dataPoints.begin(), data.dataPoints.end());
        auto points = extract(parser, data);
        ASSERT_EQ(points.size(), 3u);
        // The close point at 10.05 has no GPS values; the nearest (itself) neither.
        EXPECT_EQ(points[0].elevation, 300.0) << reversed;
        // Nothing within 0.1 s; 19.75 and 20.25 are equally near: the first listed.
        EXPECT_EQ(points[1].elevation, reversed ? 61.0 : 51.0) << reversed;
        // 29.95 lies within 0.1 s of the fix, so raw plus correction applies: 10.0 + 2.0.
        EXPECT_EQ(points[2].elevation, 12.0) << reversed;
    }
    // A single point 0.3 s away is outside the close range but still the nearest, giving 100.0 -
    // 12.5 = 87.5.
    SessionAltitudeData nearOnly;
    nearOnly.dataPoints = {point(9.7, 100.0, -12.5)};
    EXPECT_EQ(extract(parser, nearOnly)[0].elevation, 87.5);
}

TEST(GPSExtractor, NoGPSRecordsGiveAnEmptyTrack) {
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    parser.add(100, ESCData{});
    EXPECT_TRUE(extract(parser).empty());
    EXPECT_FALSE(GPSExtractor::hasGPSData(parser, parser.session(1)));
    // Presence is judged by the record's type, without decoding it, so hasGPSData can be true
    // while the track stays empty.
    parser.addUndecodable(200, SensorType::gpsStatus, 0x17);
    EXPECT_TRUE(GPSExtractor::hasGPSData(parser, parser.session(1)));
    EXPECT_TRUE(extract(parser).empty());
    // Fixes whose digits were garbled off the globe are no track either.
    parser.add(300, exportFixtureLocation(-147.052, 8.0, 1.0)).add(400, exportFixtureLocation(47.0, 181.0, 1.0));
    EXPECT_TRUE(extract(parser).empty());
}

TEST(GeneratorMetadata, NameCarriesTheModelNameAndDescriptionTheModelType) {
    ExportFixtureParser parser;
    parser.addSession(4, "My Cub", "Glider", "DSMX 22ms");
    parser.addSession(5, "Unknown", "Glider", "DSMX 22ms");
    GeneratorMetadata plain(parser.session(4), std::nullopt);
    EXPECT_EQ(plain.exportName(), "Session 4 - My Cub");
    // A model named "Unknown" is treated as having no name, and the model type takes its place.
    EXPECT_EQ(GeneratorMetadata(parser.session(5), std::nullopt).exportName(), "Session 5 - Glider");
    EXPECT_EQ(plain.exportDescription(),
              "Telemetry data from Glider\nBind Info: DSMX 22ms\nSession: 4\nGenerated by KorvessaRC v1.0");

    SessionAltitudeData data;
    // Corrections print with one decimal: -412.34 as -412.3, and 1.25, exactly halfway, as 1.2
    // rather than 1.3.
    data.gpsCalibration = AltitudeCalibration{CalibrationMethod::groundDetection, -412.34, 0.0, 10, {}};
    data.barometricCalibration = AltitudeCalibration{CalibrationMethod::altZero, 1.25, 0.0, 1, {}};
    GeneratorMetadata calibrated(parser.session(4), data);
    EXPECT_EQ(calibrated.exportDescription(),
              "Telemetry data from Glider\nBind Info: DSMX 22ms\nSession: 4\n"
              "GPS Elevation: Calibrated AGL (Ground Detection Algorithm, -412.3m correction)\n"
              "Barometric Altitude: Calibrated AGL (AltZero Message, 1.2m correction)\n"
              "Generated by KorvessaRC v1.0");
}
