#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>
#include <string>

#include "Core/Support/WallClock.hpp"
#include "Generators/Common/TrackMetadataTime.hpp"
#include "Generators/ExportFixtures.hpp"
#include "Generators/GPX/GPXGenerator.hpp"

using namespace veltrana;

namespace {

// 2026-05-04T18:00:00Z: when the fixture logs were last written.
const Instant kWritten(1777917600.0);

GPSStatusData status(const std::string& timeUTC, std::uint8_t satellites = 8) {
    return test::exportFixtureStatus(10.0, satellites, 0, timeUTC);
}

std::string at(const TrackClock& clock, std::uint32_t ticks, const GPSStatusData* paired = nullptr) {
    return iso8601(clock.at(ticks, paired), true);
}

}  // namespace

TEST(TrackClock, AFixTakesItsStatusesGPSTimeCarriedByTheSessionClock) {
    const TrackClock clock({{1000, status("12:30:00.00")}, {1100, status("12:30:01.00")}}, 1500, kWritten);
    // Before the first status, between, and after the last: the session clock.
    EXPECT_EQ(at(clock, 900), "2026-05-04T12:29:59.000Z");
    EXPECT_EQ(at(clock, 1050), "2026-05-04T12:30:00.500Z");
    EXPECT_EQ(at(clock, 1500), "2026-05-04T12:30:05.000Z");
}

// A receiver often sends two fixes between the same pair of statuses, both
// paired with one of them: each takes the time the clock runs from the
// status before it to the one after it, wherever the session clock drifts.
TEST(TrackClock, FixesBetweenTwoStatusesTakeTheClockRunningFromOneToTheOther) {
    const GPSStatusData s1 = status("12:30:00.00"), s2 = status("12:30:00.20"), s3 = status("12:30:00.30");
    const TrackClock clock({{1000, s1}, {1013, s2}, {1026, s3}}, 1100, kWritten);
    EXPECT_EQ(at(clock, 1007, &s2), "2026-05-04T12:30:00.107Z");  // 7/13 of 0.2 s, to the millisecond below
    EXPECT_EQ(at(clock, 1013, &s2), "2026-05-04T12:30:00.200Z");
    EXPECT_EQ(at(clock, 1020, &s2), "2026-05-04T12:30:00.253Z");  // 7/13 of 0.1 s on
    for (std::uint32_t ticks = 900; ticks < 1100; ++ticks) {
        EXPECT_LT(clock.at(ticks).secondsSince1970, clock.at(ticks + 1).secondsSince1970) << ticks;
    }
}

// A status repeating the time of the one before it (or falling behind it)
// says nothing of when it was sent: the clock runs on past it.
TEST(TrackClock, AStatusWhoseTimeDoesNotRunOnAnchorsNothing) {
    const TrackClock clock({{1000, status("12:30:00.00")}, {1010, status("12:30:00.00")},
                            {1015, status("12:29:59.90")}, {1020, status("12:30:00.20")}},
                           1100, kWritten);
    EXPECT_EQ(at(clock, 1010), "2026-05-04T12:30:00.100Z");
    EXPECT_EQ(at(clock, 1015), "2026-05-04T12:30:00.150Z");
    for (std::uint32_t ticks = 990; ticks < 1030; ++ticks) {
        EXPECT_LT(clock.at(ticks).secondsSince1970, clock.at(ticks + 1).secondsSince1970) << ticks;
    }
}

TEST(TrackClock, StatusesOutOfTimeOrderGiveTheClockOfTheSameStatusesInOrder) {
    const TrackClock ordered({{1000, status("12:30:00.00")}, {1100, status("12:30:01.00")},
                              {1200, status("12:30:02.00")}},
                             1500, kWritten);
    const TrackClock shuffled({{1200, status("12:30:02.00")}, {1000, status("12:30:00.00")},
                               {1100, status("12:30:01.00")}},
                              1500, kWritten);
    for (std::uint32_t ticks : {900u, 1000u, 1050u, 1150u, 1200u, 1500u}) {
        EXPECT_EQ(at(shuffled, ticks), at(ordered, ticks)) << ticks;
    }
    EXPECT_EQ(at(shuffled, 1150), "2026-05-04T12:30:01.500Z");
}

