/*
 * Decides whether one TLM session contains a flight and fills a FlightDetectionResult with the
 * verdict, its reason and the times behind it. analyzeSession has the heights calibrated and
 * judged first, because the ESC verdict needs to know whether an altitude sensor saw a flight. The
 * ESC current then decides, or the heights decide alone when there is no current or ESC detection
 * is off. Both kinds of sensor end as lists of FlightInterval, which summarizeIntervals reduces to
 * total time, first takeoff and last landing. Data travels through arguments and return values;
 * the logger is the one member.
 */
#include "Analyzers/FlightDetector.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"
#include "Analyzers/FlightDetectionReport.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Analyzers/FlightSampleExtraction.hpp"
#include "Analyzers/SampleStatistics.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {
namespace {

// Ground spreads from the early readings above this suggest they already
// include the climb.
constexpr double kLargeGroundSigmaFeet = 10.0;
// GPS altitude comes in steps of a tenth of a metre and wanders more than
// that on the ground: a narrower band would end every flight at once.
constexpr double kMinimumGPSGroundSigmaFeet = 1.0;

// Both branches of judgeHeights log this text, so the warning reads the same whether altitude
// detection is on or off.
const char* const kNoGPSGroundWarning =
    "  WARNING: GPS data available but no ground calibration - skipping GPS flight detection";

// The spread of the calibration's ground readings in feet, when it has at
// least two of them.
std::optional<double> calibratedGroundSigmaFeet(const AltitudeCalibration& calibration) {
    // A single reading has a spread of zero and would pass for perfectly steady ground. Returning
    // nothing leaves the choice to the caller: barometric heights fall back to the spread of the
    // early heights, GPS heights to kMinimumGPSGroundSigmaFeet.
    if (calibration.rawReadingsUsed.size() < 2) return std::nullopt;
    // A spread scales by the same factor as its readings, so one conversion at the end is enough.
    // Readings of 100.0 m and 100.2 m have a mean of 100.1 m and a spread of 0.1 m, about 0.33 ft.
    return populationStandardDeviation(calibration.rawReadingsUsed) * kFeetPerMetre;
}

// Counts the records in one pass, then prints in the order of allSensorTypes, so the text does not
// depend on the order of the records. A type without records is left out, a raw value that
// allSensorTypes lacks is counted but not printed, and no records at all give an empty string.
std::string sensorInventory(const TLMRecords& records) {
    // The raw sensor value is used directly as an index, so it has to stay below 256.
    std::array<std::size_t, 256> counts{};
    for (const TLMRecord& record : records) ++counts[rawValue(record.sensorType())];
    std::string text;
    for (SensorType type : allSensorTypes) {
        const std::size_t count = counts[rawValue(type)];
        if (count == 0) continue;
        if (!text.empty()) text += ", ";
        text += sensorTypeCaseName(type);
        cformatAppend(text, "=%zu", count);
    }
    return text;
}

// Serves both sensors, because the caller passes the result fields by reference. Unset fields
// carry meaning: intervals and total stay unset unless a flight was found, and the ground figures
// stay unset when the spread is zero, as it is in the analysis of an empty list. Several
// parameters share one type, so swapped arguments would still compile; keep the order when adding
// a field.
void copyHeightFields(const FlightDetector::HeightAnalysis& analysis, std::optional<std::vector<FlightInterval>>& intervals,
                      std::optional<double>& total, std::optional<double>& groundAverage,
                      std::optional<double>& groundSigma, std::optional<double>& firstTakeoff,
                      std::optional<double>& lastLanding) {
    if (!analysis.intervals.empty()) {
        intervals = analysis.intervals;
        total = summarizeIntervals(analysis.intervals).totalTime;
    }
    if (analysis.groundSigma > 0.0) {
        groundAverage = analysis.groundAverage;
        groundSigma = analysis.groundSigma;
    }
    firstTakeoff = analysis.firstTakeoff;
    lastLanding = analysis.lastLanding;
}

}  // namespace

FlightDetector::FlightDetector(std::shared_ptr<OutputLogger> output) : output_(std::move(output)) {}

void FlightDetector::reportResults(const FlightDetectionResult& result, OutputLogger& output) {
    FlightDetectionReport::reportResults(result, output);
}

