/*
 * Feeds rough generated samples and extreme settings to the ESC, altitude and calibration analyses
 * and checks properties of the results, such as finite numbers and rising timestamps, instead of
 * exact values. One seeded generator supplies the sample lists of every round, so a run can be
 * repeated exactly. Adding, removing or reordering a draw changes all the inputs after it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/AltitudeVariabilityFlightDetector.hpp"
#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"

namespace veltrana {
namespace {

// Shifts and XORs on 32 bits of state. The seed must not be zero: zero maps to itself, and every
// draw would then be 0.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [lo, hi).
    double between(double lo, double hi) { return lo + (hi - lo) * (next() % 1000000) / 1000000.0; }

private:
    std::uint32_t state_;
};

// Sample lists as logs really deliver them at their worst: gaps of minutes,
// repeated and backward timestamps, values over the whole range the payload
// fields can hold (int16 tenths of a metre, uint16 hundredths of an ampere).
TimedSamples roughSamples(Random& random, std::size_t count, double lo, double hi) {
    TimedSamples samples;
    double t = random.between(0.0, 4.0e7);
    for (std::size_t i = 0; i < count; ++i) {
        switch (random.next() % 10) {
            case 0:
                t += random.between(30.0, 600.0);
                break;  // a gap
            case 1:
                break;  // same timestamp
            case 2:
                t -= random.between(0.0, 2.0);
                break;  // backwards
            default:
                t += 0.1;
                break;
        }
        // About one sample in four spans the whole range, the rest a hundredth of it: currents up
        // to 655.35 then mostly stay below 6.56, with single spikes between them.
        samples.push_back({t, random.next() % 4 == 0 ? random.between(lo, hi) : random.between(lo, hi) * 0.01});
    }
    return samples;
}

TEST(FlightDetectionRobustness, RoughInputsAndExtremeSettingsNeverGiveNonFiniteNumbers) {
    auto logger = test::recordingLogger();
    ESCCurrentFlightDetector esc(logger);
    AltitudeVariabilityFlightDetector variability(logger);
    AGLAltitudeFlightDetector agl(logger);
    AltitudeCalibrationService calibration(logger);
    Random random(20240611);

    // Lists hold 1 to 600 samples, so the last window is longer than any of them. Six windows over
    // 24 rounds give each one four turns.
    const int windows[] = {-7, 0, 1, 3, 10, 1000000};
    const double tolerances[] = {-1.0, 0.0, 5.0};
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        // Never zero, because the middle altitude sample is read further down.
        const std::size_t count = 1 + random.next() % 600;
        TimedSamples currents = roughSamples(random, count, 0.0, 655.35);
        TimedSamples altitudes = roughSamples(random, count, -3276.8, 3276.7);
        const int window = windows[round % std::size(windows)];

        ESCDetectionSettings escSettings;
        escSettings.escRollingAverageSamples = window;
        escSettings.escGapToleranceSeconds = tolerances[round % std::size(tolerances)];
        escSettings.escMinDurationSeconds = round % 2 == 0 ? 0.0 : 10.0;
        auto escResult = esc.analyzeESCCurrent(currents, round % 5 == 0 ? 0.0 : 120.0, escSettings);
        ASSERT_TRUE(escResult);
        test::expectFinite(*escResult);
        test::expectConsistent(*escResult);

        AltitudeDetectionSettings altitudeSettings;
        altitudeSettings.altitudeRollingAverageSamples = window;
        altitudeSettings.altitudeLandingSigmaMultiplier = round % 3 == 0 ? 0.0 : 2.0;
        auto variable = variability.analyzeAltitudeVariability(altitudes, altitudeSettings, "Barometric");
        // This analysis may give no result, whereas the ESC analysis above must give one in every
        // round.
        if (variable) {
            test::expectFinite(*variable);
            test::expectConsistent(*variable);
        }
        AltitudeAnalysisResult heights = agl.analyzeAGLAltitude(altitudes, -100.0, altitudeSettings, "GPS");
        test::expectFinite(heights);
        test::expectConsistent(heights);

        // With a count of 1 the second list is empty, as 1 / 2 is 0 in integers.
        AltitudeCalibrationService::ExtractedReadings readings{altitudes, roughSamples(random, count / 2, -500, 5000),
                                                               std::nullopt, 0.0};
        if (round % 4 == 0) readings.altZeroTime = altitudes[altitudes.size() / 2].time;
        AltitudeCalibrationOutcome outcome = calibration.processAltitudeReadings(
            readings, altitudeSettings,
            round % 2 ? AltitudeCalibrationService::Road::anyLog : AltitudeCalibrationService::Road::tlmReader);
        // Either calibration may be missing; one that exists has to be finite and count exactly
        // the readings it stores.
        for (const auto& c : {outcome.barometricCalibration, outcome.gpsCalibration}) {
            if (!c) continue;
            EXPECT_TRUE(std::isfinite(c->correctionMeters));
            EXPECT_TRUE(std::isfinite(c->timestamp));
            EXPECT_EQ(c->sampleCount, static_cast<int>(c->rawReadingsUsed.size()));
        }
        for (std::size_t i = 0; i < outcome.dataPoints.size(); ++i) {
            const AltitudeDataPoint& point = outcome.dataPoints[i];
            EXPECT_TRUE(point.barometricRawMeters || point.gpsRawMeters);
            if (i > 0) {
                // Strictly rising, although the input holds repeated and backward times: two
                // points may not share a timestamp.
                EXPECT_LT(outcome.dataPoints[i - 1].timestamp, point.timestamp);
            }
        }
        // All rounds write to the same logger, so its lines would otherwise pile up.
        logger->lines.clear();
    }
}

}  // namespace
}  // namespace veltrana
