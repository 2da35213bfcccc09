#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/ExportFixtures.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/Common/TrackMetadataTime.hpp"
#include "Generators/GPX/GPXGenerator.hpp"

using namespace veltrana;
using test::ExportFixtureParser;
using test::exportFixtureLocation;
using test::exportFixtureStatus;

namespace {

// Validates against the GPX 1.1 schema from the shared folder. Without it
// the test shows as skipped, so that a document nobody validated is seen; the
// test's other checks still run and still fail it.
void expectValidGPX(const std::string& path) {
    auto schema = test::exportFixtureSchema("gpx.xsd");
    if (!schema) GTEST_SKIP() << "../shared is absent: the GPX schema check of " << path << " skipped";
    EXPECT_EQ(test::xmllintComplaint(path, *schema), std::nullopt);
}

// Exports a session to `out` and expects the document the lists give and,
// between the first line and the last, the lines they log; returns the
// listed points.
std::vector<GPXGenerator::TrackPoint> expectTheListedTrack(const ExportFixtureParser& parser, int number,
                                                           const std::string& out) {
    const TelemetrySessionProtocol& session = parser.session(number);
    test::RecordingLogger listing;
    const auto points = GPXGenerator::extractTrackPoints(parser, session, std::nullopt, listing, test::exportFixtureClock());
    EXPECT_FALSE(points.empty());
    if (points.empty()) return points;
    TextBlocks whole;
    GPXGenerator::writeGPX(whole, points, GPXGenerator::generateMetadata(session, std::nullopt), points.front().timestamp);
    test::RecordingLogger logger;
    EXPECT_TRUE(GPXGenerator::exportSession(parser, session, out, logger, std::nullopt, test::exportFixtureClock()));
    EXPECT_TRUE(test::readText(out) == whole.text());
    EXPECT_EQ(logger.lines.size(), listing.lines.size() + 2);
    if (logger.lines.size() == listing.lines.size() + 2) {
        EXPECT_EQ(std::vector<std::string>(logger.lines.begin() + 1, logger.lines.end() - 1), listing.lines);
    }
    return points;
}

// The track points as gpsbabel reads them: (latitude, longitude) per line.
std::vector<std::pair<double, double>> gpsbabelPoints(const std::string& gpx, const test::TempDir& dir) {
    const std::string csv = dir.file("gpsbabel.csv");
    auto result = test::runProcess("/usr/bin/gpsbabel", {"-t", "-i", "gpx", "-f", gpx, "-o", "csv", "-F", csv});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    std::vector<std::pair<double, double>> points;
    std::istringstream lines(test::readText(csv));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        double lat = 0, lon = 0;
        if (std::sscanf(line.c_str(), "%lf, %lf", &lat, &lon) == 2) points.emplace_back(lat, lon);
    }
    return points;
}

}  // namespace

TEST(GPXGenerator, GoldenDocumentIsValidGPXAndReadsBackInGpsbabel) {
    test::TempDir dir;
    synth::SynthSession session = test::exportFixtureFlightSession("Cub & <Co> \"1\"", 3);
    auto log = test::readExportFixtureTLM(dir.file("golden.TLM"), {session});
    test::RecordingLogger logger;
    const std::string out = dir.file("golden_session1.gpx");
    ASSERT_TRUE(GPXGenerator::exportSession(*log.wrapper, *log.wrapper->sessions()[0], out, logger, std::nullopt,
                                            test::exportFixtureClock()));
    const std::string text = test::readText(out);
    test::expectMatchesGolden(text, "session.gpx");
    // Speed and course travel in the extension, with the GPX formats.
    EXPECT_NE(text.find("<gpxtpx:speed>5.14</gpxtpx:speed>"), std::string::npos);
    EXPECT_TRUE(logger.has("[INFO] \u2713 GPX file created: golden_session1.gpx (" +
                           cformat("%.1f", static_cast<double>(text.size()) / 1024.0) + " KB, 3 points)"))
        << testing::PrintToString(logger.lines);
    expectValidGPX(out);

    if (!std::filesystem::exists("/usr/bin/gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    auto points = gpsbabelPoints(out, dir);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points.front().first, 47.25, 1e-6);
    EXPECT_NEAR(points.front().second, 8.5, 1e-6);
    EXPECT_NEAR(points.back().first, 47.2502, 1e-6);
    EXPECT_NEAR(points.back().second, 8.5004, 1e-6);
}

TEST(GPXGenerator, PairsTheNearestStatusTheLastLocationOfATimeWinning) {
    ExportFixtureParser parser;
    parser.addSession(2, "Cub");
    parser.add(100, exportFixtureLocation(47.5, 8.0, 100.0))
        .add(100, exportFixtureLocation(47.501, 8.0, 100.0))   // same time: replaces the first
        .add(100, exportFixtureStatus(10.0, 8, 1), 5000)      // far in the file, still paired by time
        .add(250, exportFixtureLocation(47.502, 8.0, 100.0))  // no status within a second
        .add(400, exportFixtureStatus(10.0, 8, 1));
    test::RecordingLogger logger;
    auto points = GPXGenerator::extractTrackPoints(parser, parser.session(2), std::nullopt, logger,
                                                   test::exportFixtureClock());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].latitude, 47.501);
    EXPECT_EQ(points[0].elevation, 1100.0);
    EXPECT_EQ(points[0].satellites, 8);
    EXPECT_EQ(points[1].elevation, 1100.0);  // the previous fix's thousands
    EXPECT_FALSE(points[1].speed);
    EXPECT_FALSE(points[1].satellites);
    EXPECT_TRUE(logger.has("[DEBUG]   Found 3 gpsLocation sensor records, 2 gpsStatus sensor records"));
    EXPECT_TRUE(logger.has("[DEBUG]   Successfully parsed 2 GPS location records, 2 GPS status records"));

    const std::string doc = GPXGenerator::generateGPX(points, GPXGenerator::generateMetadata(parser.session(2), std::nullopt),
                                                      Instant(0));
    EXPECT_NE(doc.find("<trkpt lat=\"47.50100000\" lon=\"8.00000000\">"), std::string::npos);
    EXPECT_NE(doc.find("<desc>Telemetry data from Fixed Wing\nBind Info: DSMX 22ms\nSession: 2\n"
                       "Generated by KorvessaRC</desc>"),
              std::string::npos);
    // The second point has neither speed nor satellites: course alone in its extension.
    const std::string second = doc.substr(doc.find("<trkpt lat=\"47.50200000\""));
    EXPECT_EQ(second.find("<sat>"), std::string::npos);
    EXPECT_EQ(second.find("<gpxtpx:speed>"), std::string::npos);
    EXPECT_NE(second.find("<gpxtpx:course>90.0</gpxtpx:course>"), std::string::npos);
}

