/*
 * Supplies what the analyser tests share: a logger that stores lines, builders for timed samples,
 * and checks that hold for a result whatever the input was. A test makes a logger with
 * recordingLogger, passes it to an analyser, keeps its own pointer and afterwards queries the
 * stored lines. The checks use non-fatal EXPECT macros, so one call can report several broken
 * fields.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Support/TimedSample.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::test {

// Keeps every line an analyser logs, with its category, instead of printing.
class CategoryRecordingLogger : public OutputLogger {
public:
    struct Line {
        std::string text;
        LogCategory category;
    };

    void log(std::string_view message, LogCategory category) override {
        // The text is copied because a string_view does not own its characters, which may be gone
        // by the time a test reads the line.
        lines.push_back({std::string(message), category});
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Line& line : lines) out.push_back(line.text);
        return out;
    }

    // Lines whose text starts with the prefix, in order.
    std::vector<std::string> startingWith(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const Line& line : lines) {
            // Searching backwards from position 0 can match at the start of the line alone, which
            // makes this a prefix test.
            if (line.text.rfind(prefix, 0) == 0) out.push_back(line.text);
        }
        return out;
    }

    bool has(std::string_view text, LogCategory category) const {
        for (const Line& line : lines) {
            // Both the full text and the category must match, so a line logged at another level
            // does not count.
            if (line.text == text && line.category == category) return true;
        }
        return false;
    }

    std::size_t count(std::string_view text) const {
        std::size_t n = 0;
        for (const Line& line : lines) n += line.text == text ? 1 : 0;
        return n;
    }

    std::vector<Line> lines;
};

// Returns the concrete type, so the test can still reach the stored lines after an analyser has
// taken the pointer as an OutputLogger.
inline std::shared_ptr<CategoryRecordingLogger> recordingLogger() {
    return std::make_shared<CategoryRecordingLogger>();
}

// Samples at a fixed rate from t0: value(i) for i in [0, count).
inline TimedSamples sampled(double t0, double step, std::size_t count,
                            const std::function<double(std::size_t)>& value) {
    TimedSamples samples;
    samples.reserve(count);
    // Each time is computed from the index and not by adding up steps, so rounding errors do not
    // build up over long series.
    for (std::size_t i = 0; i < count; ++i) samples.push_back({t0 + step * static_cast<double>(i), value(i)});
    return samples;
}

// Samples at the given times with the given values.
inline TimedSamples samplesOf(const std::vector<double>& times, const std::vector<double>& values) {
    TimedSamples samples;
    // Stops at the shorter list; surplus times or values are dropped without a failure.
    for (std::size_t i = 0; i < times.size() && i < values.size(); ++i) samples.push_back({times[i], values[i]});
    return samples;
}

// One sample per second from t = 0.
inline TimedSamples perSecond(const std::vector<double>& values) {
    TimedSamples samples;
    for (std::size_t i = 0; i < values.size(); ++i) samples.push_back({static_cast<double>(i), values[i]});
    return samples;
}

// Must stay above the two result overloads, which call it for their intervals.
inline void expectFinite(const std::vector<FlightInterval>& intervals) {
    for (const FlightInterval& interval : intervals) {
        EXPECT_TRUE(std::isfinite(interval.startTime));
        EXPECT_TRUE(std::isfinite(interval.duration));
    }
}

inline void expectFinite(const AltitudeAnalysisResult& result) {
    expectFinite(result.intervals);
    EXPECT_TRUE(std::isfinite(result.totalTime));
    EXPECT_TRUE(std::isfinite(result.groundAverage));
    EXPECT_TRUE(std::isfinite(result.groundSigma));
    // A missing takeoff or landing is allowed: it is replaced by 0.0, which passes.
    EXPECT_TRUE(std::isfinite(result.firstTakeoff.value_or(0.0)));
    EXPECT_TRUE(std::isfinite(result.lastLanding.value_or(0.0)));
}

inline void expectFinite(const ESCAnalysisResult& result) {
    expectFinite(result.intervals);
    EXPECT_TRUE(std::isfinite(result.totalTime));
    EXPECT_TRUE(std::isfinite(result.maxAvgCurrent));
    EXPECT_TRUE(std::isfinite(result.firstTakeoff.value_or(0.0)));
    EXPECT_TRUE(std::isfinite(result.lastLanding.value_or(0.0)));
}

// The per-method invariants every verdict keeps.
template <class Result>
void expectConsistent(const Result& result) {
    // Recomputes the totals from the intervals themselves, so a result whose stored summary has
    // drifted from its list fails here.
    IntervalSummary summary = summarizeIntervals(result.intervals);
    EXPECT_EQ(result.detected, !result.intervals.empty());
    EXPECT_DOUBLE_EQ(result.totalTime, summary.totalTime);
    EXPECT_EQ(result.firstTakeoff, summary.firstTakeoff);
    EXPECT_EQ(result.lastLanding, summary.lastLanding);
}

}  // namespace veltrana::test
