/*
 * Checks the fallback that finds flights from the spread of raw altitude in a sliding window,
 * using made-up altitude steps whose timings can be worked out by hand. Readings go in at one per
 * second unless a test says otherwise, and the intervals that come out are compared exactly as
 * {start, duration}. A recording logger passed to the detector lets the tests check the reported
 * reasoning as well as the verdict. The cases cover window sizing, the five-second landing
 * debounce, sessions that end in flight or in the debounce, and altitudes that must not count as
 * flight.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Analyzers/AltitudeVariabilityFlightDetector.hpp"
#include "Analyzers/AnalyzerTestSupport.hpp"

namespace veltrana {
namespace {

// Raw altitudes at 1 Hz: `ground` metres, then runs of (count, metres).
std::vector<double> runs(std::initializer_list<std::pair<int, double>> parts) {
    std::vector<double> values;
    // Runs are appended back to back, so with perSecond the start of a run is the sum of the
    // counts before it: {20, 0.0}, {30, 30.0} steps up at t=20.
    for (auto [count, value] : parts) values.insert(values.end(), static_cast<std::size_t>(count), value);
    return values;
}

TEST(AltitudeVariability, FewerThanFourReadingsGiveNoVerdict) {
    auto logger = test::recordingLogger();
    AltitudeVariabilityFlightDetector detector(logger);
    // An empty optional means no verdict could be given. That differs from a verdict of no flight,
    // where the result exists and its detected flag is false.
    EXPECT_FALSE(detector.analyzeAltitudeVariability(test::perSecond({1, 2, 3}), {}, "Barometric"));
    EXPECT_EQ(
        logger->texts(),
        (std::vector<std::string>{"  Barometric variability fallback: insufficient data (3 readings, need >=4)"}));
    EXPECT_EQ(logger->lines[0].category, LogCategory::debug);
}

TEST(AltitudeVariability, WindowSizeFollowsReadingCountAndPreference) {
    struct Case {
        std::size_t readings;
        int preferred;
        std::size_t window;
    };
    // The window is capped at one less than the number of readings, so 8 readings with 10
    // preferred give 7. Preferences of 3, 0 and -5 are expected to come back as 10.
    for (const Case& c : {Case{200, 10, 10}, Case{200, 20, 20}, Case{8, 10, 7}, Case{4, 10, 3}, Case{5, 10, 4},
                          Case{200, 3, 10}, Case{200, 0, 10}, Case{200, -5, 10}}) {
        EXPECT_EQ(AltitudeVariabilityFlightDetector::windowSize(c.readings, c.preferred), c.window)
            << c.readings << " readings, preferred " << c.preferred;
    }
}

TEST(AltitudeVariability, ClimbsAreFlightsEndingWhereTheCalmBegan) {
    // 20 s on the ground, 30 s at 30 m, 30 s back on the ground.
    auto logger = test::recordingLogger();
    // At t=20 the window holds nine readings of 0 m and one of 30 m, a spread of 30 × √(0.1 × 0.9)
    // = 9 m or 29.53 ft, well over the 2.54 m threshold.
    auto result = AltitudeVariabilityFlightDetector(logger).analyzeAltitudeVariability(
        test::perSecond(runs({{20, 0.0}, {30, 30.0}, {30, 0.0}})), AltitudeDetectionSettings{}, "Barometric");
    ASSERT_TRUE(result);
    test::expectConsistent(*result);
    test::expectFinite(*result);
    // The spread jumps at each step and is 0 again once the window holds one
    // level only (t=29, t=59); five calm seconds confirm the landing there.
    EXPECT_EQ(result->intervals, (std::vector<FlightInterval>{{20, 9}, {50, 9}}));
    EXPECT_EQ(result->groundAverage, 0.0);
    EXPECT_EQ(result->groundSigma, 0.0);
    // The whole log is compared, so wording, order and number of lines all matter. The takeoff
    // line appears for the first flight alone, while both landings are reported.
    EXPECT_EQ(logger->texts(),
              (std::vector<std::string>{
                  "  Barometric variability fallback: analyzing 80 raw readings for altitude instability...",
                  "    Window size: 10 samples (preferred: 10), sigma threshold: 8.3ft (2.54m)",
                  "    Barometric variability: flight detected at t=20.0s, sigma=29.53ft",
                  "    Barometric variability: landing confirmed at t=29.0s (stable for 5.0s), duration: 9.0s",
                  "    Barometric variability: landing confirmed at t=59.0s (stable for 5.0s), duration: 9.0s",
                  "    Barometric variability fallback: FLIGHT DETECTED - 2 interval(s), total: 18.0s"}));
    EXPECT_EQ(logger->lines.back().category, LogCategory::info);
}

TEST(AltitudeVariability, SessionEndingDuringTheDebounceClosesAtTheCalmStart) {
    auto logger = test::recordingLogger();
    // The 13 high readings run from t=20 to t=32. The window is level from t=29, which leaves 3 s
    // of calm, too short to confirm a landing, yet the flight still ends at t=29 and not at the
    // last reading.
    auto result = AltitudeVariabilityFlightDetector(logger).analyzeAltitudeVariability(
        test::perSecond(runs({{20, 0.0}, {13, 30.0}})), AltitudeDetectionSettings{}, "GPS");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->intervals, (std::vector<FlightInterval>{{20, 9}}));
    EXPECT_TRUE(logger->has("    GPS variability: session ended during landing debounce, using t=29.0s as end",
                            LogCategory::debug));
}

TEST(AltitudeVariability, TakeoffAtTheLastReadingIsAFlightOfNoDuration) {
    auto logger = test::recordingLogger();
    // The step comes at t=11, the last reading, so start and end coincide. A zero duration must
    // still be kept as an interval and count as detected.
    auto result = AltitudeVariabilityFlightDetector(logger).analyzeAltitudeVariability(
        test::perSecond(runs({{11, 0.0}, {1, 30.0}})), AltitudeDetectionSettings{}, "GPS");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->intervals, (std::vector<FlightInterval>{{11, 0}}));
    EXPECT_TRUE(logger->has("    GPS variability: still in flight at end of session", LogCategory::debug));
    EXPECT_TRUE(
        logger->has("    GPS variability fallback: FLIGHT DETECTED - 1 interval(s), total: 0.0s", LogCategory::info));
}

TEST(AltitudeVariability, FourReadingsUseAWindowOfThree) {
    auto logger = test::recordingLogger();
    auto result = AltitudeVariabilityFlightDetector(logger).analyzeAltitudeVariability(
        test::perSecond({0, 0, 0, 30}), AltitudeDetectionSettings{}, "Barometric");
    ASSERT_TRUE(result);
    // [0, 0, 30] spreads by 14.1 m: the last reading takes off.
    EXPECT_EQ(result->intervals, (std::vector<FlightInterval>{{3, 0}}));
    EXPECT_TRUE(
        logger->has("    Window size: 3 samples (preferred: 10), sigma threshold: 8.3ft (2.54m)", LogCategory::debug));
}

// The four level seconds must not split the flight. It runs from the first step at t=20 to the
// start of the lasting calm at t=42, which gives the duration of 22.
TEST(AltitudeVariability, CalmForLessThanFiveSecondsKeepsTheFlightGoing) {
    // Two climbs 4 s apart in calm: one flight.
    auto result =
        AltitudeVariabilityFlightDetector(test::recordingLogger())
            .analyzeAltitudeVariability(test::perSecond(runs({{20, 0.0}, {13, 30.0}, {20, 60.0}, {20, 60.0}})),
                                        AltitudeDetectionSettings{}, "Barometric");
    ASSERT_TRUE(result);
    // Calm from t=29 to t=32, climb at t=33, calm again from t=42 for 5 s.
    EXPECT_EQ(result->intervals, (std::vector<FlightInterval>{{20, 22}}));
}

TEST(AltitudeVariability, SteadyOrGentlyNoisyAltitudeIsNoFlight) {
    std::uint32_t state = 99;
    auto noisy = test::sampled(0.0, 0.1, 3000, [&](std::size_t) {
        // Unsigned arithmetic wraps modulo 2^32, so the fixed start value gives the same noise on
        // each run. Dropping the low 8 bits leaves 24, and dividing by 2^24 brings the value into
        // [0, 1) before it is centred on zero.
        state = state * 1664525u + 1013904223u;
        return 150.0 + (static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5);  // ±0.5 m
    });
    // 0.1 has no exact binary form, so this level series also exercises rounding: a tiny computed
    // spread must neither become a flight nor a value that is not finite.
    auto steady = test::sampled(0.0, 0.1, 100, [](std::size_t) { return 0.1; });
    for (const TimedSamples* readings : {&noisy, &steady}) {
        auto logger = test::recordingLogger();
        auto result = AltitudeVariabilityFlightDetector(logger).analyzeAltitudeVariability(
            *readings, AltitudeDetectionSettings{}, "GPS");
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->detected);
        test::expectConsistent(*result);
        test::expectFinite(*result);
        EXPECT_TRUE(logger->has("    GPS variability fallback: no flight detected (altitude stable throughout)",
                                LogCategory::info));
    }
}

}  // namespace
}  // namespace veltrana
