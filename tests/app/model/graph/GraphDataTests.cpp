/*
 * Checks the calculations behind the graphs on small hand-made states and points, whose expected
 * numbers can be worked out by hand. A build reads a provider's buckets, extracts each enabled
 * parameter in its display unit, sorts the series into scale groups and, where the groups need it,
 * maps them onto one scale. The chart functions then turn such points into axis ranges, ticks,
 * titles and legend entries. The group name links these steps: it is "synced" for a shared
 * altitude scale, otherwise mostly the unit, and empty for a plain count. Results come straight
 * from the return values, with no event loop or waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>

#include "model/graph/GraphChartMath.hpp"
#include "model/graph/GraphData.hpp"
#include "model/graph/GraphExport.hpp"
#include "model/graph/GraphTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Each point takes a fresh id from nextId(), so a test can tell a point that was passed through
// from one that was built anew.
GraphPoint graphDataPoint(double time, double value, const char* series, const char* group)
{
    return {GraphPoint::nextId(), time, value, series, group};
}

// Returns what body prints; other results leave through the variables the lambda captures by
// reference. GoogleTest allows one stdout capture at a time, so body must not start another.
std::string captureGraphStdout(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// The state holds metres and metres per second, and extraction converts: 100 m becomes 100 *
// 3.28084 = 328.084 ft, and 10 m/s becomes 36 km/h or 22.3694 mph. The RPM is 4200 in imperial
// too. Names are matched with their case, so "GPS_ALTITUDE" finds nothing.
TEST(GraphData, ExtractsValuesInDisplayUnitsAndNothingForUnknownOrNonFinite)
{
    TelemetryState state;
    state.altitude = 100.0;
    state.groundSpeed = 10.0;
    state.gpsNumSatellites = 9;
    state.escRPM = 4200;
    state.rxSignalA = -71;
    // NaN and infinity have to count as no value, just like the barometric altitude that is never
    // set here; a point made from them would have no place on an axis.
    state.escCurrent = std::numeric_limits<double>::quiet_NaN();
    state.verticalSpeed = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        bool metric;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"gps_altitude", true, 100.0},       {"gps_altitude", false, 328.084},
        {"gps_speed", true, 36.0},           {"gps_speed", false, 22.3694},
        {"gps_num_satellites", true, 9.0},   {"esc_rpm", false, 4200.0},
        {"rssi_rx1_dbm", true, -71.0},       {"barometer_altitude", true, std::nullopt},
        {"esc_current", true, std::nullopt}, {"vertical_speed", true, std::nullopt},
        {"fuel_percent", true, std::nullopt}, {"GPS_ALTITUDE", true, std::nullopt},
        {"no_such_name", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = extractGraphValue(state, c.name, c.metric);
        // An ASSERT, because the comparison below dereferences the expected value, which is filled
        // only if both sides agree.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_NEAR(*value, *c.expected, 1e-9);
        }
    }
}

TEST(GraphData, UnitsAndTitlesFollowTheMetricSwitch)
{
    EXPECT_EQ(graphUnitForSystemName("gps_distance", false), "ft");
    EXPECT_EQ(graphUnitForSystemName("gps_speed", false), "mph");
    EXPECT_EQ(graphUnitForSystemName("gps_heading_to_model", true), QString::fromUtf8("°"));
    EXPECT_EQ(graphUnitForSystemName("rx1_frameloss", true), "");
    EXPECT_EQ(graphXAxisLabel(std::nullopt, true), "Time");
    EXPECT_EQ(graphXAxisLabel(QString("timestamp_time"), true), "Time");
    EXPECT_EQ(graphXAxisLabel(QString("gps_distance"), true), "Distance (m)");
    EXPECT_EQ(graphXAxisLabel(QString("gps_distance"), false), "Distance (ft)");
    EXPECT_EQ(graphXAxisLabel(QString("esc_rpm"), true), "ESC Rpm");

    GraphSet volts{"v", "Volts", "timestamp_time",
                   {graphFixtureParameter("1", "esc_voltage", false), graphFixtureParameter("2", "battery_voltage", true)}};
    // One scale group means one axis, so a single title can list its series, in the order of the
    // set, before the shared unit.
    EXPECT_EQ(graphSingleAxisLabel({"V"}, &volts, {}, true, {}), "ESC Voltage, Battery Voltage (V)");
    volts.yAxisParameters.push_back(graphFixtureParameter("3", "esc_current", false));
    EXPECT_EQ(graphSingleAxisLabel({"A", "V"}, &volts, {}, true, {}), "");  // two axes, titled each
    GraphSet unitless{"u", "U", "", {graphFixtureParameter("1", "rx1_frameloss", false)}};

    GraphSet altSpeed{"a", "Alt & Speed", "timestamp_time",
                      {graphFixtureParameter("1", "gps_altitude", true), graphFixtureParameter("2", "barometer_altitude", true),
                       graphFixtureParameter("3", "gps_speed", false)}};
    // Two units, two axes, each titled with its series and its unit.
    const auto [left, right] = graphSideAxisLabels({"m", "km/h"}, &altSpeed, {}, true);
    EXPECT_EQ(left, "GPS Altitude, Barometer Altitude (m)");
    EXPECT_EQ(right, "GPS Speed (km/h)");
    // Side titles need exactly two groups; with three both texts come back empty.
    EXPECT_EQ(graphSideAxisLabels({"A", "V", "m"}, &altSpeed, {}, true), (std::pair<QString, QString>{}));
    // No series of the set belongs to this group, so the title falls back to a neutral word.
    EXPECT_EQ(graphAxisLabel("Nobody", &altSpeed, {}, true), "Value");
    // A series the log lacks is not named on the axis it would have shared.
    EXPECT_EQ(graphAxisLabel("m", &altSpeed, {}, false, {"Barometer Altitude"}), "GPS Altitude (ft)");
    // A user's name replaces the formatted one in titles.
    EXPECT_EQ(graphAxisLabel("km/h", &altSpeed, {{"gps_speed", "Speed"}}, false), "Speed (mph)");
    // One series without a unit is titled by its name, never "Value".
    EXPECT_EQ(graphSingleAxisLabel({""}, &unitless, {}, true, {}), "Rx1 Frameloss");
    // Without a set the title falls back to the altitudes, the series that "synced" stands for, in
    // the unit the metric switch asks for.
    EXPECT_EQ(graphSingleAxisLabel({"synced"}, nullptr, {}, false, {}), "Altitude (ft)");
}

// The kept counts fit a step of count / 1000 in whole numbers: 1999 gives step 1 and keeps all,
// 2000 gives step 2 and keeps 1000, 2999 also gives 2 and keeps 1500, 10000 gives 10 and keeps
// 1000. A thinned list can therefore still be longer than a thousand.
TEST(GraphData, ThinsAboveAThousandBuckets)
{
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1000, 1000}, {1001, 1001}, {1999, 1999},
                                                         {2000, 1000}, {2999, 1500}, {10000, 1000}};
    for (auto [count, expected] : cases) {
        std::vector<double> times(count);
        for (std::size_t i = 0; i < count; ++i) times[i] = 2.0 * i;
        const std::vector<double> kept = thinGraphTimestamps(times);
        EXPECT_EQ(kept.size(), expected) << count;
        // With step 2 over the times 0, 2, 4 the second kept time is that of the third bucket.
        if (count == 2999) {
            EXPECT_EQ(kept[1], 4.0);
        }
    }
}

// The chart has one y scale, so the right group's values are rewritten into the left group's
// range, while its own minimum and maximum are handed back for the ticks on the right.
TEST(GraphData, MapsTheRightGroupIntoTheUnpaddedLeftRange)
{
    std::vector<GraphPoint> points;
    for (int i = 0; i <= 10; ++i) {
        points.push_back(graphDataPoint(i, i * 10.0, "Altitude", "synced"));
        points.push_back(graphDataPoint(i, i * 2.0, "Current", "Current"));
    }
    // The empty map means no user limits, so both ranges come from the data.
    const GraphNormalization result = normalizePointsWithRange(points, {});
    ASSERT_EQ(result.points.size(), points.size());
    EXPECT_EQ(result.rightAxisMin, 0.0);
    EXPECT_EQ(result.rightAxisMax, 20.0);
    EXPECT_EQ(result.leftMin, 0.0);
    EXPECT_EQ(result.leftMax, 100.0);
    // Left points first and unchanged, the mapped copies after them with new ids.
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(result.points[i].series, "Altitude");
    // Eleven left points come first, so index 16 is the sixth current point, 10 A. That is (10 -
    // 0) / (20 - 0), half of the right range, and so 50 on a left range of 0 to 100.
    const GraphPoint& tenAmps = result.points[11 + 5];
    EXPECT_EQ(tenAmps.series, "Current");
    EXPECT_DOUBLE_EQ(tenAmps.value, 50.0);
    std::set<std::uint64_t> ids;
    for (const GraphPoint& p : points) ids.insert(p.id);
    // A mapped point no longer holds the measured value, so it must not carry the id of an input
    // point.
    for (int i = 11; i < 22; ++i) EXPECT_EQ(ids.count(result.points[i].id), 0u);

    // Two independent groups: the first to appear (the set's first series)
    // is the left one; an override with only a maximum keeps the data's minimum.
    std::vector<GraphPoint> pair = {graphDataPoint(0, 0, "Altitude", "Altitude"), graphDataPoint(1, 200, "Altitude", "Altitude"),
                                    graphDataPoint(0, 10, "Current", "Current"), graphDataPoint(1, 20, "Current", "Current")};
    // The right range becomes 10 to 50, so 20 A lies (20 - 10) / (50 - 10) = 0.25 of the way up,
    // which is 50 on a left range of 0 to 200.
    const GraphNormalization overridden = normalizePointsWithRange(pair, {{"Current", {std::nullopt, 50.0}}});
    EXPECT_EQ(overridden.rightAxisMin, 10.0);
    EXPECT_EQ(overridden.rightAxisMax, 50.0);
    EXPECT_EQ(overridden.points[0].series, "Altitude");
    EXPECT_DOUBLE_EQ(overridden.points[2].value, 0.0);   // 10 A at the bottom
    EXPECT_DOUBLE_EQ(overridden.points[3].value, 50.0);  // 20 A a quarter up 0...200
}

TEST(GraphData, ZeroRangeSkipsTheMappingWithAWarning)
{
    std::vector<GraphPoint> points = {graphDataPoint(0, 0, "Alt", "synced"), graphDataPoint(1, 50, "Alt", "synced"),
                                      graphDataPoint(0, 7, "Amps", "Amps"), graphDataPoint(1, 7, "Amps", "Amps")};
    GraphNormalization result;
    // The mapping would have to divide by the right range, which is 7 - 7 = 0 here.
    const std::string out = captureGraphStdout([&] { result = normalizePointsWithRange(points, {}); });
    EXPECT_EQ(out, "[Graph] WARNING: Zero range detected (leftRange=50.0, rightRange=0.0) - skipping normalization\n");
    // The values pass through unmapped. The right axis still gets a width, 7 to 8, and the empty
    // leftMin below tells the caller that no mapping took place.
    EXPECT_EQ(result.points[2].value, 7.0);
    EXPECT_EQ(result.rightAxisMin, 7.0);
    EXPECT_EQ(result.rightAxisMax, 8.0);
    EXPECT_FALSE(result.leftMin);
}

// Four units do not fit on two axes, so each series is mapped onto 0 to 100 of its own range. A
// flat series has no range to divide by and is put in the middle.
TEST(GraphData, ThreeIndependentGroupsAreEachNormalisedToPercent)
{
    GraphFixtureProvider provider;
    for (int i = 0; i < 5; ++i) {
        TelemetryState& s = provider.add(10.0 + 2 * i);
        s.altitude = 100.0 + 10 * i;  // synced
        s.escCurrent = 2.0 * i;
        s.escVoltage = 12.0;  // flat: lands at 50
        s.escRPM = 1000 * i;
    }
    GraphBuildRequest request;
    request.trimEnabled = false;
    const GraphSet set{"s", "S", "timestamp_time",
                       {graphFixtureParameter("1", "gps_altitude", true), graphFixtureParameter("2", "esc_current", false),
                        graphFixtureParameter("3", "esc_voltage", false), graphFixtureParameter("4", "esc_rpm", false)}};
    request.parameters = enabledGraphParameters(&set, {});
    // Overrides are keyed by scale group, here the unit. Only the maximum is given, so the minimum
    // stays the data's 0 and the highest value, 4000, lands at 4000 / 8000 = 50.
    request.overrides = {{"RPM", {std::nullopt, 8000.0}}};
    const GraphBuildResult result = buildGraphPoints(provider, request);
    // Five buckets times four series, with no value missing.
    ASSERT_EQ(result.points.size(), 20u);
    std::map<QString, std::pair<double, double>> ranges;
    for (const GraphPoint& p : result.points) {
        // try_emplace inserts the first value of a series and leaves an existing entry alone, so
        // the two lines below widen one range per series.
        auto [it, fresh] = ranges.try_emplace(p.series, p.value, p.value);
        it->second.first = std::min(it->second.first, p.value);
        it->second.second = std::max(it->second.second, p.value);
    }
    EXPECT_EQ(ranges["GPS Altitude"], (std::pair<double, double>{0, 100}));
    EXPECT_EQ(ranges["ESC Current"], (std::pair<double, double>{0, 100}));
    EXPECT_EQ(ranges["ESC Voltage"], (std::pair<double, double>{50, 50}));
    EXPECT_EQ(ranges["ESC Rpm"], (std::pair<double, double>{0, 50}));  // 4000 of an 8000 override
    EXPECT_EQ(result.rightAxisMin, 0.0);
    EXPECT_EQ(result.rightAxisMax, 100.0);
    // The legend of a normalised chart gives each series' own values.
    EXPECT_EQ(result.seriesRanges.at("ESC Rpm"), (GraphSeriesRange{0, 4000, "RPM"}));
    EXPECT_EQ(result.seriesRanges.at("GPS Altitude"), (GraphSeriesRange{100, 140, "m"}));
    EXPECT_EQ(result.seriesRanges.at("ESC Voltage"), (GraphSeriesRange{12, 12, "V"}));
    EXPECT_TRUE(result.absentSeries.empty());
}

TEST(GraphData, BuildRunsOnTheRecordClockTrimsAndSkipsMissingValues)
{
    GraphFixtureProvider provider;
    for (int i = 0; i < 30; ++i) {
        TelemetryState& s = provider.add(100.0 + 2 * i);
        // Every third bucket, beginning with the first, has no current, so 10 of the 30 are
        // missing.
        if (i % 3 != 0) s.escCurrent = i;
        s.gpsDistance = 5.0 * i;
    }
    GraphBuildRequest request;
    request.session = 1;
    // The trim times are clock readings, not offsets from the session start: "1:50" is 110 s, ten
    // seconds after the first bucket at 100 s.
    request.configManager = graphFixtureConfig("1:50", "2:10");  // 110 s ... 130 s on the record clock
    GraphSet set{"s", "S", "timestamp_time", {graphFixtureParameter("1", "esc_current", false)}};
    request.parameters = enabledGraphParameters(&set, {});
    GraphBuildResult result = buildGraphPoints(provider, request);
    // Trimming narrows only the displayed window. Start and duration still describe the whole
    // session, 158 - 100 = 58 s.
    EXPECT_EQ(result.sessionStartTimestamp, 100.0);
    EXPECT_EQ(result.sessionDuration, 58.0);
    EXPECT_EQ(result.displayStartTime, 110.0);
    EXPECT_EQ(result.displayEndTime, 130.0);
    ASSERT_FALSE(result.points.empty());
    EXPECT_EQ(result.points.front().time, 110.0);
    EXPECT_EQ(result.points.back().time, 128.0);  // the bucket at 130 s has no current
    // Buckets 5 to 15 lie in the window; without the multiples of three there remain 5, 7, 8, 10,
    // 11, 13 and 14.
    EXPECT_EQ(result.points.size(), 7u);

    request.trimEnabled = false;
    result = buildGraphPoints(provider, request);
    EXPECT_EQ(result.displayStartTime, 100.0);
    EXPECT_EQ(result.displayEndTime, 158.0);
    EXPECT_EQ(result.points.size(), 20u);

    // Against distance, imperial: x is the distance from home in feet, and
    // the samples say when the plane was where.
    request.xIsDistance = true;
    request.metric = false;
    result = buildGraphPoints(provider, request);
    // Bucket 0 has no current, so the first point is bucket 1, 5 m from home. The time field of a
    // point carries its x value, which is a distance in this mode.
    EXPECT_NEAR(result.points.front().time, 5.0 * 3.28084, 1e-9);
    EXPECT_TRUE(result.xIsDistance);
    // Samples cover all 30 buckets, including those without a current, so index 4 is bucket 4: 108
    // s and 20 m.
    ASSERT_EQ(result.samples.size(), 30u);
    EXPECT_EQ(result.samples[4].time, 108.0);
    EXPECT_NEAR(result.samples[4].x, 20.0 * 3.28084, 1e-9);

    // Trimmed to nothing: the empty result, no start time.
    request.configManager = graphFixtureConfig("9:00", "9:10");
    request.trimEnabled = true;
    result = buildGraphPoints(provider, request);
    EXPECT_TRUE(result.points.empty());
    EXPECT_FALSE(result.sessionStartTimestamp);
    EXPECT_EQ(result.xAxisMax, 100.0);
}

TEST(GraphData, OneBucketReportsTheErrorAndNoParametersGiveAltitudes)
{
    GraphFixtureProvider single;
    single.add(42.0).altitude = 10.0;
    GraphBuildRequest request;
    request.trimEnabled = false;
    GraphBuildResult result;
    // One bucket makes a session of 42 - 42 = 0 s, so nothing is drawn. The bounds and the
    // duration come out as 1, which still gives an axis some width, and the start time is kept.
    const std::string out = captureGraphStdout([&] { result = buildGraphPoints(single, request); });
    EXPECT_EQ(out, "[Graph] ERROR: sessionDuration is zero or negative (0.0s) - cannot render graph\n");
    EXPECT_TRUE(result.points.empty());
    EXPECT_EQ(result.xAxisMax, 1.0);
    EXPECT_EQ(result.displayEndTime, 1.0);
    EXPECT_EQ(result.sessionDuration, 1.0);
    EXPECT_EQ(result.sessionStartTimestamp, 42.0);

    GraphFixtureProvider provider;
    for (int i = 0; i < 4; ++i) {
        TelemetryState& s = provider.add(10.0 + 2 * i);
        s.altitude = 100.0;
        if (i > 0) s.altitudeBarometric = 50.0 + i;
    }
    request.metric = false;
    // The request still has no parameters, so the build falls back to both altitudes under their
    // short names, on the shared "synced" scale.
    result = buildGraphPoints(provider, request);
    // Four GPS altitudes and three barometer ones, as the first bucket lacks the latter. Points
    // come bucket by bucket with GPS first, so index 2 is the barometer value of the second
    // bucket.
    ASSERT_EQ(result.points.size(), 7u);
    EXPECT_EQ(result.points[0].series, "GPS Alt");
    EXPECT_EQ(result.points[2].series, "Baro Alt");
    EXPECT_EQ(result.points[0].scaleGroup, "synced");
    EXPECT_NEAR(result.points[0].value, 328.084, 1e-9);
    EXPECT_EQ(result.displayStartTime, 10.0);
    EXPECT_EQ(result.displayEndTime, 16.0);
    EXPECT_EQ(result.sessionDuration, 6.0);
}

TEST(GraphData, OverridesAndColoursByGroupAndName)
{
    GraphSet set{"s", "S", "timestamp_time",
                 {graphFixtureParameter("a", "gps_altitude", true, true, "#00FF00"),
                  graphFixtureParameter("b", "barometer_altitude", true, true, "not a colour"),
                  graphFixtureParameter("c", "esc_current", false, false, "#0000FF"),
                  graphFixtureParameter("d", "esc_voltage", false, true, "F00"),
                  graphFixtureParameter("e", "esc_voltage", false, true, "#123456")}};
    // User limits are stored by parameter id, while the chart needs them by scale group.
    // Parameters a and b both fall into "m": the minimum 0 comes from a and the maximum 80 from b.
    // Parameter c is disabled, so its limits are dropped.
    const AxisOverrideMap byId = {{"a", {0.0, 100.0}}, {"b", {std::nullopt, 80.0}}, {"c", {1.0, 2.0}}};
    const ScaleGroupOverrides overrides = resolvedGraphOverrides(&set, {}, byId);
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_EQ(overrides.at("m"), (AxisOverride{0.0, 80.0}));  // both altitudes share the metre scale
    // The colours are keyed by display name, so d and e, both ESC Voltage, meet in one entry.
    const auto colors = buildGraphColorMap(&set, {});
    ASSERT_EQ(colors.size(), 2u);  // unreadable text and disabled parameter left out
    EXPECT_EQ(colors.at("GPS Altitude"), (RgbaComponents{0, 255, 0, 255}));
    EXPECT_EQ(colors.at("ESC Voltage"), (RgbaComponents{0x12, 0x34, 0x56, 255}));  // the later one wins
    EXPECT_TRUE(resolvedGraphOverrides(nullptr, {}, byId).empty());
}

TEST(GraphChartMath, LayoutsRangesAndSteps)
{
    using L = GraphChartLayout;
    // The layout depends on the number of groups and on whether "synced" is among them. Beside
    // "synced" one other group gives a dual axis, but two others fall back to a single scale,
    // whereas three groups without it are each normalised.
    EXPECT_EQ(graphChartLayout({"A", "synced"}), L::dualAxis);
    EXPECT_EQ(graphChartLayout({"A", "B"}), L::dualAxisIndependent);
    EXPECT_EQ(graphChartLayout({"A", "B", "synced"}), L::singleScale);
    EXPECT_EQ(graphChartLayout({"A", "B", "C"}), L::multiIndependent);
    EXPECT_EQ(graphChartLayout({"synced"}), L::singleScale);
    EXPECT_EQ(graphChartLayout({"A"}), L::singleScale);

    struct RangeCase {
        double low, high;
        std::optional<double> overrideMin;
        GraphAxisRange expected;
    };
    // The expected ranges fit a margin of 5 percent of the span but at least 1, halved below a
    // minimum of 0: for 0 to 100 it is 5 above and 2.5 below, for 90 to 100 it is 1 on both sides.
    // A user limit gets no margin; the minimum of 50 lies above the data's 40, so the axis is
    // given a height of 1.
    const RangeCase ranges[] = {{0, 100, {}, {-2.5, 105}}, {90, 100, {}, {89, 101}}, {5, 5, {}, {4, 6}},
                                {0, 0, {}, {-0.5, 1}},     {10, 40, 50.0, {50, 51}}};
    for (const RangeCase& c : ranges) {
        std::vector<GraphPoint> points = {graphDataPoint(0, c.low, "A", "A"), graphDataPoint(1, c.high, "A", "A")};
        ScaleGroupOverrides overrides;
        if (c.overrideMin) overrides["A"] = {c.overrideMin, std::nullopt};
        EXPECT_EQ(graphYAxisRange(points, "A", overrides), c.expected) << c.low << "..." << c.high;
    }
    // Without points the range is 0 to 100, even against a user limit.
    EXPECT_EQ(graphYAxisRange({}, "A", {{"A", {5.0, 6.0}}}), (GraphAxisRange{0, 100}));

    // These steps split their spans into eight to twelve intervals, for example 24 / 2 = 12 and 40
    // / 5 = 8.
    const std::pair<double, double> steps[] = {{107.5, 10}, {8, 1}, {24, 2}, {40, 5}};
    for (auto [span, step] : steps) EXPECT_DOUBLE_EQ(graphYAxisStride({0, span}), step) << span;
}

TEST(GraphChartMath, TimeTicksAreOneTwoFiveStepsWhoseLabelsNeverMeet)
{
    // A 900-pixel window leaves about 780 pixels of plot; "m:ss" labels are
    // about 30 px wide, "h:mm:ss" ones about 48 px.
    const std::set<double> allowed = {1, 2, 5, 10, 20, 60, 120, 300, 600, 1200, 3600, 7200};
    // Growing by 7 percent at a time meets the change from one step to the next at uneven spans,
    // not just at round ones.
    for (double span = 60; span <= 3 * 3600; span *= 1.07) {
        for (double plot : {780.0, 520.0}) {
            const double label = span >= 3600 ? 48 : 30;
            const double step = graphTimeTickStep(span, plot, label);
            EXPECT_TRUE(allowed.count(step)) << span << " s: " << step;
            // Neighbouring labels are a gap apart at least.
            EXPECT_GE(step / span * plot, label + kGraphTimeLabelGap) << span << " s at " << plot << " px";
            // And the step is the smallest that does so: no needless gaps.
            const auto smaller = std::find(allowed.begin(), allowed.end(), step);
            // The smallest step has no predecessor, and std::prev on begin() would be undefined.
            if (smaller != allowed.begin()) {
                EXPECT_LT(*std::prev(smaller) / span * plot, label + kGraphTimeLabelGap) << span;
            }
        }
    }
    // A 20-minute session at 780 px: whole minutes, never 25 or 50 s.
    EXPECT_EQ(graphTimeTickStep(1200, 780, 30), 120);
    // Sixty-second ticks are 60 / 1200 * 780 = 39 px apart on the narrower plot, too close for 30
    // px labels and the gap. On 1200 px they are 60 px apart, which is enough.
    EXPECT_EQ(graphTimeTickStep(1200, 1200, 30), 60);
    // A span of zero cannot be divided by and gives the smallest step.
    EXPECT_EQ(graphTimeTickStep(0, 780, 30), 1);
}

TEST(GraphChartMath, YFollowsTheVisibleWindowAndALoneGlitchIsClippedOnTheFullView)
{
    // A 300 ft flight over 100 s with one -10,665 ft vario reading at 50 s.
    std::vector<GraphPoint> points;
    for (int t = 0; t <= 100; ++t)
        points.push_back(graphDataPoint(t, t == 50 ? -10665.0 : 100.0 + 2.0 * t, "Vario", "synced"));
    const std::vector<QString> groups = {"synced"};
    // The last argument says that the full view is shown, the only case in this test where a point
    // is clipped. Clipped points are returned, so the chart can mark them instead of losing them.
    GraphVisibleYRange full = graphVisibleYAxisRange(points, groups, "synced", {}, 0, 100, true);
    ASSERT_EQ(full.clipped.size(), 1u);
    EXPECT_EQ(full.clipped[0].value, -10665.0);
    EXPECT_EQ(full.clipped[0].scaleGroup, "synced");
    EXPECT_GT(full.range.lower, -100.0);
    EXPECT_GE(full.range.upper, 300.0);

    // Zoomed in on 10...20 s: the range is that stretch's, nothing clipped
    // (the glitch is not in view).
    GraphVisibleYRange zoomed = graphVisibleYAxisRange(points, groups, "synced", {}, 10, 20, false);
    EXPECT_TRUE(zoomed.clipped.empty());
    // The samples in view run from 100 + 2 * 10 = 120 to 140, so the range must equal that of
    // these two ends alone, margin included.
    EXPECT_EQ(zoomed.range, graphYAxisRange({graphDataPoint(10, 120, "V", "synced"), graphDataPoint(20, 140, "V", "synced")},
                                            "synced", {}));
    // Zoomed over the glitch: it is in view and shown whole.
    GraphVisibleYRange over = graphVisibleYAxisRange(points, groups, "synced", {}, 40, 60, false);
    EXPECT_TRUE(over.clipped.empty());
    EXPECT_LT(over.range.lower, -10665.0);

    // A user limit on that side wins: nothing is clipped there.
    ScaleGroupOverrides limits = {{"synced", {-20000.0, std::nullopt}}};
    // The limit is used as it stands, without a margin, and already reaches below the glitch.
    GraphVisibleYRange manual = graphVisibleYAxisRange(points, groups, "synced", limits, 0, 100, true);
    EXPECT_TRUE(manual.clipped.empty());
    EXPECT_EQ(manual.range.lower, -20000.0);

    // A spread that is merely wide (no lone sample) is never clipped.
    std::vector<GraphPoint> ramp;
    // The values climb to 10000, but neighbours are at most 100 * 100 - 99 * 99 = 199 apart, so no
    // sample stands alone however wide the whole range is.
    for (int t = 0; t <= 100; ++t) ramp.push_back(graphDataPoint(t, t * t, "R", "synced"));
    EXPECT_TRUE(graphVisibleYAxisRange(ramp, groups, "synced", {}, 0, 100, true).clipped.empty());
}

TEST(GraphChartMath, AGlitchIsJudgedWithinItsOwnSeriesSoAnotherSeriesCannotHideIt)
{
    // A climb logged twice at an offset (GPS 1,950...2,420 ft, barometer
    // 40...460 ft, both on the left scale) with one -9,237 ft barometer
    // reading, and a vertical speed on the right with one 68 ft/s spike.
    // Over both altitudes the glitch stretches the range 4.9 times (under
    // the five-fold rule); within the barometer series, 23 times.
    std::vector<GraphPoint> points;
    for (int t = 0; t <= 100; ++t) {
        points.push_back(graphDataPoint(t, 1950.0 + 4.7 * t, "GPS Altitude", "synced"));
        points.push_back(graphDataPoint(t, t == 60 ? -9237.0 : 40.0 + 4.2 * t, "Barometer Altitude", "synced"));
        points.push_back(graphDataPoint(t, t == 80 ? 68.0 : -3.5 + 0.09 * t, "Vertical Speed", "Vertical Speed"));
    }
    std::vector<GraphPoint> altitudes;
    // Only the two altitudes are kept: speeds that have not been mapped mean nothing on a scale in
    // feet.
    std::copy_if(points.begin(), points.end(), std::back_inserter(altitudes),
                 [](const GraphPoint& point) { return point.scaleGroup == "synced"; });

    // The left axis on the full view leaves the glitch out and marks it.
    const GraphVisibleYRange alone = graphVisibleYAxisRange(altitudes, {"synced"}, "synced", {}, 0, 100, true);
    ASSERT_EQ(alone.clipped.size(), 1u);
    EXPECT_EQ(alone.clipped[0].value, -9237.0);
    EXPECT_EQ(alone.clipped[0].series, "Barometer Altitude");
    // The bounds leave room for the margin around the remaining data, which run from 40 to 2420.
    EXPECT_GT(alone.range.lower, -200.0);
    EXPECT_GE(alone.range.upper, 2420.0);

    // The vertical speed is mapped into the altitudes' range without the
    // glitch (40...2,420 ft), its own spike left out of its range too.
    const GraphNormalization mapped = normalizePointsWithRange(points, {});
    // Both are optional and stay empty when the mapping is skipped, so they are checked before
    // they are dereferenced.
    ASSERT_TRUE(mapped.leftMin && mapped.leftMax);
    EXPECT_DOUBLE_EQ(*mapped.leftMin, 40.0);
    EXPECT_DOUBLE_EQ(*mapped.leftMax, 2420.0);
    EXPECT_DOUBLE_EQ(mapped.rightAxisMin, -3.5);
    // The regular readings end at -3.5 + 9 = 5.5. The spike of 68 is still mapped, by the same
    // scale: 40 + 71.5 / 9 * 2380 is about 18,948, far above the axis, which is why it is marked
    // below.
    EXPECT_NEAR(mapped.rightAxisMax, -3.5 + 0.09 * 100, 1e-9);
    // Drawn together, both glitches are outside the axis and marked.
    const GraphVisibleYRange both =
        graphVisibleYAxisRange(mapped.points, {"synced", "Vertical Speed"}, "synced", {}, 0, 100, true);
    std::set<QString> marked;
    for (const GraphPoint& point : both.clipped) marked.insert(point.series);
    EXPECT_EQ(marked, (std::set<QString>{"Barometer Altitude", "Vertical Speed"}));
    EXPECT_GT(both.range.lower, -200.0);
    EXPECT_LT(both.range.upper, 2700.0);

    // A user minimum still wins: the glitch is on the axis.
    const ScaleGroupOverrides limits = {{"synced", {-10000.0, std::nullopt}}};
    const GraphVisibleYRange manual = graphVisibleYAxisRange(altitudes, {"synced"}, "synced", limits, 0, 100, true);
    EXPECT_TRUE(manual.clipped.empty());
    EXPECT_EQ(manual.range.lower, -10000.0);
    // A glitch of one series inside another series' range is drawn, not marked.
    std::vector<GraphPoint> inside = altitudes;
    // The value was stored unchanged, so an exact comparison finds that one point. At 2400 it is
    // far outside the barometer's 40 to 460 but inside the GPS altitude's 1950 to 2420, so it does
    // not stretch the axis.
    for (GraphPoint& point : inside)
        if (point.value == -9237.0) point.value = 2400.0;
    EXPECT_TRUE(graphVisibleYAxisRange(inside, {"synced"}, "synced", {}, 0, 100, true).clipped.empty());
}

TEST(GraphChartMath, TheLegendNamesOnlySeriesThatAreDrawn)
{
    const std::vector<GraphPoint> points = {graphDataPoint(0, 1, "GPS Altitude", "synced"),
                                            graphDataPoint(0, 2, "Barometer Altitude", "synced"),
                                            graphDataPoint(0, 3, "", "synced"),
                                            graphDataPoint(0, std::nan(""), "Empty", "synced"),
                                            graphDataPoint(1, 4, "Extra", "Extra")};
    // Entries follow the order of the name list, and "Extra", which has a point but is not in that
    // list, comes last. "Current" has no point, "Empty" only a NaN and one name is blank, so none
    // of them is listed. The numbers run 0, 2, 3, so they are not simply places in the legend.
    const std::vector<GraphLegendEntry> expected = {{"Barometer Altitude", 0}, {"GPS Altitude", 2}, {"Extra", 3}};
    EXPECT_EQ(graphLegendEntries({"Barometer Altitude", "Current", "Empty", "", "GPS Altitude"}, points), expected);
}

TEST(GraphChartMath, RightTicksFollowThePointsMapAndZoomHasAFloor)
{
    // Altitude 0...100 m, current 0...20 A: the 10 A tick sits where 10 A is drawn.
    const auto ticks = graphRightAxisTicks(0, 20, 0, 100);
    ASSERT_EQ(ticks.size(), 5u);  // every 5 A
    EXPECT_DOUBLE_EQ(ticks[2].position, 50.0);
    EXPECT_EQ(ticks[2].label, "10.0");
    // A step of 2 gives ticks from 0 to 12, seven in all; the next, at 14, would lie beyond 12.6.
    const auto fine = graphRightAxisTicks(0, 12.6, 0, 100);
    ASSERT_EQ(fine.size(), 7u);
    EXPECT_EQ(fine.back().label, "12.0");
    EXPECT_EQ(graphRightAxisTicks(0, 2, 0, 1)[1].label, "0.50");
    // A right range that is empty or reversed offers no scale to place ticks on.
    EXPECT_TRUE(graphRightAxisTicks(100, 100, 0, 1).empty());
    EXPECT_TRUE(graphRightAxisTicks(5, 1, 0, 1).empty());

    // The factor applies to the visible span, so magnifying by 2 halves it to 0.5. Shrinking by
    // 0.5 would double it, but the window already covers the whole range and stays at 1. With 0.01
    // the factor would be 100 and is held at 10.
    EXPECT_DOUBLE_EQ(graphZoomFactor(0.5, 0, 100, 0, 100), 1.0);
    EXPECT_DOUBLE_EQ(graphZoomFactor(0.01, 0, 0, 0, 0), 10.0);
    EXPECT_DOUBLE_EQ(graphZoomFactor(2.0, 0, 100, 0, 100), 0.5);
}

TEST(GraphExport, SuggestedNamesReplaceEveryOtherCharacter)
{
    // The two spaces and the ampersand become one underscore each; a run of them is not merged.
    EXPECT_EQ(exportFileName(ExportFormat::png, QString("Alt & Speed"), 2), "Alt___Speed_Session2.png");
    EXPECT_EQ(exportFileName(ExportFormat::pdf, std::nullopt, 1), "Graph_Session1.pdf");
    // The umlaut is one character and gives one underscore, although it takes two bytes in UTF-8.
    // Letters, digits, hyphens and underscores pass unchanged.
    EXPECT_EQ(exportFileName(ExportFormat::png, QString::fromUtf8("Höhe_1-a/b"), 3), "H_he_1-a_b_Session3.png");
    // With a log open the name says which log and session the image shows.
    EXPECT_EQ(exportFileName(ExportFormat::png, QString("Power"), 2, QString("/logs/POST_429.TLM")),
              "POST_429_session2_Power.png");
    // Only the last suffix is cut off, so the dot inside the log's name survives.
    EXPECT_EQ(exportFileName(ExportFormat::pdf, std::nullopt, 4, QString("/logs/Flik-Wing-2025-04-12.134607.csv")),
              "Flik-Wing-2025-04-12.134607_session4_Graph.pdf");
    const GraphExportTexts texts = graphExportTexts(QString("Alt & Speed"), 1, 12.5, 312.0);
    EXPECT_EQ(texts.session, QString::fromUtf8("— Session 1"));
    // Bounds with tenths as the page writes them, the span rounded.
    EXPECT_EQ(texts.start, "Start: 0:12.5");
    EXPECT_EQ(texts.end, "End: 5:12.0");
    // 312.0 - 12.5 = 299.5 s, which rounds to 300 s and reads 5:00.
    EXPECT_EQ(texts.duration, "Duration: 5:00");
}

TEST(GraphData, TimesAndDistancesMapBothWays)
{
    // Out to 300 m and back: a distance is met twice, the earlier wins.
    const std::vector<GraphSample> samples = {{100, 0}, {102, 150}, {104, 300}, {106, 150}, {108, 0}};
    struct Case {
        double time;
        double x;
    };
    // The nearest sample in time answers: 103.9 goes to the one at 104 and so to 300. Times
    // outside the log take its first or last sample.
    for (const Case& k : {Case{100, 0}, Case{103.9, 300}, Case{105.5, 150}, Case{500, 0}, Case{-5, 0}})
        EXPECT_EQ(graphXForTime(samples, k.time), k.x) << k.time;
    // Here x is the question and time the answer. 140 is nearest to 150, which is met at 102 and
    // 106 s, and -20 is nearest to the 0 met at 100 and 108 s.
    for (const Case& k : {Case{102, 140}, Case{104, 290}, Case{100, -20}, Case{104, 1000}})
        EXPECT_EQ(graphTimeForX(samples, k.x), k.time) << k.x;
    EXPECT_FALSE(graphXForTime({}, 1.0));
    // NaN is neither nearer to nor farther from any sample, so there is no answer; an empty list
    // has none either.
    EXPECT_FALSE(graphTimeForX(samples, std::nan("")));
}

// Series sharing a unit share a scale; a set's series the log has no value
// of are not drawn (no flat line claims a reading) but listed as absent.
TEST(GraphData, SeriesShareAScaleByUnitAndAbsentOnesAreNotDrawn)
{
    GraphFixtureProvider provider;
    for (int i = 0; i < 4; ++i) {
        TelemetryState& s = provider.add(10.0 + 2 * i);
        s.altitude = 100.0 + 10 * i;
        s.altitudeBarometric = 90.0 + 10 * i;
        s.escCurrent = 3.0 * i;
    }
    GraphBuildRequest request;
    request.trimEnabled = false;
    const GraphSet set{"s", "S", "timestamp_time",
                       {graphFixtureParameter("1", "gps_altitude", false), graphFixtureParameter("2", "gps_speed", true),
                        graphFixtureParameter("3", "barometer_altitude", false),
                        graphFixtureParameter("4", "rx_holds", false), graphFixtureParameter("5", "esc_current", false)}};
    request.parameters = enabledGraphParameters(&set, {});
    const GraphBuildResult result = buildGraphPoints(provider, request);
    EXPECT_EQ(result.absentSeries, (std::vector<QString>{"GPS Speed", "RX Holds"}));
    std::set<QString> drawn;
    for (const GraphPoint& point : result.points) drawn.insert(point.series);
    EXPECT_EQ(drawn, (std::set<QString>{"GPS Altitude", "Barometer Altitude", "ESC Current"}));
    // Two units (the altitudes' and the current's): two axes, no percent,
    // the first series' unit on the left.
    EXPECT_EQ(graphScaleGroups(result.points), (std::vector<QString>{"m", "A"}));
    EXPECT_EQ(graphChartLayout(graphScaleGroups(result.points)), GraphChartLayout::dualAxisIndependent);
    const auto [left, right] = graphSideAxisLabels(graphScaleGroups(result.points), &set, {}, true, result.absentSeries);
    EXPECT_EQ(left, "GPS Altitude, Barometer Altitude (m)");
    EXPECT_EQ(right, "ESC Current (A)");

    // Nothing of the set in the log: nothing drawn, and the page says why.
    GraphBuildRequest none = request;
    const GraphSet link{"l", "Link", "timestamp_time",
                        {graphFixtureParameter("1", "rx_holds", false), graphFixtureParameter("2", "rx_combined_frameloss", false)}};
    none.parameters = enabledGraphParameters(&link, {});
    const GraphBuildResult empty = buildGraphPoints(provider, none);
    EXPECT_TRUE(empty.points.empty());
    EXPECT_EQ(empty.absentSeries, (std::vector<QString>{"RX Holds", "RX Combined Frameloss"}));
    EXPECT_EQ(graphNoDataText(QString("Link"), empty.absentSeries),
              QString::fromUtf8("This log has none of the parameters of “Link” (RX Holds, RX Combined Frameloss)."));
    // With no absent names to list, the text stays general.
    EXPECT_EQ(graphNoDataText(QString("Link"), {}), "No data available for this session.");
}

TEST(GraphData, LegendTextsGiveRangesInTheirUnitAndNameAbsentSeries)
{
    struct Case {
        GraphSeriesRange range;
        const char* expected;
    };
    // The decimals follow the span, not the size of the values: 11.23 to 12.61 gets one, 0.02 to
    // 0.74 gets two, and 21 to 48.5 gets none, with 48.5 rounded up. -0.001 is written 0.00
    // without a minus sign. The degree sign follows the number directly, while °C and the other
    // units keep a space.
    const Case cases[] = {
        {{0.0, 85.4, "km/h"}, "S 0–85 km/h"},
        {{11.23, 12.61, "V"}, "S 11.2–12.6 V"},
        {{0.02, 0.74, "g"}, "S 0.02–0.74 g"},
        {{1950.2, 2420.8, "ft"}, "S 1950–2421 ft"},
        {{0.0, 359.0, "°"}, "S 0–359°"},
        {{21.0, 48.5, "°C"}, "S 21–49 °C"},
        {{0.0, 12.0, ""}, "S 0–12"},
        {{-0.001, 0.3, "m/s"}, "S 0.00–0.30 m/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphLegendRangeText("S", c.range), QString::fromUtf8(c.expected)) << c.expected;
    EXPECT_EQ(graphAbsentSeriesText("GPS Speed"), "GPS Speed: not in this log");
}

TEST(GraphData, TheFirstLinkWordIsNamedScaledAndDrawnAsWhatTheLogHolds)
{
    // TLM receivers count fades in the word; a FrSky log's link is its
    // first signal, titled as the summaries title it, in the unit its
    // column names.
    struct Case {
        GraphLinkWord linkWord;
        std::int64_t stored;
        GraphUserNames userNames;
        const char* name;
        const char* unit;
        double value;
    };
    const Case cases[] = {
        {GraphLinkWord::fadeCount, 19, {}, "RX1 Fades", "", 19.0},
        {GraphLinkWord::fadeCount, 0, {}, "RX1 Fades", "", 0.0},
        // A FrSky log's link word is its first signal: a level in dBm...
        {GraphLinkWord::signalLevel, -71, {}, "Signal A", "dBm", -71.0},
        {{GraphLinkWord::signalLevel, SignalUnit::dBm}, -4, {}, "Signal A", "dBm", -4.0},
        // ...a FrSky receiver's RSSI in dB, a quality in percent.
        {{GraphLinkWord::signalLevel, SignalUnit::dB}, 47, {}, "Signal A", "dB", 47.0},
        {{GraphLinkWord::signalLevel, SignalUnit::percent}, 80, {}, "Signal A", "%", 80.0},
        {GraphLinkWord::fadeCount, 3, {{"rssi_rx1_percent", "Lost"}}, "Lost", "", 3.0},
        {GraphLinkWord::signalLevel, -68, {{"rssi_rx1_percent", "Signal"}}, "Signal", "dBm", -68.0},
    };
    // One system name serves both kinds of log; the link word alone decides which field is read
    // and how it is named and scaled.
    const GraphSet link{"l", "Link", "timestamp_time", {graphFixtureParameter("1", "rssi_rx1_percent", false)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, in which only one field is set: rxQualityA for a fade
        // count, rxSignalA for a level. Reading the wrong one would give no value and fail the
        // check.
        TelemetryState state;
        (c.linkWord == GraphLinkWord::fadeCount ? state.rxQualityA : state.rxSignalA) = c.stored;
        EXPECT_EQ(graphDisplayName("rssi_rx1_percent", c.userNames, c.linkWord), c.name);
        EXPECT_EQ(graphUnitForSystemName("rssi_rx1_percent", false, c.linkWord), c.unit);
        // The scale group is the unit itself, so a fade count falls into the group with the empty
        // name.
        EXPECT_EQ(graphScaleGroupForSystemName("rssi_rx1_percent", c.linkWord), c.unit);
        EXPECT_EQ(extractGraphValue(state, "rssi_rx1_percent", true, c.linkWord), c.value);
        const std::vector<GraphParameter> parameters = enabledGraphParameters(&link, c.userNames, c.linkWord);
        ASSERT_EQ(parameters.size(), 1u);
        EXPECT_EQ(parameters[0].displayName, c.name);
        EXPECT_EQ(parameters[0].scaleGroup, c.unit);
        // The title gets brackets only when there is a unit to put in them.
        const QString title = QString::fromUtf8(c.name) +
                              (std::string_view(c.unit).empty() ? QString() : QStringLiteral(" (") + c.unit + ")");
        EXPECT_EQ(graphSingleAxisLabel({c.unit}, &link, c.userNames, true, {}, c.linkWord), title);
        // Colours are found by displayed name, so a renamed series must be entered under the
        // user's name.
        EXPECT_EQ(buildGraphColorMap(&link, c.userNames, c.linkWord).count(c.name), 1u);
    }
    // A fade count is no percentage.
    EXPECT_FALSE(graphUnitForSystemName("rssi_rx1_percent", true).contains('%'));
    // The second signal in its own column's unit; a TLM log's in percent.
    EXPECT_EQ(graphUnitForSystemName("vfr_primary", true, {GraphLinkWord::signalLevel, SignalUnit::dB, SignalUnit::dBm}),
              "dBm");
    // Without explicit units a signal level is taken to be in dBm; without a link word the same
    // name is a percentage.
    EXPECT_EQ(graphUnitForSystemName("vfr_primary", true, GraphLinkWord::signalLevel), "dBm");
    EXPECT_EQ(graphUnitForSystemName("vfr_primary", true), "%");
    EXPECT_EQ(graphDisplayName("vfr_primary", {}, GraphLinkWord::signalLevel), "Signal B");
    // A state with neither field set gives no value, not a level of 0.
    EXPECT_EQ(extractGraphValue(TelemetryState{}, "rssi_rx1_percent", true, GraphLinkWord::signalLevel),
              std::nullopt);
}

TEST(GraphData, AFadeCountStaysACountWhenItsSetIsNormalised)
{
    GraphFixtureProvider provider;
    const std::int64_t fades[] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        TelemetryState& s = provider.add(10.0 + 2 * i);
        s.rxQualityA = fades[i];
        // Every bucket fills both fields, 0 to 3 and -128 to -125, so a mix-up of the two would
        // show in the ranges checked below.
        s.rxSignalA = fades[i] - 128;
        s.escCurrent = 2.0 * i;
        s.escVoltage = 12.0 - 0.1 * i;
    }
    const GraphSet set{"s", "S", "timestamp_time",
                       {graphFixtureParameter("1", "rssi_rx1_percent", false),
                        graphFixtureParameter("2", "esc_current", false), graphFixtureParameter("3", "esc_voltage", false)}};
    struct Case {
        GraphLinkWord linkWord;
        const char* name;
        GraphSeriesRange range;
        const char* legend;
    };
    const Case cases[] = {
        {GraphLinkWord::fadeCount, "RX1 Fades", {0, 3, ""}, "RX1 Fades 0–3"},
        {GraphLinkWord::signalLevel, "Signal A", {-128, -125, "dBm"}, "Signal A -128.0–-125.0 dBm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuildRequest request;
        request.trimEnabled = false;
        request.linkWord = c.linkWord;
        // The link word goes to the request and to the parameter list alike, so that names, groups
        // and values all follow the same field.
        request.parameters = enabledGraphParameters(&set, {}, c.linkWord);
        const GraphBuildResult result = buildGraphPoints(provider, request);
        // The link, the current and the voltage are three groups without "synced", which is what
        // switches on the mapping to percent. The empty group of the fade count is one of them.
        EXPECT_EQ(graphChartLayout(graphScaleGroups(result.points)), GraphChartLayout::multiIndependent);
        // The drawn line is mapped onto 0...100 like every other...
        double highest = 0;
        for (const GraphPoint& point : result.points)
            if (point.series == c.name) highest = std::max(highest, point.value);
        // A fade count of 3 in 0 to 3 and a level of -125 in -128 to -125 are each the top of
        // their own range.
        EXPECT_EQ(highest, 100.0);
        // ...while the legend names the series' own values in their unit.
        ASSERT_TRUE(result.seriesRanges.count(c.name));
        EXPECT_EQ(result.seriesRanges.at(c.name), c.range);
        EXPECT_EQ(graphLegendRangeText(c.name, result.seriesRanges.at(c.name)), QString::fromUtf8(c.legend));
    }
}

TEST(GraphChartMath, CountsAreNeverScaledInFractions)
{
    EXPECT_DOUBLE_EQ(graphYAxisStride({0, 3}), 0.5);
    // An empty group name marks a count, whose step must not fall below 1: the 0.5 above becomes
    // 1, while the step of 5 for 0 to 40 is kept.
    EXPECT_DOUBLE_EQ(graphGroupAxisStride({0, 3}, ""), 1.0);
    EXPECT_DOUBLE_EQ(graphGroupAxisStride({0, 3}, "V"), 0.5);
    EXPECT_DOUBLE_EQ(graphGroupAxisStride({0, 40}, ""), 5.0);
    std::vector<QString> labels;
    // The last argument marks the right group as a count, so the ticks fall on whole numbers and
    // the labels have no decimals. Without it the same range is stepped by 0.5.
    for (const GraphRightTick& tick : graphRightAxisTicks(0, 3, 0, 100, true)) labels.push_back(tick.label);
    EXPECT_EQ(labels, (std::vector<QString>{"0", "1", "2", "3"}));
    EXPECT_EQ(graphRightAxisTicks(0, 3, 0, 100).at(1).label, "0.50");
    // Whole ends without a unit are a count; with a unit or a fraction they are not.
    EXPECT_EQ(graphLegendRangeText("S", {0, 1, ""}), QString::fromUtf8("S 0–1"));
    EXPECT_EQ(graphLegendRangeText("S", {0, 1, "V"}), QString::fromUtf8("S 0.0–1.0 V"));
    EXPECT_EQ(graphLegendRangeText("S", {0, 1.5, ""}), QString::fromUtf8("S 0.0–1.5"));
}
