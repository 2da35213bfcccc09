// The TLM adapter and the two state providers on synthetic logs:
//  - decoding every record of a 100 MB log through the adapter, with a cold
//    cache (a fresh adapter per run) and a warm one, on 1 and 4 threads
//    (the records split into contiguous shares), in records per second;
//  - building each provider over a one-hour session at 0.1 s, 1 s and 2 s
//    buckets, and looking up the state of every bucket.
// Memory is reported as counters: "peakMB" is the process's peak resident
// size during the run; "heapMB" the heap the adapter's cache or the provider
// holds once built (heap in use after minus before, so memory the allocator
// reuses from an earlier run is still counted).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;

namespace {

constexpr double kMB = 1024.0 * 1024.0;

long long heapInUse() {
    struct mallinfo2 info = ::mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

std::shared_ptr<const TLMParser> parse(const std::string& path) {
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(logger);
    parser->parseFile(path);
    return parser;
}

std::shared_ptr<const TLMParser> largeLog() {
    static const std::shared_ptr<const TLMParser> parser = [] {
        const std::string path = bench::cachedInput("veltrana-bench-state-100M.tlm", [](const std::string& out) {
            synth::SyntheticFlightOptions options;
            options.seed = 21;
            options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 30.0, false, "Bench"}};
            options.targetBytes = 100'000'000;
            synth::writeFlightLog(out, options);
        });
        return parse(path);
    }();
    return parser;
}

std::shared_ptr<const TLMParser> hourLog() {
    static const std::shared_ptr<const TLMParser> parser = [] {
        const std::string path = bench::cachedInput("veltrana-bench-state-1h.tlm", [](const std::string& out) {
            synth::SyntheticFlightOptions options;
            options.seed = 22;
            options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 60.0, false, "Hour"}};
            synth::writeFlightLog(out, options);
        });
        return parse(path);
    }();
    return parser;
}

// Every record of the log, as the interfaces hand them out.
std::vector<RecordView> allRecords(const TLMParserWrapper& wrapper) {
    std::vector<RecordView> records;
    for (const TelemetrySessionProtocol* session : wrapper.sessions()) {
        SessionRecords part = wrapper.getSessionRecords(session->sessionNumber());
        records.insert(records.end(), part.begin(), part.end());
    }
    return records;
}

void decodeAll(const TLMParserWrapper& wrapper, const SessionRecords& records,
               int threadCount) {
    auto work = [&](std::size_t first, std::size_t last) {
        std::size_t decoded = 0;
        for (std::size_t i = first; i < last; ++i) decoded += wrapper.parseSensorData(*records[i]) ? 1 : 0;
        benchmark::DoNotOptimize(decoded);
    };
    if (threadCount == 1) {
        work(0, records.size());
        return;
    }
    std::vector<std::thread> threads;
    const std::size_t share = (records.size() + threadCount - 1) / threadCount;
    for (int t = 0; t < threadCount; ++t) {
        const std::size_t first = std::min(records.size(), share * t);
        threads.emplace_back(work, first, std::min(records.size(), first + share));
    }
    for (std::thread& thread : threads) thread.join();
}

