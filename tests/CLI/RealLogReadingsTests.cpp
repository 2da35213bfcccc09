#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CLI/Exports.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "Generators/ExportFixtures.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

// Real logs whose readings once came out wrong: false fixes, impossible GPS
// statuses, headings below zero, and track times taken from the export.

namespace {

// A copy of a shared log that keeps the time it was written.
std::string copyOf(const fs::path& log, const test::TempDir& dir) {
    const std::string copy = dir.file(log.filename().string());
    fs::copy_file(log, copy);
    fs::last_write_time(copy, fs::last_write_time(log));
    return copy;
}

// A cut-down copy of a shared TLM log: the headers of one session (from
// `headers` up to its `dataStart`) followed by `each` records either side
// of the record at `offset`, so that a test reads only the records that
// show a fault.
std::string cutOf(const fs::path& log, std::size_t headers, std::size_t dataStart, std::size_t offset,
                  std::size_t each, const test::TempDir& dir) {
    constexpr std::size_t kRecord = 20;
    std::ifstream in(log, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t first = dataStart + ((offset - dataStart) / kRecord - each) * kRecord;
    const std::string cut = dir.file(log.stem().string() + "-cut.TLM");
    std::ofstream(cut, std::ios::binary) << bytes.substr(headers, dataStart - headers)
                                         << bytes.substr(first, 2 * each * kRecord);
    return cut;
}

struct TrackPoints {
    std::vector<std::pair<double, double>> positions;
    std::vector<std::string> times;
};

TrackPoints gpxPoints(const std::string& text) {
    TrackPoints points;
    static const std::regex point(R"re(<trkpt lat="([-0-9.]+)" lon="([-0-9.]+)">\s*(?:<ele>[^<]*</ele>\s*)?<time>([^<]*)</time>)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), point); it != std::sregex_iterator(); ++it) {
        points.positions.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
        points.times.push_back((*it)[3]);
    }
    return points;
}

double largestStep(const TrackPoints& points) {
    double largest = 0.0;
    for (std::size_t i = 1; i < points.positions.size(); ++i) {
        const auto [lat1, lon1] = points.positions[i - 1];
        const auto [lat2, lon2] = points.positions[i];
        largest = std::max(largest, GPSComputations::haversineDistance(lat1, lon1, lat2, lon2));
    }
    return largest;
}

// Runs korvessarc on a copy of the log with the options; the folder keeps its exports.
std::string runOn(const std::string& copy, std::vector<std::string> options) {
    options.insert(options.begin(), copy);
    const auto result = test::runProcess(test::korvessarcPath(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return result.output;
}

}  // namespace

// POST_124's first session: its headers end at 0xD8, and the location
// record at 0x1f85c repeats the GPS status before it (its "latitude" is the UTC
// 12:39:45.50), which once read as 12.66 degrees north between fixes at 54.67.
TEST(RealLogReadings, AStatusShapedLocationIsNoFixOnACutOfTheLog) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string cut = cutOf(shared / "realdata/tlm/POST_124.TLM", 0, 0xD8, 0x1f85c, 100, dir);
    const std::string out = runOn(cut, {"-g"});
    EXPECT_TRUE(test::contains(out, "Skipped 1 GPS points too far from the fixes around them")) << out;
    EXPECT_TRUE(test::contains(out, "Session 1: GPS: 51 records")) << out;
    const TrackPoints points = gpxPoints(test::readText(dir.file("POST_124-cut_session1.gpx")));
    EXPECT_EQ(points.positions.size(), 50u);
    EXPECT_LT(largestStep(points), 100.0);
    for (const auto& [latitude, longitude] : points.positions) ASSERT_NEAR(latitude, 54.67, 0.01);
}

// The whole log: 40 such records in two sessions, some two records apart.
TEST(RealLogReadings, StatusShapedLocationsAreNoFixes) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string log = copyOf(shared / "realdata/tlm/POST_124.TLM", dir);
    const std::string out = runOn(log, {"-g"});
    EXPECT_TRUE(test::contains(out, "GPS points too far from the fixes around them")) << out;
    for (int session : {1, 2}) {
        const TrackPoints points = gpxPoints(test::readText(dir.file("POST_124_session" + std::to_string(session) + ".gpx")));
        SCOPED_TRACE(session);
        ASSERT_GT(points.positions.size(), 6000u);
        EXPECT_LT(largestStep(points), 2000.0);
        for (const auto& [latitude, longitude] : points.positions) ASSERT_NEAR(latitude, 54.67, 0.1);
    }
}

// POST_429's second session (headers 0xC54C to 0xC66C): the GPS status at
// 0x2a928 and another 84 records later read 269 knots at a clock of 44:47,
// which once made the session's Max Speed 138.4 m/s.
TEST(RealLogReadings, ImpossibleGPSStatusesGiveNoSpeedOnACutOfTheLog) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string out = runOn(cutOf(shared / "realdata/tlm/POST_429.TLM", 0xC54C, 0xC66C, 0x2a928, 300, dir), {});
    EXPECT_TRUE(test::contains(out, "Speed: 269.1 knots (309.67 mph), Satellites: 27, UTC: 44:47:49.27")) << out;
    EXPECT_TRUE(test::contains(out, "Speed: 269.0 knots (309.56 mph), Satellites: 35, UTC: 44:47:46.65")) << out;
    // The real fastest and highest of these 600 records, not the statuses' 138 m/s and 87,000 m.
    EXPECT_TRUE(test::contains(out, "Session 1: GPS: 100 records, Max Speed: 30.0 m/s, Max Alt: 291.5 m,")) << out;
}

