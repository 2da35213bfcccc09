// A stretch of short runs of plausible records between two logs, each run
// 63 records long and set off from the next by one stray byte and a jump
// of 5,000,000 ticks: no run is long enough to be a session's records and
// every run is long enough to be tried as one. Read as the command line
// reads a log, at two sizes of the stretch: a reading in linear time takes
// about four times as long at the larger, one that tries each run against
// the whole stretch before it takes far more.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "CLI/LogOpening.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

namespace {

constexpr int kRecordsPerRun = 63;
constexpr std::uint32_t kJumpTicks = 5'000'000;

// The runs' clock is a 32-bit one, so over the larger stretch it wraps
// now and then, as a clock read from damaged bytes does.
std::vector<std::uint8_t> craftedRuns(std::size_t bytes, std::uint32_t firstTicks) {
    std::mt19937 rng(7);
    const std::uint8_t kinds[] = {0x20, 0x40, 0x16, 0x17, 0x7E, 0x7F, 0x14};
    std::vector<std::uint8_t> out;
    out.reserve(bytes + 2048);
    // The first run goes on from the last record of the log before.
    std::uint32_t time = firstTicks;
    while (out.size() < bytes) {
        if (!out.empty()) out.push_back(0x5A);
        for (int k = 0; k < kRecordsPerRun; ++k) {
            synth::SynthRecord record;
            record.timestamp = time;
            time += 1 + rng() % 4;
            record.sensorID = kinds[rng() % std::size(kinds)];
            for (auto& b : record.payload) b = static_cast<std::uint8_t>(rng() & 0x7F);
            const auto encoded = synth::recordBytes(record);
            out.insert(out.end(), encoded.begin(), encoded.end());
        }
        time += kJumpTicks;
    }
    return out;
}

const std::string& craftedLog(int megabytes) {
    static std::map<int, std::string> paths;
    auto found = paths.find(megabytes);
    if (found != paths.end()) return found->second;
    const std::string name = "veltrana-bench-crafted-runs-" + std::to_string(megabytes) + "mb.tlm";
    return paths[megabytes] = bench::cachedInput(name, [megabytes](const std::string& out) {
        const synth::SynthSession before = synth::simpleSession("Before", 100, 2000);
        std::vector<std::uint8_t> bytes = synth::encodeTLM({before});
        const auto runs = craftedRuns(static_cast<std::size_t>(megabytes) << 20, before.records.back().timestamp + 2);
        bytes.insert(bytes.end(), runs.begin(), runs.end());
        const auto after = synth::encodeTLM({synth::simpleSession("After", 100, 2000)});
        bytes.insert(bytes.end(), after.begin(), after.end());
        synth::writeBytes(out, bytes);
    });
}

void BM_ParseCraftedRuns(benchmark::State& state) {
    const std::string& path = craftedLog(static_cast<int>(state.range(0)));
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    for (auto _ : state) {
        const auto log = cli::openTLMLog(path, logger, nullptr);
        benchmark::DoNotOptimize(log->sessions().size());
    }
    // Bytes a second alike at both sizes is linear time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ParseCraftedRuns)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