void BM_AdapterDecodeColdCache(benchmark::State& state) {
    const int threadCount = static_cast<int>(state.range(0));
    std::shared_ptr<const TLMParser> parser = largeLog();
    std::vector<RecordView> records = allRecords(TLMParserWrapper(parser));
    long long heap = 0;
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long long before = heapInUse();
        bench::resetPeakRss();
        auto wrapper = std::make_shared<TLMParserWrapper>(parser);
        state.ResumeTiming();
        decodeAll(*wrapper, records, threadCount);
        state.PauseTiming();
        peak = bench::procStatusBytes("VmHWM");
        heap = heapInUse() - before;
        wrapper.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
    state.counters["records"] = static_cast<double>(records.size());
    state.counters["peakMB"] = static_cast<double>(peak) / kMB;
    state.counters["heapMB"] = static_cast<double>(heap) / kMB;
}
BENCHMARK(BM_AdapterDecodeColdCache)->Arg(1)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdapterDecodeWarmCache(benchmark::State& state) {
    const int threadCount = static_cast<int>(state.range(0));
    std::shared_ptr<const TLMParser> parser = largeLog();
    auto wrapper = std::make_shared<TLMParserWrapper>(parser);
    std::vector<RecordView> records = allRecords(*wrapper);
    decodeAll(*wrapper, records, 4);
    for (auto _ : state) decodeAll(*wrapper, records, threadCount);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
    state.counters["records"] = static_cast<double>(records.size());
    state.counters["peakMB"] = static_cast<double>(bench::procStatusBytes("VmHWM")) / kMB;
}
BENCHMARK(BM_AdapterDecodeWarmCache)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain reader without the adapter, for comparison.
void BM_ReaderDecodeNoCache(benchmark::State& state) {
    std::shared_ptr<const TLMParser> parser = largeLog();
    for (auto _ : state) {
        std::size_t decoded = 0;
        for (const TLMRecord& record : parser->records()) decoded += parser->parseSensorData(record) ? 1 : 0;
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * parser->records().size()));
}
BENCHMARK(BM_ReaderDecodeNoCache)->Iterations(3)->Unit(benchmark::kMillisecond);

// The session provider prints its timing lines; keep them out of the report.
class SilenceStdout {
public:
    SilenceStdout() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~SilenceStdout() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

enum class ProviderKind { session, column };

std::unique_ptr<TelemetryStateProvider> build(TLMParserWrapper& wrapper, ProviderKind kind, double bucket) {
    if (kind == ProviderKind::column) return makeColumnOrientedStateProvider(wrapper, 1, bucket, std::nullopt);
    SilenceStdout quiet;
    return makeStateProvider(wrapper, 1, bucket, std::nullopt);
}

// Building over a fresh adapter (cold: the build decodes the session) or
// over one whose cache already holds the session (warm: the build only
// folds). Second argument: 0 cold, 1 warm. heapMB is the provider's own heap
// in the warm case, the provider's and the cache's together in the cold one.
template <ProviderKind kKind>
void BM_BuildProvider(benchmark::State& state) {
    const double bucket = static_cast<double>(state.range(0)) / 10.0;
    const bool warm = state.range(1) != 0;
    std::shared_ptr<const TLMParser> parser = hourLog();
    std::size_t buckets = 0;
    long long heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto wrapper = std::make_shared<TLMParserWrapper>(parser);
        if (warm) decodeAll(*wrapper, wrapper->getSessionRecords(1), 1);
        const long long before = heapInUse();
        state.ResumeTiming();
        std::unique_ptr<TelemetryStateProvider> provider = build(*wrapper, kKind, bucket);
        state.PauseTiming();
        heap = heapInUse() - before;
        buckets = provider->getStateTimestamps().size();
        provider.reset();
        wrapper.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(parser->getRecords(1).size());
    state.counters["buckets"] = static_cast<double>(buckets);
    state.counters["heapMB"] = static_cast<double>(heap) / kMB;
}
BENCHMARK_TEMPLATE(BM_BuildProvider, ProviderKind::session)
    ->ArgsProduct({{1, 10, 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BuildProvider, ProviderKind::column)
    ->ArgsProduct({{1, 10, 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

template <ProviderKind kKind>
void BM_StateOfEveryBucket(benchmark::State& state) {
    const double bucket = static_cast<double>(state.range(0)) / 10.0;
    auto wrapper = std::make_shared<TLMParserWrapper>(hourLog());
    std::unique_ptr<TelemetryStateProvider> provider = build(*wrapper, kKind, bucket);
    const std::vector<double> times = provider->getStateTimestamps();
    for (auto _ : state) {
        for (double t : times) {
            TelemetryState s = provider->getState(t);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * times.size()));
    state.counters["buckets"] = static_cast<double>(times.size());
    state.counters["stateBytes"] = static_cast<double>(sizeof(TelemetryState));
}
BENCHMARK_TEMPLATE(BM_StateOfEveryBucket, ProviderKind::session)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_StateOfEveryBucket, ProviderKind::column)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
