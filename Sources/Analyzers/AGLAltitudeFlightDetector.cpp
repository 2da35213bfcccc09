/*
 * Turns one sensor's heights above the ground into flight intervals with a forward state machine
 * over a rolling mean, then reconsiders the end of the last flight with a scan back from the final
 * reading. analyzeAGLAltitude first measures the ground spread, because the landing and backward
 * bands depend on it, and hands both to the static detectHeightFlights. That pass logs nothing: it
 * records takeoffs, landings and refinements in its result, and the caller writes the log lines
 * from them. The intervals are moved into the final result last, after the log lines have been
 * written.
 */
#include "Analyzers/AGLAltitudeFlightDetector.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Core/Support/SlidingWindow.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {

// The logger must not be null, since analyzeAGLAltitude calls it without a check.
AGLAltitudeFlightDetector::AGLAltitudeFlightDetector(std::shared_ptr<OutputLogger> output)
    : output_(std::move(output)) {}

// The squares are not centred on the mean of the heights, so a constant offset from the ground
// counts as spread too. Heights of 3 and 4 feet give sqrt((9 + 16) / 2), about 3.5 feet, not 0.5.
double AGLAltitudeFlightDetector::groundSigma(const TimedSamples& data, int rollingSamples) {
    // The sign is tested before the cast, because a negative size turned into std::size_t would
    // become huge and select all the data.
    std::size_t count = rollingSamples > 0 ? std::min(data.size(), static_cast<std::size_t>(rollingSamples)) : 0;
    if (count == 0) return 0.0;
    double sumSquares = 0.0;
    for (std::size_t i = 0; i < count; ++i) sumSquares += data[i].value * data[i].value;
    return std::sqrt(sumSquares / static_cast<double>(count));
}

AGLAltitudeFlightDetector::HeightFlightPass AGLAltitudeFlightDetector::detectHeightFlights(
    const TimedSamples& data, const HeightFlightRules& rules) {
    const int rollingSamples = rules.rollingSamples;
    // With a ground of 0, T = 10, k = 3 and sigma = 1, a flight starts above 10 feet, ends at or
    // below 3 feet, and the look back needs a mean above max(5, 3) = 5 feet. The space between the
    // takeoff and landing levels keeps a mean that hovers near one of them from toggling the
    // state.
    const double takeoffLevel = rules.groundLevel + rules.takeoffThreshold;
    const double landingLevel = rules.groundLevel + rules.landingSigmaMultiplier * rules.sigma;
    const double backwardLevel =
        rules.groundLevel + std::max(rules.takeoffThreshold * 0.5, rules.landingSigmaMultiplier * rules.sigma);

    HeightFlightPass pass;
    bool inFlight = false;
    double takeoffTime = 0.0;
    SlidingWindow window(rollingSamples);

    for (std::size_t i = 0; i < data.size(); ++i) {
        const double t = data[i].time;
        window.push(data[i].value);
        // The pass does not wait for a full window, so the first readings are judged on the mean
        // of the few heights held so far. The window stays empty when the rolling size is 0 or
        // less, and no flight can start then.
        if (!window.empty()) {
            const double mean = window.mean();
            if (!inFlight) {
                if (mean > takeoffLevel) {
                    // Set once, for the first flight only; later takeoffs show up just as
                    // intervals.
                    if (!pass.firstTakeoff) pass.firstTakeoff = TimedSample{t, mean};
                    takeoffTime = t;
                    inFlight = true;
                }
            } else if (mean <= landingLevel) {
                // A landing is recorded twice: as an interval for the result, and as a time with
                // its duration for the log. Only the interval can be changed by the look back
                // below.
                pass.intervals.push_back({takeoffTime, t - takeoffTime});
                pass.landings.push_back({t, t - takeoffTime});
                inFlight = false;
                takeoffTime = 0.0;
            }
        }
        // This runs after the state change for the same reading, so a landing on the last reading
        // is not closed a second time. A takeoff on the last reading gives an interval of duration
        // 0.
        if (i + 1 == data.size() && inFlight && rules.closeOpenFlight) {
            pass.intervals.push_back({takeoffTime, t - takeoffTime});
            pass.openAtEndDuration = t - takeoffTime;
        }
    }

    // A session that ends in the air: when the mean of the session's last
    // heights (up to N of them, taken from the end) rises above the
    // backward band, the last flight lasts until just after that point.
    if (!pass.intervals.empty() && rollingSamples > 0 && data.size() >= static_cast<std::size_t>(rollingSamples)) {
        // The subtraction cannot wrap, because an interval exists only when there was at least one
        // reading.
        const std::size_t last = data.size() - 1;
        const std::size_t limit = static_cast<std::size_t>(rollingSamples);
        double sum = 0.0;
        std::size_t held = 0;
        // Each step adds one earlier height to the mean. With N = 3, a level of 5 and final
        // heights 9, 6, 2, the means are 2, 4 and 5.67, so the third step qualifies with j at the
        // 9, and the flight ends at the time of the 6.
        for (std::size_t k = 0; k <= last; ++k) {
            const std::size_t j = last - k;
            if (held < limit) {
                sum += data[j].value;
                ++held;
            }
            if (sum / static_cast<double>(held) > backwardLevel) {
                // The min keeps the index in range when the very last height already qualifies;
                // the flight then ends at the last reading.
                const double refinedTime = data[std::min(j + 1, last)].time;
                FlightInterval& lastInterval = pass.intervals.back();
                // A refined time at or before the takeoff would give a zero or negative duration,
                // so the interval from the forward pass is kept in that case. Otherwise the end is
                // replaced, while landings and openAtEndDuration keep the values of the forward
                // pass, so the logged durations can differ from the final ones.
                if (lastInterval.startTime < refinedTime) {
                    lastInterval.duration = refinedTime - lastInterval.startTime;
                    pass.refinedLastLanding = refinedTime;
                }
                break;
            }
            // Once the window is full its mean no longer changes, so no
            // earlier index can qualify.
            if (held == limit) break;
        }
    }
    return pass;
}

