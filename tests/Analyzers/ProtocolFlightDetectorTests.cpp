// The whole-session flight analysis over synthetic flights: the composition
// of calibration, ESC current, both altitude sensors and the battery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/FlightRecordFixtures.hpp"
#include "Analyzers/ProtocolFlightDetector.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "synth/SyntheticFlight.hpp"

namespace veltrana {
namespace {

using synth::FlightSpec;
using synth::SessionProfile;

// A synthetic log read back, with what went into each session.
struct GeneratedSessions {
    test::FlightFixtureLog log;
    std::vector<synth::SessionTruth> truth;
};

GeneratedSessions generatedSessions(std::vector<FlightSpec> specs, std::uint64_t seed = 5) {
    synth::SyntheticFlightOptions options;
    options.seed = seed;
    options.fieldElevation = 310.0;  // GPS ground well above sea level
    options.sessions = std::move(specs);
    synth::SyntheticFlightLog generated = synth::generateFlightLog(options);
    return {test::parseFlightFixture(generated.sessions), std::move(generated.truth)};
}

FlightSpec flightSpec(SessionProfile profile, double minutes, bool currentMissing = false) {
    FlightSpec plan;
    plan.profile = profile;
    plan.minutes = minutes;
    plan.escCurrentMissing = currentMissing;
    return plan;
}

std::shared_ptr<ConfigurationManager> configuredWith(const std::string& members) {
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(parseJsonDocument(R"({"version": "1.0")" + members + "}"), "/x/log.json");
    return manager;
}

struct SessionRun {
    FlightDetectionResult result;
    std::shared_ptr<test::CategoryRecordingLogger> logger;
};

SessionRun analyze(const GeneratedSessions& generated, int session, const ConfigurationManager& manager,
                   const std::optional<std::string>& style = std::nullopt, double escMaxCurrent = 50.0) {
    SessionRun run;
    run.logger = test::recordingLogger();
    const TelemetrySessionProtocol* found = nullptr;
    for (const TelemetrySessionProtocol* s : generated.log.wrapper->sessions()) {
        if (s->sessionNumber() == session) found = s;
    }
    EXPECT_NE(found, nullptr);
    if (!found) return run;
    run.result = ProtocolFlightDetector(run.logger)
                     .analyzeSession(*generated.log.wrapper, *found, escMaxCurrent, manager, style);
    return run;
}

double sessionStart(const synth::SessionTruth& truth) { return truth.startTimestamp / 100.0; }

bool logged(const test::CategoryRecordingLogger& logger, const std::string& prefix) {
    return !logger.startingWith(prefix).empty();
}

TEST(ProtocolFlightDetector, PoweredFlightIsFoundByEveryMethodWithItsTimes) {
    const GeneratedSessions generated = generatedSessions({flightSpec(SessionProfile::flight, 4.0)});
    const synth::SessionTruth& truth = generated.truth[0];
    ASSERT_TRUE(truth.takeoffRunStart && truth.descentStart && truth.touchdown);
    const double t0 = sessionStart(truth);

    SessionRun run = analyze(generated, 1, ConfigurationManager{});
    const FlightDetectionResult& r = run.result;
    EXPECT_EQ(r.sessionNumber, 1);
    EXPECT_TRUE(r.flightDetected);
    EXPECT_EQ(r.confidence, "high");
    // The reason is the verdict's: every method saw the one flight.
    EXPECT_EQ(r.reason.rfind("ESC current, barometric altitude, GPS altitude and GPS speed: 1 flight(s)", 0), 0u)
        << r.reason;
    ASSERT_EQ(r.flightIntervals.size(), 1u);
    EXPECT_NEAR(*r.firstTakeoffTime, t0 + *truth.takeoffRunStart, 2.5);
    EXPECT_NEAR(*r.lastLandingTime, t0 + *truth.touchdown, 10.0);

    // Full power from the take-off run until the descent, give or take the
    // rolling average's second of lag.
    ASSERT_TRUE(r.escIntervals);
    ASSERT_EQ(r.escIntervals->size(), 1u);
    EXPECT_NEAR(r.escIntervals->front().startTime, t0 + *truth.takeoffRunStart, 2.5);
    EXPECT_NEAR(r.escIntervals->front().endTime(), t0 + *truth.descentStart, 2.5);

    // Both altitude sensors calibrated on the ground: airborne from shortly
    // after the take-off run until about the touchdown.
    for (const auto& [name, intervals] : {std::pair{"Barometric", r.barometricIntervals},
                                          std::pair{"GPS", r.gpsElevationIntervals}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(intervals);
        ASSERT_FALSE(intervals->empty());
        EXPECT_GT(intervals->front().startTime, t0 + *truth.takeoffRunStart);
        EXPECT_LT(intervals->front().startTime, t0 + *truth.takeoffRunStart + 15.0);
        EXPECT_NEAR(intervals->back().endTime(), t0 + *truth.touchdown, 10.0);
    }
    ASSERT_TRUE(r.gpsElevationGroundAverage);
    EXPECT_NEAR(*r.gpsElevationGroundAverage, 310.0 * 3.28084, 10.0);
    ASSERT_TRUE(r.batteryHealth);

    const auto& log = *run.logger;
    EXPECT_TRUE(log.has("Analyzing session 1 for flight detection...", LogCategory::debug));
    EXPECT_TRUE(logged(log, "  Barometric calibration: Ground Detection Algorithm, correction: "));
    EXPECT_TRUE(logged(log, "  GPS calibration: Ground Detection Algorithm, correction: -310."));
    for (const char* step : {"[PROFILE-FD] Fetch records: ", "[PROFILE-FD] Filter records: ",
                             "[PROFILE-FD] Altitude calibration: ", "[PROFILE-FD] Altitude data extraction: ",
                             "[PROFILE-FD] ESC data extraction: ", "[PROFILE-FD] ESC analysis: ",
                             "[PROFILE-FD] Barometric analysis: ", "[PROFILE-FD] GPS analysis: ",
                             "[PROFILE-FD] Battery health: ", "[PROFILE-FD] Total analyzeSession time: "}) {
        EXPECT_EQ(log.startingWith(step).size(), 1u) << step;
    }
    const std::vector<std::string> filter = log.startingWith("[PROFILE-FD] Filter records: ");
    ASSERT_EQ(filter.size(), 1u);
    const std::string counts = filter[0].substr(filter[0].find('('));
    EXPECT_EQ(counts, "(ESC:" + std::to_string(truth.recordCounts.at(0x20)) + ", Vario:" +
                          std::to_string(truth.recordCounts.at(0x40)) + ", GPS:" +
                          std::to_string(truth.recordCounts.at(0x16)) + ")");
    EXPECT_TRUE(log.has("  Found " + std::to_string(truth.recordCounts.at(0x20)) + " ESC records", LogCategory::debug));
}

TEST(ProtocolFlightDetector, ModelSittingOnTheGroundHasNoFlight) {
    const GeneratedSessions generated = generatedSessions({flightSpec(SessionProfile::ground, 2.0)});
    SessionRun run = analyze(generated, 1, ConfigurationManager{});
    const FlightDetectionResult& r = run.result;
    EXPECT_FALSE(r.flightDetected);
    EXPECT_EQ(r.confidence, "low");
    EXPECT_EQ(r.reason.rfind("No sustained ESC current detected", 0), 0u) << r.reason;
    ASSERT_TRUE(r.escIntervals);
    EXPECT_TRUE(r.escIntervals->empty());
    // The GPS reports no position until its fix: those all-zero locations
    // must not become a ground at sea level under a field at 310 m.
    ASSERT_TRUE(r.gpsElevationIntervals);
    EXPECT_TRUE(r.gpsElevationIntervals->empty());
    ASSERT_TRUE(r.barometricIntervals);
    EXPECT_TRUE(r.barometricIntervals->empty());
}

TEST(ProtocolFlightDetector, NoReadingMarkerIsNoCurrentAndTheVoltageSagStandsIn) {
    const GeneratedSessions generated = generatedSessions(
        {flightSpec(SessionProfile::ground, 2.0, true), flightSpec(SessionProfile::flight, 4.0, true)});
    const std::string estimateLine = "  ESC: using estimated current from voltage sag (typical style, 50A ESC)";

    // On the ground: 0xFFFF read as 655.35 A would be a whole-session flight.
    // A resting pack sags nowhere, so there is no estimate either.
    SessionRun ground = analyze(generated, 1, ConfigurationManager{}, "typical");
    EXPECT_FALSE(ground.result.flightDetected);
    EXPECT_TRUE(ground.result.escIntervals.value_or(std::vector<FlightInterval>{}).empty());
    EXPECT_TRUE(ground.logger->has("  Found 0 ESC records", LogCategory::debug));

    // In the air the estimate takes over: the flight starts with the
    // take-off run, not with the first record. (The drained pack never
    // climbs back to its resting voltage, so the estimate may carry on to
    // the end of the session.)
    const synth::SessionTruth& truth = generated.truth[1];
    const double t0 = sessionStart(truth);
    SessionRun flight = analyze(generated, 2, ConfigurationManager{}, "typical");
    EXPECT_TRUE(flight.logger->has(estimateLine, LogCategory::info));
    ASSERT_TRUE(flight.result.escIntervals);
    ASSERT_FALSE(flight.result.escIntervals->empty());
    EXPECT_NEAR(flight.result.escIntervals->front().startTime, t0 + *truth.takeoffRunStart, 3.0);
    EXPECT_GT(*flight.result.escFirstTakeoffTime, t0 + *truth.takeoffRunStart - 3.0);
    EXPECT_EQ(flight.result.confidence, "high");
    ASSERT_TRUE(flight.result.batteryHealth);

    // Without a style there is nothing to judge the ESC on.
    SessionRun unstyled = analyze(generated, 2, ConfigurationManager{});
    EXPECT_FALSE(unstyled.result.escIntervals);
    EXPECT_EQ(unstyled.result.reason.rfind("barometric altitude, GPS altitude and GPS speed: 1 flight(s)", 0), 0u)
        << unstyled.result.reason;
    EXPECT_FALSE(logged(*unstyled.logger, "  ESC: using estimated current"));
    EXPECT_TRUE(unstyled.result.flightDetected);  // the altitudes and the speed still see it
    EXPECT_EQ(unstyled.result.confidence, "high");
}

TEST(ProtocolFlightDetector, SwitchedOffMethodsGiveNoVerdictButTheRestStillRuns) {
    const GeneratedSessions generated = generatedSessions({flightSpec(SessionProfile::flight, 3.0)});

    SessionRun noESC = analyze(generated, 1, *configuredWith(R"(, "flightDetection": {"esc": {"enabled": false}})"));
    EXPECT_FALSE(noESC.result.escIntervals);
    EXPECT_EQ(noESC.result.reason.rfind("barometric altitude, GPS altitude and GPS speed: 1 flight(s)", 0), 0u)
        << noESC.result.reason;
    EXPECT_FALSE(logged(*noESC.logger, "[PROFILE-FD] ESC analysis: "));
    EXPECT_TRUE(noESC.result.batteryHealth);  // run with absent intervals
    EXPECT_EQ(noESC.result.confidence, "high");

    SessionRun noAltitude =
        analyze(generated, 1, *configuredWith(R"(, "flightDetection": {"altitude": {"enabled": false}})"));
    EXPECT_FALSE(noAltitude.result.barometricIntervals);
    EXPECT_FALSE(noAltitude.result.gpsElevationIntervals);
    EXPECT_FALSE(logged(*noAltitude.logger, "[PROFILE-FD] Barometric analysis: "));
    EXPECT_FALSE(logged(*noAltitude.logger, "[PROFILE-FD] GPS analysis: "));
    EXPECT_TRUE(logged(*noAltitude.logger, "  Barometric calibration: Ground Detection Algorithm"));
    EXPECT_EQ(noAltitude.result.confidence, "medium");

    // The configured sensor choice changes nothing: both are judged.
    SessionRun defaults = analyze(generated, 1, ConfigurationManager{});
    SessionRun gpsOnly = analyze(generated, 1, *configuredWith(R"(, "flightDetection": {"altitudeSensor": "gps"})"));
    EXPECT_EQ(gpsOnly.result.barometricIntervals, defaults.result.barometricIntervals);
    EXPECT_EQ(gpsOnly.result.gpsElevationIntervals, defaults.result.gpsElevationIntervals);
}

// Records of the given kinds every 100 ms, built by `payload(kind, second)`.
synth::SynthSession sessionOf(int seconds, const std::vector<SensorType>& kinds,
                              const std::function<synth::Payload(SensorType, double)>& payload) {
    std::vector<synth::SynthRecord> records;
    for (int i = 0; i < seconds * 10; ++i) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const double t = i / 10.0;
            records.push_back(test::flightFixtureRecord(static_cast<std::uint32_t>(100 + i * 10 + k), kinds[k],
                                                        payload(kinds[k], t)));
        }
    }
    return test::flightFixtureSession(records);
}

TEST(ProtocolFlightDetector, SessionWithoutESCRecordsHasNoESCVerdictAndNoBattery) {
    // A variometer that starts high and stuck (no ground found) then wanders:
    // the barometric verdict comes from the variability fallback.
    auto log = test::parseFlightFixture({sessionOf(120, {SensorType::variometer}, [](SensorType, double t) {
        VariometerData vario;
        const double metres = t < 20.0 ? 40.0 : 40.0 + 30.0 * std::sin(t / 4.0);
        vario.altitude = static_cast<std::int16_t>(metres * 10.0);
        return synth::encodeVariometer(vario);
    })});
    auto logger = test::recordingLogger();
    FlightDetectionResult r = ProtocolFlightDetector(logger).analyzeSession(
        *log.wrapper, *log.wrapper->sessions()[0], 50.0, ConfigurationManager{}, "typical");
    EXPECT_FALSE(r.escIntervals);
    // The fallback is the only evidence, and the verdict says so.
    EXPECT_EQ(r.reason.rfind("barometric altitude variability: 1 flight(s)", 0), 0u) << r.reason;
    EXPECT_NE(r.reason.find("fallback only"), std::string::npos);
    EXPECT_EQ(r.confidence, "low");
    EXPECT_FALSE(r.batteryHealth);
    EXPECT_TRUE(logged(*logger, "[PROFILE-FD] Battery health: "));
    EXPECT_FALSE(logged(*logger, "  ESC: using estimated current"));
    EXPECT_TRUE(logger->has("  Barometric calibration failed - trying variability fallback with 1200 raw readings",
                            LogCategory::info));
    ASSERT_TRUE(r.barometricIntervals);
    EXPECT_FALSE(r.barometricIntervals->empty());
    EXPECT_EQ(r.barometricGroundAverage, 0.0);
    EXPECT_FALSE(r.gpsElevationIntervals);  // no GPS at all: no verdict, no fallback
}

TEST(ProtocolFlightDetector, ZeroCurrentsAreEstimatedOnlyWithAFlyingStyle) {
    // An ESC reading 0 A throughout while its voltage sags with a
    // (hidden) load of 30 A between 20 s and 80 s.
    auto session = sessionOf(100, {SensorType::esc}, [](SensorType, double t) {
        const double load = t >= 20.0 && t < 80.0 ? 30.0 : 0.0;
        ESCData esc;
        esc.voltage = static_cast<std::uint16_t>((16.4 - 0.02 * load) * 100.0);
        esc.current = 0;
        return synth::encodeESC(esc);
    });
    auto log = test::parseFlightFixture({session});
    const TelemetrySessionProtocol& s = *log.wrapper->sessions()[0];

    auto styled = test::recordingLogger();
    FlightDetectionResult estimated =
        ProtocolFlightDetector(styled).analyzeSession(*log.wrapper, s, 50.0, ConfigurationManager{}, "aggressive");
    EXPECT_TRUE(styled->has("  ESC: using estimated current from voltage sag (aggressive style, 50A ESC)",
                            LogCategory::info));
    ASSERT_TRUE(estimated.escIntervals);
    ASSERT_EQ(estimated.escIntervals->size(), 1u);
    EXPECT_NEAR(estimated.escIntervals->front().startTime, 21.0, 2.0);
    EXPECT_NEAR(estimated.escIntervals->front().endTime(), 81.0, 2.0);

    auto plain = test::recordingLogger();
    FlightDetectionResult zeros =
        ProtocolFlightDetector(plain).analyzeSession(*log.wrapper, s, 50.0, ConfigurationManager{}, std::nullopt);
    ASSERT_TRUE(zeros.escIntervals);
    EXPECT_TRUE(zeros.escIntervals->empty());
    EXPECT_FALSE(zeros.flightDetected);
}

// A helicopter on the ground is not flying: a rotor run up on the spot
// before the takeoff, or a GPS altitude that drifted while the model stood
// after the landing, gives the methods an interval of a few seconds at the
// level the model rested on, without movement. A low hover is a flight.
// What the model does at one moment: GPS altitude (m), ground speed (m/s)
// and ESC current (A).
struct HeliMoment {
    double altitude = 300.0;
    double speed = 0.0;
    double current = 0.0;
};

constexpr double kHeliEscMaxAmps = 50.0;  // lower threshold 10 A, upper 25 A
constexpr double kRotorAmps = 30.0;     // a rotor at speed, on the ground or in the air

// A session sampled five times a second for `seconds`: a GPS fix with its
// status and an ESC record each time, the GPS wandering a few decimetres.
synth::SynthSession helicopterSession(double seconds, std::uint64_t seed,
                                      const std::function<HeliMoment(double)>& at, bool withGPS = true) {
    synth::SynthRandom noise(seed);
    std::vector<synth::SynthRecord> records;
    for (std::uint32_t tick = 100; tick <= static_cast<std::uint32_t>(seconds * 100); tick += 20) {
        const HeliMoment m = at(tick / 100.0);
        synth::GPSFix fix;
        fix.latitude = 47.0;
        fix.longitude = 8.0;
        fix.altitude = m.altitude + noise.uniform(-0.3, 0.3);
        fix.hdop = 0.8;
        synth::GPSStatus status;
        status.speedKnots = m.speed / 0.514444;
        status.utcHundredths = 36000 * 100 + tick;
        status.satellites = 12;
        status.altitude = fix.altitude;
        ESCData esc;
        esc.current = static_cast<std::uint16_t>(m.current * 100.0);
        esc.voltage = 2220;
        if (withGPS) {
            records.push_back(
                test::flightFixtureRecord(tick, SensorType::gpsLocation, synth::encodeGPSLocation(fix)));
            records.push_back(
                test::flightFixtureRecord(tick + 1, SensorType::gpsStatus, synth::encodeGPSStatus(status)));
        }
        records.push_back(test::flightFixtureRecord(tick + 2, SensorType::esc, synth::encodeESC(esc)));
    }
    return test::flightFixtureSession(records);
}

// The speed of a GPS at rest, or of a rotor shaking the model on its skids:
// between `low` and `high`, changing every reading.
double skidJitter(double t, double low, double high) {
    return (static_cast<long long>(t * 5.0 + 0.5) % 2) ? high : low;
}

// The flight of every session: up from 300 m to 330 m and round at 10 m/s.
HeliMoment heliFlying(double t, double takeoff, double landing, double landedAltitude) {
    HeliMoment m{330.0, 10.0, kRotorAmps};
    if (t < takeoff + 10.0) m.altitude = 300.0 + 3.0 * (t - takeoff);
    if (t > landing - 10.0) m.altitude = landedAltitude + (330.0 - landedAltitude) * (landing - t) / 10.0;
    return m;
}

struct HeliCase {
    const char* name;
    std::function<HeliMoment(double)> at;
    double seconds;
    std::vector<std::pair<double, double>> flights;  // takeoff, landing, give or take kHeliSlack
};

constexpr double kHeliSlack = 4.0;

// Flights found in each session of `cases`, each read as its own log.
void expectHeliFlights(const std::vector<HeliCase>& cases, bool withGPS) {
    std::vector<synth::SynthSession> sessions;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        sessions.push_back(helicopterSession(cases[i].seconds, 40 + i, cases[i].at, withGPS));
    }
    const test::FlightFixtureLog log = test::parseFlightFixture(sessions);
    const std::vector<const TelemetrySessionProtocol*> parsed = log.wrapper->sessions();
    ASSERT_EQ(parsed.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const HeliCase& c = cases[i];
        SCOPED_TRACE(c.name);
        auto logger = test::recordingLogger();
        const FlightDetectionResult r = ProtocolFlightDetector(logger).analyzeSession(
            *log.wrapper, *parsed[i], kHeliEscMaxAmps, ConfigurationManager{}, std::nullopt);
        std::string trace;
        for (const std::string& line : logger->texts()) trace += line + "\n";
        EXPECT_EQ(r.flightIntervals.size(), c.flights.size()) << r.reason << "\n" << trace;
        if (r.flightIntervals.size() != c.flights.size()) continue;
        for (std::size_t f = 0; f < c.flights.size(); ++f) {
            EXPECT_NEAR(r.flightIntervals[f].startTime, c.flights[f].first, kHeliSlack) << f;
            EXPECT_NEAR(r.flightIntervals[f].endTime(), c.flights[f].second, kHeliSlack) << f;
        }
    }
}

