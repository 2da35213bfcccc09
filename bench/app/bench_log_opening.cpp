#include "BenchHome.hpp"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <vector>

#include "model/logging/ConsoleLogger.hpp"
#include "synth/SyntheticFlight.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

QString openingBenchLog()
{
    const std::string path = (std::filesystem::temp_directory_path() / "veltrana_bench_opening_100MB.tlm").string();
    if (!std::filesystem::exists(path)) {
        synth::SyntheticFlightOptions options;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 8.0}};
        options.targetBytes = 100ull * 1024 * 1024;
        synth::writeFlightLog(path, options);
    }
    return QString::fromStdString(path);
}

// One read of the 100 MB log through the queued steps, in a fresh model
// with a fresh working folder (so the per-log file is created each time).
// "published" is the time until the sessions reach the pages; the
// iteration time runs to the end of the last step, session report included.
void BM_OpenLog100MB(benchmark::State& state)
{
    const QString log = openingBenchLog();
    double publishedSeconds = 0;
    double indexSeconds = 0;
    double reportSeconds = 0;
    for (auto _ : state) {
        QTemporaryDir work;
        TelemetryViewModel model;
        model.log().setWorkingDirectory(work.path());
        model.log().setSelectedFileURL(log);
        QElapsedTimer clock;
        qint64 publishedAt = -1;
        QObject::connect(&model.log(), &TelemetryLog::isParsedChanged, [&] {
            if (model.log().isParsed() && publishedAt < 0) publishedAt = clock.nsecsElapsed();
        });
        std::vector<std::pair<QString, qint64>> steps;
        QObject::connect(&model, &TelemetryViewModel::processingStatusChanged,
                         [&] { steps.emplace_back(model.processingStatus(), clock.nsecsElapsed()); });
        clock.start();
        model.log().parseFile();
        QDeadlineTimer deadline(120000);
        while (model.log().isReadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
        if (!model.log().isParsed()) state.SkipWithError("the log was not read");
        // Where the time goes: the index step and the closing session report.
        for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
            const double seconds = static_cast<double>(steps[i + 1].second - steps[i].second) / 1e9;
            if (steps[i].first == QLatin1String("Building session index...")) indexSeconds += seconds;
            if (steps[i].first == QLatin1String("Finalizing...")) reportSeconds += seconds;
        }
        publishedSeconds += static_cast<double>(publishedAt) / 1e9;
    }
    const auto perRead = [&](double total) { return total / static_cast<double>(state.iterations()); };
    state.counters["published_s"] = perRead(publishedSeconds);
    state.counters["index_s"] = perRead(indexSeconds);
    state.counters["report_s"] = perRead(reportSeconds);
}
BENCHMARK(BM_OpenLog100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return veltrana::bench::runBenchmarksInThrowawayHome<QCoreApplication>(argc, argv, QStringLiteral("bench_log_opening"));
}