bool FlightDetector::updateSessionInTCF(int sessionNumber, const std::string& tcfPath, bool flightDetected,
                                        const std::string& reason, OutputLogger& output) {
    return FlightDetectionReport::updateSessionInTCF(sessionNumber, tcfPath, flightDetected, reason, output);
}

// The callback given to the ESC detector uses a position in the averaged series as an index into
// escSamples, so the two must match entry for entry. The intervals are not yet filtered by
// duration, which means firstTakeoff can belong to one that the caller later drops. Both passes of
// judgeESCCurrent come through here with different thresholds.
FlightDetector::ThresholdPass FlightDetector::detectIntervals(const TimedSamples& escSamples, double threshold,
                                                              int rollingSamples, double gapToleranceSeconds) {
    ThresholdPass pass;
    pass.sampleCount = escSamples.size();
    for (const TimedSample& sample : escSamples) pass.maxCurrent = std::max(pass.maxCurrent, sample.value);

    const auto series = ESCCurrentFlightDetector::rollingAverages(escSamples, rollingSamples);
    pass.maxAverage = ESCCurrentFlightDetector::highestAverage(series);

    // The average crosses the threshold only after the current has been high
    // for a while: the motor was opened where the current last sat at or
    // below half the threshold, within the window before the crossing.
    const double half = threshold * 0.5;
    const std::size_t window = rollingSamples > 0 ? static_cast<std::size_t>(rollingSamples) : 0;
    // With 10 rolling samples and a threshold of 20 A, half is 10 A. For a crossing at sample 50
    // the scan checks 50 down to 40. If sample 45 reads 8 A and the later ones are above 10 A, the
    // flight starts at 46; if none of the eleven is at or below 10 A, it starts at 50.
    auto takeoffPosition = [&](std::size_t crossing) {
        // Near the start of the session the unsigned subtraction would wrap to a huge number, so
        // the scan is cut off at 0: a crossing at 6 with a window of 10 looks at samples 6 down to
        // 0.
        const std::size_t lowest = crossing >= window ? crossing - window : 0;
        // The test uses k before the decrement, so the body sees the crossing first and the lowest
        // sample last. It also ends properly when lowest is 0, where a test of k >= lowest on an
        // unsigned index would never turn false.
        for (std::size_t k = crossing + 1; k-- > lowest;) {
            if (escSamples[k].value <= half) return k + 1;
        }
        return crossing;
    };
    pass.intervals =
        ESCCurrentFlightDetector::detectIntervals(series, threshold, gapToleranceSeconds, takeoffPosition).intervals;
    if (!pass.intervals.empty()) pass.firstTakeoff = pass.intervals.front().startTime;
    return pass;
}