TEST(GroundLevelFlights, StillAtGroundLevelIsNoFlightAHoverIs) {
    const std::vector<HeliCase> cases{
        // The reported helicopter: its GPS altitude reads 5 m higher after
        // the landing than before the takeoff, so the altitude method never
        // sees it land; it sits still, then its GPS speed wanders up to
        // 0.9 m/s for the last 8 s of the log.
        {"after the landing, still at the landing's ground level",
         [](double t) {
             if (t >= 60 && t < 330) return heliFlying(t, 60, 330, 305);
             if (t < 60) return HeliMoment{300.0, skidJitter(t, 0.0, 0.3), 0.0};
             return HeliMoment{305.0, t < 372 ? skidJitter(t, 0.0, 0.3) : skidJitter(t, 0.6, 0.9), 0.0};
         },
         380,
         {{60, 330}}},
        // A rotor run up for 7 s on the spot, 33 s before the takeoff.
        {"before the takeoff, a run-up on the spot",
         [](double t) {
             if (t >= 80 && t < 300) return heliFlying(t, 80, 300, 300);
             if (t >= 40 && t < 47) return HeliMoment{300.0, skidJitter(t, 0.6, 0.9), kRotorAmps};
             return HeliMoment{300.0, skidJitter(t, 0.0, 0.3), 0.0};
         },
         340,
         {{80, 300}}},
        // The same 7 s with the model rolled along at 3 m/s: it moved.
        {"before the takeoff, moving at ground level",
         [](double t) {
             if (t >= 80 && t < 300) return heliFlying(t, 80, 300, 300);
             if (t >= 40 && t < 47) return HeliMoment{300.0, 3.0, kRotorAmps};
             return HeliMoment{300.0, skidJitter(t, 0.0, 0.3), 0.0};
         },
         340,
         {{40, 47}, {80, 300}}},
        // A 20 s hover 3 m up, drifting at 0.6-0.9 m/s: too low for the
        // altitude method, as slow as the GPS wanders, yet above the ground.
        {"a low hover after the flight",
         [](double t) {
             if (t >= 60 && t < 250) return heliFlying(t, 60, 250, 300);
             if (t >= 290 && t < 310) return HeliMoment{303.0, skidJitter(t, 0.6, 0.9), kRotorAmps};
             return HeliMoment{300.0, skidJitter(t, 0.0, 0.3), 0.0};
         },
         350,
         {{60, 250}, {290, 310}}},
    };
    expectHeliFlights(cases, true);
}

