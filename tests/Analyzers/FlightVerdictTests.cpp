// The one decision over all methods: short gaps bridged, lone blips dropped,
// fallbacks only without clean readings, standing still ends a flight, and a
// session without readable data is "cannot tell".
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Analyzers/FlightDetectionReport.hpp"
#include "Analyzers/FlightVerdict.hpp"
#include "Analyzers/AnalyzerTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using Intervals = std::vector<FlightInterval>;

FlightInterval span(double start, double end) { return {start, end - start}; }

TimedSamples everyTenthOfASecond(double from, double to, double value) {
    TimedSamples samples;
    for (double t = from; t < to - 1e-9; t += 0.1) samples.push_back({t, value});
    return samples;
}

TEST(FlightVerdict, GapsUpToTheMergeGapAreOneFlight) {
    struct Case {
        double gap;
        std::size_t flights;
    };
    for (const Case& c : {Case{0.0, 1}, Case{5.2, 1}, Case{9.0, 1}, Case{kFlightMergeGapSeconds, 1},
                          Case{kFlightMergeGapSeconds + 0.1, 2}, Case{15.8, 2}, Case{57.0, 2}}) {
        SCOPED_TRACE(c.gap);
        const Intervals merged = mergeCloseIntervals({span(10, 100), span(100 + c.gap, 200)}, kFlightMergeGapSeconds);
        ASSERT_EQ(merged.size(), c.flights);
        EXPECT_EQ(merged.front().startTime, 10.0);
        EXPECT_DOUBLE_EQ(merged.back().endTime(), 200.0);
    }
}

TEST(FlightVerdict, ShortIntervalIsAFlightOnlyWhenAnotherMethodAgrees) {
    const Intervals own{span(10, 10.9), span(50, 53), span(100, 100 + kShortestLoneFlightSeconds)};
    const Intervals other{span(52, 60)};
    EXPECT_EQ(dropLoneShortIntervals(own, {}, kShortestLoneFlightSeconds),
              (Intervals{span(100, 100 + kShortestLoneFlightSeconds)}));
    EXPECT_EQ(dropLoneShortIntervals(own, {&other}, kShortestLoneFlightSeconds),
              (Intervals{span(50, 53), span(100, 100 + kShortestLoneFlightSeconds)}));
}

TEST(FlightVerdict, GroundSpeedFlightEndsAtAHoleInTheReadings) {
    TimedSamples speeds = everyTenthOfASecond(0, 10, 0.0);
    for (const TimedSample& s : everyTenthOfASecond(10, 60, 12.0)) speeds.push_back(s);
    // The log pauses for 40 s; it resumes with the model on the ground.
    for (const TimedSample& s : everyTenthOfASecond(100, 110, 0.0)) speeds.push_back(s);
    const Intervals flights = groundSpeedFlightIntervals(speeds, 10);
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_NEAR(flights[0].startTime, 10.4, 0.05);  // the mean of 10 readings passes 5 m/s
    EXPECT_NEAR(flights[0].endTime(), 59.9, 0.05);  // the last reading before the hole

    const Intervals still = standingStillSpans(speeds, 10);
    ASSERT_EQ(still.size(), 1u);  // the 9.9 s after the pause is too short, the first 9.9 s too
    EXPECT_NEAR(still[0].startTime, 0.0, 0.05);
    EXPECT_TRUE(standingStillSpans(everyTenthOfASecond(0, 9.5, 0.0), 10).empty());
}

