#include "Analyzers/ProtocolFlightDetector.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/AltitudeVariabilityFlightDetector.hpp"
#include "Analyzers/BatteryHealthAnalyzer.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"
#include "Analyzers/FlightDetectionReport.hpp"
#include "Analyzers/FlightDetectionSettings.hpp"
#include "Analyzers/FlightSampleExtraction.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"

namespace veltrana {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A sensor's verdict: heights above ground when the calibration found a
// ground level, the variability of the raw altitudes when it did not.
std::optional<AltitudeAnalysisResult> judgeAltitudeSensor(const std::optional<AltitudeCalibration>& calibration,
                                                          const TimedSamples& heightsFeet, const TimedSamples& raw,
                                                          const AltitudeDetectionSettings& settings,
                                                          const std::string& name,
                                                          const std::shared_ptr<OutputLogger>& output) {
    if (calibration) {
        if (heightsFeet.empty()) return std::nullopt;
        return AGLAltitudeFlightDetector(output).analyzeAGLAltitude(heightsFeet, groundLevelFeet(calibration),
                                                                    settings, name);
    }
    if (raw.empty()) return std::nullopt;
    output->log("  " + name + " calibration failed - trying variability fallback with " + std::to_string(raw.size()) +
                    " raw readings",
                LogCategory::info);
    return AltitudeVariabilityFlightDetector(output).analyzeAltitudeVariability(raw, settings, name);
}

}  // namespace

ProtocolFlightDetector::ProtocolFlightDetector(std::shared_ptr<OutputLogger> output) : output_(std::move(output)) {}

FlightDetectionResult ProtocolFlightDetector::analyzeSession(const TelemetryParserProtocol& parser,
                                                             const TelemetrySessionProtocol& session,
                                                             double escMaxCurrent,
                                                             const ConfigurationManager& configManager,
                                                             const std::optional<std::string>& flyingStyle) const {
    return analyzeSession(parser, session, parser.getSessionRecords(session.sessionNumber()), escMaxCurrent,
                          configManager, flyingStyle);
}

