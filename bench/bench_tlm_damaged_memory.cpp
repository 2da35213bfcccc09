// The command line's peak memory on a damaged log against the same log
// undamaged: 4 KiB of zeros written over records at ten places of a 64 MB
// synthetic log of flights, each a stretch the reader skips inside a
// session's records. The reading and a pass over every record's time are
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

const std::string& flightLog(bool damaged) {
    static const std::string plain =
        bench::cachedInput("veltrana-bench-damaged-memory-plain.tlm", [](const std::string& out) {
            synth::SyntheticFlightOptions options;
            options.targetBytes = kLogBytes;
            synth::writeFlightLog(out, options);
        });
    static const std::string zeroed =
        bench::cachedInput("veltrana-bench-damaged-memory-zeroed.tlm", [](const std::string& out) {
            std::ifstream in(plain, std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Spread over the log, off any block's or record's boundary.
            const std::size_t step = bytes.size() / (kDamagedPlaces + 1);
            for (int k = 1; k <= kDamagedPlaces; ++k) {
                const std::size_t at = step * static_cast<std::size_t>(k) + 12'345;
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kDamageBytes, std::uint8_t{0});
            }
            synth::writeBytes(out, bytes);
        });
    return damaged ? zeroed : plain;
}

void BM_CommandLineReadingPeak(benchmark::State& state) {
    const std::string& path = flightLog(state.range(0) != 0);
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
BENCHMARK(BM_CommandLineReadingPeak)->ArgName("damaged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