AltitudeAnalysisResult AGLAltitudeFlightDetector::analyzeAGLAltitude(const TimedSamples& data, double groundAverage,
                                                                     const AltitudeDetectionSettings& params,
                                                                     const std::string& sensorName) const {
    const char* name = sensorName.c_str();
    output_->log(cformat("  Analyzing %s altitude for flight intervals...", name), LogCategory::debug);

    const double sigma = groundSigma(data, params.altitudeRollingAverageSamples);
    output_->log(cformat("    %s ground statistics: avg=%.1fft, sigma=%.1fft", name, groundAverage, sigma),
                 LogCategory::debug);

    HeightFlightRules rules;
    rules.groundLevel = 0.0;  // the heights are above the ground already
    rules.sigma = sigma;
    rules.takeoffThreshold = params.altitudeTakeoffThresholdFeet;
    rules.landingSigmaMultiplier = params.altitudeLandingSigmaMultiplier;
    rules.rollingSamples = params.altitudeRollingAverageSamples;
    // closeOpenFlight is left at its default of true, so a flight still open at the end becomes an
    // interval and can be refined.
    HeightFlightPass pass = detectHeightFlights(data, rules);

    if (pass.firstTakeoff) {
        output_->log(cformat("    %s first takeoff detected at t=%.1fs, AGL=%.1fft", name, pass.firstTakeoff->time,
                             pass.firstTakeoff->value),
                     LogCategory::debug);
    }
    for (const TimedSample& landing : pass.landings) {
        output_->log(cformat("    %s landing detected at t=%.1fs, flight duration: %.1fs", name, landing.time,
                             landing.value),
                     LogCategory::debug);
    }
    if (pass.openAtEndDuration) {
        output_->log(cformat("    %s flight in progress at end of session, duration: %.1fs", name,
                             *pass.openAtEndDuration),
                     LogCategory::debug);
    }
    if (pass.refinedLastLanding) {
        output_->log(cformat("    Refined last landing time: t=%.1fs (backward scan)", *pass.refinedLastLanding),
                     LogCategory::debug);
    }

    // The pass must not be asked for its intervals after this move.
    AltitudeAnalysisResult result = makeAltitudeAnalysisResult(std::move(pass.intervals), groundAverage, sigma);
    if (!result.intervals.empty()) {
        output_->log(cformat("    %s altitude analysis: %zu interval(s), total: %.1fs", name, result.intervals.size(),
                             result.totalTime),
                     LogCategory::debug);
    }
    return result;
}

}  // namespace veltrana
