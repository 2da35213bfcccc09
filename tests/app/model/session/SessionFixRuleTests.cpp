#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "Generators/GPX/GPXGenerator.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/session/SessionDataSummary.hpp"
#include "model/support/SummaryFormatting.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A row of the GPS location's summary; nullptr when the session has none.
const ParameterSummary* locationRow(const SessionDataSummary& summary, const char* internalName) {
    const SensorSummary* location = summaryFor(summary, "GPS_LOC");
    return location ? rowFor(*location, internalName) : nullptr;
}

SessionDataSummary summarise(const TelemetryParserProtocol& parser, const SessionDataIndex& index, int session) {
    const std::vector<const TelemetrySessionProtocol*> sessions = parser.sessions();
    SessionSummaryInputs inputs;
    inputs.sessions = sessions;
    inputs.parser = &parser;
    return computeSessionSummary(session, index, inputs);
}

// A flight north at a few metres a second, a fix a second, with a status
// each second; the location at `jumpAt` lies 4,600 km away (a status's
// bytes read as a position, as a real log has it).
void addFlightWithAJump(SessionDataFakeParser& parser, int session, int fixes, int jumpAt, double hdop = 1.0) {
    for (int i = 0; i < fixes; ++i) {
        const std::uint32_t ticks = 100 + 100 * static_cast<std::uint32_t>(i);
        const double latitude = i == jumpAt ? 12.7 : 54.67 + i * 0.00005;
        parser.add(session, 0x16, ticks, sessionDataFix(latitude, 9.6, i == jumpAt ? 1.0 : hdop, 100.0 + i));
        parser.add(session, 0x17, ticks + 2, sessionDataStatus(9));
    }
}

}  // namespace

// The summary's GPS rows count and range over the fixes the track keeps:
// a location 4,600 km off between good fixes is no position, no altitude
// and no course, though its own position is on the globe.
TEST(SessionFixRule, TheSummaryLeavesOutALocationThatJumpsAwayBetweenGoodFixes) {
    SessionDataFakeParser parser;
    const int s = parser.addSession();
    addFlightWithAJump(parser, s, 9, 4);
    ConsoleLogger console;
    const SessionDataIndex index = buildSessionDataIndex(parser, console);
    const SessionDataSummary summary = summarise(parser, index, s);
    struct Row {
        const char* name;
        double min;
        double max;
    };
    const Row rows[] = {{"GPS_LOC.latitude", 54.67, 54.67 + 8 * 0.00005},
                        {"GPS_LOC.longitude", 9.6, 9.6},
                        {"GPS_LOC.altitude", 100.0, 108.0},
                        {"GPS_LOC.course", 90.0, 90.0}};
    for (const Row& expected : rows) {
        const ParameterSummary* row = locationRow(summary, expected.name);
        ASSERT_TRUE(row) << expected.name;
        EXPECT_EQ(row->updateCount, 8) << expected.name;
        EXPECT_EQ(row->minValue, formatSummaryValue(expected.min)) << expected.name;
        EXPECT_EQ(row->maxValue, formatSummaryValue(expected.max)) << expected.name;
    }
    EXPECT_TRUE(sessionHasUsableGPS(parser, index.at(s)));
}

// A session whose only precise location is a jump has no usable GPS: the
// track keeps no point there, so neither the map nor the session list may
// offer one.
TEST(SessionFixRule, AJumpIsNoUsableFixWhateverItsPrecision) {
    SessionDataFakeParser parser;
    const int s = parser.addSession();
    addFlightWithAJump(parser, s, 7, 3, 9.0);  // the good fixes too imprecise to count
    ConsoleLogger console;
    const SessionDataIndex index = buildSessionDataIndex(parser, console);
    EXPECT_FALSE(sessionHasUsableGPS(parser, index.at(s)));
}

