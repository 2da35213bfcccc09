/*
 * Measures the work between a parsed log and the session pages: building the per-session index,
 * checking GPS validity, making summaries, building the map track and answering point-detail
 * requests. Synthetic logs are written to the temporary folder once and reused by later runs. Each
 * benchmark parses its log before the timed loop, so parsing is not in the results. The index
 * comes first in every case, since the other calls take it or record lists looked up in it.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>

#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/MapTrack.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "model/session/SessionDataSummary.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// Writes the log if it is absent, parses it and returns the wrapper the app code works with. The
// file name carries only targetBytes, so two calls with the same size but different minutes would
// share one file; the two sizes used here, 100 MiB and 0, differ.
std::shared_ptr<TLMParserWrapper> sessionBenchLog(std::uint64_t targetBytes, double minutes) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("veltrana_bench_session_" + std::to_string(targetBytes) + ".tlm"))
            .string();
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, minutes}};
    options.targetBytes = targetBytes;
    // An existing file is taken as it is. After a change to the generator or the options, delete
    // the old file to measure the new content.
    if (!std::filesystem::exists(path)) synth::writeFlightLog(path, options);
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto tlm = std::make_shared<TLMParser>(logger);
    tlm->parseFile(path);
    return std::make_shared<TLMParserWrapper>(tlm);
}

void BM_IndexValidityAndSummaries100MB(benchmark::State& state) {
    auto parser = sessionBenchLog(100ull * 1024 * 1024, 8.0);
    ConsoleLogger console;
    for (auto _ : state) {
        SessionDataIndex index = buildSessionDataIndex(*parser, console);
        benchmark::DoNotOptimize(computeSessionGPSValidity(*parser, index, console));
        // The session pointers are raw, so the parser has to stay alive while the summaries are
        // computed.
        const std::vector<const TelemetrySessionProtocol*> sessions = parser->sessions();
        SessionSummaryInputs inputs;
        inputs.sessions = sessions;
        inputs.parser = parser.get();
        for (const TelemetrySessionProtocol* session : inputs.sessions) {
            benchmark::DoNotOptimize(makeCachedSessionInfo(session, parser->getSessionRecords(session->sessionNumber())));
            benchmark::DoNotOptimize(computeSessionSummary(session->sessionNumber(), index, inputs));
        }
        // Emptied every round so that messages from one iteration do not pile up in the next.
        console.clear();
    }
}
BENCHMARK(BM_IndexValidityAndSummaries100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// About 20,000 GPS fixes: a long flight of one session.
struct TrackBenchSession {
    // Member initialisers run before the constructor body, so the log is already parsed when the
    // index is built from it.
    std::shared_ptr<TLMParserWrapper> parser = sessionBenchLog(0, 90.0);
    SessionDataIndex index;
    TrackBenchSession() {
        ConsoleLogger console;
        index = buildSessionDataIndex(*parser, console);
    }
};

void BM_MapTrack20000Fixes(benchmark::State& state) {
    TrackBenchSession bench;
    // References into the index held by bench, which must therefore stay in place until the loop
    // ends.
    const app::SessionRecords& locations = bench.index.at(1).at(kGPSLocationSensorByte);
    const app::SessionRecords& statuses = bench.index.at(1).at(kGPSStatusSensorByte);
    for (auto _ : state) benchmark::DoNotOptimize(buildMapTrack(bench.parser.get(), locations, statuses));
    state.counters["fixes"] = static_cast<double>(locations.size());
}
BENCHMARK(BM_MapTrack20000Fixes)->Unit(benchmark::kMillisecond);

void BM_PointDetailRequest(benchmark::State& state) {
    TrackBenchSession bench;
    const app::SessionRecords& locations = bench.index.at(1).at(kGPSLocationSensorByte);
    SessionRecordLookup lookup;
    fetchPointDetail(bench.parser.get(), bench.index, lookup, 1, 0, std::nullopt);  // lists built once per session
    std::size_t i = 0;
    for (auto _ : state) {
        // The stride scatters the requests over the flight instead of walking it in order. With
        // 20,000 fixes the positions are 0, 7919, 15838, then 3757 (23757 - 20000).
        const std::uint32_t t = locations[(i++ * 7919) % locations.size()]->sessionTimestamp();
        benchmark::DoNotOptimize(fetchPointDetail(bench.parser.get(), bench.index, lookup, 1, t, 14));
    }
}
BENCHMARK(BM_PointDetailRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

// The application object exists before any benchmark runs and outlives them all.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
