// Reading a large FrSky CSV log: 100,000 rows of 40 columns, built here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"

namespace fs = std::filesystem;
using namespace veltrana;

namespace {

constexpr int kRows = 100000;

// Date, Time, 18 telemetry columns the mapping knows, 20 it does not (sticks,
// switches, channels), the way an EdgeTX radio with an ELRS receiver logs.
std::string syntheticLog() {
    std::string csv =
        "Date,Time,1RSS(dB),2RSS(dB),RQly(%),RSNR(dB),TPWR(mW),TQly(%),RxBt(V),Curr(A),Capa(mAh),Bat%(%),"
        "FM,VSpd(m/s),GPS,GSpd(kmh),Hdg(\xC2\xB0),Alt(m),Sats,VFAS(V),GAlt(m),TxBat(V)";
    for (int c = 1; c <= 18; ++c) csv += cformat(",CH%d(us)", c);
    csv += "\n";
    csv.reserve(static_cast<std::size_t>(kRows) * 230);
    double t = 10 * 3600.0;
    for (int i = 0; i < kRows; ++i) {
        t += 0.1;  // one flight sampled every 100 ms, as the radios log
        long long ms = static_cast<long long>(t * 1000.0 + 0.5);
        cformatAppend(csv, "2025-04-12,%02lld:%02lld:%02lld.%03lld", ms / 3600000 % 24, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        cformatAppend(csv, ",%d,%d,%d,%d,%d,%d,%.1f,%.1f,%d,%d,\"ANGL\",%.1f,%.6f %.6f,%.1f,%.2f,%.1f,%d,%.2f,%.1f,%.1f",
                      -40 - i % 20, -13, 100 - i % 5, 13, 250, 96, 8.1 - i * 1e-6, 2.0 + (i % 7) * 0.1, i / 100,
                      91 - i / 2000, 0.1 * (i % 9 - 4), 54.357206 + i * 1e-7, -1.264146 - i * 1e-7,
                      1.7 + (i % 11), 19.5 + (i % 360), 11.0 + (i % 50) * 0.5, 11, 8.05, 30.5 + (i % 13), 7.9);
        for (int c = 1; c <= 18; ++c) cformatAppend(csv, ",%d", 1500 + ((i + c) % 500));
        csv += "\n";
    }
    return csv;
}

const std::string& logPath() {
    static const std::string path = [] {
        fs::path p = fs::temp_directory_path() / ("veltrana-bench-frsky-" + std::to_string(::getpid()) + ".csv");
        std::string text = syntheticLog();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::atexit([] { fs::remove(logPath()); });
        return p.string();
    }();
    return path;
}

const FrSkyMappingConfig& mapping() {
    static const FrSkyMappingConfig config = [] {
        auto located = FrSkyMappingConfig::loadDefault(std::nullopt);
        located.config.validate();
        return located.config;
    }();
    return config;
}

// Standard output goes to /dev/null while the reads run, as in a batch run
// whose console nobody watches.
class StdoutToDevNull {
public:
    StdoutToDevNull() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~StdoutToDevNull() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// The best of a few plain reads of the file, in seconds: the cost a reader
// of it cannot go below (warm cache, as a benchmark's repetitions run).
double plainReadSeconds(const std::string& path) {
    std::vector<char> buffer(std::size_t{1} << 20);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// A pass's time against a plain read of the same file: the goal is a small
// multiple of it.
void setPlainReadCounters(benchmark::State& state, const std::string& path, double seconds) {
    const double plain = plainReadSeconds(path);
    const double bytes = static_cast<double>(fs::file_size(path));
    state.counters["plain_read_MB/s"] = bytes / 1e6 / plain;
    if (state.iterations() > 0) state.counters["x_plain_read"] = seconds / static_cast<double>(state.iterations()) / plain;
}

void BM_PlainReadOfTheLog(benchmark::State& state) {
    const std::string& path = logPath();
    const double bytes = static_cast<double>(fs::file_size(path));
    std::vector<char> buffer(std::size_t{1} << 20);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        while (::read(fd, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
        ::close(fd);
    }
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void readLog(benchmark::State& state, bool everyLineShown) {
    const std::string& path = logPath();
    const double bytes = static_cast<double>(fs::file_size(path));
    std::size_t sessions = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        StdoutToDevNull redirect;
        for (auto _ : state) {
            auto logger = std::make_shared<OutputLogger>();
            // Without a console or log file no message type is wanted: the
            // per-row data lines are then never formatted.
            logger->suppressStdout = !everyLineShown;
            FrSkyParser parser(logger, mapping());
            sessions = parser.parse(path).size();
            benchmark::DoNotOptimize(sessions);
        }
    }
    setPlainReadCounters(state, path, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["sessions"] = static_cast<double>(sessions);
}

void BM_ReadFrSkyCSV_AllLinesToDevNull(benchmark::State& state) { readLog(state, true); }
void BM_ReadFrSkyCSV_DataLinesDisabled(benchmark::State& state) { readLog(state, false); }

// Opening the log as the command line does (reader, then adapter) and one
// pass over every record with its time and payload, as a summary makes it:
// the records are served from the rows, none is held.
void BM_OpenFrSkyLogAndDecodeEveryRecord(benchmark::State& state) {
    const std::string& path = logPath();
    const double bytes = static_cast<double>(fs::file_size(path));
    std::size_t records = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        FrSkyParser parser(logger, mapping());
        parser.parse(path);
        auto adapter = std::make_shared<FrSkyAdapter>(parser.takeSessions(), ParserMetadataHelper(), *logger);
        records = 0;
        std::uint64_t ticks = 0;
        for (const TelemetrySessionProtocol* session : adapter->sessions()) {
            for (RecordView record : adapter->getSessionRecords(session->sessionNumber())) {
                ticks += record.timestamp();
                std::optional<SensorPayload> payload = adapter->parseSensorData(record);
                benchmark::DoNotOptimize(payload);
                ++records;
            }
        }
        benchmark::DoNotOptimize(ticks);
    }
    setPlainReadCounters(state, path, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = static_cast<double>(records);
}

// The fixed cost of one small log (a header and a few rows, the size of a
// fuzz input): reader, adapter and a walk of its records. Its inverse is how
// many inputs per second the reader's fuzz target can try at most.
void BM_ReadSmallFrSkyLog(benchmark::State& state) {
    const fs::path path = fs::temp_directory_path() / ("veltrana-bench-frsky-small-" + std::to_string(::getpid()) + ".csv");
    {
        std::string csv = "Date,Time,RxBt(V),Alt(m),GSpd(kmh)\n";
        for (int i = 0; i < 5; ++i) cformatAppend(csv, "2025-04-12,10:00:%02d.000,8.1,%d,12.5\n", i, i * 3);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(csv.data(), 1, csv.size(), f);
        std::fclose(f);
    }
    std::size_t records = 0;
    for (auto _ : state) {
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        FrSkyParser parser(logger, mapping());
        parser.setMinimumSessionRecords(1);
        parser.setMinimumSessionDuration(0.0);
        parser.parse(path.string());
        auto adapter = std::make_shared<FrSkyAdapter>(parser.takeSessions(), ParserMetadataHelper(), *logger);
        records = 0;
        for (const TelemetrySessionProtocol* session : adapter->sessions()) {
            for (RecordView record : adapter->getSessionRecords(session->sessionNumber())) {
                benchmark::DoNotOptimize(adapter->parseSensorData(record));
                ++records;
            }
        }
    }
    fs::remove(path);
    state.counters["inputs/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_ReadSmallFrSkyLog)->Unit(benchmark::kMicrosecond);

}  // namespace

// Wall-clock time: the reader decodes a long log on several threads, so the
// calling thread's processor time would leave most of the work out.
BENCHMARK(BM_PlainReadOfTheLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFrSkyCSV_AllLinesToDevNull)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadFrSkyCSV_DataLinesDisabled)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OpenFrSkyLogAndDecodeEveryRecord)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
