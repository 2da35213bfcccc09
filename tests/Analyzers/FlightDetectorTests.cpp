// The record-based detector on TLM sessions: the ESC takeoff found by looking
// back from the crossing, the height analysis with a calibrated or computed
// ground spread, and the verdict table with its own reasons and confidences.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/FlightDetector.hpp"
#include "Analyzers/FlightRecordFixtures.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {
namespace {

using test::flightFixtureRecord;

std::shared_ptr<ConfigurationManager> recordDetectorConfig(const std::string& flightDetection) {
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(
        parseJsonDocument(R"({"version": "1.0", "flightDetection": )" + flightDetection + "}"), "/x/flight.json");
    return manager;
}

// ---- The ESC threshold pass: where a flight starts.

struct TakeoffScanCase {
    const char* name;
    std::vector<double> currents;  // one sample per second from t = 0
    double threshold;
    std::vector<FlightInterval> expected;
};

class RecordDetectorTakeoffScan : public testing::TestWithParam<TakeoffScanCase> {};

TEST_P(RecordDetectorTakeoffScan, StartsJustAfterTheLastLowCurrentBeforeTheCrossing) {
    const TakeoffScanCase& c = GetParam();
    auto pass = FlightDetector::detectIntervals(test::perSecond(c.currents), c.threshold, 10, 5.0);
    EXPECT_EQ(pass.intervals, c.expected);
    EXPECT_EQ(pass.sampleCount, c.currents.size());
    EXPECT_DOUBLE_EQ(pass.maxCurrent, *std::max_element(c.currents.begin(), c.currents.end()));
    if (!c.expected.empty()) {
        EXPECT_EQ(pass.firstTakeoff, c.expected.front().startTime);
    }
}

std::vector<double> concat(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordDetectorTakeoffScan,
    testing::Values(
        // The average first reaches 20 A at t = 11 (positions 8..11 carry 40,
        // 4, 30, 35 A): the scan stops at the 4 A sample (t = 9), so the
        // flight starts at t = 10. It ends at the first sample of the dip that
        // outlasts the 5 s tolerance: the average of 10 falls below 20 A with
        // the sixth idle sample (t = 36).
        TakeoffScanCase{"scanStopsAtHalfThreshold",
                        concat({{0, 0}, std::vector<double>(6, 16), {40, 4, 30, 35}, std::vector<double>(20, 35),
                                std::vector<double>(20, 0)}),
                        20.0,
                        {{10.0, 26.0}}},
        // The crossing sample itself is low: the flight starts one sample
        // later; the average falls below 20 A with the sixth idle sample.
        TakeoffScanCase{"crossingSampleItselfLow",
                        concat({{0}, std::vector<double>(9, 21.2), {10}, std::vector<double>(20, 40),
                                std::vector<double>(20, 0)}),
                        20.0,
                        {{11.0, 25.0}}},
        // No low sample within the window: the crossing; still open at the
        // end, the flight lasts until the last sample.
        TakeoffScanCase{"noLowSampleOpenAtEnd", std::vector<double>(30, 50), 20.0, {{0.0, 29.0}}},
        // Never reaching the threshold: nothing.
        TakeoffScanCase{"neverAbove", std::vector<double>(30, 19.9), 20.0, {}}),
    [](const testing::TestParamInfo<TakeoffScanCase>& info) { return std::string(info.param.name); });

TEST(RecordDetectorTakeoffScan, CrossingAtTheLastSampleStartsThere) {
    // Low at the crossing, which is the last sample: the start cannot move
    // past the end of the list.
    std::vector<double> currents = concat({{0}, std::vector<double>(9, 21.2), {10}});
    auto pass = FlightDetector::detectIntervals(test::perSecond(currents), 20.0, 10, 5.0);
    EXPECT_EQ(pass.intervals, (std::vector<FlightInterval>{{10.0, 0.0}}));
}

// ---- The height analysis.

TEST(RecordDetectorHeights, HighGroundKeepsOneFlightWithACalibratedSpread) {
    // A GPS ground at 150 m (492 ft) is only reported: the heights are above
    // the ground, so the landing band is k × sigma above 0, not 492 ft up.
    TimedSamples heights = test::perSecond(concat({std::vector<double>(10, 0.0), std::vector<double>(30, 200.0),
                                                   std::vector<double>(15, 0.0)}));
    auto logger = test::recordingLogger();
    auto analysis = FlightDetector(logger).analyzeAGLAltitudeIntervals(heights, 25.0, 10, 2.0, 492.1, 1.0, "GPS");
    // Mean of the last 10 rises above 25 ft at t = 12 (2 × 200 / 10 = 40);
    // it is back at 0 at t = 49.
    EXPECT_EQ(analysis.intervals, (std::vector<FlightInterval>{{11.0, 38.0}}));
    EXPECT_DOUBLE_EQ(analysis.groundAverage, 492.1);
    EXPECT_DOUBLE_EQ(analysis.groundSigma, 1.0);
    EXPECT_EQ(analysis.firstTakeoff, 11.0);
    EXPECT_EQ(analysis.lastLanding, 49.0);
    EXPECT_EQ(logger->texts(), (std::vector<std::string>{
                                   "  Analyzing GPS AGL altitude for flight intervals...",
                                   "    Using calibrated ground sigma: 1.0ft",
                                   "    Ground statistics: avg=492.1ft, sigma=1.0ft",
                                   "    GPS first takeoff at t=11.0s",
                                   "    GPS altitude analysis: 1 interval(s), total: 38.0s",
                               }));
}

TEST(RecordDetectorHeights, ComputedSpreadIsAroundTheGroundAndWarnsWhenLarge) {
    // The first N heights already climb: their spread around 0 is large.
    TimedSamples heights = test::perSecond({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100});
    auto logger = test::recordingLogger();
    auto analysis = FlightDetector(logger).analyzeAGLAltitudeIntervals(heights, 25.0, 4, 2.0, 3.0, std::nullopt,
                                                                      "Barometric");
    const double sigma = std::sqrt((0.0 + 100 + 400 + 900) / 4.0);
    EXPECT_DOUBLE_EQ(analysis.groundSigma, sigma);
    EXPECT_TRUE(logger->has(cformat("    WARNING: Ground sigma calculated from early readings is large (%.1fft) - "
                                    "may be contaminated with flight data",
                                    sigma),
                            LogCategory::warning));
    // The mean of 4 is exactly 25 ft at t = 4 (not above) and 35 ft at
    // t = 5; the session ends in the air: the open flight ends at the last
    // reading.
    EXPECT_EQ(analysis.intervals, (std::vector<FlightInterval>{{5.0, 6.0}}));
}

TEST(RecordDetectorHeights, SessionEndingInTheAirExtendsTheLastLanding) {
    // A landing (mean back within 2 × sigma of the ground) and a last hop:
    // the last N heights stay above the backward band, so the last flight
    // lasts to the last reading.
    TimedSamples heights = test::perSecond(concat({std::vector<double>(3, 0.0), std::vector<double>(6, 60.0),
                                                   std::vector<double>(3, 0.0), std::vector<double>(3, 40.0)}));
    auto logger = test::recordingLogger();
    auto analysis =
        FlightDetector(logger).analyzeAGLAltitudeIntervals(heights, 25.0, 3, 2.0, 0.0, 1.0, "Barometric");
    // Forward: takeoff at t = 4 (mean 40), landing at t = 11 (mean 0);
    // takeoff at t = 13 (mean 26.7) and still up at t = 14.
    ASSERT_EQ(analysis.intervals.size(), 2u);
    EXPECT_EQ(analysis.intervals[0], (FlightInterval{4.0, 7.0}));
    EXPECT_EQ(analysis.intervals[1], (FlightInterval{13.0, 1.0}));
    EXPECT_TRUE(logger->has("    Refined last landing time: t=14.0s (backward scan)", LogCategory::debug));
}

TEST(RecordDetectorHeights, NoFlightStillWritesTheSummaryAndNoReadingsWriteNothingMore) {
    auto logger = test::recordingLogger();
    FlightDetector detector(logger);
    auto calm = detector.analyzeAGLAltitudeIntervals(test::perSecond(std::vector<double>(20, 1.0)), 25.0, 10, 2.0,
                                                     0.0, std::nullopt, "Barometric");
    EXPECT_TRUE(calm.intervals.empty());
    EXPECT_FALSE(calm.firstTakeoff);
    EXPECT_TRUE(logger->has("    Barometric altitude analysis: 0 interval(s), total: 0.0s", LogCategory::debug));

    logger->lines.clear();
    auto none = detector.analyzeAGLAltitudeIntervals({}, 25.0, 10, 2.0, 12.0, 3.0, "GPS");
    EXPECT_TRUE(none.intervals.empty());
    EXPECT_EQ(none.groundAverage, 0.0);
    EXPECT_EQ(none.groundSigma, 0.0);
    EXPECT_EQ(logger->texts(), (std::vector<std::string>{"  Analyzing GPS AGL altitude for flight intervals..."}));

    // A negative rolling size counts as 0: no mean, no flight, no spread.
    auto negative = detector.analyzeAGLAltitudeIntervals(test::perSecond({0, 100, 100, 100}), 25.0, -3, 2.0, 0.0,
                                                         std::nullopt, "GPS");
    EXPECT_TRUE(negative.intervals.empty());
    EXPECT_EQ(negative.groundSigma, 0.0);
}

// ---- Whole sessions from the synthetic flight generator.

struct RecordDetectorLog {
    synth::SyntheticFlightLog generated;
    test::FlightFixtureLog log;

