// The file sync against the fake adb, in a throw-away HOME:
// - "Pull New" over 5,000 listed logs that a 5,000-entry manifest already
//   holds (one listing, 5,000 manifest look-ups, one manifest write);
// - a pull of 200 setups into a folder of 2,000, with and without the
//   per-run digest cache;
// - FileListEntry rows for 5,000 local logs;
// - 1,000 log pulls: time per file and the longest gap between two ticks of a
//   1 ms timer on the main thread while they run.
#include "BenchHome.hpp"
#include <benchmark/benchmark.h>

#include "ADBFileSync.hpp"
#include "FileListEntry.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

using veltrana::app::ADBFileSync;
using veltrana::app::ADBService;
using veltrana::app::TransmitterProfile;

// Also the name of the device's folder under fake/device, where the benchmarks put the files to be
// pulled.
const QString benchSerial = QStringLiteral("BENCH1");

// Benchmark functions receive only their State, so main hands them the root folder through this
// variable. It must be set before any benchmark runs.
QString& benchStateDir()
{
    static QString dir;
    return dir;
}

void benchWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

// A fresh fake-adb state folder and storage root for one benchmark.
QString benchFreshState(const QString& name)
{
    // Clearing the folder first removes logs and manifests left by an earlier call with the same
    // name, such as the digestCache:1 run before digestCache:0.
    const QString root = benchStateDir() + u'/' + name;
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/fake"));
    // Passed through the environment, which a child process inherits. Call this function before
    // benchSync, so that the service and the sync start with this folder and storage root in
    // place.
    qputenv("FAKE_ADB_DIR", (root + QStringLiteral("/fake")).toLocal8Bit());
    QSettings().setValue(QStringLiteral("txAccessStorageRoot"), root + QStringLiteral("/store"));
    return root;
}

std::unique_ptr<ADBFileSync> benchSync(bool cacheDigests = true)
{
    QSettings().setValue(QStringLiteral("adbExecutablePath"), QStringLiteral(VELTRANA_FAKE_ADB_PATH));
    veltrana::app::ADBServiceOptions options = veltrana::app::ADBServiceOptions::standard();
    // The discovery list is emptied so that an adb installed on the machine is not picked up from
    // it in place of the fake one.
    options.discoveryPaths = {};
    ADBFileSync::Options syncOptions;
    syncOptions.cacheSetupDigests = cacheDigests;
    return std::make_unique<ADBFileSync>(std::make_unique<ADBService>(options), syncOptions);
}

// The two paths at the end must match the /tele and /setups folders that the benchmarks fill on
// the fake device.
TransmitterProfile benchProfile()
{
    return {QStringLiteral("bench"), QStringLiteral("Bench"), QStringLiteral("Maker"),
            veltrana::app::TransmitterAccessMethod::adb, QStringLiteral("/tele"), QStringLiteral("/setups")};
}

// Waits for a future while the calling thread's event loop keeps running, so timers and queued
// calls are still served. Blocking in result() directly would stop the ticker of the stall
// benchmark.
template <typename T>
T benchAwait(QFuture<T> future)
{
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    // Connected before setFuture, so the finished signal cannot be missed.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // The loop is entered only while the future is unfinished. If it finishes just after this
    // check, the watcher's signal is delivered as an event inside the loop and ends it.
    if (!future.isFinished()) loop.exec();
    return future.result();
}

