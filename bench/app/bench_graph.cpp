/*
 * Times the stages of drawing a graph: rebuilding the points from a parsed log, replotting the
 * chart, stepping the zoom and rendering a PNG. The rebuild and export cases share one synthetic
 * hour-long log, while the replot and zoom cases make their points by hand and need no parser.
 * Each case does its setup before the timed loop, so parsing and the first rebuild or input
 * hand-over stay out of the figures.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "Core/Configuration/OutputLogger.hpp"
#include "GraphChartView.hpp"
#include "GraphImageExport.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/graph/GraphController.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// 1 M points in four series, handed to the chart as they are.
GraphChartInputs graphBenchMillionPoints()
{
    GraphChartInputs inputs;
    const char* names[] = {"Altitude", "Speed", "Current", "Voltage"};
    constexpr int perSeries = 250'000;
    inputs.graphPoints.reserve(4 * perSeries);
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < perSeries; ++i) {
            // Points lie 0.01 apart in x. The sine's period differs per series, and i % 7 adds a
            // small sawtooth, so neighbouring points differ and the lines are not smooth.
            const double t = i * 0.01;
            inputs.graphPoints.push_back(
                {GraphPoint::nextId(), t, 50.0 + 40.0 * std::sin(t / (10.0 + s)) + (i % 7), names[s], "synced"});
        }
    for (int s = 0; s < 4; ++s) inputs.colorDomains.push_back(names[s]);
    inputs.colorRanges = {Qt::blue, Qt::red, Qt::green, QColor("#FFA500")};
    inputs.scaleGroups = {"synced"};
    inputs.xAxisLabel = "Time";
    inputs.yAxisLabel = "Value";
    // The last point is at 249,999 * 0.01 = 2499.99. Setting the visible end to the same value
    // keeps the whole series in view during the replot.
    inputs.xAxisMax = inputs.visibleXMax = (perSeries - 1) * 0.01;
    inputs.sessionDuration = inputs.xAxisMax;
    inputs.formatTime = [](double t) { return QString::number(t, 'f', 0); };
    return inputs;
}

void BM_ReplotMillionPointsFourSeries(benchmark::State& state)
{
    GraphChartView chart;
    chart.resize(1200, 700);
    chart.setInputs(graphBenchMillionPoints());
    // One replot before the loop keeps first-time work out of the measurement.
    chart.replot(QCustomPlot::rpImmediateRefresh);
    for (auto _ : state) chart.replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_ReplotMillionPointsFourSeries)->Unit(benchmark::kMillisecond);




// One flight of an hour in a synthetic log, opened once per process.
std::shared_ptr<TLMParserWrapper> graphBenchHourLog()
{
    // The static initialiser runs on the first call only, so later cases reuse the parsed log. The
    // file itself outlives the process: changed options take effect only once the old file is
    // removed from the temporary directory.
    static std::shared_ptr<TLMParserWrapper> parser = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "veltrana_bench_graph_hour.tlm").string();
        synth::SyntheticFlightOptions options;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 60.0}};
        if (!std::filesystem::exists(path)) synth::writeFlightLog(path, options);
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        auto tlm = std::make_shared<TLMParser>(logger);
        tlm->parseFile(path);
        return std::make_shared<TLMParserWrapper>(tlm);
    }();
    return parser;
}

GraphInputs graphBenchSixParameters()
{
    GraphInputs inputs;
    inputs.isParsed = true;
    inputs.parser = graphBenchHourLog();
    inputs.session = 1;
    inputs.trimEnabled = false;
    GraphSet set{"six", "Six", "timestamp_time", {}};
    const char* names[] = {"gps_altitude", "barometer_altitude", "gps_speed", "esc_current", "esc_voltage", "esc_rpm"};
    for (int i = 0; i < 6; ++i) {
        // Appended rather than `"p" + std::to_string(i)`: GCC 12 at -O3
        // sees that insert-at-front of a short known string as an
        // overlapping copy (-Wrestrict) where there is none.
        std::string id = "p";
        id += std::to_string(i);
        // The ids run from p0 to p5, and the last value is true for the two altitudes only (i = 0
        // and 1).
        set.yAxisParameters.push_back({id, names[i], "#FF0000", true, i < 2});
    }
    inputs.graphSets = {set};
    return inputs;
}

void graphBenchRebuild(GraphController& controller)
{
    // The build can still be running when this returns, so events are pumped until isBuilding
    // clears. A timed call therefore covers the rebuild to its end, not just its start.
    controller.rebuildGraph();
    while (controller.state().isBuilding) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

void graphBenchRebuildLoop(benchmark::State& state, bool cached)
{
    GraphController controller;
    controller.setInputs(graphBenchSixParameters());
    // This untimed rebuild lets the cached case start with the cache already filled, and gives the
    // check below points to count.
    graphBenchRebuild(controller);
    // An error set before the loop makes the loop run no iterations, so an empty graph is reported
    // as a failure instead of a very fast rebuild.
    if (controller.state().graphPoints.empty()) state.SkipWithError("the synthetic session gave no points");
    for (auto _ : state) {
        // Clearing happens inside the timed loop, so its cost counts towards the uncached case.
        if (!cached) controller.clearProviderCache();
        graphBenchRebuild(controller);
    }
    state.counters["points"] = static_cast<double>(controller.state().graphPoints.size());
}

void BM_RebuildHourSixParametersBuildingProvider(benchmark::State& state) { graphBenchRebuildLoop(state, false); }
BENCHMARK(BM_RebuildHourSixParametersBuildingProvider)->Unit(benchmark::kMillisecond);

void BM_RebuildHourSixParametersCachedProvider(benchmark::State& state) { graphBenchRebuildLoop(state, true); }
BENCHMARK(BM_RebuildHourSixParametersCachedProvider)->Unit(benchmark::kMillisecond);

void BM_PngExportHourSixParameters(benchmark::State& state)
{
    GraphController controller;
    controller.setInputs(graphBenchSixParameters());
    graphBenchRebuild(controller);
    // The picture is made once from the finished state; the loop times rendering alone.
    const GraphExportPicture picture = makeGraphExportPicture(controller.state(), QStringLiteral("Six"), 1);
    for (auto _ : state) benchmark::DoNotOptimize(renderGraphExportPng(picture));
}
BENCHMARK(BM_PngExportHourSixParameters)->Unit(benchmark::kMillisecond);


// A zoom step of the page over its largest rebuild: 1999 buckets of six
// parameters, the window changed and the chart redrawn.
void BM_ZoomFrameLargestRebuild(benchmark::State& state)
{
    GraphPageState page;
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    for (int s = 0; s < 6; ++s) {
        page.cachedColorDomains.push_back(names[s]);
        // The values go from 0, 0, 255 at s = 0 to 200, 0, 55 at s = 5, giving six different
        // colours within 0 to 255.
        page.cachedColorRanges.push_back({40 * s, 0, 255 - 40 * s, 255});
        for (int i = 0; i < 1999; ++i)
            page.graphPoints.push_back({GraphPoint::nextId(), i * 2.0, 50 + 30 * std::sin(i / (20.0 + s)), names[s],
                                        "synced"});
    }
    page.cachedScaleGroups = {"synced"};
    // The last bucket has index 1998 and buckets are 2.0 apart, so the axis ends at 3996.
    page.xAxisMax = page.visibleXMax = 1998 * 2.0;
    GraphChartView chart;
    chart.resize(1200, 700);
    chart.setInputs(graphChartInputs(page));
    bool in = true;
    for (auto _ : state) {
        const GraphXWindow next = graphZoomed({page.xAxisMin, page.xAxisMax, page.visibleXMin, page.visibleXMax},
                                              in ? 0.5 : 2.0, std::nullopt);
        // Turns the zoom round once the window is 2 wide or less, or back at full width, so any
        // number of iterations keeps moving. If each step halves the window, 3996 gets there after
        // 11 steps (3996 / 2048 is about 1.95).
        if (next.visibleXMax - next.visibleXMin <= 2 || next.visibleXMax - next.visibleXMin >= page.xAxisMax) in = !in;
        page.visibleXMin = next.visibleXMin;
        page.visibleXMax = next.visibleXMax;
        // The inputs are made again from all 11,994 points at each step, so the frame time
        // includes that conversion as well as the drawing.
        chart.setInputs(graphChartInputs(page));
        chart.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_ZoomFrameLargestRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
