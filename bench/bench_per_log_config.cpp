// Loading a per-log configuration with many sessions: the goal is that a
// file of 100,000 sessions loads in under a second, both through the
// configuration manager and through the command line's decode-and-merge
// road (`setUpLog`).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CLI/CliConfiguration.hpp"
#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"

using namespace veltrana;

namespace {

const std::filesystem::path& benchPerLogFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / "veltrana-bench-per-log";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return folder;
}

// <n> sessions in the layout the template generator writes.
std::string benchPerLogFile(std::int64_t sessions) {
    const std::string path = (benchPerLogFolder() / ("log" + std::to_string(sessions) + ".json")).string();
    if (!std::filesystem::exists(path)) {
        std::ofstream(path, std::ios::binary) << ConfigurationFiles::builtInTCFText(sessions);
    }
    return path;
}

void BM_LoadPerLogConfiguration(benchmark::State& state) {
    const std::string path = benchPerLogFile(state.range(0));
    for (auto _ : state) {
        ConfigurationManager manager;
        manager.loadConfiguration(path);
        benchmark::DoNotOptimize(manager.config());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadPerLogConfiguration)->Arg(10'000)->Arg(40'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_CommandLineSetUpWithPerLogFile(benchmark::State& state) {
    const std::string path = benchPerLogFile(state.range(0));
    InputHandler input;
    input.tlmConfigPath = path;
    const cli::CliConfiguration configuration(input);
    const std::string log = (benchPerLogFolder() / "absent.tlm").string();
    for (auto _ : state) {
        std::optional<cli::LogSetup> setup = configuration.setUpLog(log);
        if (!setup) state.SkipWithError("the per-log file did not load");
        benchmark::DoNotOptimize(setup);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommandLineSetUpWithPerLogFile)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
