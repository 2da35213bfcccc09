// Reading TLMX documents whose one attribute value, text, name or list of
// attributes is megabytes long (a crafted or damaged file): the time per
// byte must stay the same as it grows, so each case runs at two sizes, the
// second four times the first. The counters give bytes per second and the
// peak resident size over the document's size, which must stay within 2.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "BenchSupport.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"

namespace fs = std::filesystem;
using namespace veltrana;

namespace {

enum class Shape { indexModel, sensorList, modelText, manyAttributes, attributeName, elementName };

// A document as the writer lays it out, with `megabytes` of one value.
void writeDocument(const std::string& path, Shape shape, int megabytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const std::string piece = shape == Shape::sensorList ? "200," : "Falcon ";
    const std::size_t pieces = static_cast<std::size_t>(megabytes) * 1'000'000 / piece.size();
    auto putLong = [&] {
        if (shape == Shape::manyAttributes) {
            // Attributes must differ in name: "a" and a number in base 36.
            constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
            std::string name;
            for (std::size_t i = 0, written = 0; written < static_cast<std::size_t>(megabytes) * 1'000'000; ++i) {
                name.clear();
                for (std::size_t n = i; name.empty() || n > 0; n /= 36) name.insert(name.begin(), kDigits[n % 36]);
                written += static_cast<std::size_t>(std::fprintf(f, " a%s=\"1\"", name.c_str()));
            }
            return;
        }
        if (shape == Shape::attributeName || shape == Shape::elementName) {
            const std::string run(1'000'000, 'n');
            for (int i = 0; i < megabytes; ++i) std::fwrite(run.data(), 1, run.size(), f);
            return;
        }
        for (std::size_t i = 0; i < pieces; ++i) std::fwrite(piece.data(), 1, piece.size(), f);
    };
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<telemetry version=\"1.0\">\n  <metadata>\n"
               "    <sessions count=\"1\">\n      <session number=\"1\" model=\"",
               f);
    if (shape == Shape::indexModel) putLong();
    std::fputs("\" records=\"4\"/>\n    </sessions>\n  </metadata>\n  <session id=\"session_1\" number=\"1\">\n"
               "    <metadata>\n      <model>",
               f);
    if (shape == Shape::modelText) putLong();
    std::fputs("</model>\n    </metadata>\n    <records>\n", f);
    for (int i = 0; i < 3; ++i) std::fprintf(f, "      <sensor type=\"varioaltimeter\" timestamp=\"%d\" altitude=\"7\"/>\n", i);
    std::fputs("      <sensor type=\"flight_controller_status\" timestamp=\"9\" flightMode=\"1\" rawData=\"[", f);
    if (shape == Shape::sensorList) putLong();
    std::fputs("1]\"/>\n", f);
    if (shape == Shape::manyAttributes || shape == Shape::attributeName) {
        std::fputs("      <sensor type=\"esc\" timestamp=\"10\"", f);
        if (shape == Shape::attributeName) std::fputs(" ", f);
        putLong();
        std::fputs(shape == Shape::attributeName ? "=\"1\"/>\n" : "/>\n", f);
    }
    if (shape == Shape::elementName) {
        // Half the megabytes in the start tag, half in the end tag.
        megabytes /= 2;
        std::fputs("      <", f);
        putLong();
        std::fputs(">x</", f);
        putLong();
        std::fputs(">\n", f);
    }
    std::fputs("    </records>\n  </session>\n</telemetry>\n", f);
    std::fclose(f);
}

// The peak resident size one read of `path` adds, in bytes, measured in a
// child process of its own so that what earlier reads left in this one's
// heap does not hide it.
double peakOfOneRead(const std::string& path) {
    int result[2];
    if (::pipe(result) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(result[0]);
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        bench::resetPeakRss();
        const long long before = bench::procStatusBytes("VmRSS");
        TLMXParser(logger, nullptr).parse(path);
        const long long added = bench::procStatusBytes("VmHWM") - before;
        (void)!::write(result[1], &added, sizeof added);
        ::_exit(0);
    }
    ::close(result[1]);
    long long added = -1;
    if (::read(result[0], &added, sizeof added) != sizeof added) added = -1;
    ::close(result[0]);
    ::waitpid(pid, nullptr, 0);
    return static_cast<double>(added);
}

void BM_ReadTLMXWithOneLongValue(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const int megabytes = static_cast<int>(state.range(1));
    const std::string path = bench::cachedInput(
        "veltrana-bench-tlmx-long-" + std::to_string(state.range(0)) + "-" + std::to_string(megabytes) + ".tlmx",
        [&](const std::string& out) { writeDocument(out, shape, megabytes); });
    const auto size = static_cast<double>(fs::file_size(path));
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    for (auto _ : state) {
        TLMXParser parser(logger, nullptr);
        benchmark::DoNotOptimize(parser.parse(path).size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peak_over_file"] = peakOfOneRead(path) / size;
}

}  // namespace

// {shape, megabytes}: the session index's model attribute, a sensor's list
// attribute, a model element's text, a sensor element's attributes (three
// million in 32 MB), an attribute's name, an element's name (in its
// start and end tags); at 6 and 24 MB each.
BENCHMARK(BM_ReadTLMXWithOneLongValue)
    ->ArgsProduct({{static_cast<long>(Shape::indexModel), static_cast<long>(Shape::sensorList),
                    static_cast<long>(Shape::modelText), static_cast<long>(Shape::manyAttributes),
                    static_cast<long>(Shape::attributeName), static_cast<long>(Shape::elementName)},
                   {6, 24}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
