#include "Analyzers/ProtocolFlightDetector.hpp"

#include <algorithm>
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
#include "Analyzers/MotorRest.hpp"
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
    // The first and last record's time: records are not always in time order.
    std::optional<double> firstTime;
    std::optional<double> lastTime;

    explicit SensorRecordCounts(const SessionRecords& records) {
        for (RecordView record : records) {
            if (!record) continue;
            const double t = record->timestamp() / 100.0;
            if (!firstTime || t < *firstTime) firstTime = t;
            if (!lastTime || t > *lastTime) lastTime = t;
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

// The timing lines of one session's analysis, each timing the step since
// the last: formatting them costs more than the steps they time on a short
// session, so callers skip them when nobody reads them.
class StepTimer {
public:
    explicit StepTimer(OutputLogger& log)
        : log_(log), profiling_(log.wants(LogCategory::debug)), start_(Clock::now()), step_(start_) {}
    bool profiling() const { return profiling_; }
    double stepSeconds() const { return secondsSince(step_); }
    double totalSeconds() const { return secondsSince(start_); }
    void restart() { step_ = Clock::now(); }
    void report(const std::string& text) {
        if (profiling_) log_.log(text, LogCategory::debug);
        step_ = Clock::now();
    }

private:
    OutputLogger& log_;
    const bool profiling_;
    const Clock::time_point start_;
    Clock::time_point step_;
};

// What every step of one session's analysis reads.
struct SessionInputs {
    const TelemetryParserProtocol& parser;
    const SessionRecords& records;
    const ConfigurationManager& configManager;
    double escMaxCurrent;
    const std::optional<std::string>& flyingStyle;
    const std::shared_ptr<OutputLogger>& output;
};

// A sensor that never left 0 is no reading: judged, its flat line would say
// the model never left the ground, and disable a session nothing measured.
void forgetZeroOnlySensor(TimedSamples& readings, std::optional<AltitudeCalibration>& calibration,
                          const std::string& name, OutputLogger& log) {
    if (readings.empty() || !neverLeavesZero(readings)) return;
    log.log("  " + name + " altitude never leaves 0 in " + std::to_string(readings.size()) +
                " readings: no reading, not judged",
            LogCategory::info);
    release(readings);
    calibration.reset();
}

// The session's altitudes with their ground levels; each calibrated
// sensor's readings turned into heights above ground in feet.
AltitudeCalibrationSeries calibrateAltitudes(const SessionInputs& in, const SensorRecordCounts& split,
                                             StepTimer& timer) {
    OutputLogger& log = *in.output;
    AltitudeCalibrationSeries altitudes = AltitudeCalibrationService(in.output).calibrateAltitudeSeries(
        in.records, in.parser, in.configManager, split.variometer);
    if (timer.profiling()) {
        timer.report(cformat("[PROFILE-FD] Altitude calibration: %.3fs (%zu data points)", timer.stepSeconds(),
                             altitudes.dataPointCount));
    }
    forgetZeroOnlySensor(altitudes.barometric, altitudes.barometricCalibration, "Barometric", log);
    forgetZeroOnlySensor(altitudes.gps, altitudes.gpsCalibration, "GPS", log);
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
    if (altitudes.barometricCalibration) toHeightsAboveGroundFeet(altitudes.barometric, altitudes.barometricCalibration);
    if (altitudes.gpsCalibration) toHeightsAboveGroundFeet(altitudes.gps, altitudes.gpsCalibration);
    if (timer.profiling()) {
        timer.report(cformat("[PROFILE-FD] Altitude data extraction: %.3fs (Baro:%zu, GPS:%zu)", timer.stepSeconds(),
                             altitudes.barometric.size(), altitudes.gps.size()));
    }
    log.log("  Found " + std::to_string(altitudes.barometric.size()) + " barometric altitude readings (AGL)",
            LogCategory::debug);
    log.log("  Found " + std::to_string(altitudes.gps.size()) + " GPS altitude readings (AGL)", LogCategory::debug);
    return altitudes;
}

// What the ESC current analysis reads: the count of the session's current
// samples and their times, or the current estimated from the voltage sag.
struct ESCReadings {
    std::size_t sampleCount = 0;
    std::vector<double> times;  // where the verdict looks for holes in the readings
    TimedSamples estimated;
    bool useEstimate = false;
};

ESCReadings readESCCurrent(const SessionInputs& in, const SensorRecordCounts& split, StepTimer& timer) {
    OutputLogger& log = *in.output;
    // The ESC samples are read from the records twice, here to count them
    // and in the analysis, rather than held for a long session.
    ESCReadings esc;
    bool anyCurrent = false;
    forEachESCCurrentSample(in.records, in.parser, [&](const TimedSample& sample) {
        ++esc.sampleCount;
        esc.times.push_back(sample.time);
        if (sample.value > 0.5) anyCurrent = true;
    });
    log.log("  Found " + std::to_string(esc.sampleCount) + " ESC records", LogCategory::debug);
    if (timer.profiling()) {
        timer.report(cformat("[PROFILE-FD] ESC data extraction: %.3fs (%zu ESC data points)", timer.stepSeconds(),
                             esc.sampleCount));
    }

    // An ESC that measures no current (all zeros, or only the "no reading"
    // marker, whose samples were dropped above) can still be judged on the
    // current its voltage sag implies for the pilot's flying style.
    if (!anyCurrent && split.esc > 0 && in.flyingStyle) {
        std::optional<VoltageCurrentSamples> estimated = BatteryHealthAnalyzer::estimateCurrentFromVoltage(
            in.records, in.parser, in.escMaxCurrent, *in.flyingStyle, in.output.get());
        if (estimated && !estimated->empty()) {
            esc.useEstimate = true;
            esc.estimated.reserve(estimated->size());
            esc.times.clear();
            for (const VoltageCurrentSample& sample : *estimated) {
                esc.estimated.push_back({sample.time, sample.current});
                esc.times.push_back(sample.time);
            }
            log.log("  ESC: using estimated current from voltage sag (" + *in.flyingStyle + " style, " +
                        cformat("%.0f", in.escMaxCurrent) + "A ESC)",
                    LogCategory::info);
        }
    }
    return esc;
}

std::optional<ESCAnalysisResult> judgeESCCurrent(const SessionInputs& in, const ESCReadings& esc,
                                                 const ESCDetectionSettings& settings) {
    const ESCCurrentFlightDetector detector(in.output);
    if (esc.useEstimate) return detector.analyzeESCCurrent(esc.estimated, in.escMaxCurrent, settings);
    return detector.analyzeESCCurrent(
        [&](const ESCCurrentFlightDetector::SampleVisitor& visit) {
            forEachESCCurrentSample(in.records, in.parser, visit);
        },
        esc.sampleCount == 0, in.escMaxCurrent, settings);
}

std::vector<double> timesOf(const TimedSamples& samples) {
    std::vector<double> times;
    times.reserve(samples.size());
    for (const TimedSample& sample : samples) times.push_back(sample.time);
    return times;
}

// The ground speed's flight intervals and the spans the model stood still,
// read with the altitudes: a model that flies fast and low, or whose
// altitude got no ground level, is still seen flying.
struct GroundSpeedReading {
    std::optional<std::vector<FlightInterval>> intervals;
    std::vector<FlightInterval> stillSpans;
    GroundWatch watch;
};

GroundSpeedReading readGroundSpeed(const SessionInputs& in, const AltitudeDetectionSettings& settings) {
    GroundSpeedReading reading;
    const TimedSamples speeds = gpsGroundSpeedSamples(in.parser, in.records);
    if (speeds.empty()) return reading;
    reading.intervals = groundSpeedFlightIntervals(speeds, settings.altitudeRollingAverageSamples);
    reading.stillSpans = standingStillSpans(speeds, settings.altitudeRollingAverageSamples);
    const int window = settings.altitudeRollingAverageSamples;
    reading.watch = {readingSpans(timesOf(speeds)), restingSpans(speeds, window), movingSpans(speeds, window), {},
                     settings.altitudeTakeoffThresholdFeet};
    in.output->log("  GPS speed: " + std::to_string(reading.intervals->size()) +
                       cformat(" interval(s) above %.1f m/s from %zu fixes", kFlightGroundSpeedMetresPerSecond,
                               speeds.size()),
                   LogCategory::debug);
    return reading;
}

// A calibrated sensor's heights, moved into the watch with the ground
// spread its analysis found.
void keepGroundHeights(GroundWatch& watch, TimedSamples& heights, const std::optional<AltitudeCalibration>& calibration,
                       const std::optional<AltitudeAnalysisResult>& result) {
    if (!calibration || !result || heights.empty()) return;
    // Looked up by time: a log whose clock steps back must not hide readings.
    std::stable_sort(heights.begin(), heights.end(),
                     [](const TimedSample& a, const TimedSample& b) { return a.time < b.time; });
    watch.heights.push_back({std::move(heights), result->groundSigma});
}

// Where the motor's readings show it at rest: the current below the ESC
// method's lower threshold, the level below which that method sees no flight.
void watchTheMotor(const SessionInputs& in, const ESCDetectionSettings& settings, GroundWatch& watch) {
    const MotorWatch motor = watchMotor(motorReadings(in.records, in.parser),
                                        in.escMaxCurrent * settings.escCurrentThresholdPercent,
                                        settings.escRollingAverageSamples);
    watch.motorRead = motor.read;
    watch.motorResting = motor.resting;
    if (!in.output->wants(LogCategory::debug)) return;
    std::string line = "  Motor at rest:";
    if (motor.read.empty()) line += " no motor readings";
    for (const FlightInterval& span : motor.resting) line += cformat(" %.1f-%.1f", span.startTime, span.endTime());
    in.output->log(line, LogCategory::debug);
}

// What tells where the model stood, for a session whose GPS speed can say
// it did not move: the heights above ground and, where `esc` is given (the
// current is trusted as evidence at all), the motor.
void watchTheGround(const SessionInputs& in, AltitudeCalibrationSeries& altitudes,
                    const std::optional<AltitudeAnalysisResult>& baroResult,
                    const std::optional<AltitudeAnalysisResult>& gpsResult, const ESCDetectionSettings* esc,
                    GroundWatch& watch) {
    keepGroundHeights(watch, altitudes.barometric, altitudes.barometricCalibration, baroResult);
    keepGroundHeights(watch, altitudes.gps, altitudes.gpsCalibration, gpsResult);
    if (esc) watchTheMotor(in, *esc, watch);
}

// The battery works on the ESC's own readings, never on estimated samples:
// it makes its own estimate when the current is missing.
std::optional<BatteryHealthResult> batteryHealthOf(const SessionInputs& in, const SensorRecordCounts& split,
                                                   const std::optional<ESCAnalysisResult>& escResult) {
    if (split.esc == 0) return std::nullopt;
    std::optional<std::vector<FlightInterval>> escIntervals;
    if (escResult) escIntervals = escResult->intervals;
    return BatteryHealthAnalyzer(in.output).analyze(in.records, split.esc, in.parser, escIntervals,
                                                    &in.configManager, in.escMaxCurrent, in.flyingStyle);
}

// An altitude method's intervals for the verdict, cut at the holes in its
// readings. Without a ground level the method reads variability, a fallback.
void addAltitudeEvidence(std::vector<FlightEvidence>& evidence, const std::string& name,
                         const std::optional<AltitudeAnalysisResult>& result, const std::vector<double>& times,
                         bool calibrated, int window) {
    if (!result) return;
    evidence.push_back({calibrated ? name : name + " variability", cutAtReadingHoles(result->intervals, times, window),
                        !calibrated});
}

void logEvidence(const std::vector<FlightEvidence>& evidence, const GroundSpeedReading& speed, OutputLogger& log) {
    if (!log.wants(LogCategory::debug)) return;
    for (const FlightEvidence& method : evidence) {
        std::string line = "  " + method.name + (method.fallback ? " (fallback)" : "") + ":";
        for (const FlightInterval& interval : method.intervals) {
            line += cformat(" %.1f-%.1f", interval.startTime, interval.endTime());
        }
        log.log(line, LogCategory::debug);
    }
    if (speed.intervals) {
        std::string still = "  Standing still:";
        for (const FlightInterval& span : speed.stillSpans) {
            still += cformat(" %.1f-%.1f", span.startTime, span.endTime());
        }
        log.log(still, LogCategory::debug);
    }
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

// Kept whole: the detection's steps, each a function already, in order, each freeing readings the next no longer needs.
FlightDetectionResult ProtocolFlightDetector::analyzeSession(const TelemetryParserProtocol& parser,
                                                             const TelemetrySessionProtocol& session,
                                                             const SessionRecords& records,
                                                             double escMaxCurrent,
                                                             const ConfigurationManager& configManager,
                                                             const std::optional<std::string>& flyingStyle) const {
    OutputLogger& log = *output_;
    const SessionInputs in{parser, records, configManager, escMaxCurrent, flyingStyle, output_};
    const int sessionNumber = session.sessionNumber();
    StepTimer timer(log);

    log.log("Analyzing session " + std::to_string(sessionNumber) + " for flight detection...", LogCategory::debug);
    if (timer.profiling()) {
        timer.report(cformat("[PROFILE-FD] Fetch records: %.3fs for %zu records", timer.stepSeconds(), records.size()));
    }

    const FlightDetectionParameters params = configManager.getFlightDetectionParameters();
    const ESCDetectionSettings escSettings = escDetectionSettings(params);
    const AltitudeDetectionSettings altitudeSettings = altitudeDetectionSettings(params);

    const SensorRecordCounts split(records);
    if (timer.profiling()) {
        timer.report(cformat("[PROFILE-FD] Filter records: %.3fs (ESC:%zu, Vario:%zu, GPS:%zu)", timer.stepSeconds(),
                             split.esc, split.variometer, split.gpsLocation));
    }

    AltitudeCalibrationSeries altitudes = calibrateAltitudes(in, split, timer);
    ESCReadings esc = readESCCurrent(in, split, timer);
    timer.restart();

    std::optional<ESCAnalysisResult> escResult;
    if (params.escEnabled) {
        escResult = judgeESCCurrent(in, esc, escSettings);
        if (timer.profiling()) timer.report(cformat("[PROFILE-FD] ESC analysis: %.3fs", timer.stepSeconds()));
    }
    release(esc.estimated);

    std::optional<AltitudeAnalysisResult> baroResult;
    std::optional<AltitudeAnalysisResult> gpsResult;
    if (params.altitudeEnabled) {
        timer.restart();
        baroResult = judgeAltitudeSensor(altitudes.barometricCalibration, altitudes.barometric, altitudeSettings,
                                         "Barometric", output_);
        if (timer.profiling()) timer.report(cformat("[PROFILE-FD] Barometric analysis: %.3fs", timer.stepSeconds()));
        gpsResult = judgeAltitudeSensor(altitudes.gpsCalibration, altitudes.gps, altitudeSettings, "GPS", output_);
        if (timer.profiling()) timer.report(cformat("[PROFILE-FD] GPS analysis: %.3fs", timer.stepSeconds()));
    }
    const std::vector<double> baroTimes = timesOf(altitudes.barometric);
    const std::vector<double> gpsTimes = timesOf(altitudes.gps);

    GroundSpeedReading speed;
    if (params.altitudeEnabled) speed = readGroundSpeed(in, altitudeSettings);
    if (speed.intervals) {
        watchTheGround(in, altitudes, baroResult, gpsResult, params.escEnabled ? &escSettings : nullptr, speed.watch);
    }
    release(altitudes.barometric);
    release(altitudes.gps);

    timer.restart();
    std::optional<BatteryHealthResult> battery = batteryHealthOf(in, split, escResult);
    if (timer.profiling()) timer.report(cformat("[PROFILE-FD] Battery health: %.3fs", timer.stepSeconds()));

    FlightDetectionResult result = combineResults(sessionNumber, escResult, baroResult, gpsResult);
    result.gpsSpeedIntervals = speed.intervals;
    // Each method's rolling window spans a hole in its readings as if no
    // time had passed: the verdict takes its intervals cut at the holes.
    std::vector<FlightEvidence> evidence;
    if (escResult) {
        evidence.push_back({"ESC current",
                            cutAtReadingHoles(escResult->intervals, esc.times, escSettings.escRollingAverageSamples),
                            esc.useEstimate});
    }
    const int altitudeWindow = altitudeSettings.altitudeRollingAverageSamples;
    addAltitudeEvidence(evidence, "barometric altitude", baroResult, baroTimes,
                        altitudes.barometricCalibration.has_value(), altitudeWindow);
    addAltitudeEvidence(evidence, "GPS altitude", gpsResult, gpsTimes, altitudes.gpsCalibration.has_value(),
                        altitudeWindow);
    if (speed.intervals) evidence.push_back({"GPS speed", *speed.intervals, false});
    logEvidence(evidence, speed, log);
    FlightVerdict verdict = decideFlights(evidence, speed.stillSpans, speed.watch);
    if (split.firstTime) verdict.flights = keepInsideRecords(verdict.flights, *split.firstTime, *split.lastTime);
    applyFlightVerdict(result, verdict, escResult ? std::optional<std::string>(escResult->reason) : std::nullopt);
    result.firstRecordTime = split.firstTime;
    result.lastRecordTime = split.lastTime;
    result.batteryHealth = std::move(battery);

    if (timer.profiling()) {
        log.log(cformat("[PROFILE-FD] Total analyzeSession time: %.3fs", timer.totalSeconds()), LogCategory::debug);
    }
    return result;
}

void ProtocolFlightDetector::reportResults(const FlightDetectionResult& result, OutputLogger& output) {
    FlightDetectionReport::reportResults(result, output);
}

bool ProtocolFlightDetector::updateSessionInTCF(int sessionNumber, const std::string& tcfPath,
                                                const FlightDetectionResult& result, OutputLogger& output) {
    FlightDetectionReport::SessionVerdict verdict = FlightDetectionReport::SessionVerdict::of(result);
    verdict.sessionNumber = sessionNumber;
    const FlightDetectionReport::StoreOutcome outcome = FlightDetectionReport::storeVerdictsInTCF(tcfPath, {verdict});
    FlightDetectionReport::reportStored(verdict, outcome, output);
    return outcome.stored;
}

}  // namespace veltrana
