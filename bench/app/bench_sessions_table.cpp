// The telemetry Home page's sessions table recomputes its cells on every
// redraw; a redraw of a 200-session log reads every cell once and must stay
// within a frame (5 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// A session with nothing but a number of its own: the model name is fixed, the other texts are
// empty and there is no data start offset. The table's varied content comes from the maps filled
// in the benchmark below.
class BenchTableSession : public TelemetrySessionProtocol {
public:
    explicit BenchTableSession(int number) : number_(number) {}
    int sessionNumber() const override { return number_; }
    std::string modelName() const override { return "Bench Model"; }
    std::string modelType() const override { return {}; }
    std::string bindInfo() const override { return {}; }
    std::int64_t headerOffset() const override { return 0; }
    std::optional<std::int64_t> dataStartOffset() const override { return std::nullopt; }

private:
    int number_;
};

// Fills a real view model by hand, without parsing a log, then times full passes over the table.
// Each session needs an entry under the same number in the configuration, session list, info, GPS
// and battery maps.
void BM_SessionsTableEveryCell(benchmark::State& state)
{
    const int sessions = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString tcf = dir.filePath(QStringLiteral("bench.json"));
    std::string json = R"({"version": "1.0", "sessionControl": {)";
    for (int n = 1; n <= sessions; ++n) {
        // A comma goes before every entry except the first, which keeps the JSON valid for any
        // session count.
        if (n > 1) json += ",";
        json += '"';
        json += std::to_string(n);
        json += R"(": {"sessionEnable": true, "outputEnable": true, "startTime": "1:05.34", )"
                R"("endTime": "6:16.10", "flightDetection": "true"})";
    }
    json += "}}";
    QFile file(tcf);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(json));
    // Closing flushes the buffered bytes, so loadConfiguration further down finds the complete
    // file.
    file.close();

    TelemetryViewModel model;
    // Owns the sessions while the list holds raw pointers. When this vector grows only the
    // unique_ptrs move, so the pointers already in the list stay valid.
    std::vector<std::unique_ptr<BenchTableSession>> owned;
    TelemetryViewModel::SessionList list;
    TelemetryViewModel::CachedSessionInfoMap info;
    TelemetryViewModel::GPSValidityMap gps;
    TelemetryDetection::BatteryHealthMap battery;
    for (int n = 1; n <= sessions; ++n) {
        owned.push_back(std::make_unique<BenchTableSession>(n));
        list.push_back(owned.back().get());
        info[n] = CachedSessionInfo{QStringLiteral("5m 10s"), 7, QStringLiteral("10:00:01 - 10:05:11")};
        // Even sessions have GPS and odd ones do not, so with 200 sessions 100 rows fall on each
        // side.
        gps[n] = n % 2 == 0;
        BatteryHealthResult r;
        // The battery figures agree with each other: 4 cells at 4.2 V give 16.8 V, and 4 × 6.5 mΩ
        // gives the pack's 26 mΩ.
        r.cellCount = 4;
        r.totalChargeConsumedMAh = 1500;
        r.totalEnergyConsumedWh = 21.5;
        r.voltageMax = 16.8;
        r.voltageResting = 16.7;
        r.esrPerCellMilliOhms = 6.5;
        r.packResistanceMilliOhms = 26;
        r.trueCRate = 30.1;
        // Every third session is marked as estimated, 66 of 200, so both kinds of result appear in
        // the table.
        r.isEstimated = n % 3 == 0;
        battery[n] = r;
    }
    model.configManager()->loadConfiguration(tcf.toStdString());
    model.levels().setTcfFileURL(tcf);
    model.log().setSessions(list);
    model.log().setCachedSessionInfo(info);
    model.log().setSessionGPSValidity(gps);
    model.detection().setBatteryHealthResults(battery);
    ResolvedModelParameters parameters;
    // With 1,500 mAh consumed in each session, this capacity puts the use at about 68 percent.
    parameters.batteryCapacityMAh = 2200;
    model.levels().setResolvedModelParameters(parameters);
    // Set after all the data, so anything that reacts to the parsed state finds the lists and maps
    // filled.
    model.log().setIsParsed(true);

    SessionsTableModel table(model);
    for (auto _ : state) {
        // One pass stands for one redraw: text, colour and symbol are asked for separately, which
        // makes three data calls per cell.
        for (int row = 0; row < table.rowCount(); ++row) {
            for (int column = 0; column < table.columnCount(); ++column) {
                const QModelIndex index = table.index(row, column);
                benchmark::DoNotOptimize(table.data(index, Qt::DisplayRole));
                benchmark::DoNotOptimize(table.data(index, SessionsTableModel::colorRole));
                benchmark::DoNotOptimize(table.data(index, SessionsTableModel::symbolRole));
            }
        }
    }
    // Counts cells, not data calls, so the rate is in cells per second. It assumes one row per
    // session.
    state.SetItemsProcessed(state.iterations() * sessions * sessionTableColumnCount);
}
BENCHMARK(BM_SessionsTableEveryCell)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
