/*
 * Checks how an ESC, a barometric and a GPS verdict become one result for a session.
 * summarizeIntervals reduces a list of intervals to a detected flag, a total and the two end
 * times; verdicts built on such lists then go into combineResults, each as an optional. The
 * expectations keep two kinds of nothing apart: an absent verdict leaves its fields unset, while a
 * verdict without intervals gives an empty list and a total of zero.
 */
#include <gtest/gtest.h>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/FlightDetectionResult.hpp"

namespace veltrana {
namespace {

ESCAnalysisResult escVerdict(std::vector<FlightInterval> intervals, std::string reason) {
    // Has to run before intervals is moved into the result below; afterwards the vector would no
    // longer hold the data to sum up.
    IntervalSummary summary = summarizeIntervals(intervals);
    ESCAnalysisResult result;
    result.detected = summary.detected;
    result.reason = std::move(reason);
    result.intervals = std::move(intervals);
    result.totalTime = summary.totalTime;
    result.firstTakeoff = summary.firstTakeoff;
    result.lastLanding = summary.lastLanding;
    // No expectation in these tests reads this figure, and it need not agree with the reason text
    // passed in.
    result.maxAvgCurrent = 42.0;
    return result;
}

TEST(FlightIntervalSummary, DerivesDetectionTotalsAndEnds) {
    IntervalSummary none = summarizeIntervals({});
    EXPECT_FALSE(none.detected);
    // The total of an empty list is a plain zero, but there is no interval to take a takeoff or a
    // landing from, so those stay unset.
    EXPECT_EQ(none.totalTime, 0.0);
    EXPECT_FALSE(none.firstTakeoff);
    EXPECT_FALSE(none.lastLanding);

    // An interval is a start and a duration, not a start and an end: the total is 30.0 + 5.5 =
    // 35.5 and the last landing 100.0 + 5.5 = 105.5.
    IntervalSummary two = summarizeIntervals({{10.0, 30.0}, {100.0, 5.5}});
    EXPECT_TRUE(two.detected);
    EXPECT_DOUBLE_EQ(two.totalTime, 35.5);
    EXPECT_EQ(two.firstTakeoff, 10.0);
    EXPECT_EQ(two.lastLanding, 105.5);
}

TEST(CombineResults, NoVerdictAtAllIsNoFlightWithLowConfidence) {
    FlightDetectionResult result = combineResults(3, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(result.sessionNumber, 3);
    EXPECT_FALSE(result.flightDetected);
    EXPECT_EQ(result.confidence, "low");
    EXPECT_EQ(result.reason, "No ESC data analyzed");
    EXPECT_FALSE(result.escIntervals);
    EXPECT_FALSE(result.escTotalFlightTime);
    EXPECT_FALSE(result.escFirstTakeoffTime);
    EXPECT_FALSE(result.escLastLandingTime);
    EXPECT_FALSE(result.barometricIntervals);
    EXPECT_FALSE(result.barometricTotalFlightTime);
    EXPECT_FALSE(result.barometricGroundAverage);
    EXPECT_FALSE(result.barometricGroundSigma);
    EXPECT_FALSE(result.barometricFirstTakeoffTime);
    EXPECT_FALSE(result.barometricLastLandingTime);
    EXPECT_FALSE(result.gpsElevationIntervals);
    EXPECT_FALSE(result.gpsElevationTotalFlightTime);
    EXPECT_FALSE(result.gpsElevationGroundAverage);
    EXPECT_FALSE(result.gpsElevationGroundSigma);
    EXPECT_FALSE(result.gpsElevationFirstTakeoffTime);
    EXPECT_FALSE(result.gpsElevationLastLandingTime);
}

TEST(CombineResults, ConfidenceFollowsWhichMethodsSawAFlight) {
    const ESCAnalysisResult escFlight = escVerdict({{5.0, 60.0}}, "ESC flew");
    // The text may be abbreviated because the loop below only checks that it is passed on
    // unchanged.
    const ESCAnalysisResult escNone = escVerdict({}, "No sustained ESC current detected (max avg: 1.0A, ...)");
    const AltitudeAnalysisResult altFlight = makeAltitudeAnalysisResult({{6.0, 58.0}}, 0.0, 1.0);
    const AltitudeAnalysisResult altNone = makeAltitudeAnalysisResult({}, 12.0, 3.0);

    // One row of the verdict table. An unset input means the method gave no verdict; escNone and
    // altNone mean it gave one and found no flight.
    struct Case {
        std::optional<ESCAnalysisResult> esc;
        std::optional<AltitudeAnalysisResult> baro;
        std::optional<AltitudeAnalysisResult> gps;
        bool flight;
        const char* confidence;
    };
    // ESC plus either altitude sensor gives high. A flight seen by one side alone gives medium,
    // whether the other side is absent or found nothing. No flight gives low.
    const Case cases[] = {
        {escFlight, altFlight, std::nullopt, true, "high"}, {escFlight, std::nullopt, altFlight, true, "high"},
        {escFlight, altNone, altNone, true, "medium"},      {escFlight, std::nullopt, std::nullopt, true, "medium"},
        {escNone, altFlight, std::nullopt, true, "medium"}, {std::nullopt, std::nullopt, altFlight, true, "medium"},
        {escNone, altNone, altNone, false, "low"},          {std::nullopt, altNone, std::nullopt, false, "low"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        FlightDetectionResult result = combineResults(1, cases[i].esc, cases[i].baro, cases[i].gps);
        EXPECT_EQ(result.flightDetected, cases[i].flight);
        EXPECT_EQ(result.confidence, cases[i].confidence);
        // The reason depends on whether an ESC verdict is present, not on who saw the flight: row
        // 4 is a barometric flight and still carries the ESC text.
        EXPECT_EQ(result.reason, cases[i].esc ? cases[i].esc->reason : std::string("No ESC data analyzed"));
    }
}

TEST(CombineResults, EmptyESCVerdictStaysPresentBesideABarometricFlight) {
    const std::string escText =
        "No sustained ESC current detected (max avg: 3.2A, thresholds: 20.0A/10.0s and "
        "50.0A/3.0s)";
    FlightDetectionResult result =
        combineResults(2, escVerdict({}, escText), makeAltitudeAnalysisResult({{12.0, 40.0}}, 5.0, 0.5), std::nullopt);
    EXPECT_TRUE(result.flightDetected);
    EXPECT_EQ(result.confidence, "medium");
    EXPECT_EQ(result.reason, escText);
    // Stops the test here if the list is unset, since the next line dereferences it.
    ASSERT_TRUE(result.escIntervals);
    EXPECT_TRUE(result.escIntervals->empty());
    // An unset optional never equals a number, so this also proves that the total is present.
    EXPECT_EQ(result.escTotalFlightTime, 0.0);
    EXPECT_FALSE(result.escFirstTakeoffTime);
    EXPECT_FALSE(result.escLastLandingTime);
    ASSERT_TRUE(result.barometricIntervals);
    EXPECT_EQ(*result.barometricIntervals, (std::vector<FlightInterval>{{12.0, 40.0}}));
    EXPECT_EQ(result.barometricTotalFlightTime, 40.0);
    EXPECT_EQ(result.barometricFirstTakeoffTime, 12.0);
    EXPECT_EQ(result.barometricLastLandingTime, 52.0);
    EXPECT_FALSE(result.gpsElevationIntervals);
}

TEST(CombineResults, AltitudeVerdictWithoutIntervalsKeepsItsGroundFigures) {
    FlightDetectionResult result =
        combineResults(4, std::nullopt, makeAltitudeAnalysisResult({}, 492.1, 7.5), std::nullopt);
    EXPECT_FALSE(result.flightDetected);
    ASSERT_TRUE(result.barometricIntervals);
    EXPECT_TRUE(result.barometricIntervals->empty());
    EXPECT_EQ(result.barometricTotalFlightTime, 0.0);
    // The ground figures are handed over beside the intervals, not derived from them, so they
    // survive an empty list.
    EXPECT_EQ(result.barometricGroundAverage, 492.1);
    EXPECT_EQ(result.barometricGroundSigma, 7.5);
    EXPECT_FALSE(result.barometricFirstTakeoffTime);
    EXPECT_FALSE(result.barometricLastLandingTime);
}

TEST(CombineResults, CarriesEachMethodsFiguresIntoItsOwnFields) {
    // The three methods get different numbers, with takeoffs at 1.0, 2.0 and 3.0, so that a value
    // landing in another method's field shows up.
    ESCAnalysisResult esc = escVerdict({{1.0, 10.0}, {20.0, 5.0}}, "ESC text");
    AltitudeAnalysisResult baro = makeAltitudeAnalysisResult({{2.0, 9.0}}, 1.5, 0.25);
    AltitudeAnalysisResult gps = makeAltitudeAnalysisResult({{3.0, 7.0}, {21.0, 2.0}}, 490.0, 4.0);
    FlightDetectionResult result = combineResults(7, esc, baro, gps);

    EXPECT_EQ(*result.escIntervals, esc.intervals);
    // Time between flights is not counted: 10.0 + 5.0 = 15.0, although the last landing is at 20.0
    // + 5.0 = 25.0.
    EXPECT_EQ(result.escTotalFlightTime, 15.0);
    EXPECT_EQ(result.escFirstTakeoffTime, 1.0);
    EXPECT_EQ(result.escLastLandingTime, 25.0);
    EXPECT_EQ(result.barometricGroundAverage, 1.5);
    EXPECT_EQ(result.barometricGroundSigma, 0.25);
    EXPECT_EQ(*result.gpsElevationIntervals, gps.intervals);
    EXPECT_EQ(result.gpsElevationTotalFlightTime, 9.0);
    EXPECT_EQ(result.gpsElevationGroundAverage, 490.0);
    EXPECT_EQ(result.gpsElevationGroundSigma, 4.0);
    EXPECT_EQ(result.gpsElevationFirstTakeoffTime, 3.0);
    EXPECT_EQ(result.gpsElevationLastLandingTime, 23.0);
    EXPECT_EQ(result.confidence, "high");
}

}  // namespace
}  // namespace veltrana
