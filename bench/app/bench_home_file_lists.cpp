// The Home page's file lists of one model after a library rescan: the sort,
// filter and row texts (headless), and the whole rebuild of the list widget
// with both list views, on a model of 2,000 logs and 20 setups.
#include "BenchHome.hpp"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "ModelFileListView.hpp"
#include "model/home/LibraryFileRow.hpp"
#include "model/home/ModelFileList.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana::app;

namespace {

// A model as a scan gives it: logs of the three kinds in library order,
// one in fifty undated, and the setups.
LibraryModel homeBenchModel(int logs, int setups, int salt)
{
    LibraryModel model;
    model.name = QStringLiteral("Bench Cub");
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < logs; ++i) {
        LibraryFile file;
        const LibraryFileType type = i % 3 == 0 ? LibraryFileType::tlm : i % 3 == 1 ? LibraryFileType::csv
                                                                                  : LibraryFileType::tlmx;
        file.fileType = type;
        file.fileName = QStringLiteral("Bench Cub %1_session%2.%3").arg(i).arg(i % 7 + 1).arg(libraryFileTypeRawValue(type));
        file.url = QStringLiteral("/library/UserImports/Telemetry/") + file.fileName;
        file.modelName = model.name;
        file.fileSize = 1000 + 37 * i + salt;
        if (i % 50 != 0) file.fileDate = start.addSecs(static_cast<qint64>((i * 7919) % 100000) * 60);
        if (type == LibraryFileType::tlmx) file.tlmxSessionCount = i % 4;
        model.telemetryFiles.push_back(file);
    }
    for (int i = 0; i < setups; ++i) {
        LibraryFile file;
        file.fileType = LibraryFileType::ispm;
        file.fileName = QStringLiteral("%1_Bench_Cub.ispm").arg(i, 3, 10, QLatin1Char('0'));
        file.url = QStringLiteral("/library/UserImports/Setups/") + file.fileName;
        file.modelName = model.name;
        file.fileSize = 15000 + salt;
        model.setupFiles.push_back(file);
    }
    return model;
}

void BM_HomeFileListContent2000Logs(benchmark::State& state)
{
    const LibraryModel model = homeBenchModel(2000, 20, 0);
    for (auto _ : state) {
        const ModelFileListContent content = modelFileListContent(model, TelemetryFileFilter::all);
        LibraryFileListModel telemetry;
        LibraryFileListModel setups;
        telemetry.setFiles(content.telemetryFiles, std::nullopt);
        setups.setFiles(content.setupFiles, std::nullopt);
        benchmark::DoNotOptimize(telemetry.rowCount());
    }
}
BENCHMARK(BM_HomeFileListContent2000Logs)->Unit(benchmark::kMillisecond);

// The widget's rebuild after a rescan handed it a changed model, with the
// list views laid out and painted.
void BM_HomeFileListWidgetRebuild2000Logs(benchmark::State& state)
{
    ConsoleLogger console;
    TelemetryViewModel viewModel;
    ModelLibraryManager library;
    ISPMManager ispm(&console, nullptr);
    NavigationState navigation;
    const LibraryModel first = homeBenchModel(2000, 20, 0);
    const LibraryModel second = homeBenchModel(2000, 20, 1);
    ModelFileListView list(first, viewModel, library, ispm, navigation);
    list.resize(1000, 700);
    list.show();
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        list.setModel(flip ? second : first);
        list.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_HomeFileListWidgetRebuild2000Logs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return veltrana::bench::runBenchmarksInThrowawayHome<QApplication>(argc, argv, QStringLiteral("bench_home_file_lists"));
}
