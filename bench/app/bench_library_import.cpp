// Importing a 500 MB log into the library: time and the peak resident size
// the copy adds (the copy goes in blocks, so the peak stays near the
// program's own size whatever the log's).
#include "BenchHome.hpp"
#include <benchmark/benchmark.h>

#include "../BenchSupport.hpp"
#include "model/library/ModelLibraryManager.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds the 500 MiB input: 500 writes of one 1 MiB block, 524,288,000 bytes in total. Reusing the
// block keeps the generator's own memory use near 1 MiB.
std::string benchLargeLog()
{
    return veltrana::bench::cachedInput("veltrana_bench_import_500M.tlm", [](const std::string& path) {
        std::ofstream out(path, std::ios::binary);
        std::vector<char> block(1 << 20);
        // The cast keeps the low 8 bits, so the bytes run 7, 138, 13 (269 - 256) and repeat every
        // 256.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (int i = 0; i < 500; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    });
}

void BM_ImportLargeLog(benchmark::State& state)
{
    const QString source = QFile::decodeName(QByteArray::fromStdString(benchLargeLog()));
    veltrana::app::ModelLibraryManager manager;
    long long peak = 0;
    // Baseline taken before the first import; the second counter subtracts it from the highest
    // peak of all iterations.
    const long long before = veltrana::bench::procStatusBytes("VmRSS");
    for (auto _ : state) {
        // The high-water mark is reset before each import, so the VmHWM read below belongs to this
        // copy and not to earlier work.
        veltrana::bench::resetPeakRss();
        const QString copy = manager.importFile(source);
        peak = std::max(peak, veltrana::bench::procStatusBytes("VmHWM"));
        // Deleting the copy is kept out of the timing, and each iteration starts without the
        // previous 500 MiB file on disk.
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["peak_above_start_MB"] = static_cast<double>(peak - before) / (1 << 20);
}
BENCHMARK(BM_ImportLargeLog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return veltrana::bench::runBenchmarksInThrowawayHome<QCoreApplication>(argc, argv, QStringLiteral("bench_library_import"));
}
