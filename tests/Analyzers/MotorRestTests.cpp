// Where the motor's readings show it at rest, and how that decides whether
// a span the model stood still in is a landing.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Analyzers/FlightVerdict.hpp"
#include "Analyzers/MotorRest.hpp"

namespace veltrana {
namespace {
// Its own names: the tests are built several files to a unit.
namespace motor_rest {

using Intervals = std::vector<FlightInterval>;

FlightInterval span(double start, double end) { return {start, end - start}; }

// A reading every half second from 0 to 100 s, each made by `at`.
std::vector<MotorReading> readingsOf(const std::function<MotorReading(double)>& at) {
    std::vector<MotorReading> readings;
    for (int i = 0; i <= 200; ++i) {
        MotorReading reading = at(i * 0.5);
        reading.time = i * 0.5;
        readings.push_back(reading);
    }
    return readings;
}

bool between(double t, double from, double to) { return t >= from && t < to; }

// Rest current 10 A, a rolling mean of 4 readings (2 s).
TEST(MotorRest, WhereTheReadingsShowTheMotorAtRestTable) {
    struct Case {
        const char* name;
        std::function<MotorReading(double)> at;
        Intervals read;
        Intervals resting;
        bool holeFrom50To60 = false;  // no readings between
    };
    const double slack = 2.0;  // the rolling mean's lag
    const std::vector<Case> cases{
        {"hover current from 20 s to 80 s",
         [](double t) { return MotorReading{t, between(t, 20, 80) ? 25.0 : 0.4, {}, {}}; },
         {span(0, 100)},
         {span(0, 20), span(80, 100)}},
        {"a current sensor that reads 0 throughout says nothing",
         [](double t) { return MotorReading{t, 0.0, {}, {}}; },
         {},
         {}},
        {"current below the rest level throughout says nothing", [](double t) { return MotorReading{t, 6.0, {}, {}}; },
         {},
         {}},
        {"hover throttle with the current at 0",
         [](double t) { return MotorReading{t, 0.0, {}, between(t, 20, 80) ? 60.0 : 0.0}; },
         {span(0, 100)},
         {span(0, 20), span(80, 100)}},
        {"the rotor still turning after the current fell",
         [](double t) {
             return MotorReading{t, between(t, 20, 80) ? 25.0 : 0.0, between(t, 20, 90) ? 1800.0 : 0.0, {}};
         },
         {span(0, 100)},
         {span(0, 20), span(90, 100)}},
        {"a hole in the readings ends a rest",
         [](double t) { return MotorReading{t, between(t, 20, 30) ? 25.0 : 0.0, {}, {}}; },
         {span(0, 50), span(60, 100)},
         {span(0, 20), span(30, 50), span(60, 100)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MotorReading> readings = readingsOf(c.at);
        if (c.holeFrom50To60) {
            std::erase_if(readings, [](const MotorReading& r) { return between(r.time, 50.1, 60); });
        }
        const MotorWatch watch = watchMotor(readings, 10.0, 4);
        ASSERT_EQ(watch.read.size(), c.read.size());
        for (std::size_t i = 0; i < c.read.size(); ++i) {
            EXPECT_NEAR(watch.read[i].startTime, c.read[i].startTime, 0.6) << i;
            EXPECT_NEAR(watch.read[i].endTime(), c.read[i].endTime(), 0.6) << i;
        }
        ASSERT_EQ(watch.resting.size(), c.resting.size());
        for (std::size_t i = 0; i < c.resting.size(); ++i) {
            EXPECT_NEAR(watch.resting[i].startTime, c.resting[i].startTime, slack) << i;
            EXPECT_NEAR(watch.resting[i].endTime(), c.resting[i].endTime(), slack) << i;
        }
    }
}

// A still span from 150 s to 250 s inside a flight from 100 s to 300 s,
// the model resting on the ground before and after it; the altitude reads
// the still span `still` feet above that ground. Where the motor's
// readings cover the span they alone decide; the altitude band decides
// what they do not cover.
TEST(MotorRest, AStillSpanEndsAFlightWhereTheMotorRestsTable) {
    struct Case {
        const char* name;
        double still;  // feet above the ground, while still
        Intervals motorRead;
        Intervals motorResting;
        Intervals landings;
    };
    const FlightInterval still = span(150, 250);
    const std::vector<Case> cases{
        {"no motor readings, the altitude at the ground", 5.0, {}, {}, {still}},
        {"no motor readings, the altitude 40 ft up", 40.0, {}, {}, {}},
        {"hover current throughout, the altitude at the ground", 5.0, {span(0, 400)}, {}, {}},
        {"the motor at rest throughout, the altitude 40 ft up", 40.0, {span(0, 400)}, {span(140, 260)}, {still}},
        {"the motor spools down by 165 s", 5.0, {span(0, 400)}, {span(165, 290)}, {span(165, 250)}},
        {"the motor at rest for less than a rest", 5.0, {span(0, 400)}, {span(200, 202)}, {}},
        {"motor readings end at 200 s, the altitude at the ground", 5.0, {span(0, 200)}, {}, {span(200, 250)}},
        {"motor readings end at 200 s, the altitude 40 ft up", 40.0, {span(0, 200)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedSamples heights;
        for (double t = 0; t < 400; t += 0.5) {
            heights.push_back({t, t < 100 || t > 300 ? 0.0 : (t >= 150 && t <= 250) ? c.still : 200.0});
        }
        GroundWatch watch{{span(0, 400)}, {span(20, 95), still, span(305, 395)}, {}, {{heights, 2.0}}};
        watch.motorRead = c.motorRead;
        watch.motorResting = c.motorResting;
        EXPECT_EQ(landingsWhileStill(still, span(100, 300), watch), c.landings);
    }
}

}  // namespace motor_rest
}  // namespace
}  // namespace veltrana
