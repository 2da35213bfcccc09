// The grid settings page with a wide log: building the list (one friendly
// name lookup per row, a name field per row) and one keystroke in a
// display name, which must not rebuild the list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include "GridSettingsView.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace {

// Makes count columns, eight fields to a sensor: column 13 becomes SENSOR_001.field5, shown as
// "Column 13".
veltrana::app::GridColumnList benchGridColumns(int count)
{
    veltrana::app::GridColumnList columns;
    for (int i = 0; i < count; ++i) {
        veltrana::app::GridColumnSpec column;
        column.sensorName = QStringLiteral("SENSOR_%1").arg(i / 8, 3, 10, QLatin1Char('0'));
        column.fieldName = QStringLiteral("field%1").arg(i % 8);
        column.id = column.sensorName + QLatin1Char('.') + column.fieldName;
        column.systemName = column.id;
        column.displayName = QStringLiteral("Column %1").arg(i);
        // The first third is enabled: of 300 columns, 0 to 99.
        column.enabled = i < count / 3;
        columns.push_back(column);
    }
    return columns;
}

void BM_GridSettingsBuild(benchmark::State& state)
{
    veltrana::app::TelemetryViewModel viewModel;
    viewModel.pageSettings().setGridDisplayColumns(benchGridColumns(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // The page is made and destroyed in each pass, so its teardown is timed too, while the
        // view model and its columns are set up once outside.
        veltrana::app::GridSettingsView page(viewModel);
        page.resize(1000, 700);
        page.show();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_GridSettingsBuild)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_GridSettingsKeystroke(benchmark::State& state)
{
    veltrana::app::TelemetryViewModel viewModel;
    const veltrana::app::GridColumnList columns = benchGridColumns(static_cast<int>(state.range(0)));
    viewModel.pageSettings().setGridDisplayColumns(columns);
    veltrana::app::GridSettingsView page(viewModel);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    // Needs at least six columns. The pointer is held through the whole loop, which relies on the
    // list keeping its widgets.
    QLineEdit* field = page.displayNameField(columns[5].id);
    int n = 0;
    for (auto _ : state) {
        // The number grows with each pass, so every keystroke brings a text the field did not hold
        // before.
        const QString text = QStringLiteral("Name %1").arg(++n);
        field->setText(text);
        // QLineEdit sends textEdited for a user's typing but not for setText, so it is emitted by
        // hand to reach the page's edit handling.
        emit field->textEdited(text);
        QApplication::processEvents();
    }
    // A rebuilt list would give a different field for the same id, and the run is then reported as
    // an error.
    if (page.displayNameField(columns[5].id) != field) state.SkipWithError("the list was rebuilt");
}
BENCHMARK(BM_GridSettingsKeystroke)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
