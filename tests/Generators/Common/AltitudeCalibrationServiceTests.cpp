/*
 * Runs synthetic altitude series through the calibration service and checks both the results and
 * the exact log lines. A calibration is the negated mean of readings taken as ground level, chosen
 * either as the first ones after an AltZero message or as those before a detected climb. The
 * earlier tests call each stage by itself: the two calibrations, the GPS sign check and the merge
 * into data points. The last three drive the whole process, where an AltZero time selects the
 * first method and its absence selects ground detection. Each logger records text and level, so a
 * changed wording, rounding or severity fails a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"

namespace veltrana {
namespace {

using Road = AltitudeCalibrationService::Road;

// Drops the times so that a whole series, order included, can be compared with a plain list after
// a sign check.
std::vector<double> valuesOf(const TimedSamples& samples) {
    std::vector<double> values;
    for (const TimedSample& s : samples) values.push_back(s.value);
    return values;
}

// The reading at exactly 12.0 s shares the message's time and must not count. Of the four, only
// 102 and 104 remain, with mean 103, so the correction is -103. Ten readings are asked for, yet
// two are enough: the count is an upper limit, not a minimum.
TEST(AltZeroCorrection, AveragesOnlyReadingsStrictlyAfterTheMessage) {
    auto logger = test::recordingLogger();
    AltitudeCalibrationService service(logger);
    auto calibration = service.calculateCorrectionFromAltZero(
        test::samplesOf({11.9, 12.0, 12.1, 12.2}, {100.0, 101.0, 102.0, 104.0}), 12.0, 10);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->method, CalibrationMethod::altZero);
    EXPECT_DOUBLE_EQ(calibration->correctionMeters, -103.0);
    EXPECT_EQ(calibration->timestamp, 12.0);
    // The sample count is the number of readings really averaged, not the ten requested.
    EXPECT_EQ(calibration->sampleCount, 2);
    EXPECT_EQ(calibration->rawReadingsUsed, (std::vector<double>{102.0, 104.0}));
    EXPECT_TRUE(logger->has("    AltZero calibration: avg=103.00m from 2 samples \u2192 correction=-103.00m",
                            LogCategory::debug));
}

// Readings fall at 0, 1, 2 s and so on, so the 5 at 0 s precedes the message at 0.5 s. The next
// three, 10, 20 and 30, are used in time order and average 20; the later 40 and 50 would raise the
// mean if the limit were ignored.
TEST(AltZeroCorrection, TakesOnlyTheFirstSampleCountReadings) {
    AltitudeCalibrationService service(test::recordingLogger());
    auto calibration = service.calculateCorrectionFromAltZero(test::perSecond({5, 10, 20, 30, 40, 50}), 0.5, 3);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->rawReadingsUsed, (std::vector<double>{10, 20, 30}));
    EXPECT_DOUBLE_EQ(calibration->correctionMeters, -20.0);
}

TEST(AltZeroCorrection, NoReadingAfterTheMessageOrNoSampleCountGivesAWarningAndNoCalibration) {
    struct Case {
        TimedSamples readings;
        int sampleCount;
    };
    // The message is at 3.0 s. Three readings end at 2.0 s, and a fourth falls exactly on the
    // message, which the strict comparison leaves out. Each case must yield an empty result
    // together with the warning, never a zero correction that could pass for a real one.
    for (const Case& c : {Case{test::perSecond({1, 2, 3}), 10}, Case{{}, 10}, Case{test::perSecond({1, 2, 3, 4}), 0},
                          Case{test::perSecond({1, 2, 3, 4}), -2}}) {
        auto logger = test::recordingLogger();
        auto calibration =
            AltitudeCalibrationService(logger).calculateCorrectionFromAltZero(c.readings, 3.0, c.sampleCount);
        EXPECT_FALSE(calibration);
        EXPECT_TRUE(logger->has("    Warning: No readings found after AltZero message", LogCategory::warning));
    }
}

// Window [23..32] holds seven zeros and three readings of 50, mean 15.0 m, against 7.62 m plus a
// running mean of 150/33 = 4.5 m. One step earlier it is 10.0 m against 10.7 m, so no climb is
// seen yet. The readings at indices 0 to 22 are left as ground, 23 in all.
TEST(GroundDetection, GroundBeforeTheClimbIsTheReadingsBeforeTheWindow) {
    // 30 s at 0.0 m, then 50 m: the 10-reading mean first exceeds the running
    // mean by more than 7.62 m (25 ft) with three climb readings in the window.
    auto logger = test::recordingLogger();
    std::vector<double> values(30, 0.0);
    values.insert(values.end(), 20, 50.0);
    auto calibration = AltitudeCalibrationService(logger).calculateCorrectionFromGroundDetection(
        test::perSecond(values), 25.0, 10, AltitudeSource::barometric);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->method, CalibrationMethod::groundDetection);
    // Negating a zero mean can give negative zero, which still compares equal to 0.0.
    EXPECT_EQ(calibration->correctionMeters, 0.0);
    EXPECT_EQ(calibration->sampleCount, 23);
    EXPECT_EQ(calibration->rawReadingsUsed, std::vector<double>(23, 0.0));
    EXPECT_EQ(calibration->timestamp, 0.0);
    // The match stops before the correction's value, because a negative zero may print with a
    // minus sign.
    auto lines =
        logger->startingWith("    Ground detection: avg=0.00m, sigma=0.0ft from 23 samples \u2192 correction=");
    EXPECT_EQ(lines.size(), 1u);
}

// The ramp starts at 120.0 m, level with the ground, so the climb emerges gradually from the noise
// and the detection has to wait until the window is mostly climb.
TEST(GroundDetection, NoisyGroundBeforeTakeoffGivesItsMean) {
    std::vector<double> values;
    for (int i = 0; i < 40; ++i) values.push_back(120.0 + (i % 2 == 0 ? 0.5 : -0.5));
    for (int i = 0; i < 40; ++i) values.push_back(120.0 + 3.0 * i);
    auto logger = test::recordingLogger();
    // The series starts at 5.0 s rather than zero, so that the timestamp check below can tell a
    // reading's time from a default.
    TimedSamples readings = test::sampled(5.0, 1.0, values.size(), [&](std::size_t i) { return values[i]; });
    auto calibration = AltitudeCalibrationService(logger).calculateCorrectionFromGroundDetection(
        readings, 25.0, 10, AltitudeSource::barometric);
    ASSERT_TRUE(calibration);
    // The takeoff shows at index 48 (window mean 130.75 m against 7.62 m +
    // running mean 122.2 m): the 39 readings before that window are ground.
    EXPECT_EQ(calibration->sampleCount, 39);
    // Of the 39 ground readings, twenty are at 120.5 and nineteen at 119.5. The pairs cancel and
    // leave one surplus of 0.5 m, spread over 39.
    EXPECT_NEAR(calibration->correctionMeters, -(120.0 + 0.5 / 39.0), 1e-9);
    EXPECT_EQ(calibration->timestamp, 5.0);  // the first reading's time
    EXPECT_EQ(logger->startingWith("    Ground detection: avg=").size(), 1u);
}

// A series without any variation gives no evidence of a working sensor. It is taken as ground only
// if its value lies near zero, as a sensor zeroed on the ground would read; 120.0 m is refused and
// 0.4 m accepted.
TEST(GroundDetection, StuckSensorIsAcceptedOnlyNearZero) {
    {
        auto logger = test::recordingLogger();
        EXPECT_FALSE(AltitudeCalibrationService(logger).calculateCorrectionFromGroundDetection(
            test::perSecond(std::vector<double>(50, 120.0)), 25.0, 10, AltitudeSource::barometric));
        EXPECT_TRUE(
            logger->has("    Ground detection (no takeoff): all readings identical at 120.00m (not near zero) "
                        "- sensor stuck or bad data",
                        LogCategory::warning));
    }
    {
        auto logger = test::recordingLogger();
        // With no takeoff found there is no window to cut at, so all 50 readings count as ground.
        auto calibration = AltitudeCalibrationService(logger).calculateCorrectionFromGroundDetection(
            test::perSecond(std::vector<double>(50, 0.4)), 25.0, 10, AltitudeSource::gps);
        ASSERT_TRUE(calibration);
        EXPECT_DOUBLE_EQ(calibration->correctionMeters, -0.4);
        EXPECT_EQ(calibration->sampleCount, 50);
        // Identical GPS readings are reported with a nominal 1 ft spread.
        EXPECT_TRUE(
            logger->has("    Ground detection (no takeoff): avg=0.40m, sigma=1.0ft from 50 samples \u2192 "
                        "correction=-0.40m",
                        LogCategory::debug));
    }
}

// The limit itself is refused, so the test needs a spread that is exactly 10.0 ft in floating
// point. Equal numbers of +a and -a have mean zero and a deviation of sqrt(a * a), which is the
// expression the loops below tune.
TEST(GroundDetection, SpreadOfTenFeetOrMoreIsRefused) {
    // Ground readings ±a whose spread in feet is exactly 10.0.
    double a = 10.0 / 3.28084;
    while (std::sqrt(a * a) * 3.28084 < 10.0) a = std::nextafter(a, 100.0);
    while (std::sqrt(a * a) * 3.28084 > 10.0) a = std::nextafter(a, 0.0);
    // The loops stop on either side of the target if no double gives it exactly; this check makes
    // sure that the boundary itself is tested and not a neighbour.
    ASSERT_EQ(std::sqrt(a * a) * 3.28084, 10.0);

    auto logger = test::recordingLogger();
    // Six readings cannot fill a window of ten, so this goes through the branch for no takeoff,
    // where the spread of the whole series is judged.
    EXPECT_FALSE(AltitudeCalibrationService(logger).calculateCorrectionFromGroundDetection(
        test::perSecond({a, -a, a, -a, a, -a}), 25.0, 10, AltitudeSource::barometric));
    EXPECT_TRUE(
        logger->has("    Ground detection (no takeoff): sigma too large (10.0ft) - readings likely "
                    "contaminated with flight data",
                    LogCategory::warning));

    // The next smaller double must pass, which pins the limit to a single representable step.
    const double below = std::nextafter(a, 0.0);
    EXPECT_TRUE(AltitudeCalibrationService(test::recordingLogger())
                    .calculateCorrectionFromGroundDetection(test::perSecond({below, -below, below, -below}), 25.0, 10,
                                                            AltitudeSource::barometric));
}

// At index 20 the window [200.3, 199.7, 220] has mean 206.7 m, below 7.62 m plus a running mean of
// 201.0 m, so the climb is first seen one reading later.
TEST(GroundDetection, GPSUsesAWindowOfThree) {
    // With a window of 3 the climb is seen after two climbing readings; with
    // 10 it would take longer and swallow more of the climb into the ground.
    std::vector<double> values;
    for (int i = 0; i < 20; ++i) values.push_back(i % 2 == 0 ? 200.3 : 199.7);
    for (int i = 1; i <= 20; ++i) values.push_back(200.0 + 20.0 * i);
    auto logger = test::recordingLogger();
    auto calibration = AltitudeCalibrationService(logger).calculateCorrectionFromGroundDetection(
        test::perSecond(values), 25.0, 10, AltitudeSource::gps);
    // The caller asks for ten here as well; the service replaces it with three for GPS and records
    // the change.
    EXPECT_TRUE(
        logger->has("    Using reduced rolling window of 3 for GPS sensor (vs 10 for barometric)", LogCategory::debug));
    ASSERT_TRUE(calibration);
    // Window [199.7, 220, 240] at index 21 has mean 219.9 > 7.62 + running mean 202.7.
    EXPECT_EQ(calibration->sampleCount, 19);
    // Ten ground readings are at 200.3 and nine at 199.7, which leaves one surplus of 0.3 m over
    // the 19.
    EXPECT_NEAR(calibration->correctionMeters, -(200.0 + 0.3 / 19.0), 1e-9);
}

TEST(GroundDetection, NonPositiveWindowOrNoReadingsFindNoGround) {
    auto readings = test::perSecond({0, 0, 0, 0, 50, 50, 50});
    for (int window : {0, -1}) {
        for (AltitudeSource sensor : {AltitudeSource::barometric, AltitudeSource::gps}) {
            EXPECT_FALSE(AltitudeCalibrationService(test::recordingLogger())
                             .calculateCorrectionFromGroundDetection(readings, 25.0, window, sensor));
        }
    }
    auto logger = test::recordingLogger();
    EXPECT_FALSE(
        AltitudeCalibrationService(logger).calculateCorrectionFromGroundDetection({}, 25.0, 10, AltitudeSource::gps));
    // An empty series returns before anything is logged, even the note on the reduced GPS window.
    EXPECT_TRUE(logger->lines.empty());
}

// The check changes the list it is given. Here -80 has the largest magnitude, so every sign flips,
// including those of the three positive readings.
TEST(GPSInversion, AnyLogRoadInvertsWhenTheLargestMagnitudeIsNegative) {
    TimedSamples gps = test::perSecond({2, 5, -80, 10});
    auto logger = test::recordingLogger();
    AltitudeCalibrationService(logger).checkGPSInversion(gps, Road::anyLog);
    EXPECT_EQ(valuesOf(gps), (std::vector<double>{-2, -5, 80, -10}));
    EXPECT_TRUE(
        logger->has("  GPS altitude values appear inverted (max altitude -80.0m is negative) - inverting all "
                    "readings",
                    LogCategory::info));

    // The TLM reader's road inverts only when more than 80 % are negative.
    TimedSamples tlm = test::perSecond({2, 5, -80, 10});
    AltitudeCalibrationService(test::recordingLogger()).checkGPSInversion(tlm, Road::tlmReader);
    EXPECT_EQ(valuesOf(tlm), (std::vector<double>{2, 5, -80, 10}));

    // Five of six are negative, 83 %, which is enough here although the largest magnitude, 6, is
    // positive. The two roads can therefore decide differently on one series, and neither rule can
    // replace the other.
    TimedSamples mostlyNegative = test::perSecond({-1, -2, -3, -4, -5, 6});
    auto tlmLogger = test::recordingLogger();
    AltitudeCalibrationService(tlmLogger).checkGPSInversion(mostlyNegative, Road::tlmReader);
    EXPECT_EQ(valuesOf(mostlyNegative), (std::vector<double>{1, 2, 3, 4, 5, -6}));
    EXPECT_TRUE(
        tlmLogger->has("  GPS altitude values are predominantly negative (83%) - inverting sign", LogCategory::info));
}

// The largest magnitude is the negative -3.66, but it is too small to tell an inverted climb from
// drift on the ground, so the signs stay. The log shows the magnitude without its sign, rounded to
// 3.7.
TEST(GPSInversion, SmallMagnitudesAreKeptAsNoClimb) {
    TimedSamples gps = test::perSecond({-1, -3.66, 2});
    auto logger = test::recordingLogger();
    AltitudeCalibrationService(logger).checkGPSInversion(gps, Road::anyLog);
    EXPECT_EQ(valuesOf(gps), (std::vector<double>{-1, -3.66, 2}));
    EXPECT_TRUE(
        logger->has("  GPS altitude values show no significant altitude change (max: 3.7m) - may not have "
                    "taken off",
                    LogCategory::debug));
    // A tie in magnitude is decided by the first such reading in time.
    TimedSamples tie = test::perSecond({50, -50});
    AltitudeCalibrationService(test::recordingLogger()).checkGPSInversion(tie, Road::anyLog);
    EXPECT_EQ(valuesOf(tie), (std::vector<double>{50, -50}));
}

// A correction is attached only where its sensor has a reading, so a point from one sensor leaves
// both of the other's fields absent. The result is ordered by time across both inputs.
TEST(AltitudeMerge, ReadingsAtTheSameTickShareADataPoint) {
    auto points = AltitudeCalibrationService::mergeAltitudeReadings(
        test::samplesOf({1.0, 1.1, 1.3, 1.3}, {10, 11, 12, 13}), test::samplesOf({1.0, 1.2, 1.3001}, {100, 101, 102}),
        -5.0, -90.0);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (AltitudeDataPoint{1.0, 10.0, -5.0, 100.0, -90.0}));
    EXPECT_EQ(points[1], (AltitudeDataPoint{1.1, 11.0, -5.0, std::nullopt, std::nullopt}));
    EXPECT_EQ(points[2], (AltitudeDataPoint{1.2, std::nullopt, std::nullopt, 101.0, -90.0}));
    // Two barometric readings at one tick: the later one; 1.3001 s rounds to the same tick.
    EXPECT_EQ(points[3], (AltitudeDataPoint{1.3, 13.0, -5.0, 102.0, -90.0}));
    // Height above ground is raw plus correction: 10 - 5 = 5 m and 100 - 90 = 10 m.
    EXPECT_EQ(points[0].barometricAGLMeters(), 5.0);
    EXPECT_EQ(points[0].gpsAGLMeters(), 10.0);
}

// Missing data for a sensor is an ordinary outcome here, logged at debug level and not as a
// warning.
TEST(AltitudeCalibrationProcessing, NoReadingsGiveNothing) {
    auto logger = test::recordingLogger();
    AltitudeCalibrationOutcome outcome =
        AltitudeCalibrationService(logger).processAltitudeReadings({}, AltitudeDetectionSettings{}, Road::anyLog);
    EXPECT_TRUE(outcome.dataPoints.empty());
    EXPECT_FALSE(outcome.barometricCalibration);
    EXPECT_FALSE(outcome.gpsCalibration);
    EXPECT_TRUE(logger->has("  No barometric calibration (no data)", LogCategory::debug));
    EXPECT_TRUE(logger->has("  No GPS calibration (no data)", LogCategory::debug));
}

// With a window of ten and a threshold of 25 ft, the barometric climb shows once nine climb
// readings average 9.0 m above ground, leaving 199 of the 200 level readings. The GPS window of
// three needs two climb readings and leaves 99 of 100.
TEST(AltitudeCalibrationProcessing, GroundDetectionRoadLogsItsStepsInOrder) {
    // Barometric at 10 Hz: 20 s at 0.5 m, then a climb of 20 m/s. GPS at
    // 5 Hz: 20 s at 150 m ± 0.3 m, then a climb of 50 m/s.
    AltitudeCalibrationService::ExtractedReadings readings;
    readings.barometric = test::sampled(
        0.0, 0.1, 600, [](std::size_t i) { return i < 200 ? 0.5 : 0.5 + 2.0 * static_cast<double>(i - 199); });
    readings.gps = test::sampled(0.0, 0.2, 300, [](std::size_t i) {
        if (i < 100) return i % 2 == 0 ? 150.3 : 149.7;
        return 150.0 + 10.0 * static_cast<double>(i - 99);
    });
    readings.extractionSeconds = 0.004;
    auto logger = test::recordingLogger();
    AltitudeCalibrationOutcome outcome =
        AltitudeCalibrationService(logger).processAltitudeReadings(readings, AltitudeDetectionSettings{}, Road::anyLog);

    ASSERT_TRUE(outcome.barometricCalibration);
    ASSERT_TRUE(outcome.gpsCalibration);
    EXPECT_DOUBLE_EQ(outcome.barometricCalibration->correctionMeters, -0.5);
    EXPECT_EQ(outcome.barometricCalibration->sampleCount, 199);
    // The 99 readings hold one surplus of +0.3 m, so the mean is about 150.003 m and not exactly
    // 150.
    EXPECT_NEAR(outcome.gpsCalibration->correctionMeters, -150.0, 0.01);
    EXPECT_EQ(outcome.gpsCalibration->sampleCount, 99);
    // Every GPS fix lies on a barometric tick: 600 points, 300 of them with both sensors.
    EXPECT_EQ(outcome.dataPoints.size(), 600u);
    std::size_t both = 0;
    for (const auto& point : outcome.dataPoints) both += point.gpsRawMeters && point.barometricRawMeters;
    EXPECT_EQ(both, 300u);
    // Strictly rising times also prove that no tick has two points.
    for (std::size_t i = 1; i < outcome.dataPoints.size(); ++i) {
        EXPECT_LT(outcome.dataPoints[i - 1].timestamp, outcome.dataPoints[i].timestamp);
    }

    // Profile lines carry measured times that vary between runs, so they are left out here and
    // only counted below. The indented detection details are covered by the tests above; what
    // remains must match in full and in order.
    std::vector<std::string> steps;
    for (const auto& line : logger->lines) {
        if (line.text.rfind("[PROFILE-ALT] ", 0) == 0 || line.text.rfind("    Ground detection", 0) == 0 ||
            line.text.rfind("    Using reduced", 0) == 0) {
            continue;
        }
        steps.push_back(line.text);
    }
    EXPECT_EQ(steps,
              (std::vector<std::string>{
                  "Processing altitude data for calibration...", "  Extracted 600 barometric readings",
                  "  Extracted 300 GPS elevation readings", "  Using ground detection method for calibration",
                  "  Barometric calibration: -0.5m correction from 199 samples",
                  "  GPS calibration: -150.0m correction from 99 samples", "  Created 600 altitude data points"}));
    EXPECT_EQ(logger->startingWith("[PROFILE-ALT] ").size(), 5u);
}

// Of the values at 0 to 6 s, those after 2.0 s start at 10. The setting of three takes 10, 11 and
// 12, whose mean is 11.
TEST(AltitudeCalibrationProcessing, AltZeroRoadCalibratesBothSensorsFromTheMessage) {
    AltitudeCalibrationService::ExtractedReadings readings;
    readings.barometric = test::perSecond({7, 8, 9, 10, 11, 12, 13});
    readings.altZeroTime = 2.0;
    auto logger = test::recordingLogger();
    AltitudeCalibrationOutcome outcome = AltitudeCalibrationService(logger).processAltitudeReadings(
        readings, AltitudeDetectionSettings{.altitudeRollingAverageSamples = 3}, Road::tlmReader);
    ASSERT_TRUE(outcome.barometricCalibration);
    EXPECT_DOUBLE_EQ(outcome.barometricCalibration->correctionMeters, -11.0);
    EXPECT_FALSE(outcome.gpsCalibration);
    EXPECT_TRUE(logger->has("  AltZero message detected at t=2.00s", LogCategory::info));
    EXPECT_TRUE(logger->has("  Using AltZero method for calibration", LogCategory::info));
    EXPECT_TRUE(logger->has("  Barometric calibration: -11.0m correction from 3 samples", LogCategory::info));
    // Only the GPS sensor lacks readings after the message.
    EXPECT_EQ(logger->count("    Warning: No readings found after AltZero message"), 1u);
    // The TLM reader's road reports only the merge timing.
    EXPECT_EQ(logger->startingWith("[PROFILE-ALT] ").size(), 1u);
    EXPECT_EQ(logger->startingWith("[PROFILE-ALT] mergeAltitudeReadings: ").size(), 1u);
    // All seven readings become points, including those from before the message; the calibration
    // narrows only what is averaged.
    EXPECT_EQ(outcome.dataPoints.size(), 7u);
}

}  // namespace
}  // namespace veltrana