// Settles the ground spread first, since the landing band depends on it, then runs the height
// detector and repacks its pass. An empty list returns a default analysis: no intervals, no times
// and a spread of zero.
FlightDetector::HeightAnalysis FlightDetector::analyzeAGLAltitudeIntervals(
    const TimedSamples& aglReadings, double takeoffThresholdFeet, int rollingAverageSamples,
    double landingSigmaMultiplier, double groundAverage, std::optional<double> groundSigmaOverride,
    const std::string& sensorName) const {
    const char* name = sensorName.c_str();
    output_->log(cformat("  Analyzing %s AGL altitude for flight intervals...", name), LogCategory::debug);
    if (aglReadings.empty()) return {};

    // A negative setting becomes 0 before groundSigma and the flight rules use it, so both work
    // with the same window.
    const int window = std::max(rollingAverageSamples, 0);
    double sigma = 0.0;
    if (groundSigmaOverride) {
        sigma = *groundSigmaOverride;
        output_->log(cformat("    Using calibrated ground sigma: %.1fft", sigma), LogCategory::debug);
    } else {
        sigma = AGLAltitudeFlightDetector::groundSigma(aglReadings, window);
        // This only warns; the large spread is still used. With a multiplier of 2.0 a spread of 12
        // ft gives a landing band of 24 ft, almost the default takeoff threshold of 25 ft.
        if (sigma > kLargeGroundSigmaFeet) {
            output_->log(cformat("    WARNING: Ground sigma calculated from early readings is large (%.1fft) - may "
                                 "be contaminated with flight data",
                                 sigma),
                         LogCategory::warning);
        }
    }
    output_->log(cformat("    Ground statistics: avg=%.1fft, sigma=%.1fft", groundAverage, sigma), LogCategory::debug);

    AGLAltitudeFlightDetector::HeightFlightRules rules;
    rules.groundLevel = 0.0;  // heights above the ground: the ground is 0 in their frame
    rules.sigma = sigma;
    rules.takeoffThreshold = takeoffThresholdFeet;
    rules.landingSigmaMultiplier = landingSigmaMultiplier;
    rules.rollingSamples = window;
    rules.closeOpenFlight = true;
    AGLAltitudeFlightDetector::HeightFlightPass pass = AGLAltitudeFlightDetector::detectHeightFlights(aglReadings, rules);
    if (pass.refinedLastLanding) {
        output_->log(cformat("    Refined last landing time: t=%.1fs (backward scan)", *pass.refinedLastLanding),
                     LogCategory::debug);
    }

    // The summary has to be taken before the intervals are moved into the analysis below.
    const IntervalSummary summary = summarizeIntervals(pass.intervals);
    if (summary.firstTakeoff) {
        output_->log(cformat("    %s first takeoff at t=%.1fs", name, *summary.firstTakeoff), LogCategory::debug);
    }
    output_->log(cformat("    %s altitude analysis: %zu interval(s), total: %.1fs", name, pass.intervals.size(),
                         summary.totalTime),
                 LogCategory::debug);

    HeightAnalysis analysis;
    analysis.intervals = std::move(pass.intervals);
    analysis.groundAverage = groundAverage;
    analysis.groundSigma = sigma;
    analysis.firstTakeoff = summary.firstTakeoff;
    analysis.lastLanding = summary.lastLanding;
    return analysis;
}

FlightDetectionResult FlightDetector::analyzeSession(const Session& session, const TLMRecords& records,
                                                     const TLMParser& parser, double escMaxCurrent,
                                                     const ConfigurationManager& configManager) const {
    const int sessionNumber = session.sessionNumber();
    const bool debug = output_->wants(LogCategory::debug);
    output_->log(cformat("Analyzing session %d for flight detection...", sessionNumber), LogCategory::debug);
    if (debug) output_->log("  Sensor inventory: " + sensorInventory(records), LogCategory::debug);

    const FlightDetectionParameters params = configManager.getFlightDetectionParameters();
    const ESCDetectionSettings esc = escDetectionSettings(params);
    const AltitudeDetectionSettings altitude = altitudeDetectionSettings(params);

    // Calibration runs and is logged even when altitude detection is off. The null pointer only
    // stops the judging, which leaves both verdicts empty and altitudeFlight false.
    const HeightVerdicts heights =
        judgeHeights(records, parser, configManager, params.altitudeEnabled ? &altitude : nullptr);
    // One sensor with an interval is enough. An empty optional means the sensor was not judged, an
    // empty interval list that it was judged and saw no flight; here both count as no flight.
    const bool altitudeFlight = (heights.barometric && !heights.barometric->intervals.empty()) ||
                                (heights.gps && !heights.gps->intervals.empty());

    // ---- ESC current.
    const std::size_t escRecordCount =
        static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [](const TLMRecord& record) {
            return record.sensorType() == SensorType::esc;
        }));
    // Comparing the sample count with the record count tells a session without an ESC from one
    // whose ESC reports no current. The difference is only logged: in both cases escSamples is
    // empty and the heights decide.
    const TimedSamples escSamples = extractESCCurrentSamples(records, parser);
    const bool hasESCData = !escSamples.empty();
    if (escRecordCount == 0) {
        output_->log("  No ESC sensor data found", LogCategory::debug);
    } else {
        output_->log(cformat("  Found %zu ESC records", escRecordCount), LogCategory::debug);
        if (!hasESCData) {
            output_->log("  No ESC current readings (the ESC reports no current)", LogCategory::debug);
        } else if (!params.escEnabled) {
            output_->log("  ESC detection disabled", LogCategory::debug);
        }
    }

    FlightDetectionResult result;
    result.sessionNumber = sessionNumber;
    // This rates the verdict, not the presence of a flight, so a clear "no flight" is high as
    // well. Only judgeESCCurrent lowers it, to medium, when the current shows no flight but a
    // height does.
    result.confidence = "high";
    // Once the ESC current has been judged, the height fields are kept even without a flight, so
    // the ground figures still reach the result. Where the heights decide alone, they are kept
    // only if they found a flight.
    bool keepAltitudeFields = true;

    if (hasESCData && params.escEnabled) {
        judgeESCCurrent(escSamples, escMaxCurrent, esc, altitudeFlight, result);
    } else if (hasESCData) {
        result.flightDetected = altitudeFlight;
        result.reason = altitudeFlight ? "Flight detected by altitude sensors (ESC detection disabled)"
                                       : "ESC detection disabled, no altitude flight detected";
        keepAltitudeFields = altitudeFlight;
    } else {
        result.flightDetected = altitudeFlight;
        result.reason = altitudeFlight ? "Flight detected by altitude sensors only (no ESC data)"
                                       : "No ESC sensor data, no altitude flight detected";
        keepAltitudeFields = altitudeFlight;
    }

    if (keepAltitudeFields) {
        if (heights.barometric) {
            copyHeightFields(*heights.barometric, result.barometricIntervals, result.barometricTotalFlightTime,
                             result.barometricGroundAverage, result.barometricGroundSigma,
                             result.barometricFirstTakeoffTime, result.barometricLastLandingTime);
        }
        if (heights.gps) {
            copyHeightFields(*heights.gps, result.gpsElevationIntervals, result.gpsElevationTotalFlightTime,
                             result.gpsElevationGroundAverage, result.gpsElevationGroundSigma,
                             result.gpsElevationFirstTakeoffTime, result.gpsElevationLastLandingTime);
        }
    }
    return result;
}

