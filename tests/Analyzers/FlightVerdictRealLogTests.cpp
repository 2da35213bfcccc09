// The verdict over the shared real logs against what their traces show.
// Expected times were read from each session's GPS speed and GPS and
// barometric altitudes (airborne: ground speed above 5 m/s or more than 8 m
// above the ground, the ground taken where the model stood; a glider's final
// glide ends at touchdown), independently of the detector. Every takeoff and
// landing must lie within kToleranceSeconds of them, and the number of
// flights must match exactly. Logs without GPS, altitude or ESC current
// readings must say "cannot tell" for every session.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Analyzers/FlightVerdict.hpp"
#include "Analyzers/ProtocolFlightDetector.hpp"
#include "CLI/LogOpening.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

// The traces are sampled two to ten times a second and the methods judge
// rolling means of ten readings: a few seconds either way is the same event.
constexpr double kToleranceSeconds = 10.0;

struct ExpectedSession {
    int session;
    std::vector<std::pair<double, double>> flights;  // takeoff, landing (s, record clock)
    bool cannotTell = false;
};

struct RealLogCase {
    const char* path;
    std::vector<ExpectedSession> sessions;
};

std::map<int, FlightDetectionResult> detect(const std::string& path) {
    auto output = std::make_shared<OutputLogger>();
    output->suppressStdout = true;
    auto manager = std::make_shared<ConfigurationManager>();
    std::map<int, FlightDetectionResult> results;
    const auto log = cli::openLog(path, output, manager);
    if (!log) return results;
    const ProtocolFlightDetector detector(output);
    cli::forEachSession(*log, [&](const TelemetrySessionProtocol& session, const SessionRecords& records) {
        results[session.sessionNumber()] =
            detector.analyzeSession(*log, session, records, 50.0, *manager, std::nullopt);
    });
    return results;
}

TEST(FlightVerdictRealLogs, FlightsMatchTheTraces) {
    VELTRANA_REQUIRE_SHARED(shared);
    const std::vector<RealLogCase> cases{
        // Session 1 sat on the field without a GPS fix.
        {"tlm/POST_429.TLM",
         {{1, {}, true},
          {2, {{73.9, 384.5}}},
          {3, {{74.3, 370.7}}},
          {4, {{71.3, 362.6}}},
          {5, {{81.5, 390.3}}}}},
        // A helicopter: session 2 is one flight hovering low between passes.
        {"tlm/POST_124.TLM", {{1, {{396.4, 773.5}}}, {2, {{448.4, 825.7}}}}},
        // A glider still at 6-15 m/s until 420 s.
        {"tlm/POST_422.TLM", {{1, {{58.6, 420.8}}}}},
        {"tlm/POST_339.TLM", {{1, {{68.4, 99.1}}}}},
        // A helicopter whose passes end at 1177 s and that hovers 2-8 m up,
        // at 1-9 m/s, until it sets down at about 1260 s (at rest from 1268).
        {"tlm/POST_474_1.TLM", {{1, {{942.9, 1260.0}}}}},
        // Two flights with the model at rest from 5372 s to 5392 s.
        {"tlm/POST_474_2.TLM", {{1, {{5136.4, 5372.1}, {5392.0, 5534.3}}}}},
        {"tlm/GPS-Sample.TLM", {{1, {{2451.7, 2925.4}}}}},
        // Four flights: landed at 166 s (the log pauses), at 399 s (12 s on
        // the ground), and somewhere in the 215 s pause after 782 s.
        {"frsky/CRSF-2021-08-29.csv",
         {{1, {{36.1, 166.6}, {223.0, 399.6}, {415.9, 782.1}, {1014.6, 2115.3}}}}},
        {"frsky/Fox-2025-04-27-141948.csv", {{1, {{15.4, 568.0}}}}},
        {"frsky/Flik-Wing-2025-04-12-134607.csv", {{1, {{10.6, 821.4}}}}},
    };
    for (const RealLogCase& c : cases) {
        SCOPED_TRACE(c.path);
        const std::map<int, FlightDetectionResult> results = detect((shared / "realdata" / c.path).string());
        for (const ExpectedSession& expected : c.sessions) {
            SCOPED_TRACE("session " + std::to_string(expected.session));
            ASSERT_TRUE(results.count(expected.session));
            const FlightDetectionResult& r = results.at(expected.session);
            EXPECT_EQ(r.cannotTell, expected.cannotTell) << r.reason;
            EXPECT_EQ(r.flightDetected, !expected.flights.empty()) << r.reason;
            ASSERT_EQ(r.flightIntervals.size(), expected.flights.size()) << r.reason;
            for (std::size_t i = 0; i < expected.flights.size(); ++i) {
                EXPECT_NEAR(r.flightIntervals[i].startTime, expected.flights[i].first, kToleranceSeconds) << i;
                EXPECT_NEAR(r.flightIntervals[i].endTime(), expected.flights[i].second, kToleranceSeconds) << i;
            }
        }
    }
}

TEST(FlightVerdictRealLogs, LogsWithoutReadableDataCannotTell) {
    VELTRANA_REQUIRE_SHARED(shared);
    for (const char* path : {"tlm/POST_30.TLM", "tlm/POST_49.TLM", "tlm/POST_113.TLM", "tlm/POST_517_1.TLM",
                             "tlm/POST_517_2.TLM", "tlm/POST_610.TLM",
                             // An altitude column that never leaves 0 and no link: no reading.
                             "frsky/Allusive-2025-05-17-072630.csv"}) {
        SCOPED_TRACE(path);
        const std::map<int, FlightDetectionResult> results = detect((shared / "realdata" / path).string());
        ASSERT_FALSE(results.empty());
        for (const auto& [number, r] : results) {
            EXPECT_TRUE(r.cannotTell) << number << ": " << r.reason;
            EXPECT_FALSE(r.flightDetected) << number;
            EXPECT_EQ(r.reason, kCannotTellReason) << number;
        }
    }
}

}  // namespace
}  // namespace veltrana
