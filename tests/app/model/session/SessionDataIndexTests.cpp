/*
 * Checks what is worked out from a parsed log before its sessions are shown: records grouped by
 * sensor, usable GPS, the sessions to select, durations and the home position. Typically a test
 * fills a fake parser, builds the index from it and passes both on, so the index has to be built
 * after the last record is added. Usable GPS is reached by two paths, the direct check and the
 * summary's pass, and the tests hold them to the same answer. One test goes through the FrSky
 * adapter and one through the TLM parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "model/session/SessionDataSummary.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "support/AppTestEnvironment.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Whether the session has usable GPS as the data summary's pass over its
// fixes settles it (the indexing of a log takes that answer instead of
// reading the fixes again); none when the summary read no fixes.
std::optional<bool> summarysGPSAnswer(const TelemetryParserProtocol& parser, const SessionDataIndex& index, int s) {
    const std::vector<const TelemetrySessionProtocol*> sessions = parser.sessions();
    SessionSummaryInputs inputs;
    inputs.sessions = sessions;
    inputs.parser = &parser;
    // Starts empty and is filled by reference, so a pass that read no fixes is told apart from one
    // that found them unusable.
    std::optional<bool> usable;
    computeSessionSummary(s, index.at(s), inputs, usable);
    return usable;
}

}  // namespace

TEST(SessionDataIndex, GroupsEachSessionsRecordsBySensorInDeliveryOrder) {
    SessionDataFakeParser parser;
    const int s1 = parser.addSession();
    parser.addSession();  // no records
    parser.add(s1, 0x20, 5, ESCData{});
    parser.add(s1, 0xFF, 6, RXTelemetryData{});
    // Tick 4 arrives after tick 5, so a grouping that sorted by clock would swap the two and fail
    // below.
    parser.add(s1, 0x20, 4, ESCData{});
    ConsoleLogger console;
    const SessionDataIndex index = buildSessionDataIndex(parser, console);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_TRUE(index.at(2).empty());
    const app::SessionRecords& esc = index.at(1).at(0x20);
    ASSERT_EQ(esc.size(), 2u);
    EXPECT_EQ(esc[0]->sessionTimestamp(), 5u);
    EXPECT_EQ(esc[1]->sessionTimestamp(), 4u);
    EXPECT_EQ(index.at(1).at(0xFF).size(), 1u);
    EXPECT_TRUE(console.output().contains("Built data index for 2 sessions"));
}

TEST(SessionDataIndex, GPSValidityFollowsCoordinateHDOPAndSatelliteRules) {
    // Every case has one fix at tick 100, with a satellite status at that tick, at tick 120 or not
    // at all.
    struct Case {
        const char* name;
        GPSLocationData fix;
        std::optional<GPSStatusData> statusSameTick;
        std::optional<GPSStatusData> statusOtherTick;
        bool valid;
    };
    // Ordered comparisons with NaN are false, so the limit has to reject an HDOP of 5.0 or more; a
    // test that accepts only values below 5.0 would turn this fix down.
    const double nan = std::nan("");
    // The limits 90 and -180 themselves are allowed, and an HDOP of 4.99 still passes where 5.0
    // does not. One or two satellites spoil a fix, while a count of 0 does not, and a status
    // counts only at the fix's own tick.
    const std::vector<Case> cases = {
        {"latitude 0", sessionDataFix(0.0, 8.0), {}, {}, false},
        {"longitude 0", sessionDataFix(47.0, 0.0), {}, {}, false},
        {"latitude exactly 90", sessionDataFix(90.0, 8.0), {}, {}, true},
        {"longitude exactly -180", sessionDataFix(47.0, -180.0), {}, {}, true},
        {"latitude beyond 90", sessionDataFix(90.5, 8.0), {}, {}, false},
        {"HDOP 4.99", sessionDataFix(47.0, 8.0, 4.99), {}, {}, true},
        {"HDOP 5.0", sessionDataFix(47.0, 8.0, 5.0), {}, {}, false},
        {"HDOP 0", sessionDataFix(47.0, 8.0, 0.0), {}, {}, true},
        {"HDOP not a number", sessionDataFix(47.0, 8.0, nan), {}, {}, true},
        {"2 satellites at the same tick", sessionDataFix(47.0, 8.0), sessionDataStatus(2), {}, false},
        {"1 satellite at the same tick", sessionDataFix(47.0, 8.0), sessionDataStatus(1), {}, false},
        {"0 satellites at the same tick", sessionDataFix(47.0, 8.0), sessionDataStatus(0), {}, true},
        {"2 satellites at another tick", sessionDataFix(47.0, 8.0), {}, sessionDataStatus(2), true},
    };
    for (const Case& c : cases) {
        SessionDataFakeParser parser;
        const int s = parser.addSession();
        parser.add(s, 0x16, 100, c.fix);
        if (c.statusSameTick) parser.add(s, 0x17, 100, *c.statusSameTick);
        if (c.statusOtherTick) parser.add(s, 0x17, 120, *c.statusOtherTick);
        ConsoleLogger console;
        const SessionDataIndex index = buildSessionDataIndex(parser, console);
        const std::map<int, bool> validity = computeSessionGPSValidity(parser, index, console);
        EXPECT_EQ(validity.at(s), c.valid) << c.name;
        EXPECT_TRUE(console.output().contains(QString("Session 1: GPS valid = %1").arg(c.valid ? "true" : "false")))
            << c.name;
        // Wrapped in an optional so that no answer at all fails too, even for a case that expects
        // false.
        EXPECT_EQ(summarysGPSAnswer(parser, index, s), std::optional<bool>(c.valid)) << c.name;
    }
}

TEST(SessionDataIndex, TheStatusOfAFixsTickIsFoundWhateverTheOrderTheStatusesCameIn) {
    // The statuses as delivered (tick, satellites); one fix at tick 100.
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> statuses;
        bool valid;
    };
    // Each answer hangs on the last status delivered for tick 100. With 2, then 8 satellites there
    // the fix is valid; with 8, then 1 it is not; statuses at 50, 90 or 120 have no say even when
    // low.
    const std::vector<Case> cases = {
        {"in clock order", {{90, 8}, {100, 2}, {120, 8}}, false},
        {"out of clock order", {{120, 8}, {100, 2}, {90, 8}}, false},
        {"out of order, none at the fix's tick", {{120, 2}, {90, 1}}, true},
        {"the last of a tick stands for it, in order", {{100, 8}, {100, 2}, {120, 8}}, false},
        {"the last of a tick stands for it, out of order", {{100, 2}, {50, 8}, {100, 8}}, true},
        {"the last of a tick stands for it, out of order, few", {{100, 8}, {50, 8}, {100, 1}}, false},
    };
    for (const Case& c : cases) {
        SessionDataFakeParser parser;
        const int s = parser.addSession();
        parser.add(s, 0x16, 100, sessionDataFix(47.0, 8.0));
        for (const auto& [tick, satellites] : c.statuses) parser.add(s, 0x17, tick, sessionDataStatus(satellites));
        ConsoleLogger console;
        const SessionDataIndex index = buildSessionDataIndex(parser, console);
        EXPECT_EQ(sessionHasUsableGPS(parser, index.at(s)), c.valid) << c.name;
        EXPECT_EQ(summarysGPSAnswer(parser, index, s), std::optional<bool>(c.valid)) << c.name;
    }
}

TEST(SessionDataIndex, FirstValidFixMakesTheSessionValidAndRXOnlySessionsAreNot) {
    SessionDataFakeParser parser;
    const int gps = parser.addSession();
    // A fix at 0, 0 and one that does not decode come first, so the search must carry on past both
    // to tick 30.
    parser.add(gps, 0x16, 10, sessionDataFix(0.0, 0.0));
    parser.add(gps, 0x16, 20, std::nullopt);  // does not decode
    parser.add(gps, 0x16, 30, sessionDataFix(47.0, 8.0));
    const int rxOnly = parser.addSession();
    parser.add(rxOnly, 0xFF, 10, RXTelemetryData{});
    ConsoleLogger console;
    const SessionDataIndex index = buildSessionDataIndex(parser, console);
    const auto validity = computeSessionGPSValidity(parser, index, console);
    EXPECT_TRUE(validity.at(gps));
    // at() demands an entry for a session that has no location record: it is false, not left out.
    EXPECT_FALSE(validity.at(rxOnly));
    EXPECT_EQ(index.at(rxOnly).size(), 1u);
}

TEST(SessionDataIndex, ShownSessionsAreTheRememberedOrFirstSessionWithRecordsAndTheMapFollowsUsableGPS) {
    const std::vector<int> sessions = {1, 2, 3, 4};
    // Sessions 2 and 4 have usable GPS, so whenever the grid's session has none the map falls back
    // to 2, the first that does.
    const std::map<int, bool> validity = {{1, false}, {2, true}, {3, false}, {4, true}};
    struct Case {
        std::optional<std::int64_t> stored;
        std::set<int> withRecords;
        std::optional<int> grid;
        std::optional<int> map;
    };
    const std::vector<Case> cases = {
        {3, {2, 3, 4}, 3, 2},                  // remembered session without GPS: the map takes the first with GPS
        {4, {2, 3, 4}, 4, 4},                  // remembered session with GPS: both follow it
        {1, {2, 3, 4}, 1, 2},                  // the pilot's choice wins even over an empty session
        {9, {2, 3, 4}, 2, 2},                  // a number the log lacks: the first session with records
        {std::nullopt, {3, 4}, 3, 2},          // empty sessions first: the grid skips them
        {std::nullopt, {4}, 4, 4},
        {std::nullopt, {}, std::nullopt, 2},   // no records anywhere: the grid keeps its session
    };
    for (const Case& c : cases) {
        const ShownSessionChoice choice = chooseShownSessions(sessions, validity, c.withRecords, c.stored);
        EXPECT_EQ(choice.gridSelectedSession, c.grid);
        EXPECT_EQ(choice.selectedMapSession, c.map);
    }
    // With no session known to have GPS the map gets none, rather than falling back to a session
    // without it.
    EXPECT_EQ(chooseShownSessions(sessions, {}, {}, 9).selectedMapSession, std::nullopt);
}

TEST(SessionDataIndex, DurationTextsUseFirstAndLastRecords) {
    // Ticks are hundredths of a second, listed as delivered: 0 to 5999 is 59.99 s and rounds to
    // 1:00, and 100 to 72600 is 725 s, shown as 12:05. For 3000, 100, 9000, 200 the last is before
    // the first, so 9000 - 100 = 8900 ticks give 89 s, or 1:29.
    struct Case {
        std::vector<std::uint32_t> ticks;
        const char* text;
    };
    const std::vector<Case> cases = {
        // The span as every other page writes it: rounded, not floored.
        {{}, "0:00"},
        {{0, 4500}, "0:45"},
        {{0, 5999}, "1:00"},
        {{0, 1392}, "0:14"},
        {{0, 6000}, "1:00"},
        {{100, 72600}, "12:05"},
        {{0, 366000}, "1:01:00"},
        {{0, 99999, 500}, "0:05"},          // the last delivered record counts, not the largest
        {{3000, 100, 9000, 200}, "1:29"},  // last before first: the span of smallest to largest
    };
    for (const Case& c : cases) {
        SessionDataFakeParser parser;
        const int s = parser.addSession();
        for (std::uint32_t t : c.ticks) parser.add(s, 0x20, t, ESCData{});
        const CachedSessionInfo info = makeCachedSessionInfo(nullptr, parser.getSessionRecords(s));
        EXPECT_EQ(info.duration, QString::fromUtf8(c.text));
        // No session object was passed, so there is no clock time to show and a dash takes its
        // place.
        EXPECT_EQ(info.actualTimeSpan, QStringLiteral("—"));
    }
}

TEST(SessionDataIndex, SessionInfoCountsSensorsAndFrSkySessionsShowTheirClockTime) {
    FrSkySession session;
    session.sessionNumber = 1;
    session.baseTimestamp = Instant(1717236000.0);  // 2024-06-01 10:00:00 UTC
    for (int i = 0; i < 3; ++i) {
        FrSkyRecord row;
        // The rows lie at 0, 65 and 130 s, which gives the 2:10 duration and the end at 10:02:10.
        row.absoluteTimestamp = session.baseTimestamp + i * 65.0;
        row.current = 12.0;
        row.rxVoltage = 5.0;
        session.records.push_back(row);
    }
    auto adapter = std::make_shared<FrSkyAdapter>(std::vector<FrSkySession>{session});
    const TelemetrySessionProtocol* wrapped = adapter->sessions().front();
    const CachedSessionInfo info = makeCachedSessionInfo(wrapped, adapter->getSessionRecords(1));
    EXPECT_EQ(info.actualTimeSpan, QStringLiteral("10:00:00 – 10:02:10"));  // tests run with TZ=UTC
    EXPECT_EQ(info.duration, QStringLiteral("2:10"));
    EXPECT_EQ(info.sensorCount, 2);
    // A session with a known start still shows the dash when it has no records to span.
    EXPECT_EQ(makeCachedSessionInfo(wrapped, {}).actualTimeSpan, QStringLiteral("—"));
}

TEST(SessionDataIndex, HomePositionSkipsZeroCoordinatesAndIsCachedOnSuccessOnly) {
    SessionDataFakeParser parser;
    const int s = parser.addSession();
    // One zero coordinate is enough for a fix to be passed over, even with a longitude of 12.5.
    parser.add(s, 0x16, 10, sessionDataFix(0.0, 12.5));
    parser.add(s, 0x16, 20, sessionDataFix(47.1, 8.2, 9.0));  // no HDOP check for home
    const int noFix = parser.addSession();
    parser.add(noFix, 0x16, 10, sessionDataFix(0.0, 0.0));
    ConsoleLogger console;
    const SessionDataIndex index = buildSessionDataIndex(parser, console);
    std::map<int, HomePosition> cache;
    EXPECT_EQ(getHomePosition(cache, &parser, index, s), (HomePosition{47.1, 8.2}));
    // The decode count proves the cache is used: the second call must return the same home without
    // reading a payload.
    const int decodes = parser.decodes;
    EXPECT_EQ(getHomePosition(cache, &parser, index, s), (HomePosition{47.1, 8.2}));
    EXPECT_EQ(parser.decodes, decodes);
    // The next three calls find no home: only zero coordinates, a session absent from the index,
    // and a null parser. They return nothing instead of throwing and leave no cache entry, so the
    // size stays 1.
    EXPECT_EQ(getHomePosition(cache, &parser, index, noFix), std::nullopt);
    EXPECT_EQ(getHomePosition(cache, &parser, index, 7), std::nullopt);
    EXPECT_EQ(getHomePosition(cache, nullptr, index, noFix), std::nullopt);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(SessionDataIndex, SyntheticFlightLogHasUsableGPSAndAHome) {
    const std::string path = (apptest::testHome() + "/flight.tlm").toStdString();
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 2.0}};
    const std::vector<synth::SessionTruth> truth = synth::writeFlightLog(path, options);
    auto tlm = std::make_shared<TLMParser>(makeQuietSessionDataLogger());
    tlm->parseFile(path);
    auto parser = std::make_shared<TLMParserWrapper>(tlm);
    ConsoleLogger console;
    const SessionDataIndex index = buildSessionDataIndex(*parser, console);
    ASSERT_EQ(index.size(), 1u);
    // The group sizes must add up to the session's record count, so a record dropped or put under
    // two sensors would show.
    std::size_t indexed = 0;
    for (const auto& [sensor, records] : index.at(1)) indexed += records.size();
    EXPECT_EQ(indexed, parser->getSessionRecords(1).size());
    EXPECT_TRUE(computeSessionGPSValidity(*parser, index, console).at(1));
    std::map<int, HomePosition> cache;
    const auto home = getHomePosition(cache, parser.get(), index, 1);
    ASSERT_TRUE(home);
    // The tolerance of 0.001 degrees is about 111 m in latitude, so the home need not match the
    // generator's position exactly.
    EXPECT_NEAR(home->lat, truth[0].homeLatitude, 0.001);
    EXPECT_NEAR(home->lon, truth[0].homeLongitude, 0.001);
}
