// Grid cells through the parameter registry: a million extractions (text and
// number) over the fields of a synthetic flight log's records, reported as
// cells per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "Core/Metadata/MetadataValueExtractor.hpp"
#include "Core/Payloads/PayloadFields.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;

namespace {

constexpr std::size_t kCells = 1'000'000;

// Owns nothing: the payload pointer aims into the grid's own `payloads`, and the two views borrow
// their text, so a cell is usable only while those live.
struct Cell {
    const SensorPayload* payload;
    std::string_view sensor;
    std::string_view field;
};

// `payloads` must be complete before the first cell is made, since a later push_back could move
// the elements and leave the cells' pointers dangling.
struct Grid {
    std::vector<SensorPayload> payloads;
    std::vector<Cell> cells;
};

// Every field of every decoded record, in log order, repeated up to a million cells.
const Grid& grid() {
    // Built once, on the first call, and shared by both benchmarks; they call `grid()` ahead of
    // their timing loops, so writing and parsing the log is not measured.
    static const std::unique_ptr<Grid> g = [] {
        auto out = std::make_unique<Grid>();
        const std::string path = (std::filesystem::temp_directory_path() / "veltrana-bench-metadata.tlm").string();
        synth::SyntheticFlightOptions options;
        options.seed = 11;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 5.0, false, "Bench"}};
        options.targetBytes = 400'000;
        synth::writeFlightLog(path, options);
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        TLMParser parser(logger);
        parser.parseFile(path);
        // The decoding below runs after the file is gone from its path, so it has to work from
        // what the parser already holds.
        std::filesystem::remove(path);
        for (const TLMRecord& record : parser.records()) {
            // Records that give no payload are skipped and add no cells.
            if (std::optional<SensorPayload> p = parser.parseSensorData(record)) out->payloads.push_back(std::move(*p));
        }
        std::vector<Cell> row;
        for (const SensorPayload& p : out->payloads) {
            std::string_view sensor = sensorTypeConfigName(asSensorData(p).sensorType());
            for (const PayloadField& f : payloadFields(p)) {
                if (f.name != "sensorType") row.push_back({&p, sensor, f.name});
            }
        }
        out->cells.reserve(kCells);
        // Without the check for an empty row, a log with no decoded fields would loop here
        // forever.
        while (out->cells.size() < kCells && !row.empty()) {
            for (const Cell& c : row) {
                // Cuts the last repeat short: a row of 300,000 cells goes in three times whole,
                // then its first 100,000.
                if (out->cells.size() == kCells) break;
                out->cells.push_back(c);
            }
        }
        return out;
    }();
    return *g;
}

void BM_ExtractMillionCellTexts(benchmark::State& state) {
    const Grid& g = grid();
    MetadataValueExtractor extractor(ParameterRegistryManager::engineShared());
    const ExtractionContext context{14, std::nullopt};
    for (auto _ : state) {
        for (const Cell& c : g.cells) {
            std::string text = extractor.extractValue(*c.payload, c.sensor, c.field, &context);
            benchmark::DoNotOptimize(text);
        }
    }
    // Three iterations over the full grid count as 3,000,000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g.cells.size()));
}
BENCHMARK(BM_ExtractMillionCellTexts)->Unit(benchmark::kMillisecond);

// Same cells and context as the text benchmark, so the two rates compare directly; a cell without
// a number still counts as an item.
void BM_ExtractMillionCellNumbers(benchmark::State& state) {
    const Grid& g = grid();
    MetadataValueExtractor extractor(ParameterRegistryManager::engineShared());
    const ExtractionContext context{14, std::nullopt};
    for (auto _ : state) {
        for (const Cell& c : g.cells) {
            std::optional<double> value = extractor.extractNumericValue(*c.payload, c.sensor, c.field, &context);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g.cells.size()));
}
BENCHMARK(BM_ExtractMillionCellNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