TEST(RealLogReadings, ImpossibleGPSStatusesGiveNoSpeed) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string out = runOn(copyOf(shared / "realdata/tlm/POST_429.TLM", dir), {});
    // The model never passed 35 m/s; the statuses with clocks like 44:47:49 said 138 to 308.
    static const std::regex maxSpeed(R"(\[SUMMARY\] Session (\d): GPS: \d+ records, Max Speed: ([0-9.]+) m/s)");
    int sessions = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), maxSpeed); it != std::sregex_iterator(); ++it) {
        ++sessions;
        EXPECT_LT(std::stod((*it)[2]), 35.0) << (*it)[0];
    }
    EXPECT_EQ(sessions, 5) << out;
}

TEST(RealLogReadings, FrSkyFixesWithNegativeHeadingsStayInTheTrack) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string out = runOn(copyOf(shared / "realdata/frsky/Flik-Wing-2025-04-12-134607.csv", dir), {"-g"});
    EXPECT_FALSE(test::contains(out, "invalid (0,0) coordinates")) << out;
    const std::string gpx = test::readText(dir.file("Flik-Wing-2025-04-12-134607_session1.gpx"));
    const TrackPoints points = gpxPoints(gpx);
    // Every row has a fix; 811 of them once went for a heading below zero.
    EXPECT_EQ(points.positions.size(), 8225u);
    EXPECT_LT(largestStep(points), 50.0);
    // Turned into compass directions; none is negative.
    EXPECT_EQ(gpx.find("<gpxtpx:course>-"), std::string::npos);
    // The rows' own date and time.
    ASSERT_FALSE(points.times.empty());
    EXPECT_EQ(points.times.front().substr(0, 10), "2025-04-12");
}

TEST(RealLogReadings, ALogExportsTheSameTrackWheneverItIsExported) {
    VELTRANA_REQUIRE_SHARED(shared);
    std::map<std::string, std::string> first;
    for (double minutes : {0.0, 1.0}) {
        test::TempDir dir;
        const std::string log = copyOf(shared / "realdata/tlm/GPS-Sample.TLM", dir);
        auto logger = std::make_shared<test::RecordingLogger>();
        auto parser = std::make_shared<TLMParser>(logger);
        parser->parseFile(log);
        const Instant now(systemTimeNow().secondsSince1970 + 60.0 * minutes);
        ASSERT_TRUE(cli::exportSessions(std::make_shared<TLMParserWrapper>(parser), log,
                                        cli::ExportSelection{false, true, true}, nullptr, *logger, [now] { return now; }));
        for (const char* name : {"GPS-Sample_session1.gpx", "GPS-Sample_session1.kml"}) {
            const std::string text = test::readText(dir.file(name));
            if (minutes == 0.0) {
                first[name] = text;
            } else {
                EXPECT_TRUE(text == first[name]) << name << " differs between two exports a minute apart";
            }
        }
    }
    const std::string& gpx = first["GPS-Sample_session1.gpx"];
    const TrackPoints points = gpxPoints(gpx);
    ASSERT_FALSE(points.times.empty());
    // The first fix lies 6 ticks after the status whose GPS clock reads
    // 17:07:11.30 and 3 before the one reading 17:07:11.40.
    EXPECT_EQ(points.times.front().substr(10), "T17:07:11.366Z");
    EXPECT_TRUE(test::contains(gpx, "    <time>" + points.times.front() + "</time>\n  </metadata>")) << gpx.substr(0, 900);
    const std::string& kml = first["GPS-Sample_session1.kml"];
    EXPECT_TRUE(test::contains(kml, "<begin>" + points.times.front() + "</begin>"));
    EXPECT_TRUE(test::contains(kml, "<end>" + points.times.back() + "</end>"));
    EXPECT_TRUE(test::contains(kml, "<when>" + points.times.front() + "</when>"));
}

