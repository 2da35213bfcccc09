#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/AnalyzerTestSupport.hpp"

namespace veltrana {
namespace {

// Heights above ground in feet at 1 Hz: ground noise of ±1 ft for 10 s, a
// climb of 10 ft/s to 100 ft, a 40 s hover, a descent of 10 ft/s and 20 s of
// ground noise again (t = 0 … 89).
std::vector<double> climbHoverLanding() {
    std::vector<double> h;
    for (int t = 0; t < 10; ++t) h.push_back(t % 2 == 0 ? 1.0 : -1.0);
    for (int t = 10; t < 20; ++t) h.push_back(10.0 * (t - 9));
    for (int t = 20; t < 60; ++t) h.push_back(100.0);
    for (int t = 60; t < 70; ++t) h.push_back(100.0 - 10.0 * (t - 59));
    for (int t = 70; t < 90; ++t) h.push_back(t % 2 == 0 ? 1.0 : -1.0);
    return h;
}

AltitudeDetectionSettings rolling(int samples) {
    AltitudeDetectionSettings settings;
    settings.altitudeRollingAverageSamples = samples;
    return settings;
}

TEST(AGLAltitudeDetection, ClimbHoverAndLandingOfASensorZeroedAtPowerOn) {
    auto logger = test::recordingLogger();
    AltitudeAnalysisResult result = AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(
        test::perSecond(climbHoverLanding()), 0.0, AltitudeDetectionSettings{}, "Barometric");
    test::expectConsistent(result);
    test::expectFinite(result);

    // The 10-sample mean passes 25 ft at t=16 (27.9 ft) and is back within
    // 2 × 1 ft of the ground at t=77.
    EXPECT_EQ(result.intervals, (std::vector<FlightInterval>{{16, 61}}));
    EXPECT_EQ(result.groundAverage, 0.0);
    EXPECT_EQ(result.groundSigma, 1.0);
    EXPECT_EQ(result.firstTakeoff, 16.0);
    EXPECT_EQ(result.lastLanding, 77.0);
    EXPECT_EQ(logger->texts(),
              (std::vector<std::string>{"  Analyzing Barometric altitude for flight intervals...",
                                        "    Barometric ground statistics: avg=0.0ft, sigma=1.0ft",
                                        "    Barometric first takeoff detected at t=16.0s, AGL=27.9ft",
                                        "    Barometric landing detected at t=77.0s, flight duration: 61.0s",
                                        "    Barometric altitude analysis: 1 interval(s), total: 61.0s"}));
    for (const auto& line : logger->lines) EXPECT_EQ(line.category, LogCategory::debug);
}

TEST(AGLAltitudeDetection, AHighGroundIsJudgedInTheHeightAboveGroundFrame) {
    // A GPS ground at 150 m: heights above ground are the same as for a
    // sensor zeroed at power-on, so the flight is the same single interval;
    // the raw ground level is only reported.
    const double ground = 150.0 * 3.28084;
    auto logger = test::recordingLogger();
    AltitudeAnalysisResult result = AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(
        test::perSecond(climbHoverLanding()), ground, AltitudeDetectionSettings{}, "GPS");
    EXPECT_EQ(result.intervals, (std::vector<FlightInterval>{{16, 61}}));
    EXPECT_DOUBLE_EQ(result.groundAverage, ground);
    EXPECT_EQ(result.groundSigma, 1.0);
    EXPECT_TRUE(logger->has("    GPS ground statistics: avg=492.1ft, sigma=1.0ft", LogCategory::debug));
    EXPECT_TRUE(logger->has("    GPS first takeoff detected at t=16.0s, AGL=27.9ft", LogCategory::debug));
}

TEST(AGLAltitudeDetection, BackwardScanExtendsTheLastFlightOfASessionEndingHigh) {
    // After the landing the model is carried at 20 ft to the end: never a
    // takeoff (20 ≤ 25), but above the backward band of 12.5 ft.
    std::vector<double> heights = climbHoverLanding();
    heights.insert(heights.end(), 12, 20.0);
    auto logger = test::recordingLogger();
    AltitudeAnalysisResult result = AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(
        test::perSecond(heights), 0.0, AltitudeDetectionSettings{}, "Barometric");
    EXPECT_EQ(result.intervals, (std::vector<FlightInterval>{{16, 85}}));
    EXPECT_EQ(result.lastLanding, 101.0);
    auto texts = logger->texts();
    auto landing =
        std::find(texts.begin(), texts.end(), "    Barometric landing detected at t=77.0s, flight duration: 61.0s");
    auto refined = std::find(texts.begin(), texts.end(), "    Refined last landing time: t=101.0s (backward scan)");
    ASSERT_NE(landing, texts.end());
    ASSERT_NE(refined, texts.end());
    EXPECT_LT(landing, refined);
    EXPECT_EQ(texts.back(), "    Barometric altitude analysis: 1 interval(s), total: 85.0s");
}

TEST(AGLAltitudeDetection, FlightStillInProgressAtTheEndOfTheSession) {
    std::vector<double> heights = climbHoverLanding();
    heights.resize(30);  // ends during the hover, t = 29
    auto logger = test::recordingLogger();
    AltitudeAnalysisResult result = AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(
        test::perSecond(heights), 0.0, AltitudeDetectionSettings{}, "Barometric");
    EXPECT_EQ(result.intervals, (std::vector<FlightInterval>{{16, 13}}));
    EXPECT_TRUE(
        logger->has("    Barometric flight in progress at end of session, duration: 13.0s", LogCategory::debug));
    EXPECT_TRUE(logger->has("    Refined last landing time: t=29.0s (backward scan)", LogCategory::debug));
}

TEST(AGLAltitudeDetection, ThresholdAndBandEdges) {
    struct Case {
        const char* name;
        std::vector<double> heights;
        std::vector<FlightInterval> intervals;
    };
    // One-sample mean; the spread is that of the first reading (1 ft), so
    // the landing band is 2 ft.
    const Case cases[] = {
        {"exactlyAtThresholdNeverTakesOff", {1, 25, 25, 25, 25}, {}},
        {"exactlyOnTheBandLands", {1, 30, 30, 2, 2}, {{1, 2}}},
        {"justAboveTheBandFlies", {1, 30, 30, 2.01, 2.01}, {{1, 3}}},
        {"takeoffAtTheLastReading", {1, 0, 0, 30}, {{3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto logger = test::recordingLogger();
        AltitudeAnalysisResult result = AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(
            test::perSecond(c.heights), 0.0, rolling(1), "Barometric");
        EXPECT_EQ(result.intervals, c.intervals);
        test::expectConsistent(result);
    }
    auto logger = test::recordingLogger();
    AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(test::perSecond({1, 0, 0, 30}), 0.0, rolling(1), "GPS");
    EXPECT_TRUE(logger->has("    GPS flight in progress at end of session, duration: 0.0s", LogCategory::debug));
}

TEST(AGLAltitudeDetection, FewerReadingsThanTheWindowUseThemAllForTheSpreadAndSkipTheScan) {
    auto logger = test::recordingLogger();
    AltitudeAnalysisResult result = AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(
        test::perSecond({0, 60, 60, 60}), 0.0, AltitudeDetectionSettings{}, "Barometric");
    // σ over all four heights is √2700 ≈ 52 ft, so the landing band (104 ft)
    // ends the flight at the reading after its takeoff.
    EXPECT_DOUBLE_EQ(result.groundSigma, std::sqrt(2700.0));
    EXPECT_EQ(result.intervals, (std::vector<FlightInterval>{{1, 1}, {3, 0}}));
    EXPECT_TRUE(logger->startingWith("    Refined").empty());
    EXPECT_TRUE(logger->has("    Barometric first takeoff detected at t=1.0s, AGL=30.0ft", LogCategory::debug));
    EXPECT_EQ(logger->startingWith("    Barometric first takeoff").size(), 1u);
}

TEST(AGLAltitudeDetection, NonPositiveRollingSizeGivesNoMeanNoSpreadAndNoFlight) {
    for (int samples : {0, -3}) {
        SCOPED_TRACE(samples);
        auto logger = test::recordingLogger();
        AltitudeAnalysisResult result = AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(
            test::perSecond(climbHoverLanding()), 12.0, rolling(samples), "Barometric");
        test::expectFinite(result);
        EXPECT_FALSE(result.detected);
        EXPECT_EQ(result.groundSigma, 0.0);
        EXPECT_EQ(result.groundAverage, 12.0);
        EXPECT_TRUE(logger->has("    Barometric ground statistics: avg=12.0ft, sigma=0.0ft", LogCategory::debug));
    }
}

TEST(AGLAltitudeDetection, NoReadingsAreNoFlight) {
    auto logger = test::recordingLogger();
    AltitudeAnalysisResult result =
        AGLAltitudeFlightDetector(logger).analyzeAGLAltitude({}, 3.0, AltitudeDetectionSettings{}, "GPS");
    EXPECT_FALSE(result.detected);
    EXPECT_EQ(result.groundSigma, 0.0);
    test::expectFinite(result);
}

}  // namespace
}  // namespace veltrana
