#pragma once

// Shared pieces of the fuzz programs: a logger that formats every line but
// prints none, and a scratch file for the readers that only open paths.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/StateProviders.hpp"

namespace veltrana::fuzz {

class SilentFuzzLogger final : public OutputLogger {
protected:
    void printLine(std::string_view) override {}
};

inline std::shared_ptr<OutputLogger> silentLogger() {
    static std::shared_ptr<OutputLogger> logger = [] {
        auto made = std::make_shared<SilentFuzzLogger>();
        made->disableLogFile();
        return made;
    }();
    return logger;
}

// One file per process (libFuzzer's -jobs runs several), in memory when
// /dev/shm is there; the name keeps the extension the reader expects.
inline std::string scratchPath(const char* extension) {
    const char* folder = std::getenv("VELTRANA_FUZZ_TMP");
    std::string base = folder ? folder : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    return base + "/veltrana-fuzz-" + std::to_string(getpid()) + extension;
}

// Removed again when the process ends normally.
struct FuzzScratchFile {
    std::string path;
    ~FuzzScratchFile() { std::remove(path.c_str()); }
};

// Written with plain system calls: a stdio stream's buffer, allocated and
// filled by the sanitizer for every input, took a tenth of a small input's
// time.
inline const std::string& writeScratch(const std::uint8_t* data, std::size_t size, const char* extension) {
    static const FuzzScratchFile scratch{scratchPath(extension)};
    const std::string& path = scratch.path;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t written = 0; written < size;) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) std::abort();
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

// Walks a log the way the exports and the report do: every session's
// records decoded through the adapter, then the state the grid and CSV read.
inline void walkLog(TelemetryParserProtocol& log) {
    std::size_t decoded = 0;
    for (const TelemetrySessionProtocol* session : log.sessions()) {
        (void)session->modelName();
        (void)session->modelType();
        (void)session->bindInfo();
        for (RecordView record : log.getSessionRecords(session->sessionNumber())) {
            if (auto payload = log.parseSensorData(*record)) {
                (void)asSensorData(*payload).description();
                ++decoded;
            }
        }
        // Coarse buckets: the state caches are per bucket, and fine ones would
        // spend the run filling memory rather than reaching new code.
        if (auto provider = makeStateProvider(log, session->sessionNumber(), 1.0, std::nullopt)) {
            std::vector<double> times = provider->getStateTimestamps();
            // Sample the timeline rather than every bucket: long sessions would
            // otherwise dominate the run time.
            const std::size_t step = times.size() / 64 + 1;
            for (std::size_t i = 0; i < times.size(); i += step) (void)provider->getState(times[i]);
            if (!times.empty()) {
                (void)provider->getState(times.back() + 1.0);
                (void)provider->getState(times.front() - 1.0);
            }
        }
        auto columns = makeColumnOrientedStateProvider(log, session->sessionNumber(), 2.0, std::nullopt);
        if (columns) {
            std::vector<double> times = columns->getStateTimestamps();
            const std::size_t step = times.size() / 64 + 1;
            for (std::size_t i = 0; i < times.size(); i += step) (void)columns->getState(times[i]);
        }
    }
    (void)decoded;
}

}  // namespace veltrana::fuzz