// A helicopter that hovers still, its rotor at speed, is flying whatever
// its GPS speed and however low: its motor at hover current says so, and
// a still span ends a flight only where the motor is at rest. It rests
// 30 s, climbs for 10 s, hovers until 210 s, sets down by 220 s and rests
// 40 s; its ground speed never changes. A rotor run up on the spot for as
// long is no flight where the GPS can tell (its altitude never leaves the
// ground), and a flight on the ESC current alone without a GPS.
TEST(GroundLevelFlights, StillHoverIsAFlightAtAnySpeedTable) {
    const auto hover = [](double height, double speed) {
        return [height, speed](double t) {
            HeliMoment m{300.0, speed, 0.0};
            if (t >= 30 && t < 220) m.current = 25.0;
            if (t >= 30 && t < 40) m.altitude = 300.0 + height * (t - 30) / 10.0;
            if (t >= 40 && t < 210) m.altitude = 300.0 + height;
            if (t >= 210 && t < 220) m.altitude = 300.0 + height * (220 - t) / 10.0;
            return m;
        };
    };
    using Flights = std::vector<std::pair<double, double>>;
    for (const bool withGPS : {true, false}) {
        SCOPED_TRACE(withGPS ? "with GPS" : "without GPS");
        for (const double speed : {0.0, 0.3, 0.45}) {
            SCOPED_TRACE("ground speed " + std::to_string(speed) + " m/s");
            // Without a GPS nothing tells the run-up from a flight.
            const Flights runUp = withGPS ? Flights{} : Flights{{30, 220}};
            expectHeliFlights({{"3 m up", hover(3.0, speed), 260, {{30, 220}}},
                               {"5 m up", hover(5.0, speed), 260, {{30, 220}}},
                               {"10 m up", hover(10.0, speed), 260, {{30, 220}}},
                               {"30 m up", hover(30.0, speed), 260, {{30, 220}}},
                               {"on the ground", hover(0.0, speed), 260, runUp}},
                              withGPS);
        }
        // A 140 s flight at 10 m/s with a 60 s still hover 20 m up in the middle.
        expectHeliFlights({{"a still hover inside a flight",
                         [](double t) {
                             HeliMoment m{300.0, 0.3, 0.0};
                             if (t < 30 || t >= 170) return m;
                             m = heliFlying(t, 30, 170, 300);
                             if (t >= 70 && t < 130) m = {320.0, 0.3, kRotorAmps};
                             return m;
                         },
                           200,
                           {{30, 170}}}},
                          withGPS);
    }
}

