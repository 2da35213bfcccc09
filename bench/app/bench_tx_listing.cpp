// Reading a transmitter folder listing: `parseListing` on the output of
// `ls -la` for a folder of 10,000 logs (toybox lines, a few names with
// spaces), reported as lines per second.
#include <benchmark/benchmark.h>

#include "ADBOutputParser.hpp"

#include <QString>

namespace {

// Builds 10,003 lines: the total line, the two dot folders and 10,000 logs.
QString txListingOfTenThousand()
{
    QString output = QStringLiteral("total 400016\n");
    output += QStringLiteral("drwxrwx--x 2 u0_a1 media_rw 4096 2024-05-01 14:03 .\n");
    output += QStringLiteral("drwxrwx--x 4 u0_a1 media_rw 4096 2024-05-01 14:03 ..\n");
    for (int i = 0; i < 10'000; ++i) {
        // Every tenth name contains spaces, 1,000 in all, so the parser cannot simply take the
        // last word as the name.
        const QString name = i % 10 == 0 ? QStringLiteral("Model %1 flight.TLM").arg(i)
                                         : QStringLiteral("Model%1.TLM").arg(i);
        // Entry 100 has size 20580, date 2024-05-17, time 04:40 and the name "Model 100
        // flight.TLM". Days stop at 28, so the date is valid in every month.
        output += QStringLiteral("-rw-rw---- 1 u0_a1 media_rw %1 2024-%2-%3 %4:%5 %6\n")
                      .arg(20480 + i)
                      .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                      .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                      .arg(i % 24, 2, 10, QLatin1Char('0'))
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg(name);
    }
    return output;
}

void BM_ParseListing10k(benchmark::State& state)
{
    const QString output = txListingOfTenThousand();
    qsizetype entries = 0;
    for (auto _ : state) {
        const auto parsed = veltrana::app::parseListing(output);
        entries = parsed.size();
        benchmark::DoNotOptimize(parsed.data());
    }
    // Only the logs may come back as entries; the total line and the dot folders must be dropped.
    if (entries != 10'000) state.SkipWithError("unexpected entry count");
    // The rate counts lines read, including the three that yield no entry.
    state.SetItemsProcessed(state.iterations() * 10'003);
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ParseListing10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