TEST(FlightVerdict, MethodIntervalsAreCutWhereTheirReadingsHaveAHole) {
    // Readings twice a second, none between 785 s and 1000 s (as in a
    // real FrSky log); the method's rolling mean carried the flight across.
    std::vector<double> times;
    for (double t = 400; t <= 785; t += 0.5) times.push_back(t);
    for (double t = 1000; t <= 1100; t += 0.5) times.push_back(t);
    const Intervals cut = cutAtReadingHoles({span(418.9, 1005.6), span(1030, 1090)}, times, 10);
    // After the hole the stale window refills by 1004.5 s: 1.1 s are left
    // of the interval, too little to keep.
    EXPECT_EQ(cut, (Intervals{span(418.9, 785), span(1030, 1090)}));
    // A dropout inside a flight: the interval goes on once the window refills.
    std::vector<double> dropout;
    for (double t = 0; t <= 300; t += 0.1) {
        if (t < 100 || t > 106) dropout.push_back(t);
    }
    const Intervals resumed = cutAtReadingHoles({span(10, 290)}, dropout, 10);
    ASSERT_EQ(resumed.size(), 2u);
    EXPECT_NEAR(resumed[0].endTime(), 100.0, 0.05);
    EXPECT_NEAR(resumed[1].startTime, 107.0, 0.1);
    EXPECT_EQ(mergeCloseIntervals(resumed, kFlightMergeGapSeconds).size(), 1u);
}