namespace {

struct SharedLog {
    std::string name;
    std::shared_ptr<TelemetryParserProtocol> parser;
};

std::vector<SharedLog> sharedGPSLogs(const std::filesystem::path& root) {
    std::vector<SharedLog> logs;
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    for (const auto& entry : std::filesystem::directory_iterator(root / "tlm")) {
        if (entry.path().extension() != ".TLM") continue;
        auto tlm = std::make_shared<TLMParser>(logger);
        tlm->parseFile(entry.path().string());
        logs.push_back({entry.path().filename().string(), std::make_shared<TLMParserWrapper>(tlm)});
    }
    const FrSkyMappingConfig mapping =
        FrSkyMappingConfig::load(ResourceLocator::sourceTreePath(FrSkyMappingConfig::kFileName));
    for (const auto& entry : std::filesystem::directory_iterator(root / "frsky")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".csv") continue;
        try {
            FrSkyParser reader(logger, mapping);
            logs.push_back({entry.path().filename().string(),
                            std::make_shared<FrSkyAdapter>(reader.parse(entry.path().string()))});
        } catch (const std::exception&) {
            // A file the reader refuses has no sessions to compare.
        }
    }
    std::sort(logs.begin(), logs.end(), [](const SharedLog& a, const SharedLog& b) { return a.name < b.name; });
    return logs;
}

// Each extreme of a summary row is one of the values the track's points carry.
void expectExtremesAmong(const ParameterSummary& row, const std::set<QString>& trackValues) {
    if (!row.minValue) return;
    EXPECT_TRUE(trackValues.count(*row.minValue)) << row.internalName.toStdString() << " min " << row.minValue->toStdString();
    EXPECT_TRUE(trackValues.count(*row.maxValue)) << row.internalName.toStdString() << " max " << row.maxValue->toStdString();
}

}  // namespace

// On every shared log the data summary's positions are the GPX track's: it
// counts one position per track point, each extreme is a point's, and a
// session has usable GPS exactly when its track has points.
TEST(SessionFixRule, TheSummaryAndTheUsableGPSFlagAgreeWithTheGPXTrackOnSharedLogs) {
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    const std::filesystem::path root = std::filesystem::path(shared ? shared : VELTRANA_SHARED_DIR) / "realdata";
    if (!std::filesystem::exists(root / "tlm")) GTEST_SKIP() << "real logs absent";
    std::size_t sessionsWithTracks = 0;
    for (const SharedLog& log : sharedGPSLogs(root)) {
        ConsoleLogger console;
        const SessionDataIndex index = buildSessionDataIndex(*log.parser, console);
        OutputLogger quiet;
        quiet.suppressStdout = true;
        for (const TelemetrySessionProtocol* session : log.parser->sessions()) {
            const int number = session->sessionNumber();
            SCOPED_TRACE(log.name + " session " + std::to_string(number));
            const std::vector<GPXGenerator::TrackPoint> points =
                GPXGenerator::extractTrackPoints(*log.parser, *session, std::nullopt, quiet);
            EXPECT_EQ(sessionHasUsableGPS(*log.parser, index.at(number)), !points.empty());
            const SessionDataSummary summary = summarise(*log.parser, index, number);
            const ParameterSummary* latitude = locationRow(summary, "GPS_LOC.latitude");
            if (points.empty()) {
                EXPECT_TRUE(!latitude || latitude->updateCount == 0);
                continue;
            }
            ++sessionsWithTracks;
            ASSERT_TRUE(latitude);
            EXPECT_EQ(latitude->updateCount, static_cast<int>(points.size()));
            std::set<QString> latitudes;
            std::set<QString> longitudes;
            std::set<QString> elevations;
            for (const GPXGenerator::TrackPoint& point : points) {
                latitudes.insert(formatSummaryValue(point.latitude));
                longitudes.insert(formatSummaryValue(point.longitude));
                if (point.elevation) elevations.insert(formatSummaryValue(*point.elevation));
            }
            expectExtremesAmong(*latitude, latitudes);
            expectExtremesAmong(*locationRow(summary, "GPS_LOC.longitude"), longitudes);
            expectExtremesAmong(*locationRow(summary, "GPS_LOC.altitude"), elevations);
        }
    }
    EXPECT_GT(sessionsWithTracks, 10u);
}
