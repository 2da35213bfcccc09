// The track and telemetry writers on a 100 MB synthetic log (30-minute
// flights until the file is 100 MB), each writing one file per session
// into a scratch folder as `korvessarc -t/-g/-k` does:
//  - GPX, KML and TLMX, the reader's decoding included, through a fresh
//    adapter per run built as the command line builds it (no payload cache:
//    it passes over each record a few times in order);
//  - gpsbabel reading the GPX files of the GPX run and writing them again
//    as GPX (`gpsbabel -i gpx -f ours.gpx -o gpx -F copy.gpx` per file),
//    measured the same way: wall-clock time for all sessions' files.
// Counters: "MB" (bytes written per run), "records" (TLMX lines per run),
// "points" (track points of the log).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Generators/GPX/GPXGenerator.hpp"
#include "Generators/KML/KMLGenerator.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

constexpr double kMB = 1024.0 * 1024.0;

std::shared_ptr<const TLMParser> largeLog() {
    static const std::shared_ptr<const TLMParser> parser = [] {
        const std::string path = bench::cachedInput("veltrana-bench-exports-100M.tlm", [](const std::string& out) {
            synth::SyntheticFlightOptions options;
            options.seed = 31;
            options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 30.0, false, "Bench"}};
            options.targetBytes = 100'000'000;
            synth::writeFlightLog(out, options);
        });
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        auto parsed = std::make_shared<TLMParser>(logger);
        parsed->parseFile(path);
        return parsed;
    }();
    return parser;
}

fs::path scratch() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("veltrana-bench-exports-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

std::string outputPath(const char* extension, int session) {
    return (scratch() / ("bench_session" + std::to_string(session) + "." + extension)).string();
}

// A logger that formats nothing: these runs measure the writers, not the console.
std::shared_ptr<OutputLogger> quietLogger() {
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    return logger;
}

std::uintmax_t writtenBytes(const char* extension) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(scratch())) {
        if (entry.path().extension() == std::string(".") + extension &&
            entry.path().filename().string().rfind("bench_", 0) == 0) {
            total += entry.file_size();
        }
    }
    return total;
}

template <typename Write>
void runWriter(benchmark::State& state, const char* extension, Write write) {
    auto parser = largeLog();
    auto logger = quietLogger();
    std::size_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto wrapper = std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::none);
        state.ResumeTiming();
        points = 0;
        {
            // As the command line does: each file is flushed, the folder synced once.
            AtomicFileWriter::FolderSyncBatch folderSync;
            for (const TelemetrySessionProtocol* session : wrapper->sessions()) {
                points += write(*wrapper, *session, outputPath(extension, session->sessionNumber()), *logger);
            }
        }
        state.PauseTiming();
        wrapper.reset();
        state.ResumeTiming();
    }
    state.counters["sessions"] = static_cast<double>(parser->sessionCount());
    if (points > 0) state.counters["records"] = static_cast<double>(points);
    state.counters["MB"] = static_cast<double>(writtenBytes(extension)) / kMB;
}