// GPS-Sample holds one status with 57 satellites whose clock reads six
// hours on: it anchors nothing, and the track neither jumps six hours nor
// stops there.
TEST(TrackClock, AStatusWhoseTimePartsFromItsNeighboursIsAGlitch) {
    const TrackClock clock({{1000, status("12:30:00.00")}, {1010, status("12:30:00.10")},
                            {1020, status("18:39:00.00", 57)}, {1030, status("12:30:00.30")},
                            {1040, status("12:30:00.40")}},
                           1100, kWritten);
    EXPECT_EQ(at(clock, 1020), "2026-05-04T12:30:00.200Z");
    EXPECT_EQ(at(clock, 1100), "2026-05-04T12:30:01.000Z");
    // So is a glitch at the start; two statuses alone are both kept.
    const TrackClock first({{1000, status("18:39:00.00", 57)}, {1010, status("12:30:00.10")},
                            {1020, status("12:30:00.20")}},
                           1100, kWritten);
    EXPECT_EQ(at(first, 1000), "2026-05-04T12:30:00.000Z");
    const TrackClock two({{1000, status("12:30:00.00")}, {1010, status("12:30:05.00")}}, 1100, kWritten);
    EXPECT_EQ(at(two, 1005), "2026-05-04T12:30:02.500Z");
}

TEST(TrackClock, OnlyAStatusWithASetClockCounts) {
    // Before it sees satellites a receiver reports midnight or a clock it has
    // not set; an impossible clock is no reading at all.
    const TrackClock clock({{100, status("00:00:00.00", 0)},
                            {200, status("07:14:00.00", 3)},
                            {250, status("44:47:49.27")},
                            {300, status("07:14:02.50", 6)}},
                           400, kWritten);
    EXPECT_EQ(at(clock, 100), "2026-05-04T07:14:00.500Z");
    const GPSStatusData unset = status("00:00:00.00", 0);
    EXPECT_EQ(at(clock, 100, &unset), "2026-05-04T07:14:00.500Z");
    for (const char* time : {"44:47:49.27", "12:75:00.00", "12:00:61.00", "1A:00:00.00", "12:00"}) {
        EXPECT_FALSE(TrackClock::hasSetClock(status(time))) << time;
    }
    EXPECT_TRUE(TrackClock::hasSetClock(status("23:59:59.99")));
}

TEST(TrackClock, TheDateIsTheLogFilesUnlessThatEndsTheFlightAfterItWasWritten) {
    struct Case {
        const char* timeUTC;
        Instant written;
        const char* expected;
    };
    const Case cases[] = {
        // Flown the day the file was written.
        {"12:30:00.00", kWritten, "2026-05-04T12:30:00.000Z"},
        // Ending up to an hour after the file's time: a transmitter clock a little behind.
        {"18:30:00.00", kWritten, "2026-05-04T18:30:00.000Z"},
        // Flown late in the evening, the file written after midnight UTC.
        {"23:40:00.00", Instant(kWritten.secondsSince1970 - 18 * 3600 + 600), "2026-05-03T23:40:00.000Z"},
    };
    for (const Case& c : cases) {
        const TrackClock clock({{100, status(c.timeUTC)}}, 100, c.written);
        EXPECT_EQ(at(clock, 100), c.expected) << c.timeUTC;
    }
    // A flight across midnight goes on into the next day.
    const TrackClock midnight({{100, status("23:59:59.00")}, {300, status("00:00:01.00")}}, 400,
                              Instant(kWritten.secondsSince1970 + 86'400.0));
    EXPECT_EQ(at(midnight, 100), "2026-05-04T23:59:59.000Z");
    EXPECT_EQ(at(midnight, 300), "2026-05-05T00:00:01.000Z");
    EXPECT_EQ(at(midnight, 400), "2026-05-05T00:00:02.000Z");
}

TEST(TrackClock, ARowsOwnDateHoldsAndASessionWithoutAClockEndsWhenTheFileWasWritten) {
    GPSStatusData row;
    row.setClock(Instant(1491228000.25));  // 2017-04-03T14:00:00.25Z
    EXPECT_EQ(row.timeUTC, "14:00:00.25");
    const TrackClock dated({{500, row}}, 500, kWritten);
    EXPECT_EQ(at(dated, 500, &row), "2017-04-03T14:00:00.250Z");
    EXPECT_EQ(at(dated, 600), "2017-04-03T14:00:01.250Z");

    const TrackClock unset({{100, status("00:00:00.00", 0)}}, 2000, kWritten);
    EXPECT_EQ(at(unset, 2000), "2026-05-04T18:00:00.000Z");
    EXPECT_EQ(at(unset, 1000), "2026-05-04T17:59:50.000Z");
}

TEST(TrackClock, AGPXIsStampedWithItsFirstPointsTimeWhichIsItsFirstFixsGPSTime) {
    // The fixture's GPS clock starts at 12:30:00.00 UTC.
    test::TempDir dir;
    auto log = test::readExportFixtureTLM(dir.file("flight.tlm"), {test::exportFixtureFlightSession("Cub", 3)});
    test::RecordingLogger logger;
    const std::string out = dir.file("flight_session1.gpx");
    ASSERT_TRUE(GPXGenerator::exportSession(*log.wrapper, *log.wrapper->sessions()[0], out, logger, std::nullopt,
                                            [] { return kWritten; }));
    const std::string text = test::readText(out);
    EXPECT_NE(text.find("    <time>2026-05-04T12:30:00.000Z</time>\n  </metadata>"), std::string::npos) << text;
    const std::size_t point = text.find("<trkpt");
    ASSERT_NE(point, std::string::npos);
    EXPECT_EQ(text.find("<time>", point), text.find("<time>2026-05-04T12:30:00.000Z</time>", point));
}

// The clock read from a log's records, in one step or in two, whether the
// statuses come in time order or not, tells the times of the clock made
// from the same statuses given in time order.
TEST(TrackClock, ReadFromTheRecordsInOrderOrNotInOneStepOrTwoTellsTheSameTimes) {
    const std::vector<std::pair<std::uint32_t, GPSStatusData>> statuses = {
        {1000, status("23:59:58.00")}, {1100, status("00:00:00.00", 2)}, {1200, status("23:59:59.50")},
        {1200, status("23:59:59.60")}, {1300, status("00:00:01.00")},    {1450, status("00:00:02.50")},
    };
    const TrackClock expected(statuses, 1500, kWritten);
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "out of time order" : "in time order");
        test::ExportFixtureParser parser;
        parser.addSession(1, "Clock");
        std::vector<std::pair<std::uint32_t, GPSStatusData>> written = statuses;
        if (shuffled) std::swap(written[1], written[4]);
        for (const auto& [ticks, s] : written) {
            parser.add(ticks - 2, test::exportFixtureLocation(47.25, 8.5, 300.0, 0.0, 0.8));
            parser.add(ticks, s);
        }
        const TelemetrySessionProtocol& session = parser.session(1);
        const TrackClock oneStep(parser, session, 1500, kWritten);
        TrackClock twoSteps(parser, session, kWritten);
        twoSteps.finish(1500);
        for (const std::uint32_t ticks : {900u, 1000u, 1150u, 1200u, 1250u, 1300u, 1460u, 1500u}) {
            EXPECT_EQ(at(oneStep, ticks), at(expected, ticks)) << ticks;
            EXPECT_EQ(at(twoSteps, ticks), at(expected, ticks)) << ticks;
        }
    }
}

