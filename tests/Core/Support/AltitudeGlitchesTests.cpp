// The one rule for an altitude reading no model can make: shapes of
// glitches that leave the flight and come back, held against real climbs,
// dives and steps that do not come back.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Core/Support/AltitudeGlitches.hpp"

using namespace veltrana;

namespace {

// Readings `spacing` seconds apart.
TimedSamples every(double spacing, const std::vector<double>& metres) {
    TimedSamples readings;
    for (std::size_t i = 0; i < metres.size(); ++i) readings.push_back({i * spacing, metres[i]});
    return readings;
}

std::vector<std::size_t> glitchPlaces(const TimedSamples& readings) {
    const std::vector<bool> glitch = altitudeGlitches(readings);
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < glitch.size(); ++i) {
        if (glitch[i]) places.push_back(i);
    }
    return places;
}

struct GlitchCase {
    const char* name;
    TimedSamples readings;
    std::vector<std::size_t> glitches;
};

}  // namespace

TEST(AltitudeGlitches, GlitchShapesTable) {
    // 30 s at 1 Hz far above, then back: too long to be a glitch run.
    std::vector<double> longExcursion{50};
    for (int i = 0; i < 40; ++i) longExcursion.push_back(5000);
    longExcursion.push_back(50);
    std::vector<double> dive;
    for (int i = 0; i < 30; ++i) dive.push_back(1000 - 15.0 * i);  // 150 m/s at 10 readings a second
    const std::vector<GlitchCase> cases{
        {"one reading far up", every(0.1, {50, 51, 2509.3, 52, 53}), {2}},
        {"one reading far down", every(0.1, {100, 101, -2000, 102, 103}), {2}},
        // The log holds every record twice, at the next tick.
        {"one glitch written twice",
         {{0.0, 54.7}, {0.06, 54.7}, {0.12, 2509.3}, {0.13, 2509.3}, {0.18, 58.4}, {0.19, 58.4}},
         {2, 3}},
        {"two glitches of different values in a row, each written twice",
         {{0.0, 79.6}, {0.04, -3250.7}, {0.05, -3250.7}, {0.16, -2815.5}, {0.16, -2815.5}, {0.22, 82.0}},
         {1, 2, 3, 4}},
        {"a glitch lasting 2 s", every(0.5, {50, 50, 3000, 3000, 3000, 3000, 50, 50}), {2, 3, 4, 5}},
        {"185 m up for one reading between readings 0.04 s apart",
         {{0.0, 46.0}, {0.04, 46.0}, {0.08, 231.0}, {0.12, 46.8}, {0.2, 48.0}},
         {2}},
        {"two separate glitches", every(0.1, {50, 2600, 51, 52, 53, -900, 54}), {1, 5}},
        {"a glitch coming back to a drifted reading", every(0.2, {50, 52, 1382.9, 60, 62}), {2}},
        {"a real fast climb that does not come back", every(0.1, {0, 0, 100, 200, 300, 300, 300, 300, 300, 300, 300}),
         {}},
        {"a real dive at 150 m/s", every(0.1, dive), {}},
        {"a step that stays (a sensor zeroed in flight)", every(0.1, {120, 120, 120, 0, 0, 0, 0, 0}), {}},
        {"a climb and descent within reach", every(1.0, {50, 100, 150, 100, 50}), {}},
        {"two readings of one moment 40 m apart", {{0.0, 50}, {0.0, 90}, {0.1, 52}, {0.2, 55}}, {}},
        {"a glitch as the first reading cannot be told", every(0.1, {2500, 50, 51, 52}), {}},
        {"a glitch as the last reading does not come back", every(0.1, {50, 51, 2500}), {}},
        {"an excursion longer than the longest glitch is kept", every(1.0, longExcursion), {}},
        {"no readings", {}, {}},
        {"one reading", every(0.1, {3000}), {}},
    };
    for (const GlitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glitchPlaces(c.readings), c.glitches);
    }
}

TEST(AltitudeGlitches, ReachIsTheFastestClimbOverTheTimeApartAndItsSlack) {
    const double slackMetres = kFastestModelMetresPerSecond * kReadingTimeSlackSeconds;
    EXPECT_TRUE(altitudeReachable({0.0, 0.0}, {0.0, slackMetres - 0.1}));
    EXPECT_FALSE(altitudeReachable({0.0, 0.0}, {0.0, slackMetres + 0.1}));
    EXPECT_TRUE(altitudeReachable({0.0, 100.0}, {1.0, 100.1 - kFastestModelMetresPerSecond - slackMetres}));
    EXPECT_FALSE(altitudeReachable({0.0, 100.0}, {1.0, 99.9 - kFastestModelMetresPerSecond - slackMetres}));
    // Time order does not matter: the reach is the same both ways.
    EXPECT_TRUE(altitudeReachable({1.0, 399.0}, {0.0, 40.0}));
    EXPECT_FALSE(altitudeReachable({0.5, 399.0}, {0.0, 40.0}));
}
