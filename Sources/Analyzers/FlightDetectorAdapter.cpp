/*
 * Gives flight detection one entry point for different telemetry parsers. A wrapped TLM parser
 * with a TLM session goes to FlightDetector, which works on the native records. Other input is
 * split by sensor, its ESC current and altitude are judged separately, and the two outcomes are
 * combined. This second path finds the ground from the raw altitudes, turns to GPS only when there
 * is no barometric reading, and starts ESC flights at the threshold crossing, so its times can
 * differ from FlightDetector's.
 */
#include "Analyzers/FlightDetectorAdapter.hpp"

#include <cmath>
#include <utility>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"
#include "Analyzers/FlightDetectionReport.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Analyzers/FlightDetector.hpp"
#include "Analyzers/FlightSampleExtraction.hpp"
#include "Analyzers/SampleStatistics.hpp"
#include "Core/Support/SlidingWindow.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"
#include "Parsers/TLM/Session.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"

namespace veltrana {
namespace {

// This road's altitude mean is always this many readings.
constexpr int kAltitudeWindow = 5;
// Limits the sample lines per sensor in a debug run, so a long session does not flood the log.
constexpr std::size_t kLoggedReadings = 5;

// firstTakeoff can be set while intervals is empty, because it comes from the passes before short
// intervals are dropped; the other times come from the merged list.
struct ESCOutcome {
    std::vector<FlightInterval> intervals;
    double totalTime = 0.0;
    std::optional<double> firstTakeoff;
    std::optional<double> lastLanding;
    std::string reason;
};

// Applies the same two thresholds as FlightDetector::judgeESCCurrent but passes no takeoff
// callback, so a flight starts where the average crosses, not where the current began to rise.
// With the default settings and a rated 60 A the thresholds are 12 A for 10 s and 30 A for 3 s: a
// 5 s interval averaging 35 A is kept by the upper list alone.
ESCOutcome analyzeESC(const TimedSamples& samples, double escMaxCurrent, const ESCDetectionSettings& params) {
    const double lower = escMaxCurrent * params.escCurrentThresholdPercent;
    const double upper = escMaxCurrent * params.escUpperThresholdPercent;
    const int window = params.escRollingAverageSamples;
    const auto series = ESCCurrentFlightDetector::rollingAverages(samples, window);
    const double maxAverage = ESCCurrentFlightDetector::highestAverage(series);

    const auto lowerIntervals =
        ESCCurrentFlightDetector::detectIntervals(series, lower, params.escGapToleranceSeconds).intervals;
    const auto upperIntervals =
        ESCCurrentFlightDetector::detectIntervals(series, upper, params.escGapToleranceSeconds).intervals;
    std::vector<FlightInterval> merged = ESCCurrentFlightDetector::mergeIntervals(
        ESCCurrentFlightDetector::keepLasting(lowerIntervals, params.escMinDurationSeconds),
        ESCCurrentFlightDetector::keepLasting(upperIntervals, params.escUpperMinDurationSeconds));
    const IntervalSummary summary = summarizeIntervals(merged);

    ESCOutcome outcome;
    if (merged.empty()) {
        outcome.reason = cformat("No sustained ESC current detected (max avg: %.1fA)", maxAverage);
    } else {
        outcome.reason = cformat("ESC dual-threshold (n=%d): %zu interval(s) [", window, merged.size());
        for (std::size_t i = 0; i < merged.size(); ++i) {
            if (i > 0) outcome.reason += ", ";
            cformatAppend(outcome.reason, "%.1fs", merged[i].duration);
        }
        cformatAppend(outcome.reason, "] (total: %.1fs, max avg: %.1fA)", summary.totalTime, maxAverage);
    }
    // Every interval starts at a crossing, so the first crossing of a pass is
    // its first interval's start, kept or not.
    if (!lowerIntervals.empty()) {
        outcome.firstTakeoff = lowerIntervals.front().startTime;
    } else if (!upperIntervals.empty()) {
        outcome.firstTakeoff = upperIntervals.front().startTime;
    }
    outcome.lastLanding = summary.lastLanding;
    outcome.totalTime = summary.totalTime;
    // Moved last, because the reason text and the summary above still read the merged list.
    outcome.intervals = std::move(merged);
    return outcome;
}

// The barometric altitudes in feet, else the GPS altitudes, and whether
// they are the GPS's; a few of the first are logged for a debug run.
std::pair<TimedSamples, bool> altitudeReadingsOf(const FlightDetectorAdapter& detector,
                                                 const FlightRecordsBySensor& split, const SessionRecords& records,
                                                 const TelemetryParserProtocol& parser, OutputLogger& output) {
    const bool debug = output.wants(LogCategory::debug);
    // Barometric altitude in metres (tenths / 10), here in feet.
    TimedSamples altitudeReadings =
        AltitudeCalibrationService::extractReadings(split.variometer, {}, {}, {}, parser).barometric;
    for (std::size_t i = 0; i < altitudeReadings.size(); ++i) {
        // The metre value is kept aside because the debug line turns it back into raw tenths. For
        // 123.4 m the line shows raw 1234, with rounding to absorb any floating-point error, while
        // the stored reading becomes about 404.9 ft.
        const double metres = altitudeReadings[i].value;
        altitudeReadings[i].value = metres * kFeetPerMetre;
        if (debug && i < kLoggedReadings) {
            output.log(cformat("  Vario @ t=%.2f: barometric altitude=%.1fft (raw=%lld)", altitudeReadings[i].time,
                               altitudeReadings[i].value, std::llround(metres * 10.0)),
                       LogCategory::debug);
        }
    }
    bool fromGPS = false;
    // GPS replaces the barometric list and is never mixed into it, so a single barometric reading
    // is enough to keep GPS out. When both are empty fromGPS stays false, and the empty outcome
    // goes to the barometric fields.
    if (altitudeReadings.empty()) {
        TimedSamples gps = detector.extractGPSAltitudeReadings(records, parser);
        if (!gps.empty()) {
            output.log(cformat("  No barometric altitude data - using GPS altitude (%zu readings) as fallback",
                               gps.size()),
                       LogCategory::info);
            if (debug) {
                for (std::size_t i = 0; i < std::min(kLoggedReadings, gps.size()); ++i) {
                    output.log(cformat("  GPS @ t=%.2f: altitude=%.1fft", gps[i].time, gps[i].value),
                               LogCategory::debug);
                }
            }
            altitudeReadings = std::move(gps);
            fromGPS = true;
        }
    }
    return {std::move(altitudeReadings), fromGPS};
}

}  // namespace

FlightDetectorAdapter::FlightDetectorAdapter(std::shared_ptr<OutputLogger> output) : output_(std::move(output)) {}

std::optional<FlightDetectionResult> FlightDetectorAdapter::analyzeSession(
    const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session, double escMaxCurrent,
    const ConfigurationManager& configManager) const {
    // A failed pointer cast gives null. The native path needs both TLM types and a parser inside
    // the wrapper; if one of them is missing, the session takes the general path instead of
    // failing.
    const auto* wrapper = dynamic_cast<const TLMParserWrapper*>(&parser);
    const auto* tlmSession = dynamic_cast<const Session*>(&session);
    if (wrapper && tlmSession && wrapper->unwrapParser()) {
        const TLMParser& tlm = *wrapper->unwrapParser();
        return FlightDetector(output_).analyzeSession(*tlmSession, tlm.getRecords(tlmSession->sessionNumber()), tlm,
                                                      escMaxCurrent, configManager);
    }
    return analyzeSessionFromSensorData(parser, session, escMaxCurrent, configManager);
}

void FlightDetectorAdapter::reportResults(const std::optional<FlightDetectionResult>& result, OutputLogger& output) {
    if (result) FlightDetector::reportResults(*result, output);
}

bool FlightDetectorAdapter::updateSessionInTCF(int sessionNumber, const std::string& tcfPath,
                                               const std::optional<FlightDetectionResult>& result,
                                               OutputLogger& output) {
    // Without a result there is nothing to record, and that counts as success, not as a failed
    // update.
    if (!result) return true;
    return FlightDetector::updateSessionInTCF(sessionNumber, tcfPath, result->flightDetected, result->reason, output);
}

FlightDetectionResult FlightDetectorAdapter::analyzeSessionFromSensorData(
    const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session, double escMaxCurrent,
    const ConfigurationManager& configManager) const {
    const int sessionNumber = session.sessionNumber();
    const bool debug = output_->wants(LogCategory::debug);
    output_->log(cformat("Analyzing session %d for flight detection...", sessionNumber), LogCategory::debug);

    const SessionRecords records = parser.getSessionRecords(sessionNumber);
    const FlightDetectionParameters params = configManager.getFlightDetectionParameters();
    const ESCDetectionSettings esc = escDetectionSettings(params);
    const AltitudeDetectionSettings altitude = altitudeDetectionSettings(params);
    const FlightRecordsBySensor split = splitFlightRecords(records);

    const TimedSamples escSamples = extractESCCurrentSamples(split.esc, parser);
    if (debug) {
        for (std::size_t i = 0; i < std::min(kLoggedReadings, escSamples.size()); ++i) {
            // The sample is the raw hundredths / 100, so this gives them back exactly.
            const long long raw = std::llround(escSamples[i].value * 100.0);
            output_->log(cformat("  ESC @ t=%.2f: current=%.2fA (raw=%lld)", escSamples[i].time, escSamples[i].value,
                                 raw),
                         LogCategory::debug);
        }
    }

    auto [altitudeReadings, fromGPS] = altitudeReadingsOf(*this, split, records, parser, *output_);
    output_->log(cformat("  Total ESC readings: %zu, Total altitude readings: %zu %s", escSamples.size(),
                         altitudeReadings.size(), fromGPS ? "(GPS)" : "(barometric)"),
                 LogCategory::debug);

    ESCOutcome escOutcome = analyzeESC(escSamples, escMaxCurrent, esc);
    const AltitudeOutcome altitudeOutcome = analyzeBarometricAltitude(
        altitudeReadings, altitude.altitudeTakeoffThresholdFeet, altitude.altitudeLandingSigmaMultiplier);

    FlightDetectionResult result;
    result.sessionNumber = sessionNumber;
    // Read before the intervals are moved into the result below. Either sensor is enough for a
    // flight; two agreeing give high confidence, one gives medium and none gives low.
    const bool escFlight = !escOutcome.intervals.empty();
    result.flightDetected = escFlight || altitudeOutcome.detected;
    result.confidence = escFlight && altitudeOutcome.detected ? "high"
                        : result.flightDetected              ? "medium"
                                                             : "low";
    result.reason = std::move(escOutcome.reason);
    result.escIntervals = std::move(escOutcome.intervals);
    result.escTotalFlightTime = escOutcome.totalTime;
    result.escFirstTakeoffTime = escOutcome.firstTakeoff;
    result.escLastLandingTime = escOutcome.lastLanding;
    // There is a single altitude outcome, so only one of the two field sets is filled. The source
    // matters just for this choice, as both kinds of reading were judged by the same code.
    if (fromGPS) {
        result.gpsElevationIntervals = altitudeOutcome.intervals;
        result.gpsElevationTotalFlightTime = altitudeOutcome.totalTime;
        result.gpsElevationGroundAverage = altitudeOutcome.groundAverage;
        result.gpsElevationGroundSigma = altitudeOutcome.groundSigma;
        result.gpsElevationFirstTakeoffTime = altitudeOutcome.firstTakeoff;
        result.gpsElevationLastLandingTime = altitudeOutcome.lastLanding;
    } else {
        result.barometricIntervals = altitudeOutcome.intervals;
        result.barometricTotalFlightTime = altitudeOutcome.totalTime;
        result.barometricGroundAverage = altitudeOutcome.groundAverage;
        result.barometricGroundSigma = altitudeOutcome.groundSigma;
        result.barometricFirstTakeoffTime = altitudeOutcome.firstTakeoff;
        result.barometricLastLandingTime = altitudeOutcome.lastLanding;
    }
    return result;
}

// Takes raw altitudes in feet from either sensor, so it has to find the ground itself. A first
// pass looks only for the earliest climb, to learn which readings belong to the ground;
// detectHeightFlights then goes over all readings with that level and spread. No readings return a
// default outcome.
FlightDetectorAdapter::AltitudeOutcome FlightDetectorAdapter::analyzeBarometricAltitude(const TimedSamples& readings,
                                                                                        double takeoffThreshold,
                                                                                        double landingSigma) const {
    AltitudeOutcome outcome;
    if (readings.empty()) return outcome;

    // The ground: everything before the five readings whose mean first rose
    // more than the threshold above the mean of all readings so far.
    std::vector<double> altitudes;
    altitudes.reserve(readings.size());
    SlidingWindow recent(kAltitudeWindow);
    double sum = 0.0;
    std::size_t groundCount = readings.size();
    bool tookOff = false;
    // Take ten readings of 100 ft, then 160 ft, with a threshold of 25 ft. After three high
    // readings the last five average 136 and all thirteen 113.8, a rise of 22.2, which is not
    // enough. After the fourth it is 148 against 117.1, a rise of 30.9, so the loop stops at 14
    // readings. The ground is then the first 9, with an average of 100 and a spread of 0.
    for (const TimedSample& reading : readings) {
        recent.push(reading.value);
        altitudes.push_back(reading.value);
        sum += reading.value;
        const double meanSoFar = sum / static_cast<double>(altitudes.size());
        // With only five readings both means cover the same values and cannot differ. Waiting for
        // a sixth also leaves at least one ground reading once the last five are taken off.
        if (altitudes.size() >= kAltitudeWindow + 1 && takeoffThreshold + meanSoFar < recent.mean()) {
            groundCount = altitudes.size() - kAltitudeWindow;
            tookOff = true;
            break;
        }
    }
    // After a takeoff this cuts off the five readings of the climb, which would raise the ground
    // level and widen its spread. Without one, groundCount equals the full size and nothing is
    // removed.
    altitudes.resize(groundCount);  // the ground samples
    const double groundAverage = meanOf(altitudes);
    const double groundSigma = populationStandardDeviation(altitudes);
    if (tookOff) {
        output_->log(cformat("  Ground level from %zu samples: avg=%.1fft, sigma=%.1fft", groundCount, groundAverage,
                             groundSigma),
                     LogCategory::debug);
    } else {
        output_->log(cformat("  No takeoff detected, using all %zu readings as ground level", groundCount),
                     LogCategory::debug);
    }

    // Raw altitudes against the raw ground: every band is measured from it.
    AGLAltitudeFlightDetector::HeightFlightRules rules;
    rules.groundLevel = groundAverage;
    rules.sigma = groundSigma;
    rules.takeoffThreshold = takeoffThreshold;
    rules.landingSigmaMultiplier = landingSigma;
    rules.rollingSamples = kAltitudeWindow;
    // FlightDetector sets this rule to true and a ground level of 0, so the shared height detector
    // runs under different rules on the two paths.
    rules.closeOpenFlight = false;
    AGLAltitudeFlightDetector::HeightFlightPass pass = AGLAltitudeFlightDetector::detectHeightFlights(readings, rules);
    if (pass.refinedLastLanding) {
        output_->log(cformat("    Refined last landing time: t=%.1fs (backward scan)", *pass.refinedLastLanding),
                     LogCategory::debug);
    }

    // Summarized before the intervals are moved out of the pass. An empty list is not assigned, so
    // outcome.intervals then keeps its default.
    const IntervalSummary summary = summarizeIntervals(pass.intervals);
    outcome.detected = summary.detected;
    if (!pass.intervals.empty()) outcome.intervals = std::move(pass.intervals);
    outcome.totalTime = summary.totalTime;
    outcome.groundAverage = groundAverage;
    outcome.groundSigma = groundSigma;
    outcome.firstTakeoff = summary.firstTakeoff;
    outcome.lastLanding = summary.lastLanding;
    return outcome;
}

// Returns GPS altitudes in feet, with their sign corrected where a whole session appears upside
// down. The order matters: the sign test compares against a limit in metres, so the conversion to
// feet comes last.
TimedSamples FlightDetectorAdapter::extractGPSAltitudeReadings(
    const SessionRecords& records, const TelemetryParserProtocol& parser) const {
    const FlightRecordsBySensor split = splitFlightRecords(records);
    TimedSamples readings =
        AltitudeCalibrationService::extractReadings({}, split.gpsLocation, split.gpsStatus, {}, parser).gps;

    // The pointer refers to an element of readings, and it is checked for null before use. The
    // reading farthest from zero decides the sign for the whole list: if it is -120 m and beyond
    // the limit, every value is negated and this one becomes 120 m, about 393.7 ft. Left negative,
    // the climb would look like a descent and no rise above the ground would be found.
    const TimedSample* largest = AltitudeCalibrationService::largestMagnitudeReading(readings);
    if (largest && std::fabs(largest->value) > AltitudeCalibrationService::kGPSNoClimbMetres && largest->value < 0.0) {
        // Logged before the loop, which changes the very element that largest points to.
        output_->log(cformat("  GPS altitude values appear inverted (max %.1fm is negative) - inverting",
                             largest->value),
                     LogCategory::info);
        for (TimedSample& reading : readings) reading.value = -reading.value;
    }
    for (TimedSample& reading : readings) reading.value *= kFeetPerMetre;
    return readings;
}

}  // namespace veltrana
