// The command line's peak memory on a damaged log against the same log
// undamaged: 4 KiB of zeros written over records at ten places of a 64 MB
// synthetic log of flights, each a stretch the reader skips inside a
// session's records; and 70,000 zeros of a failed copy put in at ten places,
// filler the reader steps over. The reading and a pass over every record's time are
// measured together, as the command line's report and exports read them.
// Both logs are read through a few blocks of the file ("left_in_file" 1):
// "peak_mb", what a reading adds to the memory the process holds, stays
// near the undamaged log's, a small fraction of "log_mb", never near it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "CLI/LogOpening.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

namespace {

constexpr std::uint64_t kLogBytes = std::uint64_t{64} << 20;
constexpr int kDamagedPlaces = 10;
constexpr std::size_t kDamageBytes = 4096;
constexpr std::size_t kFillerBytes = 70'000;

enum Damage { kUndamaged = 0, kZeroedBlocks = 1, kFillerPutIn = 2 };

// Each damage at ten places spread over the log, off any block's or
// record's boundary.
std::size_t damagedPlace(std::size_t size, int k) {
    return size / (kDamagedPlaces + 1) * static_cast<std::size_t>(k) + 12'345;
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string& flightLog(int damage) {
    static const std::string plain =
        bench::cachedInput("veltrana-bench-damaged-memory-plain.tlm", [](const std::string& out) {
            synth::SyntheticFlightOptions options;
            options.targetBytes = kLogBytes;
            synth::writeFlightLog(out, options);
        });
    static const std::string zeroed =
        bench::cachedInput("veltrana-bench-damaged-memory-zeroed.tlm", [](const std::string& out) {
            std::vector<std::uint8_t> bytes = fileBytes(plain);
            for (int k = 1; k <= kDamagedPlaces; ++k) {
                const auto at = static_cast<std::ptrdiff_t>(damagedPlace(bytes.size(), k));
                std::fill_n(bytes.begin() + at, kDamageBytes, std::uint8_t{0});
            }
            synth::writeBytes(out, bytes);
        });
    static const std::string filled =
        bench::cachedInput("veltrana-bench-damaged-memory-filled.tlm", [](const std::string& out) {
            std::vector<std::uint8_t> bytes = fileBytes(plain);
            // From the last place back, so that the places before stay put.
            const std::size_t size = bytes.size();
            for (int k = kDamagedPlaces; k >= 1; --k) {
                const auto at = static_cast<std::ptrdiff_t>(damagedPlace(size, k));
                bytes.insert(bytes.begin() + at, kFillerBytes, std::uint8_t{0});
            }
            synth::writeBytes(out, bytes);
        });
    return damage == kFillerPutIn ? filled : damage == kZeroedBlocks ? zeroed : plain;
}

void BM_CommandLineReadingPeak(benchmark::State& state) {
    const std::string& path = flightLog(static_cast<int>(state.range(0)));
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    // The reading threads' blocks are made once, by a first reading.
    const auto first = cli::openTLMLog(path, logger, nullptr);
    const auto& wrapper = dynamic_cast<const TLMParserWrapper&>(*first);
    state.counters["left_in_file"] = wrapper.unwrapParser()->bytesLeftInFile() ? 1 : 0;
    state.counters["sessions"] = static_cast<double>(first->sessions().size());
    double worstPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long long baseline = bench::procStatusBytes("VmRSS");
        bench::resetPeakRss();
        state.ResumeTiming();
        {
            const auto log = cli::openTLMLog(path, logger, nullptr);
            std::uint64_t ticks = 0;
            for (const TelemetrySessionProtocol* session : log->sessions()) {
                for (const RecordView record : log->getSessionRecords(session->sessionNumber())) {
                    ticks += record.timestamp();
                }
            }
            benchmark::DoNotOptimize(ticks);
            state.PauseTiming();
            worstPeak = std::max(worstPeak, static_cast<double>(bench::procStatusBytes("VmHWM") - baseline));
            state.ResumeTiming();
        }
    }
    const auto fileSize = static_cast<double>(std::filesystem::file_size(path));
    state.counters["peak_mb"] = worstPeak / (1 << 20);
    state.counters["log_mb"] = fileSize / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileSize));
}
// 0 undamaged, 1 zeroed blocks, 2 filler put in.
BENCHMARK(BM_CommandLineReadingPeak)
    ->ArgName("damage")
    ->Arg(kUndamaged)
    ->Arg(kZeroedBlocks)
    ->Arg(kFillerPutIn)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
