#include "Analyzers/ProtocolFlightDetector.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/AltitudeVariabilityFlightDetector.hpp"
#include "Analyzers/BatteryHealthAnalyzer.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"
#include "Analyzers/FlightDetectionReport.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Analyzers/FlightSampleExtraction.hpp"
#include "Analyzers/FlightVerdict.hpp"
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
// ground level, the variability of the raw altitudes when it did not. The
// samples are the heights in feet with a calibration, the raw metres
// without one.
std::optional<AltitudeAnalysisResult> judgeAltitudeSensor(const std::optional<AltitudeCalibration>& calibration,
                                                          const TimedSamples& samples,
                                                          const AltitudeDetectionSettings& settings,
                                                          const std::string& name,
                                                          const std::shared_ptr<OutputLogger>& output) {
    if (samples.empty()) return std::nullopt;
    if (calibration) {
        return AGLAltitudeFlightDetector(output).analyzeAGLAltitude(samples, groundLevelFeet(calibration), settings,
                                                                    name);
    }
    output->log("  " + name + " calibration failed - trying variability fallback with " +
                    std::to_string(samples.size()) + " raw readings",
                LogCategory::info);
    return AltitudeVariabilityFlightDetector(output).analyzeAltitudeVariability(samples, settings, name);
}

// How many records of each sensor the analyses read a session has; each
// analysis reads its records from the session's records themselves, so no
// list of them is held.
struct SensorRecordCounts {
    std::size_t esc = 0;
    std::size_t variometer = 0;
    std::size_t gpsLocation = 0;

    explicit SensorRecordCounts(const SessionRecords& records) {
        for (RecordView record : records) {
            if (!record) continue;
            switch (record->sensorType()) {
                case SensorType::esc: ++esc; break;
                case SensorType::variometer: ++variometer; break;
                case SensorType::gpsLocation: ++gpsLocation; break;
                default: break;
            }
        }
    }
};