FlightDetectionResult ProtocolFlightDetector::analyzeSession(const TelemetryParserProtocol& parser,
                                                             const TelemetrySessionProtocol& session,
                                                             const SessionRecords& records,
                                                             double escMaxCurrent,
                                                             const ConfigurationManager& configManager,
                                                             const std::optional<std::string>& flyingStyle) const {
    OutputLogger& log = *output_;
    const bool profiling = log.wants(LogCategory::debug);
    const int sessionNumber = session.sessionNumber();
    const Clock::time_point analysisStart = Clock::now();
    Clock::time_point stepStart = analysisStart;
    auto profile = [&](const std::string& text) {
        // Formatting the timing lines costs more than the steps they time
        // on a short session; skip it when nobody reads them.
        if (profiling) log.log(text, LogCategory::debug);
        stepStart = Clock::now();
    };

    log.log("Analyzing session " + std::to_string(sessionNumber) + " for flight detection...", LogCategory::debug);
    if (profiling) profile(cformat("[PROFILE-FD] Fetch records: %.3fs for %zu records", secondsSince(stepStart), records.size()));

    const FlightDetectionParameters params = configManager.getFlightDetectionParameters();
    const ESCDetectionSettings escSettings = escDetectionSettings(params);
    const AltitudeDetectionSettings altitudeSettings = altitudeDetectionSettings(params);

    const FlightRecordsBySensor split = splitFlightRecords(records);
    if (profiling) {
        profile(cformat("[PROFILE-FD] Filter records: %.3fs (ESC:%zu, Vario:%zu, GPS:%zu)", secondsSince(stepStart),
                        split.esc.size(), split.variometer.size(), split.gpsLocation.size()));
    }

    const AltitudeCalibrationOutcome altitudes = AltitudeCalibrationService(output_).processAltitudeData(
        split.variometer, split.gpsLocation, split.gpsStatus, split.altZero, parser, configManager);
    if (profiling) {
        profile(cformat("[PROFILE-FD] Altitude calibration: %.3fs (%zu data points)", secondsSince(stepStart),
                        altitudes.dataPoints.size()));
    }
    if (const auto& baro = altitudes.barometricCalibration) {
        log.log("  Barometric calibration: " + std::string(description(baro->method)) +
                    cformat(", correction: %.1fm", baro->correctionMeters),
                LogCategory::info);
    }
    if (const auto& gps = altitudes.gpsCalibration) {
        log.log("  GPS calibration: " + std::string(description(gps->method)) +
                    cformat(", correction: %.1fm", gps->correctionMeters),
                LogCategory::info);
    }

    const TimedSamples baroHeights = barometricHeightsAboveGroundFeet(altitudes.dataPoints);
    const TimedSamples gpsHeights = gpsHeightsAboveGroundFeet(altitudes.dataPoints);
    if (profiling) {
        profile(cformat("[PROFILE-FD] Altitude data extraction: %.3fs (Baro:%zu, GPS:%zu)", secondsSince(stepStart),
                        baroHeights.size(), gpsHeights.size()));
    }
    log.log("  Found " + std::to_string(baroHeights.size()) + " barometric altitude readings (AGL)", LogCategory::debug);
    log.log("  Found " + std::to_string(gpsHeights.size()) + " GPS altitude readings (AGL)", LogCategory::debug);

    TimedSamples escSamples = extractESCData(split.esc, parser);
    if (profiling) {
        profile(cformat("[PROFILE-FD] ESC data extraction: %.3fs (%zu ESC data points)", secondsSince(stepStart),
                        escSamples.size()));
    }

    // An ESC that measures no current (all zeros, or only the "no reading"
    // marker, whose samples were dropped above) can still be judged on the
    // current its voltage sag implies for the pilot's flying style.
    bool anyCurrent = false;
    for (const TimedSample& sample : escSamples) {
        if (sample.value > 0.5) {
            anyCurrent = true;
            break;
        }
    }
    if (!anyCurrent && !split.esc.empty() && flyingStyle) {
        std::optional<VoltageCurrentSamples> estimated = BatteryHealthAnalyzer::estimateCurrentFromVoltage(
            split.esc, parser, escMaxCurrent, *flyingStyle, output_.get());
        if (estimated && !estimated->empty()) {
            escSamples.clear();
            escSamples.reserve(estimated->size());
            for (const VoltageCurrentSample& sample : *estimated) escSamples.push_back({sample.time, sample.current});
            log.log("  ESC: using estimated current from voltage sag (" + *flyingStyle + " style, " +
                        cformat("%.0f", escMaxCurrent) + "A ESC)",
                    LogCategory::info);
        }
    }
    stepStart = Clock::now();

    std::optional<ESCAnalysisResult> escResult;
    if (params.escEnabled) {
        escResult = ESCCurrentFlightDetector(output_).analyzeESCCurrent(escSamples, escMaxCurrent, escSettings);
        if (profiling) profile(cformat("[PROFILE-FD] ESC analysis: %.3fs", secondsSince(stepStart)));
    }

    std::optional<AltitudeAnalysisResult> baroResult;
    std::optional<AltitudeAnalysisResult> gpsResult;
    if (params.altitudeEnabled) {
        stepStart = Clock::now();
        baroResult = judgeAltitudeSensor(altitudes.barometricCalibration, baroHeights,
                                         barometricRawReadings(altitudes.dataPoints), altitudeSettings, "Barometric",
                                         output_);
        if (profiling) profile(cformat("[PROFILE-FD] Barometric analysis: %.3fs", secondsSince(stepStart)));
        gpsResult = judgeAltitudeSensor(altitudes.gpsCalibration, gpsHeights, gpsRawReadings(altitudes.dataPoints),
                                        altitudeSettings, "GPS", output_);
        if (profiling) profile(cformat("[PROFILE-FD] GPS analysis: %.3fs", secondsSince(stepStart)));
    }

    stepStart = Clock::now();
    std::optional<BatteryHealthResult> battery;
    if (!split.esc.empty()) {
        std::optional<std::vector<FlightInterval>> escIntervals;
        if (escResult) escIntervals = escResult->intervals;
        // The battery works on the ESC's own readings, never on estimated
        // samples: it makes its own estimate when the current is missing.
        battery = BatteryHealthAnalyzer(output_).analyze(split.esc, parser, escIntervals, &configManager, &session,
                                                         escMaxCurrent, flyingStyle);
    }
    if (profiling) profile(cformat("[PROFILE-FD] Battery health: %.3fs", secondsSince(stepStart)));

    FlightDetectionResult result = combineResults(sessionNumber, escResult, baroResult, gpsResult);
    result.batteryHealth = std::move(battery);

    if (profiling) {
        log.log(cformat("[PROFILE-FD] Total analyzeSession time: %.3fs", secondsSince(analysisStart)),
                LogCategory::debug);
    }
    return result;
}

TimedSamples ProtocolFlightDetector::extractESCData(const std::vector<RecordView>& escRecords,
                                                    const TelemetryParserProtocol& parser) const {
    TimedSamples samples = extractESCCurrentSamples(escRecords, parser);
    output_->log("  Found " + std::to_string(samples.size()) + " ESC records", LogCategory::debug);
    return samples;
}

void ProtocolFlightDetector::reportResults(const FlightDetectionResult& result, OutputLogger& output) {
    FlightDetectionReport::reportResults(result, output);
}

bool ProtocolFlightDetector::updateSessionInTCF(int sessionNumber, const std::string& tcfPath,
                                                const FlightDetectionResult& result, OutputLogger& output) {
    return FlightDetectionReport::updateSessionInTCF(sessionNumber, tcfPath, result.flightDetected, result.reason,
                                                     output);
}

}  // namespace veltrana