// Returns an engaged verdict only for a sensor that was really judged. The two sensors are treated
// differently without a ground calibration: barometric heights are judged anyway, GPS heights are
// skipped with a warning.
FlightDetector::HeightVerdicts FlightDetector::judgeHeights(const TLMRecords& records, const TLMParser& parser,
                                                            const ConfigurationManager& configManager,
                                                            const AltitudeDetectionSettings* altitude) const {
    AltitudeCalibrationOutcome calibration =
        AltitudeCalibrationService(output_).processAltitudeData(records, parser, configManager);
    const std::optional<AltitudeCalibration>& baroCalibration = calibration.barometricCalibration;
    const std::optional<AltitudeCalibration>& gpsCalibration = calibration.gpsCalibration;
    if (baroCalibration) {
        output_->log(cformat("  Barometric calibration: %s, correction: %.1fm",
                             std::string(description(baroCalibration->method)).c_str(),
                             baroCalibration->correctionMeters),
                     LogCategory::info);
    }
    if (gpsCalibration) {
        output_->log(cformat("  GPS calibration: %s, correction: %.1fm",
                             std::string(description(gpsCalibration->method)).c_str(),
                             gpsCalibration->correctionMeters),
                     LogCategory::info);
    }

    const TimedSamples baroHeights = barometricHeightsAboveGroundFeet(calibration.dataPoints);
    const TimedSamples gpsHeights = gpsHeightsAboveGroundFeet(calibration.dataPoints);
    output_->log(cformat("  Found %zu barometric altitude readings (AGL)", baroHeights.size()), LogCategory::debug);
    output_->log(cformat("  Found %zu GPS elevation readings (AGL)", gpsHeights.size()), LogCategory::debug);
    // Asking the logger first spares a normal run the formatting of up to ten sample lines.
    if (output_->wants(LogCategory::debug)) {
        for (std::size_t i = 0; i < std::min<std::size_t>(5, baroHeights.size()); ++i) {
            output_->log(cformat("    Barometric sample %zu: t=%.2fs, AGL=%.1fft", i + 1, baroHeights[i].time,
                                 baroHeights[i].value),
                         LogCategory::debug);
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(5, gpsHeights.size()); ++i) {
            output_->log(cformat("    GPS sample %zu: t=%.2fs, AGL=%.1fft", i + 1, gpsHeights[i].time,
                                 gpsHeights[i].value),
                         LogCategory::debug);
        }
    }

    HeightVerdicts verdicts;
    // With altitude detection off, the calibration and sample lines above are all this call
    // produces. The GPS warning is repeated here because the branch that normally gives it is not
    // reached.
    if (!altitude) {
        if (!gpsHeights.empty() && !gpsCalibration) output_->log(kNoGPSGroundWarning, LogCategory::warning);
        return verdicts;
    }
    if (!baroHeights.empty()) {
        const double ground = groundLevelFeet(baroCalibration);
        // An empty sigma is passed on when there is no calibration or it used fewer than two
        // readings; analyzeAGLAltitudeIntervals then takes the spread from the first heights.
        const std::optional<double> sigma =
            baroCalibration ? calibratedGroundSigmaFeet(*baroCalibration) : std::nullopt;
        output_->log("  Analyzing BAROMETRIC altitude for flight detection...", LogCategory::debug);
        verdicts.barometric = analyzeAGLAltitudeIntervals(baroHeights, altitude->altitudeTakeoffThresholdFeet,
                                                          altitude->altitudeRollingAverageSamples,
                                                          altitude->altitudeLandingSigmaMultiplier, ground, sigma,
                                                          "Barometric");
    }
    if (!gpsHeights.empty()) {
        if (!gpsCalibration) {
            output_->log(kNoGPSGroundWarning, LogCategory::warning);
        } else {
            const double ground = groundLevelFeet(gpsCalibration);
            // GPS passes a value in every case, so the spread of the early heights is not used for
            // it. Fewer than two ground readings count as 0.0 and are raised to 1.0 ft, a measured
            // 0.33 ft is raised too, and 2.5 ft stays. With a multiplier of 2.0 the landing band
            // is then at least 2 ft.
            const double sigma =
                std::max(calibratedGroundSigmaFeet(*gpsCalibration).value_or(0.0), kMinimumGPSGroundSigmaFeet);
            output_->log("  Analyzing GPS ELEVATION for flight detection...", LogCategory::debug);
            verdicts.gps = analyzeAGLAltitudeIntervals(gpsHeights, altitude->altitudeTakeoffThresholdFeet,
                                                       altitude->altitudeRollingAverageSamples,
                                                       altitude->altitudeLandingSigmaMultiplier, ground, sigma,
                                                       "GPS");
        }
    }
    return verdicts;
}

