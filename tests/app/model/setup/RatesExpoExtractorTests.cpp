/*
 * Checks how RatesExpoExtractor reads the rate axes (DrExpo) and the throttle curve (ThrCurve)
 * from a setup's cache. Axes come back one per slot, with a trimmed position list beside the full
 * one, and extractActiveAxes keeps just those in use. The throttle curve is optional as a whole,
 * and each of its slots is marked custom or not by comparing its points with a straight line.
 */
#include "model/setup/RatesExpoExtractor.hpp"

#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace veltrana::app {
namespace {

using J = SetupJson;

J setupWithAxes(J axes) { return J{{"CPCache", J{{"DrExpo", std::move(axes)}}}}; }

TEST(RatesExpoExtractor, PositionsRunToTheLastChangedOne)
{
    // The trimmed list ends at the last position that differs from the defaults in some list. A 70
    // at index 2 gives three positions, and a 15 at index 9 of ExpoLow gives all ten.
    const auto axes = RatesExpoExtractor::extractAxes(setupWithAxes(J::array({
        J{{"AnalogId", 97}, {"DualRateHigh", J::array({100, 100, 70})}},
        J{{"AnalogId", 100}},
        J{{"AnalogId", 0}},
        J::object(),
        J{{"AnalogId", 99}, {"ConditionId", 122}, {"ExpoLow", J::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 15})}},
    })));
    ASSERT_EQ(axes.size(), 5u);
    EXPECT_EQ(axes[0].axisName, QStringLiteral("Aileron"));
    EXPECT_EQ(axes[0].positions.size(), 3u);
    // Lists that the setup leaves out read as their defaults, 100 for the rates and 0 for the
    // rest, so only the first rate differs here.
    EXPECT_EQ(axes[0].positions[2], (RatePosition{2, 70, 100, 0, 0}));
    EXPECT_EQ(axes[0].allPositions.size(), 10u);
    EXPECT_EQ(axes[0].conditionName, QStringLiteral("None"));

    EXPECT_EQ(axes[1].axisName, QStringLiteral("Aux Stick"));
    EXPECT_EQ(axes[1].positions.size(), 3u);  // untouched but active: three default positions
    EXPECT_EQ(axes[1].positions[0], (RatePosition{0, 100, 100, 0, 0}));

    // AnalogId 0 and a missing AnalogId both mean unused. Such an axis keeps its place in the
    // list, so the ids of the axes after it still match their slots.
    for (const DrExpoAxis& unused : {axes[2], axes[3]}) {
        EXPECT_EQ(unused.axisName, QStringLiteral("Unused"));
        EXPECT_FALSE(unused.isActive);
        EXPECT_TRUE(unused.positions.empty());
        EXPECT_EQ(unused.allPositions.size(), 10u);
    }
    EXPECT_EQ(axes[3].id, QStringLiteral("drexpo_3"));
    EXPECT_EQ(axes[4].positions.size(), 10u);
    EXPECT_EQ(axes[4].conditionName, QStringLiteral("Switch C"));

    const auto active = RatesExpoExtractor::extractActiveAxes(setupWithAxes(J::array({J{{"AnalogId", 0}}, J{{"AnalogId", 98}}})));
    ASSERT_EQ(active.size(), 1u);
    // Filtering does not renumber: the only axis left comes from slot 1 and keeps that id.
    EXPECT_EQ(active[0].id, QStringLiteral("drexpo_1"));
}

TEST(RatesExpoExtractor, ThrottleSlotIsCustomWhenAPointLeavesTheLine)
{
    struct Case {
        std::int64_t mode;
        std::int64_t points;
        J xValues;
        J yValues;
        bool custom;
    };
    const J line = J::array({-2048, -1024, 0, 1024, 2047});
    // A slot is custom when its mode is not 0, it has at least two points, and some counted point
    // has y more than one away from x. At x = 0 a y of 2 bends the line and a y of 1 does not.
    // Mode 0 hides even a bend of 1024.
    const Case cases[] = {
        {16, 5, line, line, false},
        {16, 5, line, J::array({-2048, -1024, 2, 1024, 2047}), true},
        {16, 5, line, J::array({-2048, -1024, 1, 1024, 2047}), false},  // one off is still the line
        {0, 5, line, J::array({-2048, 0, 2, 1024, 2047}), false},
        {16, 1, line, J::array({0, 0, 0, 0, 0}), false},
        {16, 2, line, J::array({-2048, -1024, 2, 1024, 2047}), false},  // the bend lies beyond the points
        {16, 5, line, J::array({-2048, -1024}), false},                  // only as many pairs as both lists hold
        {16, 2, J::array({INT64_MIN, 0}), J::array({INT64_MAX, 0}), true},
    };
    for (const Case& c : cases) {
        // In the INT64_MIN and INT64_MAX row, y - x does not fit a signed 64-bit integer, so the
        // distance has to be judged without that plain subtraction.
        const J slot{{"CurveMode", c.mode}, {"Points", c.points}, {"XValues", c.xValues}, {"YValues", c.yValues}};
        const J setup{{"CPCache", J{{"ThrCurve", J{{"Curve", J::array({slot})}}}}}};
        const auto info = RatesExpoExtractor::extractThrCurve(setup);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->curves.at(0).isCustom, c.custom) << slot.dump();
    }
}

TEST(RatesExpoExtractor, ThrottleCurveNeedsAnObject)
{
    EXPECT_FALSE(RatesExpoExtractor::extractThrCurve(J::object()).has_value());
    EXPECT_FALSE(RatesExpoExtractor::extractThrCurve(apptest::ispmFixtureJson(apptest::ISPMFixture::wrongTypes)).has_value());
    // An empty ThrCurve object still counts as a curve, only one without slots; a missing or
    // mistyped one gives no value at all. Callers have to tell these two apart.
    const auto empty = RatesExpoExtractor::extractThrCurve(J{{"CPCache", J{{"ThrCurve", J::object()}}}});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->id, QStringLiteral("throttle"));
    EXPECT_EQ(empty->conditionName, QStringLiteral("None"));
    EXPECT_TRUE(empty->curves.empty());

    const auto full = RatesExpoExtractor::extractThrCurve(apptest::ispmFixtureJson(apptest::ISPMFixture::full));
    ASSERT_TRUE(full.has_value());
    ASSERT_EQ(full->curves.size(), 3u);
    EXPECT_FALSE(full->curves[0].isCustom);
    EXPECT_TRUE(full->curves[1].isCustom);
    EXPECT_EQ(full->curves[2].flightModeIndex, 2);
    EXPECT_EQ(RatesExpoExtractor::extractActiveAxes(apptest::ispmFixtureJson(apptest::ISPMFixture::full)).size(), 3u);
}

}  // namespace
}  // namespace veltrana::app