// A still span in which the motor is at rest ends the flight wherever the
// altitude reads it: the helicopter flies from 30 s, sets down on a bank
// 15 m above where it took off (above the altitude's hover band) at 100 s,
// sits there with its motor stopped for 60 s, then flies again and lands
// back at 240 s. Hovering beside the bank instead, at hover current, it
// flies on.
TEST(GroundLevelFlights, AStillSpanWithTheMotorAtRestEndsAFlightTable) {
    const auto bank = [](double bankCurrent) {
        return [bankCurrent](double t) {
            if (t >= 30 && t < 100) return heliFlying(t, 30, 100, 315);
            if (t >= 100 && t < 160) return HeliMoment{315.0, skidJitter(t, 0.0, 0.3), bankCurrent};
            if (t >= 160 && t < 240) {
                HeliMoment m = heliFlying(t, 160, 240, 300);
                if (t < 170) m.altitude = 315.0 + 1.5 * (t - 160);
                return m;
            }
            return HeliMoment{300.0, skidJitter(t, 0.0, 0.3), 0.0};
        };
    };
    for (const bool withGPS : {true, false}) {
        SCOPED_TRACE(withGPS ? "with GPS" : "without GPS");
        expectHeliFlights({{"sat down on the bank, motor at rest", bank(0.0), 280, {{30, 100}, {160, 240}}},
                           {"hovering beside the bank", bank(25.0), 280, {{30, 240}}}},
                          withGPS);
    }
}

}  // namespace
}  // namespace veltrana
