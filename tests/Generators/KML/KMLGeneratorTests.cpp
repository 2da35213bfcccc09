/*
 * Exports single sessions through KMLGenerator and checks the files that land on disk. Logs are
 * read from fixture TLM bytes or assembled record by record in a fixture parser, and each test
 * works in its own temporary directory. The documents are compared with a golden file, searched
 * for exact fragments, validated against the schema, or matched with the same track built in
 * memory. Exports whose text is compared pass the fixture clock, because point times appear in the
 * document.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/Support/AtomicFileWriter.hpp"
#include "Generators/ExportFixtures.hpp"
#include "Generators/KML/KMLGenerator.hpp"

using namespace veltrana;
using test::ExportFixtureParser;
using test::exportFixtureLocation;
using test::exportFixtureStatus;

namespace {

// Validates against the KML 2.2 schema from the shared folder. Without it
// the test shows as skipped, so that a document nobody validated is seen; the
// test's other checks still run and still fail it.
void expectValidKML(const std::string& path) {
    auto schema = test::exportFixtureSchema("kml22/ogckml22.xsd");
    // GTEST_SKIP returns from the enclosing function, so it needs a void one, and here it leaves
    // only this helper, not the calling test.
    if (!schema) GTEST_SKIP() << "../shared is absent: the KML schema check of " << path << " skipped";
    EXPECT_EQ(test::xmllintComplaint(path, *schema), std::nullopt);
}

using test::occurrences;

}  // namespace

TEST(KMLGenerator, GoldenDocumentIsValidKML) {
    test::TempDir dir;
    auto log = test::readExportFixtureTLM(dir.file("golden.TLM"),
                                          {test::exportFixtureFlightSession("Cub & <Co>", 3)});
    test::RecordingLogger logger;
    const std::string out = dir.file("golden_session1.kml");
    ASSERT_TRUE(KMLGenerator::exportSession(*log.wrapper, *log.wrapper->sessions()[0], out, logger, std::nullopt,
                                            test::exportFixtureClock()));
    test::expectMatchesGolden(test::readText(out), "session.kml");
    EXPECT_TRUE(logger.has("[INFO] Generating KML file for session 1..."));
    expectValidKML(out);
}

TEST(KMLGenerator, OnePointGivesOneCoordinateAndOnlyTheStartPlacemark) {
    test::TempDir dir;
    ExportFixtureParser parser;
    parser.addSession(1, "Cub <One>", "Helicopter");
    // The location and the status share timestamp 100, so one track point carries both: the
    // status's 10.0 and 11 come back below as its speed and satellites.
    parser.add(100, exportFixtureLocation(47.25, 8.5, 412.36), 0).add(100, exportFixtureStatus(10.0, 11, 0), 20);
    test::RecordingLogger logger;
    const std::string out = dir.file("one.kml");
    ASSERT_TRUE(KMLGenerator::exportSession(parser, parser.session(1), out, logger, std::nullopt,
                                            test::exportFixtureClock()));
    const std::string text = test::readText(out);
    // Longitude comes before latitude, both with eight decimals, and the altitude is rounded to
    // one: 412.36 becomes 412.4.
    EXPECT_EQ(occurrences(text, "8.50000000,47.25000000,412.4"), 2u);  // the path and the start point
    EXPECT_EQ(occurrences(text, "<Placemark>"), 2u);
    EXPECT_NE(text.find("<name>Session 1 - Cub &lt;One&gt;</name>"), std::string::npos);
    EXPECT_NE(text.find("<description>Flight start point\nSpeed: 10.0 knots\nSatellites: 11\n"
                        "Time: 2026-05-04T12:00:00.000Z</description>"),
              std::string::npos);
    // With a single point the start is also the end, so the two placemarks counted above are the
    // path and the start.
    EXPECT_EQ(text.find("Flight end point"), std::string::npos);
    expectValidKML(out);
}

TEST(KMLGenerator, WithoutGPSNoFileIsWrittenAndAnUnwritableDestinationFails) {
    test::TempDir dir;
    ExportFixtureParser parser;
    parser.addSession(5, "Cub");
    // An ESC record alone gives the session data but no position, which is the case that returns
    // false with a warning instead of throwing.
    parser.add(100, ESCData{});
    test::RecordingLogger logger;
    EXPECT_FALSE(KMLGenerator::exportSession(parser, parser.session(5), dir.file("none.kml"), logger));
    EXPECT_TRUE(logger.has("[WARNING] Warning: No GPS data found in session 5"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.kml")));

    // With one location the same session has a track, so this export gets as far as the
    // destination. That lies under "plain", a regular file, where no directory entry can be made.
    parser.add(200, exportFixtureLocation(47.25, 8.5, 412.36));
    test::writeText(dir.file("plain"), "x");
    EXPECT_THROW(KMLGenerator::exportSession(parser, parser.session(5), dir.file("plain") + "/t.kml", logger),
                 FileWriteError);
    // Only "plain" may remain: the failed export must leave neither a partial nor a temporary file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(KMLGenerator, ATrackStreamedAcrossBlocksIsTheDocumentBuiltWhole) {
    test::TempDir dir;
    ExportFixtureParser parser;
    test::addExportFixtureTrack(parser, 1, 40000, false);
    test::addExportFixtureTrack(parser, 2, 40000, true);  // out of time order: read as lists
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        const TelemetrySessionProtocol& session = parser.session(number);
        const auto points = GPSExtractor::extractTrackPoints(parser, session, std::nullopt, test::exportFixtureClock());
        TextBlocks whole;
        KMLGenerator::writeKML(whole, points, GeneratorMetadata(session, std::nullopt));
        // The track must outgrow one block, or the comparison below would never cross a block
        // boundary.
        ASSERT_GT(whole.text().size(), TextBlocks::kBlockSize);

        test::RecordingLogger logger;
        const std::string out = dir.file("track" + std::to_string(number) + ".kml");
        ASSERT_TRUE(KMLGenerator::exportSession(parser, session, out, logger, std::nullopt, test::exportFixtureClock()));
        // EXPECT_TRUE on the comparison keeps a mismatch from printing both large documents, as
        // EXPECT_EQ would.
        EXPECT_TRUE(test::readText(out) == whole.text());
        EXPECT_NE(logger.lines.back().find(std::to_string(points.size()) + " points)"), std::string::npos);
    }
}
