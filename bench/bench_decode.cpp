// Decoding payloads: every record of a synthetic two-hour log of realistic
// flights (ESC, variometer, GPS, receiver telemetry), reported as records per
// second. Also the cost of a description and of reading a field by name.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "Core/Payloads/PayloadFields.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;

namespace {

const TLMParser& parsedLog() {
    static const std::unique_ptr<TLMParser> parser = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "veltrana-bench-decode.tlm").string();
        synth::SyntheticFlightOptions options;
        options.seed = 7;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 20.0, false, "Bench"}};
        options.targetBytes = 4'600'000;  // about two hours of flights, 230 000 records
        synth::writeFlightLog(path, options);
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        auto p = std::make_unique<TLMParser>(logger);
        p->parseFile(path);
        std::filesystem::remove(path);
        return p;
    }();
    return *parser;
}

void BM_DecodeEveryRecord(benchmark::State& state) {
    const TLMParser& parser = parsedLog();
    for (auto _ : state) {
        for (const TLMRecord& record : parser.records()) {
            std::optional<SensorPayload> payload = parser.parseSensorData(record);
            benchmark::DoNotOptimize(payload);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * parser.records().size()));
}
BENCHMARK(BM_DecodeEveryRecord)->Unit(benchmark::kMillisecond);

void BM_DecodeAndDescribeEveryRecord(benchmark::State& state) {
    const TLMParser& parser = parsedLog();
    for (auto _ : state) {
        for (const TLMRecord& record : parser.records()) {
            if (std::optional<SensorPayload> payload = parser.parseSensorData(record)) {
                std::string text = asSensorData(*payload).description();
                benchmark::DoNotOptimize(text);
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * parser.records().size()));
}
BENCHMARK(BM_DecodeAndDescribeEveryRecord)->Unit(benchmark::kMillisecond);

// Reading one field by name from every decoded payload, as a grid column does.
void BM_FindFieldByName(benchmark::State& state) {
    const TLMParser& parser = parsedLog();
    std::vector<SensorPayload> payloads;
    for (const TLMRecord& record : parser.records()) {
        if (std::optional<SensorPayload> p = parser.parseSensorData(record)) payloads.push_back(std::move(*p));
    }
    for (auto _ : state) {
        for (const SensorPayload& p : payloads) {
            std::optional<FieldValue> v = findField(p, "voltage");
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * payloads.size()));
}
BENCHMARK(BM_FindFieldByName)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
