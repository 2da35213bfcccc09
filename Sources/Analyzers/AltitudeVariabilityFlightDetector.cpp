/*
 * Finds flights in raw altitudes by how much they vary, without knowing the ground. A sliding
 * window gives a standard deviation for each reading once it is full, and two thresholds drive a
 * state machine: the higher one starts a flight, and staying below the lower one for the debounce
 * time ends it. Landings are dated back to the first calm reading, both when confirmed and when
 * the data runs out during the calm. The window is chosen smaller than the number of readings, so
 * that the closing step on the last reading is reached.
 */
#include "Analyzers/AltitudeVariabilityFlightDetector.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Core/Support/SlidingWindow.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/Common/AltitudeDataPoint.hpp"

namespace veltrana {

// The logger must not be null, since the analysis calls it without a check.
AltitudeVariabilityFlightDetector::AltitudeVariabilityFlightDetector(std::shared_ptr<OutputLogger> output)
    : output_(std::move(output)) {}

std::size_t AltitudeVariabilityFlightDetector::windowSize(std::size_t readingCount, int preferred) {
    if (readingCount < 5) return 3;
    // The lower limit is applied while the value is still signed, so a negative preference becomes
    // 10 instead of a huge unsigned number. For 12 readings and a preference of 30 the result is
    // min(11, 30) = 11.
    std::size_t wanted = static_cast<std::size_t>(std::max(preferred, 10));
    return std::min(readingCount - 1, wanted);
}

// Kept whole: one pass of the takeoff and landing state machine over the readings.
std::optional<AltitudeAnalysisResult> AltitudeVariabilityFlightDetector::analyzeAltitudeVariability(
    const TimedSamples& data, const AltitudeDetectionSettings& params, const std::string& sensorName) const {
    const std::size_t n = data.size();
    const char* name = sensorName.c_str();

    // windowSize answers 3 for anything below 5 readings, so this check is what keeps the window
    // smaller than the data.
    if (n < 4) {
        output_->log(cformat("  %s variability fallback: insufficient data (%zu readings, need >=4)", name, n),
                     LogCategory::debug);
        return std::nullopt;
    }

    const std::size_t w = windowSize(n, params.altitudeRollingAverageSamples);
    // The setting is in feet but the readings are in metres, so the threshold is converted once
    // here and the feet value is kept for the log. A takeoff threshold of 15 feet gives 5 feet,
    // about 1.52 m to start a flight and about 0.76 m for calm.
    const double thresholdFeet = params.altitudeTakeoffThresholdFeet / 3.0;
    const double sigmaThreshold = thresholdFeet / kFeetPerMetre;
    const double calmThreshold = sigmaThreshold * 0.5;

    output_->log(cformat("  %s variability fallback: analyzing %zu raw readings for altitude instability...", name, n),
                 LogCategory::debug);
    output_->log(cformat("    Window size: %zu samples (preferred: %d), sigma threshold: %.1fft (%.2fm)", w,
                         params.altitudeRollingAverageSamples, thresholdFeet, sigmaThreshold),
                 LogCategory::debug);

    std::vector<FlightInterval> intervals;
    bool flying = false;
    double takeoff = 0.0;
    bool calm = false;  // a calm stretch has begun, at calmStart
    double calmStart = 0.0;
    SlidingWindow window(static_cast<long long>(w));

    for (std::size_t i = 0; i < n; ++i) {
        const double t = data[i].time;
        window.push(data[i].value);
        // Skipping here also skips the closing step at the bottom of the loop. That is harmless
        // only because w is at most n - 1, so the window is full by the last reading.
        if (window.size() < w) continue;

        const double count = static_cast<double>(w);
        const double mean = window.sum() / count;
        // The mean of the squares minus the square of the mean. For a nearly constant altitude,
        // rounding can make this slightly negative, and the test on the next line then gives 0
        // instead of the NaN that sqrt would return.
        const double variance = window.sumSquares() / count - mean * mean;
        const double sigma = variance > 0.0 ? std::sqrt(variance) : 0.0;

        if (!flying) {
            if (sigma > sigmaThreshold) {
                // Only the first takeoff is logged, while each confirmed landing gets a line.
                if (intervals.empty()) {
                    output_->log(cformat("    %s variability: flight detected at t=%.1fs, sigma=%.2fft", name, t,
                                         sigma * kFeetPerMetre),
                                 LogCategory::debug);
                }
                takeoff = t;
                flying = true;
                calm = false;
            }
        } else if (sigma >= calmThreshold) {
            calm = false;
        } else {
            // The first calm reading is its own candidate, giving a calm time of 0. If calm starts
            // at t = 100 and lasts, the first reading at or after t = 105 confirms the landing,
            // and the flight ends at 100, not 105.
            double candidate = calm ? calmStart : t;
            if (t - candidate >= kLandingDebounceSeconds) {
                intervals.push_back({takeoff, candidate - takeoff});
                output_->log(cformat("    %s variability: landing confirmed at t=%.1fs (stable for %.1fs), "
                                     "duration: %.1fs",
                                     name, candidate, t - candidate, candidate - takeoff),
                             LogCategory::debug);
                flying = false;
                calm = false;
            } else {
                calm = true;
                calmStart = candidate;
            }
        }

        // A flight open at the last reading is closed here: at that reading if it was still
        // unsettled, or at calmStart if calm had begun but not lasted long enough to be confirmed.
        if (i == n - 1 && flying) {
            if (!calm) {
                output_->log(cformat("    %s variability: still in flight at end of session", name),
                             LogCategory::debug);
                intervals.push_back({takeoff, t - takeoff});
            } else {
                output_->log(cformat("    %s variability: session ended during landing debounce, using t=%.1fs "
                                     "as end",
                                     name, calmStart),
                             LogCategory::debug);
                intervals.push_back({takeoff, calmStart - takeoff});
            }
        }
    }

    AltitudeAnalysisResult result = makeAltitudeAnalysisResult(std::move(intervals), 0.0, 0.0);
    if (result.intervals.empty()) {
        output_->log(cformat("    %s variability fallback: no flight detected (altitude stable throughout)", name),
                     LogCategory::info);
    } else {
        output_->log(cformat("    %s variability fallback: FLIGHT DETECTED - %zu interval(s), total: %.1fs", name,
                             result.intervals.size(), result.totalTime),
                     LogCategory::info);
    }
    return result;
}

}  // namespace veltrana
