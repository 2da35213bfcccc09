// The whole command `korvessarc log.tlm > /dev/null` on a 100 MB synthetic
// log (eight flights and two ground sessions, repeated up to the size), from
// reading the file to the last summary line, against the plain I/O it can be
// compared with:
//  - reading the log once (what `cat log` costs);
//  - reading the log and writing its report once (the report's bytes, made
//    beforehand, written to a file);
//  - the command with every data line, and with data lines switched off by
//    a program configuration beside the log.
//  - `korvessarc -g log.tlm` and `korvessarc -t -g -k -c log.tlm` on an 8 MB
//    log of one long GPS flight, data lines off, each file beside the log.
// Each command runs in a child process, so its peak resident size is its own;
// `peakRSSxLog` is that peak as a multiple of the log's size: at most 0.3
// for the report without data lines, as the command line reads the log a
// block at a time and keeps a few blocks per thread (on the 8 MB log the
// program's own few megabytes weigh more). Compare the times for the ratios (report ÷ read-and-write,
// data off ÷ read).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "CLI/Korvessarc.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

const std::string& wholeReportLog() {
    static const std::string path =
        bench::cachedInput("veltrana-bench-report-100M.tlm", [](const std::string& out) {
            synth::SyntheticFlightOptions options;
            options.seed = 5;
            options.sessions.clear();
            for (int i = 0; i < 8; ++i) options.sessions.push_back({synth::SessionProfile::flight, 10.0, false, "Bench"});
            for (int i = 0; i < 2; ++i) options.sessions.push_back({synth::SessionProfile::ground, 3.0, false, "Bench"});
            options.targetBytes = 100'000'000;
            synth::writeFlightLog(out, options);
        });
    return path;
}

// One flight of about 220 minutes: a track of some 66,000 points.
const std::string& gpsExportLog() {
    static const std::string path =
        bench::cachedInput("veltrana-bench-gps-export-8M.tlm", [](const std::string& out) {
            synth::SyntheticFlightOptions options;
            options.seed = 7;
            options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 220.0, false, "Bench"}};
            synth::writeFlightLog(out, options);
        });
    return path;
}

// A folder holding the log (linked) and, when asked, a program configuration
// that switches data lines off; HOME points there too, so no configuration
// of the machine takes part.
struct WholeReportFolder {
    fs::path folder;
    std::string logName = "bench.tlm";
    std::vector<std::string> options;  // before the log's name

    explicit WholeReportFolder(bool dataOff, const std::string& logPath = wholeReportLog(),
                               std::string name = {}) {
        if (name.empty()) name = dataOff ? "veltrana-bench-whole-off" : "veltrana-bench-whole-on";
        folder = fs::temp_directory_path() / name;
        fs::create_directories(folder);
        const fs::path log = folder / logName;
        if (!fs::exists(log)) fs::create_symlink(logPath, log);
        const fs::path config = folder / "KorvessaRC.json";
        fs::remove(config);
        if (dataOff) {
            std::ofstream(config) << R"({"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {)"
                                     R"("DATA": {"enabled": false, "destination": "console"}}}})";
        }
    }
};

// Runs the command in a child with standard output sent to `outputPath`;
// gives the child's peak resident size in bytes.
long long runCommandInChild(const WholeReportFolder& where, const char* outputPath) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        close(out);
        if (chdir(where.folder.c_str()) != 0) _exit(2);
        setenv("HOME", where.folder.c_str(), 1);
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);  // as the program's main does
        cli::Korvessarc program;
        std::vector<std::string> arguments{"korvessarc"};
        arguments.insert(arguments.end(), where.options.begin(), where.options.end());
        arguments.push_back(where.logName);
        const int status = program.run(arguments);
        std::fflush(stdout);
        _exit(status);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

double logBytes() { return static_cast<double>(fs::file_size(wholeReportLog())); }

void readWhole(const std::string& path) {
    std::vector<char> buffer(1 << 20);
    const int fd = open(path.c_str(), O_RDONLY);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
}

void BM_ReadLogOnce(benchmark::State& state) {
    readWhole(wholeReportLog());  // the page cache holds it for every case alike
    for (auto _ : state) readWhole(wholeReportLog());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * logBytes()));
}
BENCHMARK(BM_ReadLogOnce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReadLogAndWriteItsReportOnce(benchmark::State& state) {
    const WholeReportFolder where(false);
    const fs::path report = fs::temp_directory_path() / "veltrana-bench-whole-report.txt";
    runCommandInChild(where, report.c_str());
    std::string text;
    {
        std::ifstream in(report, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const fs::path copy = fs::temp_directory_path() / "veltrana-bench-whole-report-copy.txt";
    for (auto _ : state) {
        // A fresh file each time, as the report's own run writes one:
        // truncating a large file first would slow the baseline down.
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
        readWhole(wholeReportLog());
        const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    }
    state.counters["reportMB"] = static_cast<double>(text.size()) / 1e6;
    fs::remove(copy);
    fs::remove(report);
}
BENCHMARK(BM_ReadLogAndWriteItsReportOnce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void runWholeReport(benchmark::State& state, bool dataOff) {
    const WholeReportFolder where(dataOff);
    long long peak = 0;
    for (auto _ : state) peak = std::max(peak, runCommandInChild(where, "/dev/null"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * logBytes()));
    state.counters["peakRSSxLog"] = static_cast<double>(peak) / logBytes();
}

void BM_WholeReportEveryDataLine(benchmark::State& state) { runWholeReport(state, false); }
BENCHMARK(BM_WholeReportEveryDataLine)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_WholeReportWithoutDataLines(benchmark::State& state) { runWholeReport(state, true); }
BENCHMARK(BM_WholeReportWithoutDataLines)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The exports' peak against the log's size, and their time against
// BM_ReadLogOnce's and gpsbabel copying the GPX written (bench_exports).
void runExport(benchmark::State& state, std::vector<std::string> options, const char* name) {
    WholeReportFolder where(true, gpsExportLog(), name);
    where.options = std::move(options);
    long long peak = 0;
    for (auto _ : state) peak = std::max(peak, runCommandInChild(where, "/dev/null"));
    const double bytes = static_cast<double>(fs::file_size(gpsExportLog()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["peakRSSxLog"] = static_cast<double>(peak) / bytes;
}

void BM_CommandLineGPXExport(benchmark::State& state) {
    runExport(state, {"-g"}, "veltrana-bench-export-gpx");
}
BENCHMARK(BM_CommandLineGPXExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CommandLineAllFourExports(benchmark::State& state) {
    runExport(state, {"-t", "-g", "-k", "-c"}, "veltrana-bench-export-all");
}
BENCHMARK(BM_CommandLineAllFourExports)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
