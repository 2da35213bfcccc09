// The check of flight detection against the raw traces: what counts as the
// model being active, and every shared real session held against it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "FlightTraces.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

TimedSamples readings(std::initializer_list<std::pair<double, double>> pairs) {
    TimedSamples samples;
    for (const auto& [time, value] : pairs) samples.push_back({time, value});
    return samples;
}

TEST(FlightTraces, ActiveRunsLastTwoSecondsWithoutAHole) {
    struct Case {
        const char* name;
        TimedSamples samples;
        std::optional<traces::ActiveSpan> span;
    };
    const std::vector<Case> cases{
        {"nothing above", readings({{0, 1}, {1, 2}, {2, 1}}), std::nullopt},
        {"a lone reading above is a glitch", readings({{0, 1}, {1, 9}, {2, 1}}), std::nullopt},
        {"a run of two seconds", readings({{0, 1}, {1, 9}, {2, 9}, {3, 9}, {4, 1}}), traces::ActiveSpan{1, 3}},
        {"two runs: first to last", readings({{0, 9}, {1, 9}, {2, 9}, {3, 1}, {10, 9}, {11, 9}, {12, 9}}),
         traces::ActiveSpan{0, 12}},
        {"a run broken by a hole", readings({{0, 9}, {1, 9}, {7.5, 9}, {8, 9}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto span = traces::activeSpan(c.samples, 5.0);
        ASSERT_EQ(span.has_value(), c.span.has_value());
        if (span) {
            EXPECT_DOUBLE_EQ(span->first, c.span->first);
            EXPECT_DOUBLE_EQ(span->last, c.span->last);
        }
    }
    EXPECT_EQ(traces::groundLevelMetres(readings({{0, 100}, {1, 101}, {2, 140}, {3, 99}})), 100.5);
    EXPECT_FALSE(traces::groundLevelMetres({}));
}

// Every session of every shared log: the verdict's takeoff and landing lie
// within ten seconds of the first and last time its traces show the model
// active, and a session whose traces show nothing has no flight. The few
// that differ are listed with what their traces show.
TEST(FlightTraces, EverySharedSessionAgreesWithItsTraces) {
    VELTRANA_REQUIRE_SHARED(shared);
    const std::set<std::string> explained{
        // GPS altitude drifts 8 m above the ground long after the helicopter
        // stopped (its speed and the detected landing agree at 810-826 s).
        "POST_124.TLM 2",
        // ESC current only: 3-10 A after 329 s, below a flight's share of
        // the ESC's rating.
        "Bonanza-2025-03-20-144826.csv 1",
        // A few seconds of motor current on the ground, nothing else read.
        "Flik-Wing-2025-04-18-084257.csv 1",
        "Seawind-2024-11-12-144301.csv 1",
    };
    int sessions = 0;
    for (const char* folder : {"tlm", "frsky"}) {
        for (const auto& entry : std::filesystem::directory_iterator(shared / "realdata" / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".TLM" && extension != ".csv") continue;
            for (const traces::TraceComparison& row : traces::compareLog(entry.path().string())) {
                ++sessions;
                const std::string name = row.log + " " + std::to_string(row.traces.session);
                EXPECT_EQ(row.disagrees(10.0), explained.count(name) == 1) << traces::comparisonLine(row);
            }
        }
    }
    EXPECT_GT(sessions, 300);
}

}  // namespace
}  // namespace veltrana
