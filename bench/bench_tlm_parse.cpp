// Reading a 100 MB synthetic log: parseFile against one plain read of the same
// file, and the peak memory of a parse as a multiple of the file size; the
// command line's reading with and without its closing check of the bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.hpp"
#include "CLI/LogOpening.hpp"
#include "Parsers/LogIdentity.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

namespace {

const std::string& input() {
    static const std::string path = bench::cachedInput("veltrana-bench-parse-100mb.tlm", [](const std::string& out) {
        std::mt19937 rng(42);
        std::vector<synth::SynthSession> sessions(4);
        const std::size_t perSession = 100'000'000 / 20 / sessions.size();
        const std::uint8_t sensors[] = {0x20, 0x40, 0x16, 0x17, 0x7E, 0x7F, 0x14};
        for (std::size_t s = 0; s < sessions.size(); ++s) {
            sessions[s].modelName = "Bench " + std::to_string(s + 1);
            sessions[s].records.reserve(perSession);
            sessions[s].records.push_back(synth::sessionStartRecord(0));
            for (std::size_t i = 1; i < perSession; ++i) {
                synth::SynthRecord r;
                r.timestamp = static_cast<std::uint32_t>(i / 4);
                r.sensorID = sensors[rng() % 7];
                for (auto& b : r.payload) b = static_cast<std::uint8_t>(rng() & 0x7F);
                sessions[s].records.push_back(r);
            }
        }
        synth::writeTLM(out, sessions);
    });
    return path;
}

void BM_ReadFileIntoMemory(benchmark::State& state) {
    const std::string& path = input();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
        benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), f));
        std::fclose(f);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond);

// Parses the log at `path` once per iteration, each in a fresh reader, and
// gives the highest peak of resident memory one parse added.
double timedParses(benchmark::State& state, const std::string& path) {
    double worstPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        const long long baseline = bench::procStatusBytes("VmRSS");
        bench::resetPeakRss();
        state.ResumeTiming();
        {
            TLMParser parser(logger);
            parser.parseFile(path);
            benchmark::DoNotOptimize(parser.totalRecordCount());
            state.PauseTiming();
            worstPeak = std::max(worstPeak, static_cast<double>(bench::procStatusBytes("VmHWM") - baseline));
            state.ResumeTiming();
        }
    }
    return worstPeak;
}

void BM_ParseFile(benchmark::State& state) {
    const std::string& path = input();
    const double fileSize = static_cast<double>(std::filesystem::file_size(path));
    state.counters["peak_mem_over_file_size"] = timedParses(state, path) / fileSize;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileSize));
}
BENCHMARK(BM_ParseFile)->Unit(benchmark::kMillisecond);

// Back-to-back header groups without an end of headers (a main header and
// one supplemental block, 72 bytes, as empty power-ups or a corrupt card
// leave them), at several counts: the time per group and the peak memory
// over the file's size stay flat as the count grows.
const std::string& backToBackHeaders(int groups) {
    static std::map<int, std::string> paths;
    auto found = paths.find(groups);
    if (found != paths.end()) return found->second;
    const std::string name = "veltrana-bench-header-groups-" + std::to_string(groups) + ".tlm";
    return paths[groups] = bench::cachedInput(name, [groups](const std::string& out) {
        synth::SynthSession group;
        group.modelName = "Omega";
        group.endOfHeaders = false;
        group.supplemental = {{0x7E, 0x7E, {}}};
        const auto header = synth::mainHeaderBlock(group);
        const auto supplemental = synth::supplementalBlock(group.supplemental[0]);
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < groups; ++i) {
            bytes.insert(bytes.end(), header.begin(), header.end());
            bytes.insert(bytes.end(), supplemental.begin(), supplemental.end());
        }
        synth::writeBytes(out, bytes);
    });
}

void BM_ParseBackToBackHeaders(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    const std::string& path = backToBackHeaders(groups);
    const double fileSize = static_cast<double>(std::filesystem::file_size(path));
    const double worstPeak = timedParses(state, path);
    state.counters["ns_per_group"] =
        benchmark::Counter(static_cast<double>(groups), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.counters["peak_mem_kb"] = worstPeak / 1024.0;
    state.counters["peak_mem_over_file_size"] = worstPeak / fileSize;
}
BENCHMARK(BM_ParseBackToBackHeaders)->Arg(400)->Arg(1600)->Arg(3200)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A real-sized log followed by a sparse gigabyte of zeros: the time stays
// that of the log alone.
void BM_ParseWithZeroFilledTail(benchmark::State& state) {
    const std::string path = std::filesystem::temp_directory_path() / "veltrana-bench-zero-tail.tlm";
    synth::writeTLM(path, {synth::simpleSession("Tail", 100, 50'000)});
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + (std::uintmax_t{1} << 30));
    for (auto _ : state) {
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        TLMParser parser(logger);
        parser.parseFile(path);
        benchmark::DoNotOptimize(parser.totalRecordCount());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ParseWithZeroFilledTail)->Unit(benchmark::kMillisecond);

}  // namespace

// The command line's reading of the log (its bytes left in the file), then
// the same with the check at the end of its run that reads every byte again
// and compares it with what was first read: the difference of the two is
// what that check costs.
void onDemandReads(benchmark::State& state, bool recheck) {
    const std::string& path = input();
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    for (auto _ : state) {
        const auto log = cli::openTLMLog(path, logger, nullptr);
        benchmark::DoNotOptimize(log->sessions().size());
        if (recheck) benchmark::DoNotOptimize(cli::logChangedOnRecheck(*log));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
void BM_OnDemandParse(benchmark::State& state) { onDemandReads(state, false); }
void BM_OnDemandParseAndRecheck(benchmark::State& state) { onDemandReads(state, true); }
BENCHMARK(BM_OnDemandParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnDemandParseAndRecheck)->Unit(benchmark::kMillisecond);

// What telling whether a per-log file describes the log costs a command
// line run: the digest of the whole log.
void BM_LogIdentityRecord(benchmark::State& state) {
    const std::string& path = input();
    for (auto _ : state) benchmark::DoNotOptimize(logIdentityRecord(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LogIdentityRecord)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