// Two passes over the same samples catch two kinds of flight. With the default settings and a
// rated 100 A, the lower threshold is 20 A for 10 s and the upper 50 A for 3 s. A 4 s burst
// averaging 60 A is too short for the lower pass but counts in the upper; 12 s at 30 A counts in
// the lower pass only.
void FlightDetector::judgeESCCurrent(const TimedSamples& escSamples, double escMaxCurrent,
                                     const ESCDetectionSettings& esc, bool altitudeFlight,
                                     FlightDetectionResult& result) const {
    const double lower = escMaxCurrent * esc.escCurrentThresholdPercent;
    const double upper = escMaxCurrent * esc.escUpperThresholdPercent;
    const int window = esc.escRollingAverageSamples;
    output_->log("  ESC dual-threshold detection:", LogCategory::debug);
    output_->log(cformat("    Lower: > %.1fA (%.0f%%) for %.0fs", lower, esc.escCurrentThresholdPercent * 100.0,
                         esc.escMinDurationSeconds),
                 LogCategory::debug);
    output_->log(cformat("    Upper: > %.1fA (%.0f%%) for %.0fs", upper, esc.escUpperThresholdPercent * 100.0,
                         esc.escUpperMinDurationSeconds),
                 LogCategory::debug);
    output_->log(cformat("    Rolling window=%d, gap tolerance=%.1fs", window, esc.escGapToleranceSeconds),
                 LogCategory::debug);

    const ThresholdPass lowerPass = detectIntervals(escSamples, lower, window, esc.escGapToleranceSeconds);
    const ThresholdPass upperPass = detectIntervals(escSamples, upper, window, esc.escGapToleranceSeconds);
    // The passes keep their unfiltered lists, because the log below reports how many intervals
    // were found as well as how many lasted long enough.
    std::vector<FlightInterval> lowerQualifying =
        ESCCurrentFlightDetector::keepLasting(lowerPass.intervals, esc.escMinDurationSeconds);
    const std::vector<FlightInterval> upperQualifying =
        ESCCurrentFlightDetector::keepLasting(upperPass.intervals, esc.escUpperMinDurationSeconds);
    // Read before the list is moved into mergeIntervals; afterwards its size can no longer be
    // relied on.
    const std::size_t lowerQualifyingCount = lowerQualifying.size();
    const std::vector<FlightInterval> merged =
        ESCCurrentFlightDetector::mergeIntervals(std::move(lowerQualifying), upperQualifying);
    const IntervalSummary summary = summarizeIntervals(merged);
    // Either pass would give the same figure, since both average the same samples over the same
    // window and differ only in threshold.
    const double maxAverage = lowerPass.maxAverage;

    output_->log(cformat("  Max instantaneous current: %.2fA (from %zu samples)", lowerPass.maxCurrent,
                         lowerPass.sampleCount),
                 LogCategory::debug);
    output_->log(cformat("  Max rolling average current: %.2fA", maxAverage), LogCategory::debug);
    output_->log(cformat("  Lower threshold: %zu interval(s), %zu qualifying (\u2265%.0fs)",
                         lowerPass.intervals.size(), lowerQualifyingCount, esc.escMinDurationSeconds),
                 LogCategory::debug);
    output_->log(cformat("  Upper threshold: %zu interval(s), %zu qualifying (\u2265%.0fs)",
                         upperPass.intervals.size(), upperQualifying.size(), esc.escUpperMinDurationSeconds),
                 LogCategory::debug);
    output_->log(cformat("  Combined: %zu qualifying interval(s), total: %.1fs", merged.size(), summary.totalTime),
                 LogCategory::debug);

    // Neither threshold was held long enough, so the ESC fields of the result stay unset. An
    // altitude flight still makes the verdict positive. Without one, flightDetected is not written
    // at all, so the result must arrive with its default value.
    if (merged.empty()) {
        output_->log("  ESC current test failed", LogCategory::debug);
        if (altitudeFlight) {
            result.flightDetected = true;
            result.reason = "Flight detected by altitude sensors (ESC test failed)";
            result.confidence = "medium";
        } else {
            result.reason = cformat(
                "ESC rolling average current (n=%d) did not exceed lower %.1fA for %.0fs or upper %.1fA for "
                "%.0fs (max avg: %.1fA)",
                window, lower, esc.escMinDurationSeconds, upper, esc.escUpperMinDurationSeconds, maxAverage);
        }
        return;
    }
    output_->log(cformat("  Flight detected: %zu interval(s) with sustained high rolling average current",
                         merged.size()),
                 LogCategory::debug);
    // Intervals of 12.0 s and 30.5 s with a highest average of 42.0 A give "ESC dual-threshold
    // (n=10): 2 interval(s) [12.0s, 30.5s] (total: 42.5s, max avg: 42.0A)".
    std::string reason = cformat("ESC dual-threshold (n=%d): %zu interval(s) [", window, merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (i > 0) reason += ", ";
        cformatAppend(reason, "%.1fs", merged[i].duration);
    }
    cformatAppend(reason, "] (total: %.1fs, max avg: %.1fA)", summary.totalTime, maxAverage);
    result.flightDetected = true;
    result.reason = std::move(reason);
    result.escIntervals = merged;
    result.escTotalFlightTime = summary.totalTime;
    // The lower pass's first crossing, even when that flight was too short
    // to count; the upper pass's when the lower never crossed.
    result.escFirstTakeoffTime = lowerPass.firstTakeoff ? lowerPass.firstTakeoff : upperPass.firstTakeoff;
    // The landing comes from the merged list, the takeoff above from an unfiltered pass, so the
    // span between them can exceed the flight time. If the lower pass finds 5 to 9 s and 60 to 80
    // s and the upper pass nothing, the first is dropped as too short: takeoff is 5 s, landing 80
    // s and the total 20 s.
    result.escLastLandingTime = summary.lastLanding;
}

}  // namespace veltrana
