#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/ProcessRunner.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

// A sensor's "no reading" marker (0xFFFF, 0x7FFF, 0x8000, 0xFF, 0xFFFFFFFF,
// 0x7FFFFFFF) printed as if it were a reading, in the units the record
// descriptions use: 655.35 V, 3276.7 °C, 327.68 V, 65535 fades, an ESC's
// 93621 RPM, a throttle of 127 %, a vario's 10750.3 ft.

namespace {

constexpr std::array<std::string_view, 27> kMarkerTexts{
    "65535",  "32767",   "32768",    "-32768",   "655.35",   "327.67",     "327.68",
    "-327.68", "6553.5", "3276.7",   "3276.8",   "-3276.8",  "4294967295", "2147483647",
    "429496729.5", "214748364.7", "42949672.95", "21474836.47", "93621", "655350",
    "127%",   "10750.3", "10750.28", "-10750.6", "-10750.56", "5930.1",    "-5866.2",
};

// The texts by their hash: the reports of all the shared logs hold millions
// of numbers, and under the sanitizers (-O0) comparing each with every text
// took most of the test's time, and a search of the sorted texts half of it.
const std::unordered_set<std::string_view> kMarkerTextSet(kMarkerTexts.begin(), kMarkerTexts.end());

// The numbers of a line, each with what precedes it on the line: a token is
// a run of digits with at most one point, an optional minus before it and
// "%" after it, and not part of a longer run ("31.165535" holds no 65535).
struct Found {
    std::string token;
    std::string line;
};

void markersIn(std::string_view text, std::vector<Found>& found) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // Debug lines name offsets and counts, a FrSky row's echo is the
        // log's own text, and raw bytes are bytes.
        if (line.starts_with("[DEBUG]") || line.starts_with("Line ") || line.find("Raw:") != std::string_view::npos ||
            line.find("[INFO]") != std::string_view::npos) {
            continue;
        }
        for (std::size_t i = 0; i < line.size();) {
            if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
                ++i;
                continue;
            }
            std::size_t begin = i;
            if (begin > 0 && (line[begin - 1] == '.' || std::isalnum(static_cast<unsigned char>(line[begin - 1])))) {
                while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.')) ++i;
                continue;
            }
            if (begin > 0 && line[begin - 1] == '-') --begin;
            while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.')) ++i;
            std::size_t end = i;
            if (end < line.size() && line[end] == '%') ++end;
            const std::string_view token = line.substr(begin, end - begin);
            if (kMarkerTextSet.contains(token)) {
                found.push_back({std::string(token), std::string(line.substr(0, 200))});
            }
        }
    }
}

}  // namespace

TEST(NoReadingMarkers, TheTokenReaderFindsWholeNumbersOnly) {
    std::vector<Found> found;
    markersIn("ESC: RPM: 93621 (14 poles), Voltage: 655.35V, Throttle: 127%, Power: 127%\n"
              "GPS Location: Lat: 31.1655350, Lon: 121.3570860, Alt: 655.3m\n"
              "Standard Telemetry: Voltage: 327.68V, Temperature: -3276.8°C\n"
              "[DEBUG] offset 65535\n",
              found);
    std::vector<std::string> tokens;
    for (const Found& f : found) tokens.push_back(f.token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"93621", "655.35", "127%", "127%", "327.68", "-3276.8"}));
}

// Every shared real log's report and record dump: no marker reads as a number.
TEST(NoReadingMarkers, NoSharedLogPrintsAMarkerAsAReading) {
    VELTRANA_REQUIRE_SHARED(shared);
    std::vector<fs::path> logs;
    for (const char* folder : {"realdata/tlm", "realdata/frsky"}) {
        for (const auto& entry : fs::recursive_directory_iterator(shared / folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".TLM" || extension == ".csv")) logs.push_back(entry.path());
        }
    }
    std::sort(logs.begin(), logs.end());
    ASSERT_GE(logs.size(), 30u);
    std::map<std::string, std::size_t> counts;
    std::map<std::string, std::string> examples;
    for (const fs::path& log : logs) {
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--dump-records"}}) {
            std::vector<std::string> arguments = options;
            arguments.push_back(log.string());
            const test::ProcessResult result = test::runProcess(test::korvessarcPath(), arguments);
            std::vector<Found> found;
            markersIn(result.output, found);
            for (const Found& f : found) {
                const std::string key = log.filename().string() + (options.empty() ? " report: " : " dump: ") + f.token;
                if (counts[key]++ == 0) examples[key] = f.line;
            }
        }
    }
    for (const auto& [key, count] : counts) ADD_FAILURE() << key << " (" << count << " lines), e.g. " << examples[key];
}
