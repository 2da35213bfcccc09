// The altitude calibration (both roads) and the three detection methods over
// every real log: nothing crashes and no result holds a non-finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/AltitudeVariabilityFlightDetector.hpp"
#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"
#include "Analyzers/FlightSampleExtraction.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

// An uncalibrated sensor is a valid result here, so an empty optional passes without a check. A
// calibration that does exist must rest on at least one reading, and its correction, its time and
// the raw readings behind it must be finite.
void expectFiniteCalibration(const std::optional<AltitudeCalibration>& calibration) {
    if (!calibration) return;
    EXPECT_TRUE(std::isfinite(calibration->correctionMeters));
    EXPECT_TRUE(std::isfinite(calibration->timestamp));
    EXPECT_GT(calibration->sampleCount, 0);
    for (double value : calibration->rawReadingsUsed) EXPECT_TRUE(std::isfinite(value));
}

void expectFiniteOutcome(const AltitudeCalibrationOutcome& outcome) {
    expectFiniteCalibration(outcome.barometricCalibration);
    expectFiniteCalibration(outcome.gpsCalibration);
    for (const AltitudeDataPoint& point : outcome.dataPoints) {
        EXPECT_TRUE(std::isfinite(point.timestamp));
        for (const auto& value : {point.barometricRawMeters, point.barometricCorrectionMeters, point.gpsRawMeters,
                                  point.gpsCorrectionMeters}) {
            // A reading may be absent at a point; 0.0 then stands in for it, which is finite, so
            // only values that are present can fail.
            EXPECT_TRUE(std::isfinite(value.value_or(0.0)));
        }
    }
}

// Both altitude methods on both sensors, whatever the calibration (an
// uncalibrated sensor's points carry a correction of 0, so it has heights
// too). Counts the flights a session analysis would take: heights above
// ground when the sensor got a ground level, its variability otherwise.
std::size_t judgeAltitudes(const AltitudeCalibrationOutcome& outcome, const AltitudeDetectionSettings& settings,
                           const std::shared_ptr<OutputLogger>& logger) {
    std::size_t flights = 0;
    // One sensor's inputs for both methods. The ground level is a plain double obtained even from
    // an empty calibration, so calibrated is kept beside it to tell a measured level from none.
    struct Sensor {
        const char* name;
        TimedSamples heights;
        TimedSamples raw;
        double ground;
        bool calibrated;
    };
    const Sensor sensors[] = {
        {"Barometric", barometricHeightsAboveGroundFeet(outcome.dataPoints), barometricRawReadings(outcome.dataPoints),
         groundLevelFeet(outcome.barometricCalibration), outcome.barometricCalibration.has_value()},
        {"GPS", gpsHeightsAboveGroundFeet(outcome.dataPoints), gpsRawReadings(outcome.dataPoints),
         groundLevelFeet(outcome.gpsCalibration), outcome.gpsCalibration.has_value()},
    };
    for (const Sensor& sensor : sensors) {
        SCOPED_TRACE(sensor.name);
        // Both series are taken from the same data points, so a point dropped from one but not
        // from the other shows here as a difference in size.
        EXPECT_EQ(sensor.heights.size(), sensor.raw.size());
        AltitudeAnalysisResult agl =
            AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(sensor.heights, sensor.ground, settings, sensor.name);
        test::expectFinite(agl);
        test::expectConsistent(agl);
        // A sensor adds to the count from just one method: height above ground if calibrated,
        // variability further down if not. The sensors are summed, so a flight seen by both the
        // barometer and the GPS counts twice.
        if (sensor.calibrated) flights += agl.intervals.size();
        auto variability =
            AltitudeVariabilityFlightDetector(logger).analyzeAltitudeVariability(sensor.raw, settings, sensor.name);
        // The variability method may give no verdict at all, which is accepted; the height method
        // returns a plain result that is checked each time.
        if (variability) {
            test::expectFinite(*variability);
            test::expectConsistent(*variability);
            if (!sensor.calibrated) flights += variability->intervals.size();
        }
    }
    return flights;
}