// The list's memory given back now, not when its scope ends.
template <class List>
void release(List& list) {
    List().swap(list);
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

    const SensorRecordCounts split(records);
    if (profiling) {
        profile(cformat("[PROFILE-FD] Filter records: %.3fs (ESC:%zu, Vario:%zu, GPS:%zu)", secondsSince(stepStart),
                        split.esc, split.variometer, split.gpsLocation));
    }

    AltitudeCalibrationSeries altitudes =
        AltitudeCalibrationService(output_).calibrateAltitudeSeries(records, parser, configManager, split.variometer);
    if (profiling) {
        profile(cformat("[PROFILE-FD] Altitude calibration: %.3fs (%zu data points)", secondsSince(stepStart),
                        altitudes.dataPointCount));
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

    // Every reading has a height above ground (a sensor without a ground
    // level counts from 0), but only a calibrated sensor is judged on it: an
    // uncalibrated one is judged on its raw metres, so those stay as they are.
    TimedSamples& baroAltitudes = altitudes.barometric;
    TimedSamples& gpsAltitudes = altitudes.gps;
    if (altitudes.barometricCalibration) toHeightsAboveGroundFeet(baroAltitudes, altitudes.barometricCalibration);
    if (altitudes.gpsCalibration) toHeightsAboveGroundFeet(gpsAltitudes, altitudes.gpsCalibration);
    if (profiling) {
        profile(cformat("[PROFILE-FD] Altitude data extraction: %.3fs (Baro:%zu, GPS:%zu)", secondsSince(stepStart),
                        baroAltitudes.size(), gpsAltitudes.size()));
    }
    log.log("  Found " + std::to_string(baroAltitudes.size()) + " barometric altitude readings (AGL)",
            LogCategory::debug);
    log.log("  Found " + std::to_string(gpsAltitudes.size()) + " GPS altitude readings (AGL)", LogCategory::debug);

    // The ESC samples are read from the records twice, here to count them
    // and below to analyse them, rather than held for a long session.
    std::size_t escSampleCount = 0;
    bool anyCurrent = false;
    std::vector<double> escTimes;  // where the verdict looks for holes in the readings
    forEachESCCurrentSample(records, parser, [&](const TimedSample& sample) {
        ++escSampleCount;
        escTimes.push_back(sample.time);
        if (sample.value > 0.5) anyCurrent = true;
    });
    log.log("  Found " + std::to_string(escSampleCount) + " ESC records", LogCategory::debug);
    if (profiling) {
        profile(cformat("[PROFILE-FD] ESC data extraction: %.3fs (%zu ESC data points)", secondsSince(stepStart),
                        escSampleCount));
    }

    // An ESC that measures no current (all zeros, or only the "no reading"
    // marker, whose samples were dropped above) can still be judged on the
    // current its voltage sag implies for the pilot's flying style.
    TimedSamples estimatedSamples;
    bool useEstimate = false;
    if (!anyCurrent && split.esc > 0 && flyingStyle) {
        std::optional<VoltageCurrentSamples> estimated = BatteryHealthAnalyzer::estimateCurrentFromVoltage(
            records, parser, escMaxCurrent, *flyingStyle, output_.get());
        if (estimated && !estimated->empty()) {
            useEstimate = true;
            estimatedSamples.reserve(estimated->size());
            escTimes.clear();
            for (const VoltageCurrentSample& sample : *estimated) {
                estimatedSamples.push_back({sample.time, sample.current});
                escTimes.push_back(sample.time);
            }
            log.log("  ESC: using estimated current from voltage sag (" + *flyingStyle + " style, " +
                        cformat("%.0f", escMaxCurrent) + "A ESC)",
                    LogCategory::info);
        }
    }
    stepStart = Clock::now();

    std::optional<ESCAnalysisResult> escResult;
    if (params.escEnabled) {
        const ESCCurrentFlightDetector detector(output_);
        if (useEstimate) {
            escResult = detector.analyzeESCCurrent(estimatedSamples, escMaxCurrent, escSettings);
        } else {
            escResult = detector.analyzeESCCurrent(
                [&](const ESCCurrentFlightDetector::SampleVisitor& visit) {
                    forEachESCCurrentSample(records, parser, visit);
                },
                escSampleCount == 0, escMaxCurrent, escSettings);
        }
        if (profiling) profile(cformat("[PROFILE-FD] ESC analysis: %.3fs", secondsSince(stepStart)));
    }
    release(estimatedSamples);

    std::optional<AltitudeAnalysisResult> baroResult;
    std::optional<AltitudeAnalysisResult> gpsResult;
    if (params.altitudeEnabled) {
        stepStart = Clock::now();
        baroResult = judgeAltitudeSensor(altitudes.barometricCalibration, baroAltitudes, altitudeSettings,
                                         "Barometric", output_);
        if (profiling) profile(cformat("[PROFILE-FD] Barometric analysis: %.3fs", secondsSince(stepStart)));
        gpsResult = judgeAltitudeSensor(altitudes.gpsCalibration, gpsAltitudes, altitudeSettings, "GPS", output_);
        if (profiling) profile(cformat("[PROFILE-FD] GPS analysis: %.3fs", secondsSince(stepStart)));
    }
    const auto timesOf = [](const TimedSamples& samples) {
        std::vector<double> times;
        times.reserve(samples.size());
        for (const TimedSample& sample : samples) times.push_back(sample.time);
        return times;
    };
    const std::vector<double> baroTimes = timesOf(baroAltitudes);
    const std::vector<double> gpsTimes = timesOf(gpsAltitudes);
    release(baroAltitudes);
    release(gpsAltitudes);

    // The ground speed is read with the altitudes: a model that flies fast
    // and low, or whose altitude got no ground level, is still seen flying.
    std::optional<std::vector<FlightInterval>> speedIntervals;
    std::vector<FlightInterval> stillSpans;
    if (params.altitudeEnabled) {
        const TimedSamples speeds = gpsGroundSpeedSamples(parser, records);
        if (!speeds.empty()) {
            speedIntervals = groundSpeedFlightIntervals(speeds, altitudeSettings.altitudeRollingAverageSamples);
            stillSpans = standingStillSpans(speeds, altitudeSettings.altitudeRollingAverageSamples);
            log.log("  GPS speed: " + std::to_string(speedIntervals->size()) +
                        cformat(" interval(s) above %.1f m/s from %zu fixes", kFlightGroundSpeedMetresPerSecond,
                                speeds.size()),
                    LogCategory::debug);
        }
    }

    stepStart = Clock::now();
    std::optional<BatteryHealthResult> battery;
    if (split.esc > 0) {
        std::optional<std::vector<FlightInterval>> escIntervals;
        if (escResult) escIntervals = escResult->intervals;
        // The battery works on the ESC's own readings, never on estimated
        // samples: it makes its own estimate when the current is missing.
        battery = BatteryHealthAnalyzer(output_).analyze(records, split.esc, parser, escIntervals, &configManager,
                                                         escMaxCurrent, flyingStyle);
    }
    if (profiling) profile(cformat("[PROFILE-FD] Battery health: %.3fs", secondsSince(stepStart)));

    FlightDetectionResult result = combineResults(sessionNumber, escResult, baroResult, gpsResult);
    result.gpsSpeedIntervals = speedIntervals;
    // Each method's rolling window spans a hole in its readings as if no
    // time had passed: the verdict takes its intervals cut at the holes.
    std::vector<FlightEvidence> evidence;
    if (escResult) {
        evidence.push_back({"ESC current",
                            cutAtReadingHoles(escResult->intervals, escTimes, escSettings.escRollingAverageSamples),
                            useEstimate});
    }
    const int altitudeWindow = altitudeSettings.altitudeRollingAverageSamples;
    if (baroResult) {
        const bool calibrated = altitudes.barometricCalibration.has_value();
        evidence.push_back({calibrated ? "barometric altitude" : "barometric altitude variability",
                            cutAtReadingHoles(baroResult->intervals, baroTimes, altitudeWindow), !calibrated});
    }
    if (gpsResult) {
        const bool calibrated = altitudes.gpsCalibration.has_value();
        evidence.push_back({calibrated ? "GPS altitude" : "GPS altitude variability",
                            cutAtReadingHoles(gpsResult->intervals, gpsTimes, altitudeWindow), !calibrated});
    }
    if (speedIntervals) evidence.push_back({"GPS speed", *speedIntervals, false});
    if (log.wants(LogCategory::debug)) {
        for (const FlightEvidence& method : evidence) {
            std::string line = "  " + method.name + (method.fallback ? " (fallback)" : "") + ":";
            for (const FlightInterval& interval : method.intervals) {
                line += cformat(" %.1f-%.1f", interval.startTime, interval.endTime());
            }
            log.log(line, LogCategory::debug);
        }
        if (speedIntervals) {
            std::string still = "  Standing still:";
            for (const FlightInterval& span : stillSpans) {
                still += cformat(" %.1f-%.1f", span.startTime, span.endTime());
            }
            log.log(still, LogCategory::debug);
        }
    }
    applyFlightVerdict(result, decideFlights(evidence, stillSpans),
                       escResult ? std::optional<std::string>(escResult->reason) : std::nullopt);
    result.batteryHealth = std::move(battery);

    if (profiling) {
        log.log(cformat("[PROFILE-FD] Total analyzeSession time: %.3fs", secondsSince(analysisStart)),
                LogCategory::debug);
    }
    return result;
}

void ProtocolFlightDetector::reportResults(const FlightDetectionResult& result, OutputLogger& output) {
    FlightDetectionReport::reportResults(result, output);
}

bool ProtocolFlightDetector::updateSessionInTCF(int sessionNumber, const std::string& tcfPath,
                                                const FlightDetectionResult& result, OutputLogger& output) {
    return FlightDetectionReport::updateSessionInTCF(sessionNumber, tcfPath, result.flightDetected, result.reason,
                                                     output, result.cannotTell);
}

}  // namespace veltrana