// Measures a pull with nothing new to fetch. An untimed first pull stores all 5,000 logs; each
// timed pull must then skip every one of them.
void BM_PullNewOverKnownLogs(benchmark::State& state)
{
    const QString root = benchFreshState(QStringLiteral("pull-new"));
    for (int i = 0; i < 5000; ++i) {
        benchWrite(root + QStringLiteral("/fake/device/") + benchSerial + QStringLiteral("/tele/Log%1.TLM").arg(i),
                   QByteArray::number(i));
    }
    auto sync = benchSync();
    // The first run pulls everything and writes the 5,000-entry manifest.
    if (benchAwait(sync->pullTelemetryFiles(benchSerial, benchProfile(), true)).filesPulled != 5000) {
        state.SkipWithError("first pull incomplete");
        return;
    }
    for (auto _ : state) {
        const ADBFileSync::SyncResult result = benchAwait(sync->pullTelemetryFiles(benchSerial, benchProfile(), true));
        // A lower count means that real transfers got into the timing, so the result is marked as
        // an error.
        if (result.filesSkipped != 5000) state.SkipWithError("logs were pulled again");
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_PullNewOverKnownLogs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SetupPull200Into2000(benchmark::State& state)
{
    const bool cache = state.range(0) != 0;
    // The state is reset before the sync is made, because the storage folder asked for below
    // depends on the root set there.
    const QString root = benchFreshState(QStringLiteral("setups"));
    auto sync = benchSync(cache);
    const QString folder = sync->setupDirectory(benchSerial);
    for (int i = 0; i < 2000; ++i) {
        // Local files are filled with 'l' and device files with 'r', so no pulled setup equals a
        // stored one. The sizes overlap, though: number 7 gives 2,049 bytes on both sides, so size
        // alone cannot tell them apart.
        benchWrite(folder + QStringLiteral("/Local%1_v20230101-101010.ispm").arg(i),
                   QByteArray(2048, 'l') + QByteArray::number(i));
    }
    for (int i = 0; i < 200; ++i) {
        benchWrite(root + QStringLiteral("/fake/device/") + benchSerial + QStringLiteral("/setups/Model%1.ispm").arg(i),
                   QByteArray(2048, 'r') + QByteArray::number(i));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts from the same 2,000 files.
        for (const QString& name : QDir(folder).entryList({QStringLiteral("Model*")}, QDir::Files)) {
            // Only the Model files of the previous round go; the 2,000 Local files stay. Without
            // this, the second round would meet its own copies and the check for 200 stored setups
            // could fail.
            QFile::remove(folder + u'/' + name);
        }
        state.ResumeTiming();
        const ADBFileSync::SyncResult result = benchAwait(sync->pullSetupFiles(benchSerial, benchProfile()));
        if (result.filesPulled != 200) state.SkipWithError("not every setup was stored");
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
// Argument 1 runs with the digest cache and 0 without it, on the same files, so the difference
// between the two rows is the cache's effect.
BENCHMARK(BM_SetupPull200Into2000)->Arg(1)->Arg(0)->ArgName("digestCache")->Unit(benchmark::kMillisecond)
    ->Iterations(2)->UseRealTime();

// The logs are written straight into the local telemetry folder, with no pull and no files on the
// fake device. Only the building of the rows is timed.
void BM_FileListEntries5000(benchmark::State& state)
{
    benchFreshState(QStringLiteral("entries"));
    auto sync = benchSync();
    const QString folder = sync->telemetryDirectory(benchSerial);
    // File i is i bytes long, so the sizes run from 0 to 4,999 and the list includes one empty
    // log.
    for (int i = 0; i < 5000; ++i) benchWrite(folder + QStringLiteral("/Model%1 flight.TLM").arg(i), QByteArray(i, 'x'));
    for (auto _ : state) {
        const auto entries = veltrana::app::telemetryEntries(*sync, benchSerial);
        if (entries.size() != 5000) state.SkipWithError("unexpected row count");
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_FileListEntries5000)->Unit(benchmark::kMillisecond);

// Checks that the main thread stays responsive during a long pull. The ticker can fire only while
// the thread's event loop is free, so a late tick shows how long something else held it.
void BM_ThousandPullsMainThreadStall(benchmark::State& state)
{
    const QString root = benchFreshState(QStringLiteral("stall"));
    for (int i = 0; i < 1000; ++i) {
        benchWrite(root + QStringLiteral("/fake/device/") + benchSerial + QStringLiteral("/tele/Flight%1.TLM").arg(i),
                   QByteArray(64 * 1024, char('a' + i % 26)));
    }
    auto sync = benchSync();
    // Kept across all iterations, so the counter reports the worst gap of the whole run, while
    // perFile is overwritten and reports the last iteration.
    qint64 longestGap = 0;
    double perFile = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Zero is the start of the clock, so the first gap includes the time needed to start the
        // pull. Ticks at 5, 6 and 30 ms give gaps of 5, 1 and 24, and 24 is kept.
        qint64 lastTick = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 nowMs = clock.elapsed();
            longestGap = std::max(longestGap, nowMs - lastTick);
            lastTick = nowMs;
        });
        ticker.start(1);
        // The last argument is false here, unlike in the Pull New benchmark: the second iteration
        // must fetch all 1,000 logs again although the first has stored them.
        const ADBFileSync::SyncResult result = benchAwait(sync->pullTelemetryFiles(benchSerial, benchProfile(), false));
        ticker.stop();
        if (result.filesPulled != 1000) state.SkipWithError("not every log was pulled");
        // Milliseconds for the whole pull divided by its 1,000 files.
        perFile = static_cast<double>(clock.elapsed()) / 1000.0;
    }
    state.counters["ms_per_file"] = perFile;
    state.counters["longest_stall_ms"] = static_cast<double>(longestGap);
}
BENCHMARK(BM_ThousandPullsMainThreadStall)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last: the folder outlives the application object and every
    // benchmark.
    QTemporaryDir home;
    benchStateDir() = home.path();
    // The home folder is switched before the application object and the first QSettings exist, so
    // the settings written by the benchmarks do not land in the user's own.
    veltrana::bench::useThrowawayHome(home.path());
    QCoreApplication app(argc, argv);
    // QSettings objects made without arguments take their location from these two names, so they
    // are set before any benchmark stores a path.
    QCoreApplication::setOrganizationName(QStringLiteral("VeltranaBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_tx_sync"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