// A gap between flights is bridged the same way after a landing as before
// a takeoff: up to the merge gap always, up to the moving gap only where the
// GPS watched it and never saw the model rest.
TEST(FlightVerdict, GapsAreBridgedAfterALandingAsBeforeATakeoff) {
    struct Case {
        const char* name;
        Intervals intervals;
        GroundWatch watch;
        Intervals bridged;
    };
    const Intervals watchedAll{span(0, 400)};
    const std::vector<Case> cases{
        {"a short gap after the flight", {span(100, 200), span(210, 215)}, {}, {span(100, 215)}},
        {"a short gap before the flight", {span(85, 90), span(100, 200)}, {}, {span(85, 200)}},
        {"18 s of hovering after the flight, watched, no rest", {span(100, 200), span(218, 224.7)},
         {watchedAll, {}, {}, {}}, {span(100, 224.7)}},
        {"18 s of moving before the flight, watched, no rest", {span(75.3, 82), span(100, 200)},
         {watchedAll, {}, {}, {}}, {span(75.3, 200)}},
        {"18 s after a landing with a rest in it", {span(100, 200), span(218, 224.7)},
         {watchedAll, {span(203, 212)}, {}, {}}, {span(100, 200), span(218, 224.7)}},
        {"18 s before a takeoff with a rest in it", {span(75.3, 82), span(100, 200)},
         {watchedAll, {span(88, 92)}, {}, {}}, {span(75.3, 82), span(100, 200)}},
        {"18 s the GPS did not watch", {span(100, 200), span(218, 224.7)},
         {{span(0, 205), span(215, 400)}, {}, {}, {}}, {span(100, 200), span(218, 224.7)}},
        {"a gap longer than the moving gap", {span(100, 200), span(200 + kLongestMovingGapSeconds + 0.1, 260)},
         {watchedAll, {}, {}, {}}, {span(100, 200), span(200 + kLongestMovingGapSeconds + 0.1, 260)}},
        {"exactly the moving gap", {span(100, 200), span(200 + kLongestMovingGapSeconds, 260)},
         {watchedAll, {}, {}, {}}, {span(100, 260)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridgeGaps(c.intervals, c.watch), c.bridged);
    }
}

TEST(FlightVerdict, ARestIsAFewSecondsStillAndTheWatchEndsAtAHole) {
    TimedSamples speeds = everyTenthOfASecond(0, 20, 8.0);
    for (const TimedSample& s : everyTenthOfASecond(20, 25, 0.1)) speeds.push_back(s);    // 5 s at rest
    for (const TimedSample& s : everyTenthOfASecond(25, 40, 8.0)) speeds.push_back(s);
    for (const TimedSample& s : everyTenthOfASecond(40, 41.5, 0.1)) speeds.push_back(s);  // 1.5 s: no rest
    for (const TimedSample& s : everyTenthOfASecond(41.5, 60, 8.0)) speeds.push_back(s);
    for (const TimedSample& s : everyTenthOfASecond(70, 80, 8.0)) speeds.push_back(s);    // after a 10 s hole
    const Intervals rests = restingSpans(speeds, 10);
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_NEAR(rests[0].startTime, 20.9, 0.05);  // once the mean of ten readings falls below 0.5 m/s
    EXPECT_TRUE(standingStillSpans(speeds, 10).empty());

    std::vector<double> times;
    for (const TimedSample& s : speeds) times.push_back(s.time);
    const Intervals watched = readingSpans(times);
    ASSERT_EQ(watched.size(), 2u);
    EXPECT_NEAR(watched[0].endTime(), 59.9, 0.05);
    EXPECT_NEAR(watched[1].startTime, 70.0, 0.05);
}

// The decision over all methods, in small traces: a helicopter that hovers
// low and slow after its last fast pass flies on until it comes to rest,
// and a model that came to rest and moves again for a few seconds (a blip)
// is no flight, after the last landing as before the first takeoff.
TEST(FlightVerdict, BlipsAndGapsAroundAFlightTable) {
    struct Case {
        const char* name;
        std::vector<FlightEvidence> evidence;
        Intervals still;
        GroundWatch watch;
        Intervals flights;
    };
    const FlightEvidence altitude{"GPS altitude", {span(100, 300)}, false};
    const Intervals watchedAll{span(0, 500)};
    const std::vector<Case> cases{
        {"hovering after the last pass, never at rest",
         {altitude, {"GPS speed", {span(95, 290), span(308.3, 315), span(333.7, 347.3), span(361.6, 363.4)}, false}},
         {},
         {watchedAll, {span(370, 380)}, {}, {}},
         {span(95, 363.4)}},
        {"a 3 s blip after the model came to rest",
         {altitude, {"GPS speed", {span(95, 300), span(330, 333)}, false}},
         {},
         {watchedAll, {span(305, 320)}, {}, {}},
         {span(95, 300)}},
        {"a 3 s blip before the takeoff, the model at rest between",
         {altitude, {"GPS speed", {span(60, 63), span(95, 300)}, false}},
         {},
         {watchedAll, {span(70, 85)}, {}, {}},
         {span(95, 300)}},
        {"a landing, a rest and a relaunch are two flights",
         {altitude, {"GPS speed", {span(95, 300), span(318, 400)}, false}},
         {},
         {watchedAll, {span(303, 312)}, {}, {}},
         {span(95, 300), span(318, 400)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightVerdict verdict = decideFlights(c.evidence, c.still, c.watch);
        EXPECT_EQ(verdict.flights, c.flights);
    }
}

// A model on the ground through a whole "flight" did not fly: a rotor run
// up on the spot before the takeoff, or an altitude that drifted while the
// model stood after the landing. The ground is where the model rested
// nearest to it, not where the session began: the GPS altitude here drifted
// 15 ft between the takeoff and the landing.
TEST(FlightVerdict, GroundLevelIntervalsWithoutMovementTable) {
    const auto heights = [](double blipHeight) {
        TimedSamples samples;
        for (double t = 0; t < 400; t += 0.5) {
            double h = 0.0;
            if (t >= 100 && t <= 300) {
                h = 100.0;
            } else if (t > 300) {
                h = (t >= 330 && t <= 337) ? 15.0 + blipHeight : 15.0;
            } else if (t >= 60 && t <= 67) {
                h = blipHeight;
            }
            // A GPS on the ground wanders a foot or so.
            h += (static_cast<int>(t * 2) % 3 - 1) * 0.8;
            samples.push_back({t, h});
        }
        return samples;
    };
    struct Case {
        const char* name;
        FlightInterval blip;
        double blipHeight;      // feet above where the model rested
        bool blipMoves;         // the ground speed's mean reaches the moving speed in it
        Intervals resting;
        Intervals watched;
        bool kept;
    };
    const FlightInterval after = span(330, 337);
    const FlightInterval before = span(60, 67);
    const Intervals restAfter{span(305, 325)};
    const Intervals restBefore{span(20, 55), span(70, 95)};
    const Intervals watchedAll{span(0, 400)};
    const std::vector<Case> cases{
        {"after the landing, still, at the landing's ground", after, 0.0, false, restAfter, watchedAll, false},
        {"after the landing, moving at ground level", after, 0.0, true, restAfter, watchedAll, true},
        {"after the landing, hovering 10 ft up", after, 10.0, false, restAfter, watchedAll, true},
        {"after the landing, 4 ft up: inside the 5 ft ground spread", after, 4.0, false, restAfter, watchedAll,
         false},
        {"before the takeoff, still, at ground level", before, 0.0, false, restBefore, watchedAll, false},
        {"before the takeoff, moving at ground level", before, 0.0, true, restBefore, watchedAll, true},
        {"before the takeoff, hovering 10 ft up", before, 10.0, false, restBefore, watchedAll, true},
        {"the GPS lost sight of the blip", after, 0.0, false, restAfter, {span(0, 332)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroundWatch watch;
        watch.watched = c.watched;
        watch.resting = c.resting;
        watch.moving = {span(98, 302)};
        if (c.blipMoves) watch.moving.push_back(span(c.blip.startTime + 1, c.blip.endTime() - 1));
        watch.heights.push_back({heights(c.blipHeight), 5.0});
        Intervals current{span(100, 300)};
        current.insert(c.blip.startTime < 100 ? current.begin() : current.end(), c.blip);
        const FlightVerdict verdict = decideFlights({{"ESC current", current, false}}, {}, watch);
        const Intervals expected = c.kept ? current : Intervals{span(100, 300)};
        EXPECT_EQ(verdict.flights, expected);
        EXPECT_EQ(spentOnTheGround(c.blip, watch), !c.kept);
    }
    // Without any calibrated altitude the ground cannot be told from a hover,
    // nor without a rest within reach where the ground was.
    GroundWatch blind{watchedAll, restAfter, {span(98, 302)}, {}};
    EXPECT_FALSE(spentOnTheGround(after, blind));
    GroundWatch restFar{watchedAll, {span(200, 250)}, {span(98, 302)}, {{heights(0.0), 5.0}}};
    EXPECT_FALSE(spentOnTheGround(after, restFar));
    restFar.resting.push_back(span(337 + kLongestMovingGapSeconds, 395));
    EXPECT_TRUE(spentOnTheGround(after, restFar));
}

// A span the model stood still in ends a flight only where the calibrated
// altitude sensors read it at the ground it rested on outside the flight
// (the test of the ground-level rule above, within the takeoff threshold):
// a hover is flight at any speed, and a stillness no sensor can place is
// no landing. The ESC current sees one flight from 100 s to 300 s, the
// model rested on the ground before (0 ft) and after it (drifted to
// `groundAfter` ft), and stood still from 150 s to 250 s.
TEST(FlightVerdict, StandingStillEndsAFlightOnlyAtTheGroundTable) {
    struct Sensor {
        double still;        // feet above the ground it took off from, while still
        double groundAfter;  // where it reads the ground after the landing
        bool readsTheStillness = true;
    };
    struct Case {
        const char* name;
        std::vector<Sensor> sensors;
        Intervals flights;
    };
    const FlightInterval still = span(150, 250);
    const Intervals cutAtTheStillness{span(100, 150), span(250, 300)};
    const Intervals oneFlight{span(100, 300)};
    const std::vector<Case> cases{
        {"sat down at the takeoff's ground", {{0.0, 0.0}}, cutAtTheStillness},
        {"sat down, the GPS drifted 15 ft since the takeoff", {{15.0, 15.0}}, cutAtTheStillness},
        {"sat down 20 ft above the takeoff's ground, drifted to it", {{20.0, 15.0}}, cutAtTheStillness},
        {"hovering 10 m up", {{32.8, 0.0}}, oneFlight},
        {"hovering 30 m up", {{98.4, 0.0}}, oneFlight},
        {"hovering 10 m up, the GPS drifted 15 ft by the landing", {{32.8 + 15.0, 15.0}}, oneFlight},
        {"the barometer reads a hover, the drifted GPS the ground", {{32.8, 0.0}, {15.0, 15.0}}, oneFlight},
        {"both sensors read the ground", {{1.0, 0.0}, {15.0, 15.0}}, cutAtTheStillness},
        {"no calibrated sensor", {}, oneFlight},
        {"the sensor has no readings while still", {{0.0, 0.0, false}}, oneFlight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroundWatch watch{{span(0, 400)}, {span(20, 95), still, span(305, 395)}, {span(100, 148), span(252, 300)}, {}};
        for (const Sensor& sensor : c.sensors) {
            TimedSamples heights;
            for (double t = 0; t < 400; t += 0.5) {
                if (!sensor.readsTheStillness && t >= 150 && t <= 250) continue;
                double h = t < 100 ? 0.0 : t > 300 ? sensor.groundAfter : 200.0;
                if (t >= 150 && t <= 250) h = sensor.still;
                heights.push_back({t, h + (static_cast<int>(t * 2) % 3 - 1) * 0.8});
            }
            watch.heights.push_back({heights, 5.0});
        }
        const FlightVerdict verdict = decideFlights({{"ESC current", {span(100, 300)}, false}}, {still}, watch);
        EXPECT_EQ(verdict.flights, c.flights);
        EXPECT_EQ(stillOnTheGround(still, span(100, 300), watch), c.flights.size() == 2);
    }
}

TEST(FlightVerdict, FlightsAreKeptInsideTheRecords) {
    struct Case {
        Intervals flights;
        Intervals kept;
    };
    for (const Case& c : {Case{{span(73.8, 379.3)}, {span(73.84, 379.3)}},
                          Case{{span(80, 390)}, {span(80, 384.01)}},
                          Case{{span(10, 20), span(80, 100)}, {span(80, 100)}},
                          Case{{span(60, 73.84)}, {}}}) {
        EXPECT_EQ(keepInsideRecords(c.flights, 73.84, 384.01), c.kept);
    }
}

struct DecisionCase {
    const char* name;
    std::vector<FlightEvidence> evidence;
    Intervals still;
    Intervals flights;
    const char* confidence;
    bool cannotTell = false;
    GroundWatch watch = {};
};

// A GPS altitude that drifted to 15 ft above the ground it took off from by
// the landing at 778 s, the model resting there after the flight.
GroundWatch driftedGroundAfterTheLanding() {
    TimedSamples heights;
    for (double t = 380; t < 850; t += 0.5) heights.push_back({t, t < 396 ? 0.0 : t < 778 ? 150.0 : 15.0});
    return {{span(380, 850)}, {span(380, 396), span(778.4, 849.4)}, {span(396.2, 760)}, {{heights, 4.4}}};
}

TEST(FlightVerdict, DecisionTable) {
    const std::vector<DecisionCase> cases{
        {"no evidence at all: cannot tell", {}, {}, {}, "low", true},
        {"a fallback does not override clean evidence",
         {{"GPS altitude variability", {span(119.5, 125.5), span(208.2, 231.7)}, true},
          {"GPS speed", {span(73.8, 127.5), span(127.7, 379.3)}, false}},
         {},
         {span(73.8, 379.3)},
         "medium"},
        {"a fallback alone decides, with low confidence",
         {{"GPS altitude variability", {span(68.1, 92.8), span(100.4, 106.6)}, true}},
         {},
         {span(68.1, 106.6)},
         "low"},
        {"a helicopter's pieces around the landing band are one flight",
         {{"GPS altitude", {span(457.3, 502.3), span(505, 516.4), span(519.2, 537), span(540, 827.4)}, false}},
         {},
         {span(457.3, 827.4)},
         "medium"},
        {"a landing and relaunch 16 s apart are two flights",
         {{"barometric altitude", {span(339.6, 401.6), span(417.4, 700)}, false},
          {"GPS speed", {span(340, 399), span(418, 690)}, false}},
         {},
         {span(339.6, 401.6), span(417.4, 700)},
         "high"},
        {"a 0.9 s blip alone is no flight",
         {{"GPS altitude", {span(11.5, 12.4)}, false}, {"GPS speed", {}, false}},
         {},
         {},
         "low"},
        {"a short interval another method confirms stays",
         {{"GPS altitude", {span(11.5, 14.0)}, false}, {"ESC current", {span(12, 13.5)}, false}},
         {},
         {span(11.5, 14.0)},
         "high"},
        {"standing still ends the flight the drifting altitude goes on with",
         {{"GPS altitude", {span(409.9, 831.3)}, false}, {"GPS speed", {span(396.2, 503.3), span(521.5, 759)}, false}},
         {span(778.4, 849.4)},
         {span(396.2, 778.4)},
         "high",
         false,
         driftedGroundAfterTheLanding()},
        {"no flight seen by clean methods",
         {{"GPS altitude", {}, false}, {"GPS speed", {}, false}, {"GPS altitude variability", {span(1, 50)}, true}},
         {},
         {},
         "low"},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightVerdict verdict = decideFlights(c.evidence, c.still, c.watch);
        EXPECT_EQ(verdict.cannotTell, c.cannotTell);
        ASSERT_EQ(verdict.flights.size(), c.flights.size());
        for (std::size_t i = 0; i < c.flights.size(); ++i) {
            EXPECT_NEAR(verdict.flights[i].startTime, c.flights[i].startTime, 1e-9);
            EXPECT_NEAR(verdict.flights[i].endTime(), c.flights[i].endTime(), 1e-9);
        }
        EXPECT_EQ(verdict.confidence, c.confidence);
    }
}

TEST(FlightVerdict, ResultCarriesTheVerdictItsReasonAndTheCannotTellSentence) {
    FlightDetectionResult flown;
    applyFlightVerdict(flown,
                       decideFlights({{"GPS speed", {span(73.8, 379.3)}, false},
                                      {"GPS altitude variability", {span(119.5, 125.5)}, true}}),
                       std::nullopt);
    EXPECT_TRUE(flown.flightDetected);
    EXPECT_FALSE(flown.cannotTell);
    EXPECT_EQ(flown.reason, "GPS speed: 1 flight(s) [305.5s] (total: 305.5s)");
    EXPECT_EQ(flown.confidence, "medium");
    EXPECT_DOUBLE_EQ(*flown.firstTakeoffTime, 73.8);
    EXPECT_DOUBLE_EQ(*flown.lastLandingTime, 379.3);

    FlightDetectionResult guessed;
    applyFlightVerdict(guessed, decideFlights({{"barometric altitude variability", {span(20, 117.4)}, true}}),
                       std::nullopt);
    EXPECT_EQ(guessed.reason,
              "barometric altitude variability: 1 flight(s) [97.4s] (total: 97.4s) - fallback only, no clean readings");
    EXPECT_EQ(guessed.confidence, "low");

    FlightDetectionResult unknown;
    unknown.sessionNumber = 4;
    applyFlightVerdict(unknown, decideFlights({}), std::nullopt);
    EXPECT_TRUE(unknown.cannotTell);
    EXPECT_FALSE(unknown.flightDetected);
    EXPECT_EQ(unknown.reason, "cannot tell: this session has no GPS, altitude or ESC current readings");
    auto logger = test::recordingLogger();
    FlightDetectionReport::reportResults(unknown, *logger);
    EXPECT_TRUE(logger->has("Session 4: cannot tell: this session has no GPS, altitude or ESC current readings",
                            LogCategory::summary));
    EXPECT_TRUE(logger->startingWith("Session 4: No flight detected").empty());
}

TEST(FlightVerdict, CannotTellLeavesTheSessionEnabledAndSaysSoInThePerLogFile) {
    test::TempDir dir;
    const std::string tcf = dir.file("log.json");
    test::writeText(tcf, R"({"sessionControl": {"1": {"sessionEnable": true, "outputEnable": true,
        "startTime": null, "endTime": null, "flightDetection": "undefined"}}})");
    auto logger = test::recordingLogger();
    ASSERT_TRUE(FlightDetectionReport::updateSessionInTCF(1, tcf, false, kCannotTellReason, *logger, true));
    ASSERT_TRUE(FlightDetectionReport::updateSessionInTCF(2, tcf, false, "No flight seen by GPS speed", *logger));
    const std::string text = test::readText(tcf);
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["sessionControl"]["1"]["flightDetection"], kFlightStatusCannotTell);
    EXPECT_EQ(json["sessionControl"]["1"]["sessionEnable"], true);
    EXPECT_EQ(json["sessionControl"]["2"]["flightDetection"], "false");
    EXPECT_EQ(json["sessionControl"]["2"]["sessionEnable"], false);
    EXPECT_TRUE(logger->has(
        "Session 1 left enabled in TCF (cannot tell: this session has no GPS, altitude or ESC current readings)",
        LogCategory::info));
}

}  // namespace
}  // namespace veltrana
