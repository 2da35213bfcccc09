/*
 * Exports sessions holding NaN and infinite GPS values through the GPX and KML generators and
 * checks what comes out. A fixture parser is filled with records, the generators write from it
 * into a temporary folder, and the text is read back and searched before the schema check. A
 * location needs two finite coordinates to count as a fix, while a bad altitude, course or speed
 * costs only that value. A session with no usable location must give no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "Generators/ExportFixtures.hpp"
#include "Generators/GPX/GPXGenerator.hpp"
#include "Generators/KML/KMLGenerator.hpp"

using namespace veltrana;

namespace {

// A session as a TLMX file with "nan" and "inf" in its GPS values reads.
void addNonFiniteFixSession(test::ExportFixtureParser& parser) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    parser.addSession(1, "Cub");
    // Of the five locations, those at 100, 200 and 500 have two finite coordinates and stay as
    // fixes.
    parser.add(100, test::exportFixtureLocation(47.25, 8.5, 412.0), 0)
        .add(105, test::exportFixtureStatus(10.0, 9, 0), 20)
        .add(200, test::exportFixtureLocation(47.2501, 8.5001, nan, inf, -inf), 40)
        .add(205, test::exportFixtureStatus(nan, 9, 0), 60)
        .add(300, test::exportFixtureLocation(nan, 8.5002, 413.0), 80)     // no position
        .add(400, test::exportFixtureLocation(47.2503, inf, 414.0), 100)   // no position
        .add(500, test::exportFixtureLocation(47.2504, 8.5004, 415.0, nan, nan), 120);
}

// The leading character ties each search to the start of a value, so the same letters inside a
// word do not count.
void expectNoNonFiniteText(const std::string& text) {
    // As a value stands: after a tag, a comma or a blank.
    for (const char* bad : {">nan", ">inf", ">-nan", ">-inf", ",nan", ",inf", ",-nan", ",-inf", " nan", " inf"}) {
        EXPECT_EQ(text.find(bad), std::string::npos) << bad;
    }
}

}  // namespace

TEST(NonFiniteFixExport, GPXAndKMLLeaveNonFiniteValuesOutAndStaySchemaValid) {
    test::TempDir dir;
    test::ExportFixtureParser parser;
    addNonFiniteFixSession(parser);
    test::RecordingLogger logger;
    const std::string gpx = dir.file("nonfinite.gpx");
    const std::string kml = dir.file("nonfinite.kml");
    ASSERT_TRUE(GPXGenerator::exportSession(parser, parser.session(1), gpx, logger, std::nullopt,
                                            test::exportFixtureClock()));
    ASSERT_TRUE(KMLGenerator::exportSession(parser, parser.session(1), kml, logger, std::nullopt,
                                            test::exportFixtureClock()));
    const std::string gpxText = test::readText(gpx);
    const std::string kmlText = test::readText(kml);
    expectNoNonFiniteText(gpxText);
    expectNoNonFiniteText(kmlText);
    // Three fixes; the second has neither elevation, course, HDOP nor speed.
    const std::string second = gpxText.substr(gpxText.find("<trkpt lat=\"47.25010000\""));
    // Cutting at the closing tag keeps later points out of the searches below. If the second point
    // were missing, substr would get npos and throw, failing the test.
    const std::string secondPoint = second.substr(0, second.find("</trkpt>"));
    EXPECT_EQ(secondPoint.find("<ele>"), std::string::npos);
    EXPECT_EQ(secondPoint.find("<hdop>"), std::string::npos);
    EXPECT_EQ(secondPoint.find("<extensions>"), std::string::npos);
    // The status at 205 has a NaN beside its 9 satellites, so one bad value must not cost the
    // record its good one.
    EXPECT_NE(secondPoint.find("<sat>9</sat>"), std::string::npos);

    auto gpxSchema = test::exportFixtureSchema("gpx.xsd");
    auto kmlSchema = test::exportFixtureSchema("kml22-with-gx/kml22gx.xsd");
    // The skip returns from the test, so it comes after the text checks, which need no schema.
    if (!gpxSchema || !kmlSchema) GTEST_SKIP() << "the shared schema folder is absent";
    EXPECT_EQ(test::xmllintComplaint(gpx, *gpxSchema), std::nullopt);
    EXPECT_EQ(test::xmllintComplaint(kml, *kmlSchema), std::nullopt);
}

TEST(NonFiniteFixExport, ASessionWithoutAFixWritesNoTrack) {
    test::TempDir dir;
    test::ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    // These coordinates are finite, yet the export must still find no GPS data, so this pair has
    // to be refused as a position too.
    parser.add(100, test::exportFixtureLocation(-0.10216667, 0.0, 0.0), 0)
        .add(200, test::exportFixtureLocation(std::numeric_limits<double>::quiet_NaN(), 8.5, 0.0), 20);
    test::RecordingLogger logger;
    const std::string gpx = dir.file("none.gpx");
    EXPECT_FALSE(GPXGenerator::exportSession(parser, parser.session(1), gpx, logger, std::nullopt,
                                             test::exportFixtureClock()));
    EXPECT_FALSE(std::filesystem::exists(gpx));
    EXPECT_TRUE(logger.has("[WARNING] Warning: No GPS data found in session 1"));
}
