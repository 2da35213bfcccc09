// Flight detection and altitude calibration over synthetic sessions of one
// hour and more: ESC current at 10 Hz, variometer at 10 Hz, GPS at 5 Hz, six
// flights of six minutes with ground time between them, plus sensor noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/AltitudeVariabilityFlightDetector.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"
#include "Analyzers/FlightDetectionResult.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"

namespace veltrana {
namespace {

constexpr double kHour = 3600.0;

class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    // Uniform in [-1, 1).
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    std::uint32_t state_;
};

// Height above the take-off spot in metres at time t: ten-minute cycles of a
// minute on the ground, a 20 s climb to 100 m, five minutes of cruise with
// gentle waves, a 20 s descent and the rest on the ground.
double flightHeight(double t) {
    double inCycle = std::fmod(t, 600.0);
    if (inCycle < 60.0) return 0.0;
    if (inCycle < 80.0) return (inCycle - 60.0) * 5.0;
    if (inCycle < 380.0) return 100.0 + 15.0 * std::sin((inCycle - 80.0) / 20.0);
    if (inCycle < 400.0) return 100.0 - (inCycle - 380.0) * 5.0;
    return 0.0;
}

double motorCurrent(double t) {
    double inCycle = std::fmod(t, 600.0);
    if (inCycle < 55.0 || inCycle >= 405.0) return 0.3;
    if (inCycle < 80.0) return 65.0;                  // climb
    if (std::fmod(inCycle, 60.0) < 4.0) return 70.0;  // punch-outs
    return 28.0;                                      // cruise
}

struct Session {
    TimedSamples escCurrent;  // amperes, 10 Hz
    TimedSamples baroRaw;     // metres, 10 Hz
    TimedSamples gpsRaw;      // metres above sea level, 5 Hz
    TimedSamples baroAGLFeet;
    TimedSamples gpsAGLFeet;
};

Session makeSession(double hours) {
    Session s;
    Noise noise(2024);
    const double length = hours * kHour;
    for (double t = 0.0; t < length; t += 0.1) {
        s.escCurrent.push_back({t, std::max(0.0, motorCurrent(t) + 2.0 * noise.next())});
        double baro = 12.0 + flightHeight(t) + 0.3 * noise.next();
        s.baroRaw.push_back({t, baro});
        s.baroAGLFeet.push_back({t, (baro - 12.0) * 3.28084});
    }
    for (double t = 0.0; t < length; t += 0.2) {
        double gps = 150.0 + flightHeight(t) + 3.0 * noise.next();
        s.gpsRaw.push_back({t, gps});
        s.gpsAGLFeet.push_back({t, (gps - 150.0) * 3.28084});
    }
    return s;
}

const Session& sessionOf(int hours) {
    static std::map<int, Session> sessions;
    auto it = sessions.find(hours);
    if (it == sessions.end()) it = sessions.emplace(hours, makeSession(hours)).first;
    return it->second;
}

std::shared_ptr<OutputLogger> quietLogger() {
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    return logger;
}

void BM_ESCCurrentDetection(benchmark::State& state) {
    const Session& s = sessionOf(static_cast<int>(state.range(0)));
    ESCCurrentFlightDetector detector(quietLogger());
    std::size_t intervals = 0;
    for (auto _ : state) {
        auto result = detector.analyzeESCCurrent(s.escCurrent, 100.0, ESCDetectionSettings{});
        intervals = result->intervals.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["intervals"] = static_cast<double>(intervals);
    state.SetComplexityN(static_cast<std::int64_t>(s.escCurrent.size()));
}
BENCHMARK(BM_ESCCurrentDetection)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();

// A square wave that crosses both thresholds every second, with no minimum
// duration and no gap tolerance: tens of thousands of intervals to merge.
void BM_ESCCurrentManyIntervals(benchmark::State& state) {
    TimedSamples samples;
    const double length = static_cast<double>(state.range(0)) * kHour;
    for (double t = 0.0; t < length; t += 0.1) samples.push_back({t, std::fmod(t, 1.0) < 0.5 ? 80.0 : 0.0});
    ESCDetectionSettings settings;
    settings.escRollingAverageSamples = 1;
    settings.escGapToleranceSeconds = 0.0;
    settings.escMinDurationSeconds = 0.0;
    settings.escUpperMinDurationSeconds = 0.0;
    settings.escUpperThresholdPercent = 0.6;
    ESCCurrentFlightDetector detector(quietLogger());
    std::size_t intervals = 0;
    for (auto _ : state) {
        auto result = detector.analyzeESCCurrent(samples, 100.0, settings);
        intervals = result->intervals.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["intervals"] = static_cast<double>(intervals);
    state.SetComplexityN(static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_ESCCurrentManyIntervals)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AltitudeVariabilityBarometric(benchmark::State& state) {
    const Session& s = sessionOf(static_cast<int>(state.range(0)));
    AltitudeVariabilityFlightDetector detector(quietLogger());
    for (auto _ : state) {
        auto result = detector.analyzeAltitudeVariability(s.baroRaw, AltitudeDetectionSettings{}, "Barometric");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(static_cast<std::int64_t>(s.baroRaw.size()));
}
BENCHMARK(BM_AltitudeVariabilityBarometric)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AltitudeVariabilityGPS(benchmark::State& state) {
    const Session& s = sessionOf(static_cast<int>(state.range(0)));
    AltitudeVariabilityFlightDetector detector(quietLogger());
    for (auto _ : state) {
        auto result = detector.analyzeAltitudeVariability(s.gpsRaw, AltitudeDetectionSettings{}, "GPS");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(static_cast<std::int64_t>(s.gpsRaw.size()));
}
BENCHMARK(BM_AltitudeVariabilityGPS)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AGLDetectionBarometric(benchmark::State& state) {
    const Session& s = sessionOf(static_cast<int>(state.range(0)));
    AGLAltitudeFlightDetector detector(quietLogger());
    std::size_t intervals = 0;
    for (auto _ : state) {
        auto result =
            detector.analyzeAGLAltitude(s.baroAGLFeet, 12.0 * 3.28084, AltitudeDetectionSettings{}, "Barometric");
        intervals = result.intervals.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["intervals"] = static_cast<double>(intervals);
    state.SetComplexityN(static_cast<std::int64_t>(s.baroAGLFeet.size()));
}
BENCHMARK(BM_AGLDetectionBarometric)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AGLDetectionGPS(benchmark::State& state) {
    const Session& s = sessionOf(static_cast<int>(state.range(0)));
    AGLAltitudeFlightDetector detector(quietLogger());
    std::size_t intervals = 0;
    for (auto _ : state) {
        auto result = detector.analyzeAGLAltitude(s.gpsAGLFeet, 150.0 * 3.28084, AltitudeDetectionSettings{}, "GPS");
        intervals = result.intervals.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["intervals"] = static_cast<double>(intervals);
    state.SetComplexityN(static_cast<std::int64_t>(s.gpsAGLFeet.size()));
}
BENCHMARK(BM_AGLDetectionGPS)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();

// The whole calibration after extraction, on the ground-detection road:
// inversion check, both ground detections and the merge. Sessions stop at
// four hours here: beyond that the data points (72 bytes each) exceed the C
// library's largest reusable heap block, every iteration maps fresh pages and
// the timing measures page faults rather than the calibration.
void BM_AltitudeCalibration(benchmark::State& state) {
    const Session& s = sessionOf(static_cast<int>(state.range(0)));
    AltitudeCalibrationService service(quietLogger());
    std::size_t points = 0;
    for (auto _ : state) {
        AltitudeCalibrationService::ExtractedReadings readings{s.baroRaw, s.gpsRaw, std::nullopt, std::nullopt};
        auto outcome = service.processAltitudeReadings(std::move(readings), AltitudeDetectionSettings{},
                                                       AltitudeCalibrationService::Road::anyLog);
        points = outcome.dataPoints.size();
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["points"] = static_cast<double>(points);
    state.SetComplexityN(static_cast<std::int64_t>(s.baroRaw.size() + s.gpsRaw.size()));
}
BENCHMARK(BM_AltitudeCalibration)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity();

// The same on the AltZero road (message at 30 s).
void BM_AltitudeCalibrationAltZero(benchmark::State& state) {
    const Session& s = sessionOf(static_cast<int>(state.range(0)));
    AltitudeCalibrationService service(quietLogger());
    for (auto _ : state) {
        AltitudeCalibrationService::ExtractedReadings readings{s.baroRaw, s.gpsRaw, 30.0, std::nullopt};
        auto outcome = service.processAltitudeReadings(std::move(readings), AltitudeDetectionSettings{},
                                                       AltitudeCalibrationService::Road::anyLog);
        benchmark::DoNotOptimize(outcome);
    }
    state.SetComplexityN(static_cast<std::int64_t>(s.baroRaw.size() + s.gpsRaw.size()));
}
BENCHMARK(BM_AltitudeCalibrationAltZero)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity();

// Ground detection over a session that never takes off: the walk covers
// every reading before judging them all.
void BM_GroundDetectionNoTakeoff(benchmark::State& state) {
    TimedSamples readings;
    Noise noise(7);
    const double length = static_cast<double>(state.range(0)) * kHour;
    for (double t = 0.0; t < length; t += 0.1) readings.push_back({t, 40.0 + 0.3 * noise.next()});
    AltitudeCalibrationService service(quietLogger());
    for (auto _ : state) {
        auto calibration =
            service.calculateCorrectionFromGroundDetection(readings, 25.0, 10, AltitudeSource::barometric);
        benchmark::DoNotOptimize(calibration);
    }
    state.SetComplexityN(static_cast<std::int64_t>(readings.size()));
}
BENCHMARK(BM_GroundDetectionNoTakeoff)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CombineResults(benchmark::State& state) {
    const Session& s = sessionOf(1);
    auto esc = ESCCurrentFlightDetector(quietLogger()).analyzeESCCurrent(s.escCurrent, 100.0, ESCDetectionSettings{});
    auto baro = AGLAltitudeFlightDetector(quietLogger())
                    .analyzeAGLAltitude(s.baroAGLFeet, 0.0, AltitudeDetectionSettings{}, "Barometric");
    for (auto _ : state) {
        auto result = combineResults(1, esc, baro, std::nullopt);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CombineResults);

}  // namespace
}  // namespace veltrana

BENCHMARK_MAIN();