TEST(GPXGenerator, FailedDecodesAreCountedAndTheFirstThreeNamed) {
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    for (std::uint32_t t : {10u, 20u, 30u, 40u}) parser.addUndecodable(t, SensorType::gpsLocation, 0x16);
    parser.addUndecodable(50, SensorType::gpsStatus, 0x17);
    parser.add(60, exportFixtureLocation(47.5, 8.0, 100.0));
    test::RecordingLogger logger;
    auto points = GPXGenerator::extractTrackPoints(parser, parser.session(1), std::nullopt, logger);
    EXPECT_EQ(points.size(), 1u);
    EXPECT_TRUE(logger.has("[DEBUG]     Failed to parse GPS location record at timestamp 30"));
    EXPECT_FALSE(logger.has("[DEBUG]     Failed to parse GPS location record at timestamp 40"));
    EXPECT_TRUE(logger.has("[WARNING]   WARNING: Failed to parse 5 GPS sensor data records"));
}

TEST(GPXGenerator, OnlyInvalidFixesGiveNoFileAndTheWarning) {
    test::TempDir dir;
    ExportFixtureParser parser;
    parser.addSession(3, "Cub");
    parser.add(100, exportFixtureLocation(0.0, 0.0, 100.0))
        .add(200, exportFixtureLocation(0.0, 0.0, 100.0))
        .add(300, exportFixtureLocation(5033.58585833, 8.0, 100.0))  // garbled digits, as real logs hold
        .add(400, exportFixtureLocation(47.0, -180.5, 100.0));
    test::RecordingLogger logger;
    const std::string out = dir.file("none.gpx");
    EXPECT_FALSE(GPXGenerator::exportSession(parser, parser.session(3), out, logger));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(logger.has("[DEBUG]   Skipped 2 GPS points with invalid (0,0) coordinates"));
    EXPECT_TRUE(logger.has("[DEBUG]   Skipped 2 GPS points with coordinates out of range"));
    EXPECT_TRUE(logger.has("[DEBUG]   Created 0 GPS track points"));
    EXPECT_TRUE(logger.has("[WARNING] Warning: No GPS data found in session 3"));

    // The track written while it was surveyed goes without a trace: an
    // earlier file at the destination stays as it was.
    test::writeText(out, "an earlier export");
    EXPECT_FALSE(GPXGenerator::exportSession(parser, parser.session(3), out, logger));
    EXPECT_EQ(test::readText(out), "an earlier export");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(GPXGenerator, UnwritableDestinationIsAnErrorAndLeavesNoFile) {
    test::TempDir dir;
    test::writeText(dir.file("plain"), "a regular file");
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    parser.add(100, exportFixtureLocation(47.5, 8.0, 100.0));
    test::RecordingLogger logger;
    const std::string out = dir.file("plain") + "/track.gpx";
    EXPECT_THROW(GPXGenerator::exportSession(parser, parser.session(1), out, logger), FileWriteError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // What the session holds is told all the same, before the error.
    EXPECT_TRUE(logger.has("[DEBUG]   Created 1 GPS track points"));
    // A session without a fix wants no file: no error.
    parser.addSession(2, "Cub");
    parser.add(100, exportFixtureLocation(0.0, 0.0, 100.0));
    EXPECT_FALSE(GPXGenerator::exportSession(parser, parser.session(2), out, logger));
    EXPECT_TRUE(logger.has("[WARNING] Warning: No GPS data found in session 2"));
}

// The track is written as its records are read, its points timed on the
// day the first statuses suggest; when the last ones put the flight on
// another day, the session is read again and the file is the same as the
// one built from the lists.
TEST(GPXGenerator, ATrackWhoseDayTurnsOutOtherThanGuessedIsTheListedOne) {
    test::TempDir dir;
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    // Written at 13:07 by the fixture's clock; the receiver's clock reads
    // 12:59 for a while, then 14:59: only then is the flight after the
    // file's writing, so on the day before.
    for (std::uint32_t i = 0; i < 200; ++i) {
        const std::uint32_t ticks = 1000 + i * 20;
        char time[16];
        std::snprintf(time, sizeof time, "%s:%02u.%02u", i < 100 ? "12:59" : "14:59", (i * 20) / 100 % 60,
                      (i * 20) % 100);
        parser.add(ticks, exportFixtureLocation(47.5 + i * 1e-5, 8.0, 100.0))
            .add(ticks + 3, exportFixtureStatus(10.0, 8, 0, time));
    }
    const auto points = expectTheListedTrack(parser, 1, dir.file("track.gpx"));
    ASSERT_EQ(points.size(), 200u);
    EXPECT_EQ(iso8601(points.back().timestamp, true).substr(0, 10), "2026-05-03");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(GPXGenerator, TheDateLineIsWrittenAsMinus180AndStaysValid) {
    test::TempDir dir;
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    parser.add(100, exportFixtureLocation(-16.5, 180.0, 5.0)).add(200, exportFixtureLocation(-16.5, -179.9, 5.0));
    test::RecordingLogger logger;
    const std::string out = dir.file("dateline.gpx");
    ASSERT_TRUE(GPXGenerator::exportSession(parser, parser.session(1), out, logger));
    EXPECT_NE(test::readText(out).find("<trkpt lat=\"-16.50000000\" lon=\"-180.00000000\">"), std::string::npos);
    expectValidGPX(out);
}

TEST(GPXGenerator, ATrackStreamedAcrossBlocksIsTheDocumentBuiltWhole) {
    test::TempDir dir;
    ExportFixtureParser parser;
    test::addExportFixtureTrack(parser, 1, 8000, false);
    test::addExportFixtureTrack(parser, 2, 8000, true);  // out of time order: read as lists
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        const TelemetrySessionProtocol& session = parser.session(number);
        test::RecordingLogger listing;
        const auto points =
            GPXGenerator::extractTrackPoints(parser, session, std::nullopt, listing, test::exportFixtureClock());
        ASSERT_FALSE(points.empty());
        TextBlocks whole;
        GPXGenerator::writeGPX(whole, points, GPXGenerator::generateMetadata(session, std::nullopt),
                               points.front().timestamp);
        ASSERT_GT(whole.text().size(), 2 * TextBlocks::kBlockSize);

        test::RecordingLogger logger;
        const std::string out = dir.file("track" + std::to_string(number) + ".gpx");
        ASSERT_TRUE(GPXGenerator::exportSession(parser, session, out, logger, std::nullopt, test::exportFixtureClock()));
        EXPECT_TRUE(test::readText(out) == whole.text());
        // The same lines, between the first and the last, as the lists give.
        ASSERT_EQ(logger.lines.size(), listing.lines.size() + 2);
        EXPECT_EQ(std::vector<std::string>(logger.lines.begin() + 1, logger.lines.end() - 1), listing.lines);
        EXPECT_NE(logger.lines.back().find(std::to_string(points.size()) + " points)"), std::string::npos);
    }
    // Nothing else is left of the track streamed before the second was found out of order.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// A long track whose receiver never sets its clock is written without
// being held, timed from the log's writing; one whose clock is set only at
// its end is read again. Either file is the one built from the lists.
TEST(GPXGenerator, ALongTrackWithoutAClockSoFarIsTheListedOne) {
    test::TempDir dir;
    ExportFixtureParser parser;
    for (int number : {1, 2}) {
        parser.addSession(number, "Cub");
        for (std::uint32_t i = 0; i < 6000; ++i) {
            const std::uint32_t ticks = 1000 + i * 10;
            const bool clockSet = number == 2 && i >= 5990;
            parser.add(ticks, exportFixtureLocation(47.5 + i * 1e-6, 8.0, 100.0))
                .add(ticks + 3, exportFixtureStatus(10.0, clockSet ? 8 : 0, 0, clockSet ? "12:00:00.00" : "00:00:00.00"));
        }
    }
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        const auto points = expectTheListedTrack(parser, number, dir.file("track" + std::to_string(number) + ".gpx"));
        EXPECT_EQ(points.size(), 6000u);
    }
}

// Within the caller's batch a track's folder is synced once, at the end.
TEST(GPXGenerator, ATracksFolderIsSyncedOnceWithinTheCallersBatch) {
    test::TempDir dir;
    ExportFixtureParser parser;
    test::addExportFixtureTrack(parser, 1, 2000, false);
    std::vector<std::string> synced;
    std::mutex syncedMutex;
    AtomicFileWriter::FailureInjection watching([&](FileWriteStage stage, const std::string& path) {
        std::lock_guard lock(syncedMutex);
        if (stage == FileWriteStage::folderSync) synced.push_back(path);
        return std::optional<std::string>();
    });
    test::RecordingLogger logger;
    {
        AtomicFileWriter::FolderSyncBatch batch;
        for (const char* name : {"first.gpx", "second.gpx"}) {
            ASSERT_TRUE(GPXGenerator::exportSession(parser, parser.session(1), dir.file(name), logger));
        }
        std::lock_guard lock(syncedMutex);
        EXPECT_TRUE(synced.empty());
    }
    EXPECT_EQ(synced, std::vector<std::string>{dir.path().string()});
    EXPECT_EQ(test::readText(dir.file("first.gpx")), test::readText(dir.file("second.gpx")));
}

// A track with false positions (one far off, a pair side by side, and
// steps at a hair under and over the jump speed): the points written are
// exactly the fixes the haversine distance to their neighbours keeps, the
// streamed document is the one built from the lists, and the skipped
// count says how many went.
TEST(GPXGenerator, ATrackWithJumpsKeepsTheFixesTheExactDistanceKeeps) {
    test::TempDir dir;
    ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    const double metresPerDegree = GPSComputations::haversineDistance(0.0, 0.0, 1.0, 0.0);
    std::vector<TimedGPSPosition> positions;
    double latitude = 47.25;
    for (std::uint32_t i = 0; i < 400; ++i) {
        const std::uint32_t ticks = 1000 + i * 100;  // a second apart
        // Steps of 299.99 and 300.01 m/s around records 100 and 200, on a drift of 0.1 mm/s.
        if (i == 100 || i == 101) latitude += 299.99 / metresPerDegree;
        if (i == 200 || i == 201) latitude += 300.01 / metresPerDegree;
        double at = latitude + i * 1e-9;
        if (i == 50) at = 12.5;              // far off, alone
        if (i == 300 || i == 301) at = -3.0;  // a pair
        positions.push_back({ticks, at, 8.5});
        parser.add(ticks, exportFixtureLocation(at, 8.5, 100.0)).add(ticks + 3, exportFixtureStatus(10.0, 9, 1));
    }
    std::vector<double> kept;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        std::size_t far = 0;
        std::size_t count = 0;
        for (std::size_t j = i >= 2 ? i - 2 : 0; j <= std::min(i + 2, positions.size() - 1); ++j) {
            if (j == i) continue;
            ++count;
            const double seconds = std::max(1.0, std::fabs((double(positions[i].ticks) - positions[j].ticks) / 100.0));
            far += GPSComputations::haversineDistance(positions[i].latitude, 8.5, positions[j].latitude, 8.5) /
                       seconds >
                   kFastestModelMetresPerSecond;
        }
        if (far * 2 <= count) kept.push_back(positions[i].latitude);
    }
    ASSERT_LT(kept.size(), positions.size());
    ASSERT_GT(kept.size(), positions.size() - 10);

    const TelemetrySessionProtocol& session = parser.session(1);
    test::RecordingLogger listing;
    const auto points = GPXGenerator::extractTrackPoints(parser, session, std::nullopt, listing, test::exportFixtureClock());
    ASSERT_EQ(points.size(), kept.size());
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].latitude, kept[i]) << i;
    EXPECT_TRUE(listing.has("[DEBUG]   Skipped " + std::to_string(positions.size() - kept.size()) +
                            " GPS points too far from the fixes around them"));

    TextBlocks whole;
    GPXGenerator::writeGPX(whole, points, GPXGenerator::generateMetadata(session, std::nullopt), points.front().timestamp);
    test::RecordingLogger logger;
    const std::string out = dir.file("jumps.gpx");
    ASSERT_TRUE(GPXGenerator::exportSession(parser, session, out, logger, std::nullopt, test::exportFixtureClock()));
    EXPECT_TRUE(test::readText(out) == whole.text());
}
