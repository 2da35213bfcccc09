/*
 * Checks how timed ESC current samples become flight intervals. The samples are smoothed by a
 * rolling average, intervals are found against a lower and an upper current threshold, short ones
 * are discarded, and the survivors are merged into one list with a reason text and log lines. The
 * first tests run that whole path through analyzeESCCurrent, while the later ones call the static
 * stages directly with small inputs. With a 100 A ESC and the settings used here, the lower
 * threshold is 20 A for 10 s and the upper 50 A for 3 s.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"

namespace veltrana {
namespace {

using test::CategoryRecordingLogger;

// Samples at 10 Hz whose current is given per 100 ms tick.
TimedSamples tenHertz(std::size_t count, const std::function<double(std::size_t)>& current) {
    TimedSamples samples;
    // Dividing the index keeps each time within one rounding of its true value; adding 0.1
    // repeatedly would let errors build up.
    for (std::size_t i = 0; i < count; ++i) samples.push_back({static_cast<double>(i) / 10.0, current(i)});
    return samples;
}

// Changes the window alone and leaves the other settings at their defaults. A window of 1 makes
// the average equal the raw sample, so interval edges can be read straight from the input.
ESCDetectionSettings windowOf(int samples) {
    ESCDetectionSettings settings;
    settings.escRollingAverageSamples = samples;
    return settings;
}

// No input yields an empty optional, which differs from a result whose detected flag is false:
// that one still carries a reason.
TEST(ESCCurrentDetection, NoSamplesGiveNoVerdictAndNoLine) {
    auto logger = test::recordingLogger();
    ESCCurrentFlightDetector detector(logger);
    EXPECT_FALSE(detector.analyzeESCCurrent({}, 100.0, ESCDetectionSettings{}));
    EXPECT_TRUE(logger->lines.empty());
}

// The lower threshold sees this burst too: the average is 24 A at t=10.3 and falls to 18 A at
// t=14.6. Those 4.3 s miss the 10 s minimum, so the flight rests on the upper threshold's 3.3 s.
TEST(ESCCurrentDetection, ShortHardBurstAloneIsOneFlightFromTheUpperThreshold) {
    // 10 s idle, 4 s at 60 A, 10 s idle, at 10 Hz; defaults with a 100 A ESC.
    TimedSamples samples = tenHertz(240, [](std::size_t i) { return i >= 100 && i < 140 ? 60.0 : 0.0; });
    auto logger = test::recordingLogger();
    auto result = ESCCurrentFlightDetector(logger).analyzeESCCurrent(samples, 100.0, ESCDetectionSettings{});
    ASSERT_TRUE(result);
    test::expectConsistent(*result);
    test::expectFinite(*result);

    // The 10-sample average reaches 54 A at t=10.8 and drops to 48 A at t=14.1.
    ASSERT_EQ(result->intervals.size(), 1u);
    EXPECT_NEAR(result->intervals[0].startTime, 10.8, 1e-9);
    EXPECT_NEAR(result->intervals[0].duration, 3.3, 1e-9);
    EXPECT_DOUBLE_EQ(result->maxAvgCurrent, 60.0);
    EXPECT_EQ(result->reason,
              "ESC dual-threshold detection: 1 interval(s) [3.3s] (total: 3.3s, max avg: 60.0A, "
              "lower: 20.0A/10.0s, upper: 50.0A/3.0s)");
    // Compares the full list, so a missing, extra or reordered line fails. The lower line counts
    // one interval but none qualifying, since intervals are counted before the minimum duration is
    // applied.
    EXPECT_EQ(logger->texts(),
              (std::vector<std::string>{
                  "  ESC dual-threshold detection: lower=20.0A/10.0s, upper=50.0A/3.0s (window=10, gap=5.0s)",
                  "  Lower threshold (20.0A): 1 interval(s), 0 qualifying (\u226510.0s)",
                  "  Upper threshold (50.0A): 1 interval(s), 1 qualifying (\u22653.0s)",
                  "  Merged: 1 flight interval(s), max duration: 3.3s, total: 3.3s"}));
    for (const auto& line : logger->lines) EXPECT_EQ(line.category, LogCategory::debug);
}

// The averaged cruise reaches 21 A at t=10.6 and falls to 18 A at t=70.3, hence 59.7 s. The
// averaged burst is at or above 50 A from t=30.6 to t=34.3, so it qualifies by itself with 3.7 s,
// yet it lies inside the cruise and adds no second interval.
TEST(ESCCurrentDetection, BurstInsideACruiseIsDroppedInFavourOfTheCruise) {
    // 10 s idle, 60 s cruise at 30 A with a 4 s burst at 60 A from t=30, 10 s idle.
    TimedSamples samples = tenHertz(800, [](std::size_t i) {
        if (i >= 300 && i < 340) return 60.0;
        return i >= 100 && i < 700 ? 30.0 : 0.0;
    });
    auto logger = test::recordingLogger();
    auto result = ESCCurrentFlightDetector(logger).analyzeESCCurrent(samples, 100.0, ESCDetectionSettings{});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->intervals.size(), 1u);
    EXPECT_NEAR(result->intervals[0].startTime, 10.6, 1e-9);
    EXPECT_NEAR(result->intervals[0].duration, 59.7, 1e-9);
    EXPECT_NEAR(*result->lastLanding, 70.3, 1e-9);
    EXPECT_EQ(logger->count("  Upper threshold (50.0A): 1 interval(s), 1 qualifying (\u22653.0s)"), 1u);
    EXPECT_EQ(logger->count("  Merged: 1 flight interval(s), max duration: 59.7s, total: 59.7s"), 1u);
}

// Both limits are inclusive. The flight ends at the first sample below the threshold, t=11, not at
// the last one above it, which makes the duration exactly 10 s.
TEST(ESCCurrentDetection, CurrentExactlyAtTheLowerThresholdForExactlyTheMinimumQualifies) {
    // One-sample average, 1 Hz: 20 A (= 0.2 × 100 A) from t=1 to t=10.
    TimedSamples samples = test::perSecond({0, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto result = ESCCurrentFlightDetector(test::recordingLogger()).analyzeESCCurrent(samples, 100.0, windowOf(1));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->detected);
    EXPECT_EQ(result->intervals, (std::vector<FlightInterval>{{1.0, 10.0}}));
    EXPECT_EQ(result->firstTakeoff, 1.0);
    EXPECT_EQ(result->lastLanding, 11.0);
}

TEST(ESCCurrentDetection, NothingSustainedExplainsTheThresholds) {
    // A 9 s cruise is too short for the lower threshold and never reaches the upper one.
    TimedSamples samples = test::perSecond({0, 30, 30, 30, 30, 30, 30, 30, 30, 30, 0, 0, 0, 0, 0, 0, 0});
    auto logger = test::recordingLogger();
    auto result = ESCCurrentFlightDetector(logger).analyzeESCCurrent(samples, 100.0, windowOf(1));
    ASSERT_TRUE(result);
    test::expectConsistent(*result);
    EXPECT_FALSE(result->detected);
    EXPECT_TRUE(result->intervals.empty());
    EXPECT_EQ(result->totalTime, 0.0);
    EXPECT_DOUBLE_EQ(result->maxAvgCurrent, 30.0);
    EXPECT_EQ(result->reason,
              "No sustained ESC current detected (max avg: 30.0A, thresholds: 20.0A/10.0s and "
              "50.0A/3.0s)");
    // No "Merged" line without intervals.
    EXPECT_TRUE(logger->startingWith("  Merged").empty());
}

// The current drops at t=25 and returns at t=40. That 15 s pause exceeds the 5 s gap tolerance, so
// the flights stay separate, and the reason lists their durations in time order.
TEST(ESCCurrentDetection, TwoFlightsAreListedInTheReason) {
    std::vector<double> currents(80, 0.0);
    for (int t = 5; t < 25; ++t) currents[t] = 30.0;
    for (int t = 40; t < 55; ++t) currents[t] = 30.0;
    auto result = ESCCurrentFlightDetector(test::recordingLogger())
                      .analyzeESCCurrent(test::perSecond(currents), 100.0, windowOf(1));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->intervals, (std::vector<FlightInterval>{{5.0, 20.0}, {40.0, 15.0}}));
    EXPECT_EQ(result->reason,
              "ESC dual-threshold detection: 2 interval(s) [20.0s, 15.0s] (total: 35.0s, max avg: "
              "30.0A, lower: 20.0A/10.0s, upper: 50.0A/3.0s)");
}

TEST(ESCCurrentDetection, NonPositiveRollingWindowFindsNothingAndStaysFinite) {
    // About 45 s at 80 A would clear both thresholds with a working window, so the missing
    // detection can only come from the window value.
    TimedSamples samples = tenHertz(600, [](std::size_t i) { return i > 50 && i < 500 ? 80.0 : 0.0; });
    for (int window : {0, -4}) {
        SCOPED_TRACE(window);
        auto series = ESCCurrentFlightDetector::rollingAverages(samples, window);
        // A point without a usable window has an empty average instead of the result of a division
        // by zero.
        for (const auto& point : series) EXPECT_FALSE(point.average);
        auto result =
            ESCCurrentFlightDetector(test::recordingLogger()).analyzeESCCurrent(samples, 100.0, windowOf(window));
        ASSERT_TRUE(result);
        test::expectFinite(*result);
        EXPECT_FALSE(result->detected);
        EXPECT_EQ(result->maxAvgCurrent, 0.0);
        EXPECT_EQ(result->reason,
                  "No sustained ESC current detected (max avg: 0.0A, thresholds: 20.0A/10.0s and "
                  "50.0A/3.0s)");
    }
}

TEST(ESCCurrentDetection, NoiseBelowTheThresholdsIsNoFlight) {
    // A fixed seed repeats the same noise on every run. The lambda captures the state by
    // reference, so each sample continues the sequence.
    std::uint32_t state = 12345;
    TimedSamples samples = tenHertz(6000, [&](std::size_t) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, which this generator relies on.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 stay below 1, so a sample stays below 19 A and no
        // average can reach the 20 A threshold.
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 19.0;  // 0..19 A
    });
    auto result =
        ESCCurrentFlightDetector(test::recordingLogger()).analyzeESCCurrent(samples, 100.0, ESCDetectionSettings{});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->detected);
    EXPECT_LT(result->maxAvgCurrent, 19.0);
    test::expectFinite(*result);
}

// Until the window is full, the average covers the samples so far: 3, then (3 + 6) / 2 = 4.5, then
// (3 + 6 + 9) / 3 = 6. From there the oldest sample drops out.
TEST(ESCRollingAverage, AveragesTheLastSamplesIncludingTheCurrentOne) {
    auto series = ESCCurrentFlightDetector::rollingAverages(test::perSecond({3, 6, 9, 12, 15}), 3);
    std::vector<double> averages;
    // The -1 marks a missing average; no expected value is negative, so one would show up as a
    // mismatch.
    for (const auto& point : series) averages.push_back(point.average.value_or(-1));
    EXPECT_EQ(averages, (std::vector<double>{3, 4.5, 6, 9, 12}));
    EXPECT_EQ(series[4].time, 4.0);
}

// detectIntervals over a one-sample average at 1 Hz with a 5 s gap tolerance.
struct GapCase {
    // Also becomes the test name suffix, so it must be unique within the suite and use characters
    // GoogleTest accepts in names.
    const char* name;
    std::vector<double> currents;
    // Each interval is written as start time and duration, not start and end.
    std::vector<FlightInterval> intervals;
    // Counts dips after which the current recovered within the same flight; a dip that closes a
    // flight or is still open at the end does not count.
    int bridged;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case name instead
    // of the raw bytes.
    friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
};

class ESCGapTolerance : public ::testing::TestWithParam<GapCase> {};

// No minimum duration applies at this stage, so even an interval of length 0 is returned.
TEST_P(ESCGapTolerance, BridgesShortDipsAndEndsFlightsAtTheDipStart) {
    const GapCase& c = GetParam();
    auto series = ESCCurrentFlightDetector::rollingAverages(test::perSecond(c.currents), 1);
    auto found = ESCCurrentFlightDetector::detectIntervals(series, 20.0, 5.0);
    EXPECT_EQ(found.intervals, c.intervals);
    EXPECT_EQ(found.gapsBridged, c.bridged);
}

// Expands runs of count and value into one sample per second, so the counts before a run add up to
// its start time: in {3, 0}, {12, 30} the current rises at t=3.
std::vector<double> pattern(std::initializer_list<std::pair<int, double>> runs) {
    std::vector<double> values;
    for (auto [count, value] : runs) values.insert(values.end(), static_cast<std::size_t>(count), value);
    return values;
}

// In the exactlyTolerance case the dip begins at t=10 and the current is back at t=16. The last
// low sample, t=15, is not more than 5 s after the start, so the flight continues to the final
// sample at t=20.
INSTANTIATE_TEST_SUITE_P(Cases, ESCGapTolerance,
                         ::testing::Values(
                             // A 5-sample dip (t=20..24): the sample at t=25 is above before any
                             // below-threshold sample came more than 5 s after the dip began.
                             GapCase{"bridged", pattern({{20, 30}, {5, 0}, {15, 30}, {11, 0}}), {{0, 40}}, 1},
                             // A 7-sample dip: t=26 is 6 s after the dip began and closes the flight at t=20.
                             GapCase{"closed", pattern({{20, 30}, {7, 0}, {15, 30}, {11, 0}}), {{0, 20}, {27, 15}}, 0},
                             // A below sample exactly 5 s after the dip began does not close it.
                             GapCase{"exactlyTolerance", pattern({{10, 30}, {6, 0}, {5, 30}}), {{0, 20}}, 1},
                             // Still above at the last sample: ends at the last sample's time.
                             GapCase{"endsInTheAir", pattern({{3, 0}, {12, 30}}), {{3, 11}}, 0},
                             // A final dip shorter than the tolerance ends the flight at the dip's start.
                             GapCase{"endsDuringDip", pattern({{21, 30}, {3, 0}}), {{0, 21}}, 0},
                             // Takeoff at the very last sample: an interval of duration 0.
                             GapCase{"takeoffAtEnd", pattern({{5, 0}, {1, 30}}), {{5, 0}}, 0},
                             GapCase{"neverAbove", pattern({{30, 19.99}}), {}, 0}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

struct MergeCase {
    const char* name;
    std::vector<FlightInterval> lower;
    std::vector<FlightInterval> upper;
    std::vector<FlightInterval> merged;
    friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }
};

class ESCIntervalMerge : public ::testing::TestWithParam<MergeCase> {};

// Lower intervals are kept as they are; an overlapping upper one is dropped whole and never
// extends them. Intervals that merely touch do not overlap.
TEST_P(ESCIntervalMerge, KeepsLowerIntervalsAndAddsOnlyUpperOnesThatOverlapNothing) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(ESCCurrentFlightDetector::mergeIntervals(c.lower, c.upper), c.merged);
}

// The lower interval {10, 60} ends at 70. An upper one starting at 68 overlaps it and is dropped,
// while one starting at 70 is kept. Length 0 follows the same rule: dropped at 40, kept at 70.
// Upper intervals are also checked against those already kept, so {8, 4} falls to {5, 10}. With
// equal starts the lower interval stays first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ESCIntervalMerge,
    ::testing::Values(MergeCase{"upperInsideLower", {{10, 60}}, {{30, 4}}, {{10, 60}}},
                      MergeCase{"upperStraddlesLowerEnd", {{10, 60}}, {{68, 5}}, {{10, 60}}},
                      MergeCase{"touchingAtLowerEnd", {{10, 60}}, {{70, 4}}, {{10, 60}, {70, 4}}},
                      MergeCase{"touchingAtLowerStart", {{10, 60}}, {{6, 4}}, {{6, 4}, {10, 60}}},
                      MergeCase{"separateSortedByStart", {{50, 20}}, {{5, 4}, {100, 3}}, {{5, 4}, {50, 20}, {100, 3}}},
                      MergeCase{"upperOverlapsAnEarlierKeptUpper", {}, {{5, 10}, {8, 4}}, {{5, 10}}},
                      MergeCase{"zeroLengthInsideLower", {{10, 60}}, {{40, 0}}, {{10, 60}}},
                      MergeCase{"zeroLengthAtLowerEnd", {{10, 60}}, {{70, 0}}, {{10, 60}, {70, 0}}},
                      MergeCase{"onlyUpper", {}, {{1, 3}, {9, 4}}, {{1, 3}, {9, 4}}},
                      MergeCase{"equalStartsKeepMergedOrder", {{10, 0}}, {{10, 5}}, {{10, 0}, {10, 5}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrana
