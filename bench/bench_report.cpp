// The text session report of a 100 MB synthetic log (eight flights and two
// ground sessions, repeated up to the size) with standard output sent to
// /dev/null, in MB of log per second:
//  - everything on, as the command line prints it without a configuration;
//  - with DATA lines switched off by the configuration (header, counts and
//    summaries only: no record is decoded for a data line).
// A fresh adapter per run, so each run decodes every payload again.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "BenchSupport.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;

namespace {

struct BenchLog {
    std::shared_ptr<const TLMParser> parser;
    std::uintmax_t bytes = 0;
};

const BenchLog& reportLog() {
    static const BenchLog log = [] {
        const std::string path = bench::cachedInput("veltrana-bench-report-100M.tlm", [](const std::string& out) {
            synth::SyntheticFlightOptions options;
            options.seed = 5;
            options.sessions.clear();
            for (int i = 0; i < 8; ++i) options.sessions.push_back({synth::SessionProfile::flight, 10.0, false, "Bench"});
            for (int i = 0; i < 2; ++i) options.sessions.push_back({synth::SessionProfile::ground, 3.0, false, "Bench"});
            options.targetBytes = 100'000'000;
            synth::writeFlightLog(out, options);
        });
        auto quiet = std::make_shared<OutputLogger>();
        quiet->suppressStdout = true;
        auto parser = std::make_shared<TLMParser>(quiet);
        parser->parseFile(path);
        return BenchLog{parser, std::filesystem::file_size(path)};
    }();
    return log;
}

// Standard output goes to /dev/null while it lives.
class DiscardStdout {
public:
    DiscardStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~DiscardStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

void runReport(benchmark::State& state, const std::shared_ptr<ConfigurationManager>& manager) {
    const BenchLog& log = reportLog();
    for (auto _ : state) {
        state.PauseTiming();
        auto adapter = std::make_shared<TLMParserWrapper>(log.parser);
        auto output = std::make_shared<OutputLogger>();
        if (manager) output->setConfigurationManager(manager);
        state.ResumeTiming();
        {
            DiscardStdout discard;
            TelemetryRenderer(adapter, output, manager).printSessionDetails();
        }
        state.PauseTiming();
        adapter.reset();  // the payload cache is freed outside the timing
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.bytes));
    state.counters["records"] = static_cast<double>(log.parser->records().size());
}

void BM_ReportEverything(benchmark::State& state) { runReport(state, nullptr); }
BENCHMARK(BM_ReportEverything)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_ReportWithoutDataLines(benchmark::State& state) {
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(OrderedJson::parse(R"({"version": "1.0", "outputSettings": {"format": "text",
        "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}})"),
                                       std::nullopt);
    runReport(state, manager);
}
BENCHMARK(BM_ReportWithoutDataLines)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