// A FrSky log with a position and satellites but no speed column (rows of
// Flik-Wing-2025-04-12 without their GSpd column): no speed anywhere, never
// 0 kt, and its TLMX reads back without one.
TEST(RealLogReadings, AFrSkyLogWithoutASpeedColumnHasNoSpeed) {
    test::TempDir dir;
    const std::string log = dir.file("NoSpeed-2025-04-12-134607.csv");
    // A session needs ten rows over ten seconds: the first rows, a second apart.
    std::string text = "Date,Time,1RSS(dB),RxBt(V),Curr(A),GPS,Hdg(\xC2\xB0),Alt(m),Sats\n";
    for (int second = 0; second < 12; ++second) {
        text += "2025-04-12,13:46:" + std::to_string(10 + second) + ".920,-42,8.1,2.0,54.3572" +
                std::to_string(10 + second) + " -1.264146,19.50,0,11\n";
    }
    test::writeText(log, text);
    const std::string report = runOn(log, {});
    EXPECT_TRUE(test::contains(report, "GPS Status: Speed: n/a, Satellites: 11")) << report;
    EXPECT_FALSE(test::contains(report, "Speed: 0.0")) << report;
    EXPECT_FALSE(test::contains(report, "Max Speed")) << report;
    runOn(log, {"-c", "-g", "-t"});
    const std::string csv = test::readText(dir.file("NoSpeed-2025-04-12-134607_session1.csv"));
    ASSERT_TRUE(csv.starts_with("Time,Latitude,Longitude,GPS Altitude (m),Course (°),GPS Speed (km/h),Satellites,")) << csv;
    // Every row: the speed cell empty between the course and the satellites.
    EXPECT_GE(test::occurrences(csv, ",,11,"), 11u) << csv;
    EXPECT_EQ(test::occurrences(csv, ",0,11,"), 0u) << csv;
    EXPECT_FALSE(test::contains(test::readText(dir.file("NoSpeed-2025-04-12-134607_session1.gpx")), "<speed>"));
    // NaN is the TLMX's way of saying so: a missing speed would read back as 0 kt.
    const std::string tlmx = dir.file("NoSpeed-2025-04-12-134607_session1.tlmx");
    EXPECT_TRUE(test::contains(test::readText(tlmx), "speed=\"nan\""));
    const std::string readBack = runOn(tlmx, {});
    EXPECT_TRUE(test::contains(readBack, "GPS Status: Speed: n/a, Satellites: 11")) << readBack;
}

// GPS-Sample holds one GPS status of 680 knots (written twice, with 39
// satellites) among a flight's 70 at most: it is no maximum. POST_429
// session 4 climbs to 649.2 m over a minute: that is the flight's.
TEST(RealLogReadings, SummaryExtremesSkipALoneGlitchButNotAClimb) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string sample = runOn(copyOf(shared / "realdata/tlm/GPS-Sample.TLM", dir), {});
    EXPECT_TRUE(test::contains(sample, "[SUMMARY] Session 1: GPS: 7623 records, Max Speed: 36.2 m/s,"));
    const std::string climb = runOn(copyOf(shared / "realdata/tlm/POST_429.TLM", dir), {});
    EXPECT_TRUE(test::contains(climb, "Session 4: GPS: 2078 records, Max Speed: 31.9 m/s, Max Alt: 649.2 m,"));
}

// GPS-Sample's barometer reads 2,509.3 m at 40:56, -2,815.5 m at 40:58 and
// 2,176.5 m at 41:33 for a record or two, in a flight that stays under
// 130 m: no reading, so its session CSV holds the flight's altitudes only.
TEST(RealLogReadings, BarometerGlitchesAreNoCSVReading) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string copy = copyOf(shared / "realdata/tlm/GPS-Sample.TLM", dir);
    runOn(copy, {"-c"});
    std::ifstream csv(dir.file("GPS-Sample_session1.csv"));
    std::string header;
    ASSERT_TRUE(std::getline(csv, header));
    std::vector<std::string> titles;
    std::stringstream titleCells(header);
    for (std::string title; std::getline(titleCells, title, ',');) titles.push_back(title);
    const auto column = std::find(titles.begin(), titles.end(), "Baro Altitude (m)");
    ASSERT_NE(column, titles.end()) << header;
    std::size_t readings = 0;
    for (std::string line; std::getline(csv, line);) {
        std::vector<std::string> cells;
        std::stringstream lineCells(line);
        for (std::string cell; std::getline(lineCells, cell, ',');) cells.push_back(cell);
        const std::size_t at = static_cast<std::size_t>(column - titles.begin());
        if (at >= cells.size() || cells[at].empty()) continue;
        ++readings;
        const double metres = std::stod(cells[at]);
        EXPECT_TRUE(metres > -50.0 && metres < 200.0) << line;
    }
    EXPECT_GT(readings, 400u);
}

