#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"

namespace veltrana::test {

// Keeps every line the reader logs, with its category, instead of printing.
class FrSkyRecordingLogger : public OutputLogger {
public:
    void log(std::string_view message, LogCategory category) override {
        lines.emplace_back(category, std::string(message));
    }

    std::vector<std::string> messages(LogCategory category) const {
        std::vector<std::string> out;
        for (const auto& [c, m] : lines) {
            if (c == category) out.push_back(m);
        }
        return out;
    }

    bool has(LogCategory category, const std::string& message) const {
        for (const auto& [c, m] : lines) {
            if (c == category && m == message) return true;
        }
        return false;
    }

    std::size_t countStartingWith(LogCategory category, std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& [c, m] : lines) {
            if (c == category && std::string_view(m).starts_with(prefix)) ++n;
        }
        return n;
    }

    std::vector<std::pair<LogCategory, std::string>> lines;
};

// Sets TZ for the life of the object and puts the previous value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// The mapping the application ships (the development copy).
inline FrSkyMappingConfig bundledMapping() {
    return FrSkyMappingConfig::load(ResourceLocator::sourceTreePath(FrSkyMappingConfig::kFileName));
}

// "HH:MM:SS.mmm" for a number of seconds after midnight.
inline std::string timeOfDay(double seconds) {
    long long ms = static_cast<long long>(seconds * 1000.0 + 0.5);
    return cformat("%02lld:%02lld:%02lld.%03lld", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
}

// A small FrSky-style log: Date, Time, Alt(m), one row per given second of
// 2024-05-12, the altitude counting up from 1.
inline std::string altitudeLog(const std::vector<double>& secondsOfDay) {
    std::string csv = "Date,Time,Alt(m)\n";
    int n = 0;
    for (double s : secondsOfDay) csv += "2024-05-12," + timeOfDay(s) + "," + std::to_string(++n) + "\n";
    return csv;
}

// `count` seconds from `start`, `step` apart.
inline std::vector<double> evenly(double start, int count, double step) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) out.push_back(start + i * step);
    return out;
}

// Every .csv file (any letter case) under `root` and its folders, sorted.
inline std::vector<std::filesystem::path> csvFilesUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && ext == ".csv") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The sessions the reader makes of a file, its lines kept from the
// console; nothing when it refuses the file.
inline std::optional<std::vector<FrSkySession>> quietFrSkySessions(const std::string& path,
                                                                   const FrSkyMappingConfig& mapping) {
    auto logger = std::make_shared<FrSkyRecordingLogger>();
    logger->suppressStdout = true;
    FrSkyParser parser(logger, mapping);
    try {
        return parser.parse(path);
    } catch (const FrSkyError&) {
        return std::nullopt;
    }
}

}  // namespace veltrana::test
