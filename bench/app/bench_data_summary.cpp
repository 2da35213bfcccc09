// The Data Summary page on a one-hour session: opening a sensor must stay
// within a frame (16 ms) however long the session is, since the page keeps
// the summary it decoded instead of decoding the session on every redraw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <filesystem>

#include "DataSummaryPageView.hpp"
#include "SessionSummaryTableView.hpp"
#include "synth/SyntheticFlight.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

QString dataSummaryBenchLog()
{
    const std::string path = (std::filesystem::temp_directory_path() / "veltrana_bench_data_summary_1h.tlm").string();
    if (!std::filesystem::exists(path)) {
        synth::SyntheticFlightOptions options;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 60.0}};
        synth::writeFlightLog(path, options);
    }
    return QString::fromStdString(path);
}

// The view model with the hour read through its own steps.
struct DataSummaryBenchModel {
    QTemporaryDir work;
    TelemetryViewModel model;
    DataSummaryBenchModel()
    {
        model.log().setWorkingDirectory(work.path());
        model.log().setWorkingDirectoryAccessOK(true);
        model.log().setSelectedFileURL(dataSummaryBenchLog());
        model.log().parseFile();
        QDeadlineTimer deadline(300000);
        while (model.log().isReadRunning() && !deadline.hasExpired()) QApplication::processEvents();
        model.setGridSelectedSession(1);
    }
};

void clickSensorRow(SummarySensorList* list, const QString& configName)
{
    const std::vector<SummaryTableRow>& rows = list->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != SummaryTableRow::Kind::sensor || rows[i].configName != configName) continue;
        const QPointF at(list->rowRect(static_cast<int>(i)).center());
        QMouseEvent press(QEvent::MouseButtonPress, at, list->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        QApplication::sendEvent(list, &release);
        return;
    }
}

// A click on the ESC row of the hour's session, the page repainted.
void BM_DataSummaryOpenSensorOneHourSession(benchmark::State& state)
{
    DataSummaryBenchModel bench;
    DataSummaryPageView page(bench.model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    SummarySensorList* list = page.tableView()->sensorList();
    std::size_t openRows = 0;
    for (auto _ : state) {
        clickSensorRow(list, QStringLiteral("ESC"));
        page.repaint();
        state.PauseTiming();
        openRows = list->rows().size();
        clickSensorRow(list, QStringLiteral("ESC"));  // closed again for the next round
        page.repaint();
        state.ResumeTiming();
    }
    state.counters["records"] = list->summary().totalRecords;
    state.counters["rows open"] = static_cast<double>(openRows);
}
BENCHMARK(BM_DataSummaryOpenSensorOneHourSession)->Unit(benchmark::kMillisecond);

// What each redraw cost before the page kept its summaries: decoding the
// hour's records once.
void BM_DataSummaryDecodeOneHourSession(benchmark::State& state)
{
    DataSummaryBenchModel bench;
    for (auto _ : state) benchmark::DoNotOptimize(bench.model.log().computeSessionSummary(1));
}
BENCHMARK(BM_DataSummaryDecodeOneHourSession)->Unit(benchmark::kMillisecond);

}  // namespace