    FlightDetectionResult analyze(int session, double escMaxCurrent, const ConfigurationManager& config,
                                  const std::shared_ptr<OutputLogger>& logger) const {
        const std::span<const Session> sessions = log.parser->sessions();
        if (session < 1 || static_cast<std::size_t>(session) > sessions.size()) throw std::out_of_range("no such session");
        return FlightDetector(logger).analyzeSession(sessions[static_cast<std::size_t>(session) - 1],
                                                     log.parser->getRecords(session), *log.parser, escMaxCurrent,
                                                     config);
    }
    // Seconds on the record clock at which the take-off roll begins (the
    // generator's pre-flight lasts 8 % of the session, 5 s to 60 s).
    double rollStart(int session, double minutes) const {
        return generated.truth.at(session - 1).startTimestamp / 100.0 + std::clamp(0.08 * minutes * 60.0, 5.0, 60.0);
    }
};

RecordDetectorLog syntheticSessions() {
    synth::SyntheticFlightOptions options;
    options.seed = 7;
    // A field at sea level: a receiver without a fix reports 0 m, which the
    // calibration would otherwise take for the ground.
    options.fieldElevation = 0.0;
    synth::FlightSpec flight;
    flight.minutes = 4.0;
    synth::FlightSpec ground;
    ground.minutes = 2.0;
    ground.profile = synth::SessionProfile::ground;
    synth::FlightSpec noCurrent = flight;
    noCurrent.escCurrentMissing = true;
    options.sessions = {flight, ground, noCurrent};
    RecordDetectorLog result{synth::generateFlightLog(options), {}};
    result.log = test::parseFlightFixture(result.generated.sessions);
    return result;
}

const RecordDetectorLog& sharedSyntheticSessions() {
    static const RecordDetectorLog log = syntheticSessions();
    return log;
}

void expectNoAltitudeFields(const FlightDetectionResult& r) {
    EXPECT_FALSE(r.barometricIntervals);
    EXPECT_FALSE(r.barometricTotalFlightTime);
    EXPECT_FALSE(r.barometricGroundAverage);
    EXPECT_FALSE(r.barometricGroundSigma);
    EXPECT_FALSE(r.barometricFirstTakeoffTime);
    EXPECT_FALSE(r.barometricLastLandingTime);
    EXPECT_FALSE(r.gpsElevationIntervals);
    EXPECT_FALSE(r.gpsElevationTotalFlightTime);
    EXPECT_FALSE(r.gpsElevationGroundAverage);
    EXPECT_FALSE(r.gpsElevationGroundSigma);
    EXPECT_FALSE(r.gpsElevationFirstTakeoffTime);
    EXPECT_FALSE(r.gpsElevationLastLandingTime);
}

void expectNoESCFields(const FlightDetectionResult& r) {
    EXPECT_FALSE(r.escIntervals);
    EXPECT_FALSE(r.escTotalFlightTime);
    EXPECT_FALSE(r.escFirstTakeoffTime);
    EXPECT_FALSE(r.escLastLandingTime);
}

TEST(RecordDetectorSessions, PoweredFlightIsFoundByCurrentAndHeights) {
    const auto& log = sharedSyntheticSessions();
    ConfigurationManager defaults;
    auto logger = test::recordingLogger();
    FlightDetectionResult r = log.analyze(1, 80.0, defaults, logger);

    EXPECT_EQ(r.sessionNumber, 1);
    EXPECT_TRUE(r.flightDetected);
    EXPECT_EQ(r.confidence, "high");
    ASSERT_TRUE(r.escIntervals);
    ASSERT_FALSE(r.escIntervals->empty());
    std::string reason = cformat("ESC dual-threshold (n=10): %zu interval(s) [", r.escIntervals->size());
    for (std::size_t i = 0; i < r.escIntervals->size(); ++i) {
        cformatAppend(reason, i ? ", %.1fs" : "%.1fs", (*r.escIntervals)[i].duration);
    }
    EXPECT_EQ(r.reason.substr(0, reason.size()), reason);
    EXPECT_NE(r.reason.find("max avg: "), std::string::npos);

    // The motor opens at the take-off roll; the rolling average crosses the
    // threshold only later, and the look back puts the takeoff at the roll.
    const double roll = log.rollStart(1, 4.0);
    ASSERT_TRUE(r.escFirstTakeoffTime);
    EXPECT_GE(*r.escFirstTakeoffTime, roll - 0.01);
    EXPECT_LE(*r.escFirstTakeoffTime, roll + 0.25);
    EXPECT_EQ(r.escFirstTakeoffTime, r.escIntervals->front().startTime);
    EXPECT_EQ(r.escLastLandingTime, r.escIntervals->back().endTime());

    // Heights: one flight, taking off in the climb after the roll.
    ASSERT_TRUE(r.barometricIntervals);
    ASSERT_EQ(r.barometricIntervals->size(), 1u);
    EXPECT_GT(r.barometricIntervals->front().startTime, roll + 6.0);
    EXPECT_LT(r.barometricIntervals->front().startTime, roll + 16.0);
    EXPECT_GT(r.barometricIntervals->front().duration, 120.0);
    ASSERT_TRUE(r.barometricGroundSigma);
    EXPECT_GT(*r.barometricGroundSigma, 0.0);
    EXPECT_TRUE(r.barometricGroundAverage);
    ASSERT_TRUE(r.gpsElevationIntervals);
    EXPECT_EQ(r.gpsElevationIntervals->size(), 1u);
    ASSERT_TRUE(r.gpsElevationGroundSigma);
    EXPECT_GE(*r.gpsElevationGroundSigma, 1.0);
    EXPECT_FALSE(r.batteryHealth);

    EXPECT_TRUE(logger->has("    Lower: > 16.0A (20%) for 10s", LogCategory::debug));
    EXPECT_TRUE(logger->has("    Upper: > 40.0A (50%) for 3s", LogCategory::debug));
    EXPECT_TRUE(logger->has("    Rolling window=10, gap tolerance=5.0s", LogCategory::debug));
    EXPECT_TRUE(logger->has(cformat("  Flight detected: %zu interval(s) with sustained high rolling average current",
                                    r.escIntervals->size()),
                            LogCategory::debug));
    EXPECT_TRUE(logger->has("  Barometric calibration: Ground Detection Algorithm, correction: -0.3m",
                            LogCategory::info));
    EXPECT_EQ(logger->startingWith("    Barometric sample ").size(), 5u);
    EXPECT_EQ(logger->startingWith("    GPS sample ").size(), 5u);
}

TEST(RecordDetectorSessions, ModelOnTheGroundHasNoFlightWithHighConfidence) {
    const auto& log = sharedSyntheticSessions();
    ConfigurationManager defaults;
    auto logger = test::recordingLogger();
    FlightDetectionResult r = log.analyze(2, 80.0, defaults, logger);

    EXPECT_FALSE(r.flightDetected);
    EXPECT_EQ(r.confidence, "high");
    EXPECT_EQ(r.reason,
              "ESC rolling average current (n=10) did not exceed lower 16.0A for 10s or upper 40.0A for 3s "
              "(max avg: 0.0A)");
    expectNoESCFields(r);
    // The heights were analysed: ground figures without intervals.
    EXPECT_FALSE(r.barometricIntervals);
    EXPECT_FALSE(r.barometricTotalFlightTime);
    EXPECT_TRUE(r.barometricGroundAverage);
    ASSERT_TRUE(r.barometricGroundSigma);
    EXPECT_GT(*r.barometricGroundSigma, 0.0);
    EXPECT_FALSE(r.barometricFirstTakeoffTime);
    EXPECT_FALSE(r.gpsElevationIntervals);
    EXPECT_TRUE(logger->has("  ESC current test failed", LogCategory::debug));
}

TEST(RecordDetectorSessions, ControllerWithoutCurrentSensingCountsAsNoESCData) {
    const auto& log = sharedSyntheticSessions();
    ConfigurationManager defaults;
    auto logger = test::recordingLogger();
    FlightDetectionResult r = log.analyze(3, 80.0, defaults, logger);

    // The 0xFFFF marker is no reading, not 655.35 A of whole-session flight.
    EXPECT_TRUE(r.flightDetected);
    EXPECT_EQ(r.reason, "Flight detected by altitude sensors only (no ESC data)");
    EXPECT_EQ(r.confidence, "high");
    expectNoESCFields(r);
    ASSERT_TRUE(r.barometricIntervals);
    EXPECT_EQ(r.barometricIntervals->size(), 1u);
    const double roll = log.rollStart(3, 4.0);
    EXPECT_GT(r.barometricIntervals->front().startTime, roll + 6.0);
    EXPECT_TRUE(logger->has("  Found 2400 ESC records", LogCategory::debug));
    EXPECT_TRUE(logger->startingWith("  ESC dual-threshold").empty());
}

TEST(RecordDetectorSessions, ESCTestFailingWhileHeightsFlyIsTheOnlyMediumVerdict) {
    const auto& log = sharedSyntheticSessions();
    ConfigurationManager defaults;
    // A 1000 A rating puts both thresholds far above anything drawn.
    FlightDetectionResult r = log.analyze(1, 1000.0, defaults, test::recordingLogger());
    EXPECT_TRUE(r.flightDetected);
    EXPECT_EQ(r.reason, "Flight detected by altitude sensors (ESC test failed)");
    EXPECT_EQ(r.confidence, "medium");
    expectNoESCFields(r);
    EXPECT_TRUE(r.barometricIntervals);
}

TEST(RecordDetectorSessions, ESCDetectionDisabled) {
    const auto& log = sharedSyntheticSessions();
    auto config = recordDetectorConfig(R"({"esc": {"enabled": false}})");

    auto logger = test::recordingLogger();
    FlightDetectionResult flown = log.analyze(1, 80.0, *config, logger);
    EXPECT_TRUE(flown.flightDetected);
    EXPECT_EQ(flown.reason, "Flight detected by altitude sensors (ESC detection disabled)");
    EXPECT_EQ(flown.confidence, "high");
    expectNoESCFields(flown);
    EXPECT_TRUE(flown.barometricIntervals);
    EXPECT_TRUE(logger->has("  ESC detection disabled", LogCategory::debug));

    // No altitude flight: every height field is absent, though both sensors
    // were analysed.
    FlightDetectionResult grounded = log.analyze(2, 80.0, *config, test::recordingLogger());
    EXPECT_FALSE(grounded.flightDetected);
    EXPECT_EQ(grounded.reason, "ESC detection disabled, no altitude flight detected");
    EXPECT_EQ(grounded.confidence, "high");
    expectNoESCFields(grounded);
    expectNoAltitudeFields(grounded);
}

// ---- Small hand-built sessions.

synth::Payload escCurrent(std::uint16_t hundredths) {
    ESCData esc;
    esc.current = hundredths;
    esc.voltage = 2220;
    return synth::encodeESC(esc);
}

synth::Payload gpsAt(double metres) {
    synth::GPSFix fix;
    fix.latitude = 47.0;
    fix.longitude = 8.0;
    fix.altitude = metres;
    return synth::encodeGPSLocation(fix);
}

TEST(RecordDetectorFixtures, GPSWithoutGroundCalibrationIsNotAnalysed) {
    // Fixes jumping 10 m back and forth: too spread for a ground level.
    std::vector<synth::SynthRecord> records;
    for (std::uint32_t i = 0; i < 20; ++i) {
        records.push_back(flightFixtureRecord(100 + i * 20, SensorType::gpsLocation, gpsAt(i % 2 ? 110.0 : 100.0)));
    }
    auto log = test::parseFlightFixture({test::flightFixtureSession(records)});
    const char* warning = "  WARNING: GPS data available but no ground calibration - skipping GPS flight detection";

    for (const char* section : {R"({})", R"({"altitude": {"enabled": false}})"}) {
        auto config = recordDetectorConfig(section);
        auto logger = test::recordingLogger();
        auto r = FlightDetector(logger).analyzeSession(log.parser->sessions()[0], log.parser->getRecords(1),
                                                       *log.parser, 80.0, *config);
        EXPECT_TRUE(logger->has(warning, LogCategory::warning)) << section;
        EXPECT_TRUE(logger->startingWith("  Analyzing GPS ELEVATION").empty()) << section;
        EXPECT_TRUE(logger->has("  Found 20 GPS elevation readings (AGL)", LogCategory::debug));
        EXPECT_TRUE(logger->has("  No ESC sensor data found", LogCategory::debug));
        EXPECT_TRUE(logger->has("  Sensor inventory: gpsLocation=20, sessionStart=1", LogCategory::debug));
        EXPECT_FALSE(r.flightDetected);
        EXPECT_EQ(r.reason, "No ESC sensor data, no altitude flight detected");
        EXPECT_EQ(r.confidence, "high");
        expectNoAltitudeFields(r);
    }
}

TEST(RecordDetectorFixtures, GPSGroundSpreadHasAFloorOfOneFoot) {
    // GPS fixes a tenth of a metre apart (0.16 ft of spread) and an ESC that
    // draws nothing, so the failed ESC test keeps the height figures.
    std::vector<synth::SynthRecord> records;
    for (std::uint32_t i = 0; i < 20; ++i) {
        records.push_back(flightFixtureRecord(100 + i * 20, SensorType::gpsLocation, gpsAt(i % 2 ? 100.1 : 100.0)));
        records.push_back(flightFixtureRecord(100 + i * 20 + 5, SensorType::esc, escCurrent(0)));
    }
    auto log = test::parseFlightFixture({test::flightFixtureSession(records)});
    ConfigurationManager defaults;
    auto logger = test::recordingLogger();
    auto r = FlightDetector(logger).analyzeSession(log.parser->sessions()[0], log.parser->getRecords(1), *log.parser,
                                                   80.0, defaults);
    EXPECT_FALSE(r.flightDetected);
    EXPECT_EQ(r.confidence, "high");
    EXPECT_EQ(r.gpsElevationGroundSigma, 1.0);
    ASSERT_TRUE(r.gpsElevationGroundAverage);
    EXPECT_NEAR(*r.gpsElevationGroundAverage, 100.05 * 3.28084, 1e-6);
    EXPECT_FALSE(r.gpsElevationIntervals);
    EXPECT_TRUE(logger->has("    Using calibrated ground sigma: 1.0ft", LogCategory::debug));
    EXPECT_TRUE(logger->has("  Max instantaneous current: 0.00A (from 20 samples)", LogCategory::debug));
    EXPECT_TRUE(logger->has("  Lower threshold: 0 interval(s), 0 qualifying (\u226510s)", LogCategory::debug));
}

TEST(RecordDetectorFixtures, FirstTakeoffComesFromTheLowerPassEvenWhenTooShort) {
    // 1 Hz ESC: a 5 s run at 30 A (too short for the 10 s lower minimum),
    // later a 20 s run at 30 A that counts.
    std::vector<synth::SynthRecord> records;
    std::vector<double> currents = concat({std::vector<double>(12, 0.0), std::vector<double>(5, 30.0),
                                           std::vector<double>(20, 0.0), std::vector<double>(20, 30.0),
                                           std::vector<double>(20, 0.0)});
    for (std::size_t i = 0; i < currents.size(); ++i) {
        records.push_back(flightFixtureRecord(100 + static_cast<std::uint32_t>(i) * 100, SensorType::esc,
                                              escCurrent(static_cast<std::uint16_t>(currents[i] * 100))));
    }
    auto log = test::parseFlightFixture({test::flightFixtureSession(records)});
    auto config = recordDetectorConfig(R"({"esc": {"takeoffDetection": {"rollingAverageSamples": 1}}})");
    auto r = FlightDetector(test::recordingLogger())
                 .analyzeSession(log.parser->sessions()[0], log.parser->getRecords(1), *log.parser, 80.0, *config);
    ASSERT_TRUE(r.flightDetected);
    EXPECT_EQ(r.confidence, "high");
    // The counting run starts at record 37 (t = 38 s) and ends at the first
    // idle sample (t = 58 s).
    EXPECT_EQ(r.escIntervals, (std::vector<FlightInterval>{{38.0, 20.0}}));
    EXPECT_EQ(r.reason, "ESC dual-threshold (n=1): 1 interval(s) [20.0s] (total: 20.0s, max avg: 30.0A)");
    EXPECT_EQ(r.escFirstTakeoffTime, 13.0);
    EXPECT_EQ(r.escLastLandingTime, 58.0);
    EXPECT_EQ(r.escTotalFlightTime, 20.0);
}

}  // namespace
}  // namespace veltrana