TEST(FlightDetectionRealData, CalibrationAndEveryMethodStayFiniteOnEveryRealLog) {
    VELTRANA_REQUIRE_SHARED(shared);
    const fs::path folder = shared / "realdata" / "tlm";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no real TLM logs";

    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    ConfigurationManager defaults;
    // The manager has loaded no file, so the logs are all judged with the same default settings.
    const FlightDetectionParameters params = defaults.getFlightDetectionParameters();
    const AltitudeDetectionSettings altitudeSettings = altitudeDetectionSettings(params);
    AltitudeCalibrationService service(logger);

    std::size_t logs = 0, sessions = 0, escFlights = 0, altitudeFlights = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        // Just these two spellings are taken; a mixed-case extension such as .Tlm is passed over.
        if (ext != ".TLM" && ext != ".tlm") continue;
        SCOPED_TRACE(entry.path().filename().string());
        auto parser = std::make_shared<TLMParser>(logger);
        // A throw here ends the whole test, so the logs after it are not visited.
        ASSERT_NO_THROW(parser->parseFile(entry.path().string()));
        // A log without sessions is not counted, so a folder that holds nothing else ends in the
        // skip after the loop rather than in a pass.
        if (parser->sessions().empty()) continue;
        ++logs;
        auto wrapper = std::make_shared<TLMParserWrapper>(parser);

        for (const Session& session : parser->sessions()) {
            const int number = session.sessionNumber();
            SCOPED_TRACE(number);
            ++sessions;
            FlightRecordsBySensor split = splitFlightRecords(wrapper->getSessionRecords(number));

            TimedSamples esc = extractESCCurrentSamples(split.esc, *wrapper);
            for (const TimedSample& sample : esc) {
                EXPECT_TRUE(std::isfinite(sample.value));
                EXPECT_LT(sample.value, 655.35);
            }
            auto escVerdict = ESCCurrentFlightDetector(logger).analyzeESCCurrent(
                esc, defaults.getDefaultESCMaxCurrent(), escDetectionSettings(params));
            // A verdict must exist exactly when there were samples: an empty series gives none,
            // and a quiet series must still give one.
            EXPECT_EQ(escVerdict.has_value(), !esc.empty());
            if (escVerdict) {
                test::expectFinite(*escVerdict);
                test::expectConsistent(*escVerdict);
                escFlights += escVerdict->intervals.size();
            }

            // The general road takes records already split by sensor and reads them through the
            // wrapper; the second call takes the session's unsplit records and the parser itself.
            AltitudeCalibrationOutcome general = service.processAltitudeData(
                split.variometer, split.gpsLocation, split.gpsStatus, split.altZero, *wrapper, defaults);
            AltitudeCalibrationOutcome tlm = service.processAltitudeData(parser->getRecords(number), *parser, defaults);
            expectFiniteOutcome(general);
            expectFiniteOutcome(tlm);
            // Same readings on both roads; only the GPS inversion rule differs.
            EXPECT_EQ(general.dataPoints.size(), tlm.dataPoints.size());
            // Equality also covers a barometer that neither road could calibrate. The GPS
            // calibrations are not compared, because the inversion rule may make them differ.
            EXPECT_EQ(general.barometricCalibration, tlm.barometricCalibration);
            altitudeFlights += judgeAltitudes(general, altitudeSettings, logger);
            // Run for its checks alone: the count is dropped, since adding it would count the same
            // session's flights a second time.
            judgeAltitudes(tlm, altitudeSettings, logger);
        }
    }
    if (logs == 0) GTEST_SKIP() << "no real TLM log with sessions";
    std::printf("[real data] %zu logs, %zu sessions, %zu ESC flights, %zu altitude flights (any-log road)\n", logs,
                sessions, escFlights, altitudeFlights);
}

}  // namespace
}  // namespace veltrana