namespace {

// A clock fed status after status, as a writer streaming its track feeds
// it, asked for a fix every 7 ticks as soon as it can tell: the times it
// told early, and the clock once finished.
struct StreamedClock {
    std::vector<std::pair<std::uint32_t, Instant>> told;  // before the last status came
    std::vector<std::pair<std::uint32_t, Instant>> toldAtTheEnd;
    bool timesHold = false;
};

StreamedClock streamed(const std::vector<std::pair<std::uint32_t, GPSStatusData>>& statuses,
                       std::uint32_t lastFix, Instant written) {
    StreamedClock out;
    TrackClock::Streamed clock(written, lastFix);
    std::uint32_t next = statuses.front().first - 50;
    const auto ask = [&](std::vector<std::pair<std::uint32_t, Instant>>& into) {
        while (next <= lastFix) {
            const std::optional<Instant> time = clock.at(next);
            if (!time) return;
            into.emplace_back(next, *time);
            next += 7;
        }
    };
    for (const auto& [ticks, status] : statuses) {
        EXPECT_TRUE(clock.addStatus(ticks, status));
        ask(out.told);
    }
    clock.finish(lastFix);
    ask(out.toldAtTheEnd);
    EXPECT_GT(next, lastFix);  // every fix has its time once the clock is finished
    out.timesHold = clock.timesHold();
    return out;
}

}  // namespace

