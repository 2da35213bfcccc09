/*
 * Times three stages of the telemetry grid: building its rows from a parsed log, sorting them by a
 * number column and painting the table at random scroll positions. The benchmarks share one
 * session, made on first use by writing or reusing a synthetic log, parsing it and indexing it.
 * Its inputs feed buildGridRows directly in the first two, and a GridController behind a real
 * QTableView in the third, which therefore needs a running QApplication.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "GridColumnHeader.hpp"
#include "GridTableModel.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/grid/GridController.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// One synthetic hour-long flight, every sensor on 0.1 s frames, with the
// grid's inputs for ten configured columns at 0.1 s rows.
struct GridBenchSession {
    std::shared_ptr<TLMParserWrapper> parser;
    SessionDataIndex index;
    GridInputs inputs;

    GridBenchSession()
    {
        const std::string path = (std::filesystem::temp_directory_path() / "veltrana_bench_grid_60min.tlm").string();
        synth::SyntheticFlightOptions options;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 60.0}};
        // A log left in the temporary folder by an earlier run is used as it is, so a change to
        // the options takes effect once that file is deleted.
        if (!std::filesystem::exists(path)) synth::writeFlightLog(path, options);
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        auto tlm = std::make_shared<TLMParser>(logger);
        tlm->parseFile(path);
        parser = std::make_shared<TLMParserWrapper>(tlm);
        ConsoleLogger console;
        index = buildSessionDataIndex(*parser, console);

        inputs.isParsed = true;
        inputs.parser = parser;
        inputs.configManager = std::make_shared<ConfigurationManager>();
        // The log holds a single flight, so the session list, the sensors and the home position
        // must all name session 1.
        inputs.sessionNumbers = {1};
        inputs.session = 1;
        // In hundredths of a second: 10 gives the 0.1 s rows, about 36,000 of them for the hour.
        inputs.bucketCS = 10;
        inputs.trimEnabled = false;
        inputs.sensors = index.at(1);
        inputs.home = findHomePosition(*parser, index, 1);
        inputs.registry = ParameterRegistryManager::applicationShared();
        const std::pair<const char*, const char*> columns[] = {
            {"ESC", "current"},        {"ESC", "voltage"},         {"ESC", "RPM"},
            {"GPS_LOC", "altitude"},   {"GPS_LOC", "latitude"},    {"GPS_STATS", "speed"},
            {"VARIO_ALTIMETER", "altitude"}, {"STANDARD_TELEM", "voltage"}, {"RX_TELEM", "rxVoltage"},
            {"COMPUTED", "gpsHeadingToModel"}};
        for (const auto& [sensor, field] : columns) {
            GridColumnSpec column;
            column.sensorName = sensor;
            column.fieldName = field;
            // Sensor and field joined by a dot, as in "ESC.current"; the sort benchmark names its
            // column by this id.
            column.id = column.sensorName + QLatin1Char('.') + column.fieldName;
            column.displayName = column.id;
            column.enabled = true;
            inputs.columns.push_back(column);
        }
    }
};

GridBenchSession& gridBenchSession()
{
    // Built at the first call and kept until the program ends, so the parsing happens once, ahead
    // of the caller's timed loop.
    static GridBenchSession session;
    return session;
}

void BM_GridRebuildOneHourTenColumns(benchmark::State& state)
{
    GridBenchSession& session = gridBenchSession();
    std::size_t rows = 0;
    for (auto _ : state) {
        // The rows are freed at the end of each pass, so the time covers their release as well as
        // the build.
        auto built = buildGridRows(session.inputs);
        rows = built.size();
        benchmark::DoNotOptimize(built);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_GridRebuildOneHourTenColumns)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GridSortByNumberColumn(benchmark::State& state)
{
    // Kept unsorted as the source for every pass; sorting the same vector again would time rows
    // already in order.
    const std::vector<DataRow> built = buildGridRows(gridBenchSession().inputs);
    std::vector<DataRow> rows;
    for (auto _ : state) {
        // Copying the rows in (and freeing the last sorted ones) is not the sort.
        state.PauseTiming();
        rows = built;
        state.ResumeTiming();
        sortGridRows(rows, QStringLiteral("ESC.current"), true);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(built.size());
}
BENCHMARK(BM_GridSortByNumberColumn)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridViewportPaintAtRandomScroll(benchmark::State& state)
{
    GridController controller;
    controller.setInputs(gridBenchSession().inputs);
    // The controller needs its inputs before it can build rows, and both come before the table
    // model is loaded from it.
    controller.rebuildDataRows();
    QTableView table;
    auto* header = new GridColumnHeader(&table);
    table.setHorizontalHeader(header);
    GridTableModel model(controller);
    model.reload(controller.gridColumns());
    table.setModel(&model);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + 12);
    table.resize(1400, 900);
    table.show();
    // Lets the shown table finish its layout, since the viewport size and the scroll bar's range
    // are read from it below.
    QApplication::processEvents();
    // A fixed seed repeats the same scroll positions from run to run, which keeps the timings
    // comparable.
    std::mt19937 random(3);
    QPixmap frame(table.viewport()->size());
    for (auto _ : state) {
        QScrollBar* bar = table.verticalScrollBar();
        bar->setValue(std::uniform_int_distribution<int>(bar->minimum(), bar->maximum())(random));
        // Paints into the pixmap within the call instead of waiting for a paint event, so the
        // whole paint falls inside the timed pass.
        table.viewport()->render(&frame);
    }
    state.counters["rows"] = static_cast<double>(controller.rows().size());
}
BENCHMARK(BM_GridViewportPaintAtRandomScroll)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