// Two fixes a receiver sends between the same pair of GPS statuses once
// shared one time metres apart; every track of every shared log now runs
// on in time wherever its position moves, and its KML says the same.
TEST(RealLogReadings, TrackTimesRunOnWhereverThePositionMoves) {
    VELTRANA_REQUIRE_SHARED(shared);
    std::size_t pairs = 0;
    for (const char* file : {"GPS-Sample.TLM", "POST_124.TLM", "POST_24.TLM", "POST_339.TLM", "POST_422.TLM",
                             "POST_429.TLM", "POST_474_1.TLM", "POST_474_2.TLM"}) {
        SCOPED_TRACE(file);
        test::TempDir dir;
        const std::string log = copyOf(shared / "realdata/tlm" / file, dir);
        auto logger = std::make_shared<test::RecordingLogger>();
        auto parser = std::make_shared<TLMParser>(logger);
        parser->parseFile(log);
        ASSERT_TRUE(cli::exportSessions(std::make_shared<TLMParserWrapper>(parser), log,
                                        cli::ExportSelection{false, true, false}, nullptr, *logger));
        std::size_t tracks = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() != ".gpx") continue;
            ++tracks;
            const TrackPoints points = gpxPoints(test::readText(entry.path().string()));
            for (std::size_t i = 1; i < points.times.size(); ++i) {
                if (points.positions[i] == points.positions[i - 1]) continue;
                ++pairs;
                EXPECT_LT(points.times[i - 1], points.times[i]) << entry.path().filename() << " point " << i;
            }
        }
        EXPECT_GT(tracks, 0u);
    }
    EXPECT_GT(pairs, 25000u);
}

// A FrSky log's signal minimums in the unit and direction of their columns:
// Bonanza's RSSI(dB) in dB; CRSF-2021-08-29's 1RSS/2RSS, magnitudes of dBm
// levels (29...111), at their weakest level; the long-range logs that write
// their levels as such unchanged. Its TLMX keeps the units.
TEST(RealLogReadings, SignalMinimumsAreTheWeakestReadingsInTheirColumnsUnits) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* log;
        const char* minimums;
    };
    const Case cases[] = {
        {"Bonanza-2025-03-20-144826.csv", "RX: 757 records, Min Signal A: 47 dB\n"},
        {"Seawind-2024-11-12-144301.csv", "RX: 42 records, Min Signal A: 63 dB\n"},
        {"CRSF-2021-08-29.csv", "RX: 3686 records, Min Signal A: -111 dBm, Min Signal B: -111 dBm\n"},
        {"Flik-Wing-2025-04-18-084257.csv", "RX: 126 records, Min Signal A: -126 dBm, Min Signal B: -42 dBm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        test::TempDir dir;
        const std::string log = copyOf(shared / "realdata/frsky" / c.log, dir);
        EXPECT_TRUE(test::contains(runOn(log, {"-t"}), c.minimums));
        const std::string tlmx = dir.file(fs::path(c.log).stem().string() + "_session1.tlmx");
        EXPECT_TRUE(test::contains(runOn(tlmx, {}), c.minimums));
    }
}

// The shared header and sensor files joined make one log of 18,869 link
// records, one of which holds a signal byte of 0x80 beside fields that are
// all markers: no reading, so no signal minimum and no -128 anywhere.
TEST(RealLogReadings, ASignalByteOf0x80IsNoReading) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::TempDir dir;
    const std::string joined = dir.file("Joined.TLM");
    test::writeText(joined, test::readText((shared / "realdata/tlm/HeaderData.bin").string()) +
                                test::readText((shared / "realdata/tlm/SensorData.bin").string()));
    const std::string report = runOn(joined, {"--dump-records"});
    EXPECT_TRUE(test::contains(report, "[SUMMARY] Session 1: RX: 18869 records\n")) << report.substr(0, 2000);
    EXPECT_FALSE(test::contains(report, "Min Signal"));
    EXPECT_FALSE(test::contains(report, "dBm_A: -128"));
    EXPECT_FALSE(test::contains(report, "RSSI: -128"));
}