// Each time told before the last status came is the one the finished clock
// gives, to the bit; the day, guessed at the first of them, is checked.
TEST(TrackClock, TimesToldAsTheStatusesComeAreTheFinishedClocks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, GPSStatusData>> statuses;
        Instant written;
        bool dayGuessedRight;
        bool toldEarly = true;
    };
    std::vector<std::pair<std::uint32_t, GPSStatusData>> steady, glitches, midnight, evening, jump, unset;
    for (std::uint32_t i = 0; i < 200; ++i) {
        const std::uint32_t ticks = 1000 + i * 13;
        char time[16];
        std::snprintf(time, sizeof time, "12:30:%02u.%02u", (i * 13) / 100, (i * 13) % 100);
        steady.emplace_back(ticks, status(time));
        // Every ninth a glitch, every eleventh repeats the time before it.
        glitches.emplace_back(ticks, i % 9 == 4 ? status("18:39:00.00", 57) : status(time));
        if (i % 11 == 5) glitches.back().second = glitches[glitches.size() - 2].second;
        // From 23:59:55 on: past midnight after 5 s.
        const std::uint32_t hundredths = (86'395 * 100 + i * 13) % (86'400 * 100);
        std::snprintf(time, sizeof time, "%02u:%02u:%02u.%02u", hundredths / 360'000, hundredths / 6'000 % 60,
                      hundredths / 100 % 60, hundredths % 100);
        midnight.emplace_back(ticks, status(time));
        std::snprintf(time, sizeof time, "18:59:%02u.%02u", (i * 13) / 100, (i * 13) % 100);
        evening.emplace_back(ticks, status(time));
        // Half way the receiver's clock moves on by two hours, for good.
        std::snprintf(time, sizeof time, "%s:%02u.%02u", i < 100 ? "16:59" : "18:59", (i * 13) / 100, (i * 13) % 100);
        jump.emplace_back(ticks, status(time));
        unset.emplace_back(ticks, status("00:00:00.00", 0));
    }
    const Case cases[] = {
        {"steady", steady, kWritten, true},
        {"glitches", glitches, kWritten, true},
        {"across midnight", midnight, Instant(kWritten.secondsSince1970 + 7 * 3600.0), true},
        // Flown after the file was written by its clock: the day before, guessed at once.
        {"the day before", evening, Instant(kWritten.secondsSince1970 - 3600.0), true},
        // Only the statuses after the clock moved put the flight after the file's writing.
        {"a clock that moves", jump, Instant(kWritten.secondsSince1970 - 1800.0), false},
        // No clock at all: the last fix falls on the file's writing, told at the end.
        {"no clock", unset, kWritten, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t lastFix = c.statuses.back().first + 40;
        const StreamedClock got = streamed(c.statuses, lastFix, c.written);
        EXPECT_EQ(got.timesHold, c.dayGuessedRight);
        if (c.toldEarly) {
            EXPECT_GT(got.told.size(), 300u);  // most were told before the end
        } else {
            EXPECT_TRUE(got.told.empty());
        }
        EXPECT_FALSE(got.toldAtTheEnd.empty());
        if (!c.dayGuessedRight) continue;
        std::vector<std::pair<std::uint32_t, GPSStatusData>> all = c.statuses;
        const TrackClock whole(std::move(all), lastFix, c.written);
        for (const auto* told : {&got.told, &got.toldAtTheEnd}) {
            for (const auto& [ticks, time] : *told) {
                ASSERT_EQ(time.secondsSince1970, whole.at(ticks).secondsSince1970) << ticks;
            }
        }
    }
}

// A session with no set clock so far may be timed from the log's writing
// on the guess that none comes: right when none does and its last fix is
// the one guessed, else the times told do not hold.
TEST(TrackClock, TimesGuessedWithoutAClockHoldOnlyWhenNoneCame) {
    struct Case {
        const char* name;
        bool clockComes;
        std::uint32_t lastFix;
        bool holds;
    };
    const Case cases[] = {
        {"no clock", false, 5000, true},
        {"a clock at the end", true, 5000, false},
        {"another last fix", false, 5100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::uint32_t, GPSStatusData>> statuses;
        for (std::uint32_t ticks = 1000; ticks < 4900; ticks += 100) statuses.emplace_back(ticks, status("00:00:00.00", 0));
        if (c.clockComes) {
            for (std::uint32_t ticks : {4900u, 4950u, 4990u}) statuses.emplace_back(ticks, status("12:30:00.00"));
        }
        TrackClock::Streamed clock(kWritten, 5000);
        std::vector<std::pair<std::uint32_t, Instant>> told;
        for (const auto& [ticks, s] : statuses) {
            ASSERT_TRUE(clock.addStatus(ticks, s));
            EXPECT_FALSE(clock.at(ticks - 50));
            if (const std::optional<Instant> time = clock.atWithoutClock(ticks - 50)) told.emplace_back(ticks - 50, *time);
        }
        clock.finish(c.lastFix);
        EXPECT_EQ(clock.timesHold(), c.holds);
        ASSERT_GE(told.size(), 39u);
        const TrackClock whole(statuses, c.lastFix, kWritten);
        if (c.holds) {
            for (const auto& [ticks, time] : told) {
                EXPECT_EQ(time.secondsSince1970, whole.at(ticks).secondsSince1970) << ticks;
            }
        }
        // 2.5 s before the log was written, where the last fix is guessed at 5000.
        EXPECT_EQ(iso8601(told.back().second, true), "2026-05-04T17:59:57.500Z");
    }
}
