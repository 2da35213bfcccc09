#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace veltrana::bench {

// Memory figures of this process from /proc (kB → bytes).
inline long long procStatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size()) * 1024;
    }
    return -1;
}

// Resets the peak resident size so that a following measurement sees only its own peak.
inline void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Creates a file once per machine by running the generator in a child
// process, so the generator's memory never shows in this process's peak.
inline std::string cachedInput(const std::string& name, const std::function<void(const std::string&)>& generate) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    if (std::filesystem::exists(path)) return path.string();
    std::string tmp = path.string() + ".part";
    pid_t pid = fork();
    if (pid == 0) {
        generate(tmp);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::rename(tmp, path);
    return path.string();
}

}  // namespace veltrana::bench
