#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Core/Support/WallClock.hpp"
#include "Generators/Common/TrackMetadataTime.hpp"
#include "Generators/ExportFixtures.hpp"
#include "Generators/GPX/GPXGenerator.hpp"

using namespace veltrana;

namespace {

// 2026-05-04T13:07:07.250Z: the first point of a track anchored at export.
const Instant kFirstPoint(1777900027.25);

struct MetadataTimeCase {
    std::optional<std::string> timeUTC;
    std::optional<std::string> logDate;
    std::string expected;
};

}  // namespace

TEST(TrackMetadataTime, TheGPSClockOnTheLogsDateElseTheFirstPoint) {
    const MetadataTimeCase cases[] = {
        // The GPS time of day on the log's date.
        {"12:30:00.00", "20250301", "2025-03-01T12:30:00.000Z"},
        {"23:59:59.99", "20241231", "2024-12-31T23:59:59.990Z"},
        {"06:05:04", "20250301", "2025-03-01T06:05:04.000Z"},
        // A log without a date (or an unreadable one): the first point's date.
        {"12:30:00.00", std::nullopt, "2026-05-04T12:30:00.000Z"},
        {"12:30:00.00", "20251345", "2026-05-04T12:30:00.000Z"},
        // No usable GPS time: the first point's time, as it is.
        {std::nullopt, "20250301", "2026-05-04T13:07:07.250Z"},
        {"25:00:00.00", "20250301", "2026-05-04T13:07:07.250Z"},
        {"garbage", std::nullopt, "2026-05-04T13:07:07.250Z"},
    };
    for (const MetadataTimeCase& c : cases)
        EXPECT_EQ(iso8601(trackMetadataTime(c.timeUTC, c.logDate, kFirstPoint), true), c.expected)
            << c.timeUTC.value_or("-") << " on " << c.logDate.value_or("-");
}

TEST(TrackMetadataTime, AGPXOfADatedLogIsStampedWithItsFirstGPSTime) {
    // The fixture's GPS clock starts at 12:30:00.00 UTC; the file name gives
    // the date; the track points stay anchored at the export.
    test::TempDir dir;
    auto log = test::readExportFixtureTLM(dir.file("flight20250301.tlm"), {test::exportFixtureFlightSession("Cub", 3)});
    ASSERT_EQ(log.wrapper->fileDate(), "20250301");
    test::RecordingLogger logger;
    const std::string out = dir.file("flight_session1.gpx");
    ASSERT_TRUE(GPXGenerator::exportSession(*log.wrapper, *log.wrapper->sessions()[0], out, logger, std::nullopt,
                                            test::exportFixtureClock()));
    const std::string text = test::readText(out);
    EXPECT_NE(text.find("<metadata>"), std::string::npos);
    EXPECT_NE(text.find("    <time>2025-03-01T12:30:00.000Z</time>\n  </metadata>"), std::string::npos) << text;
}

TEST(TrackMetadataTime, TheFirstStatusWithASetClockAndSatellitesGivesTheTime) {
    // Before it sees satellites a receiver reports midnight or a clock it
    // has not set; the first status with four satellites and a time counts.
    test::ExportFixtureParser parser;
    parser.addSession(1, "Cub");
    parser.add(100, test::exportFixtureStatus(0.0, 0, 0, "00:00:00.00"))
        .add(200, test::exportFixtureStatus(0.0, 3, 0, "07:14:00.00"))
        .add(300, test::exportFixtureStatus(5.0, 6, 0, "07:14:02.50"))
        .add(400, test::exportFixtureStatus(5.0, 7, 0, "07:14:03.50"));
    EXPECT_EQ(iso8601(trackMetadataTime(parser, *parser.sessions()[0], kFirstPoint), true),
              "2026-05-04T07:14:02.500Z");

    test::ExportFixtureParser silent;
    silent.addSession(1, "Cub");
    silent.add(100, test::exportFixtureStatus(0.0, 2, 0, "07:14:00.00"));
    EXPECT_EQ(trackMetadataTime(silent, *silent.sessions()[0], kFirstPoint), kFirstPoint);
}
