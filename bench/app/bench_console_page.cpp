// The console page while a long run logs: every line reaches the page by
// itself, so 100,000 lines must cost about 100,000 single appends, not a
// re-layout of the whole text per line.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "ConsolePage.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace {

void BM_ConsolePageAppendsLines(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        veltrana::app::TelemetryViewModel viewModel;
        veltrana::app::ConsolePageView page(viewModel, {});
        page.resize(900, 600);
        page.show();
        veltrana::app::ConsoleLogger& console = *viewModel.consoleLogger();
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i) {
            console.log(QStringLiteral("Session %1: ESC RPM 1428, Voltage 11.80V, Current 23.4A").arg(i),
                        veltrana::LogCategory::info);
        }
        QApplication::processEvents();
        state.PauseTiming();
        page.hide();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ConsolePageAppendsLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