void BM_WriteGPX(benchmark::State& state) {
    runWriter(state, "gpx", [](const TLMParserWrapper& parser, const TelemetrySessionProtocol& session,
                               const std::string& path, OutputLogger& logger) -> std::size_t {
        GPXGenerator::exportSession(parser, session, path, logger);
        return 0;  // the track size is reported by BM_TrackPoints
    });
}
BENCHMARK(BM_WriteGPX)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteKML(benchmark::State& state) {
    runWriter(state, "kml", [](const TLMParserWrapper& parser, const TelemetrySessionProtocol& session,
                               const std::string& path, OutputLogger& logger) -> std::size_t {
        KMLGenerator::exportSession(parser, session, path, logger);
        return 0;
    });
}
BENCHMARK(BM_WriteKML)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteTLMX(benchmark::State& state) {
    runWriter(state, "tlmx", [](const TLMParserWrapper& parser, const TelemetrySessionProtocol& session,
                                const std::string& path, OutputLogger&) -> std::size_t {
        const int number = session.sessionNumber();
        TLMXGenerator::generateTLMX(parser, "bench.TLM", std::nullopt, std::vector<int>{number}, path);
        return parser.getSessionRecords(number).size();
    });
}
BENCHMARK(BM_WriteTLMX)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The number of track points the GPX and KML runs write (not timed for speed).
void BM_TrackPoints(benchmark::State& state) {
    auto parser = largeLog();
    auto wrapper = std::make_shared<TLMParserWrapper>(parser);
    std::size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (const TelemetrySessionProtocol* session : wrapper->sessions()) {
            points += GPSExtractor::extractTrackPoints(*wrapper, *session, std::nullopt).size();
        }
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TrackPoints)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building the GPX and KML documents alone, from tracks extracted beforehand:
// the text the writers produce, without decoding or the disk.
struct ExtractedTracks {
    std::vector<std::vector<GPSTrackPoint>> tracks;
    std::vector<const TelemetrySessionProtocol*> sessions;
};

const ExtractedTracks& extractedTracks() {
    static const ExtractedTracks tracks = [] {
        ExtractedTracks t;
        auto wrapper = std::make_shared<TLMParserWrapper>(largeLog());
        auto logger = quietLogger();
        for (const TelemetrySessionProtocol* session : wrapper->sessions()) {
            t.tracks.push_back(GPXGenerator::extractTrackPoints(*wrapper, *session, std::nullopt, *logger));
            t.sessions.push_back(session);
        }
        return t;
    }();
    return tracks;
}

void BM_BuildGPXDocuments(benchmark::State& state) {
    const ExtractedTracks& t = extractedTracks();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::size_t i = 0; i < t.tracks.size(); ++i) {
            bytes += GPXGenerator::generateGPX(t.tracks[i], GPXGenerator::generateMetadata(*t.sessions[i], std::nullopt),
                                               Instant(0)).size();
        }
    }
    state.counters["MB"] = static_cast<double>(bytes) / kMB;
}
BENCHMARK(BM_BuildGPXDocuments)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildKMLDocuments(benchmark::State& state) {
    const ExtractedTracks& t = extractedTracks();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::size_t i = 0; i < t.tracks.size(); ++i) {
            bytes += KMLGenerator::generateKML(t.tracks[i], GeneratorMetadata(*t.sessions[i], std::nullopt)).size();
        }
    }
    state.counters["MB"] = static_cast<double>(bytes) / kMB;
}
BENCHMARK(BM_BuildKMLDocuments)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

bool runGpsbabel(const std::string& in, const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/usr/bin/gpsbabel", "gpsbabel", "-i", "gpx", "-f", in.c_str(), "-o", "gpx", "-F", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// gpsbabel copying the GPX files BM_WriteGPX wrote (run after it).
void BM_GpsbabelCopiesGPX(benchmark::State& state) {
    if (!fs::exists("/usr/bin/gpsbabel")) {
        state.SkipWithError("gpsbabel is not installed");
        return;
    }
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(scratch())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("bench_", 0) == 0 && entry.path().extension() == ".gpx") inputs.push_back(entry.path().string());
    }
    if (inputs.empty()) {
        state.SkipWithError("run BM_WriteGPX first");
        return;
    }
    for (auto _ : state) {
        for (const std::string& in : inputs) {
            if (!runGpsbabel(in, in + ".copy")) {
                state.SkipWithError("gpsbabel failed");
                return;
            }
        }
    }
    std::uintmax_t bytes = 0;
    for (const std::string& in : inputs) bytes += fs::file_size(in);
    state.counters["files"] = static_cast<double>(inputs.size());
    state.counters["MB"] = static_cast<double>(bytes) / kMB;
}
BENCHMARK(BM_GpsbabelCopiesGPX)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    return 0;
}
