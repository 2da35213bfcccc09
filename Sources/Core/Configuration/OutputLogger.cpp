#include "Core/Configuration/OutputLogger.hpp"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Core/Support/Format.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

std::string capitalised(const std::string& word) {
    std::string out = word;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        out[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

std::string localTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return cformat("%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

const std::string& headerRule() {
    static const std::string rule(80, '=');
    return rule;
}

// A file we may start afresh: one this program wrote, recognised by the
// header block it always begins with. Anything else is appended to, never
// deleted, because the target path can come from a configuration file.
bool beginsWithOurHeader(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string expected = "\n" + headerRule();
    std::string head(expected.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in.gcount() == static_cast<std::streamsize>(expected.size()) && head == expected;
}

}  // namespace

std::string logFileHeaderBlock(const std::string& capitalisedFileType) {
    std::string block;
    block += "\n";
    block += headerRule();
    block += "\n";
    block += "KorvessaRC " + capitalisedFileType + " - " + localTimestamp();
    block += "\n";
    block += headerRule();
    block += "\n\n";
    return block;
}

OutputLogger::OutputLogger() = default;

OutputLogger::~OutputLogger() { closeFile(); }

void OutputLogger::printLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

bool OutputLogger::wants(LogCategory category) const {
    if (category == LogCategory::console) return !suppressStdout;
    auto key = messageTypeKey(category);
    if (!filterAllows(*key)) return false;
    for (OutputDestination d : destinationsFor(*key)) {
        if (d == OutputDestination::console ? !suppressStdout : (logFileEnabled_ && logFileHandle_)) return true;
    }
    return false;
}

void OutputLogger::log(std::string_view message, LogCategory category) {
    if (category == LogCategory::console) {
        if (!suppressStdout) printLine(message);
        return;
    }
    std::string_view key = *messageTypeKey(category);
    if (!filterAllows(key)) return;

    std::string line;
    std::string_view prefix = linePrefix(category);
    line.reserve(prefix.size() + message.size());
    line.append(prefix);
    line.append(message);

    for (OutputDestination destination : destinationsFor(key)) {
        if (destination == OutputDestination::console) {
            if (!suppressStdout) printLine(line);
        } else {
            writeToFile(line);
        }
    }
}

void OutputLogger::writeToFile(std::string_view line) {
    if (!logFileEnabled_ || !logFileHandle_) return;
    // A failed write (disk full, file removed) is deliberately not reported:
    // logging must never stop the program.
    std::fwrite(line.data(), 1, line.size(), logFileHandle_);
    std::fputc('\n', logFileHandle_);
}

void OutputLogger::openFile(const std::string& path, const std::string& fileType) {
    if (!opensLogFile_) return;
    lastOpenError_.reset();

    fs::path folder = workingDirectory ? fs::path(*workingDirectory) : fs::current_path();
    std::string target;
    if (inputFileBaseName) {
        target = (folder / (*inputFileBaseName + "_" + fileType + ".txt")).string();
    } else if (!path.empty() && path[0] == '/') {
        target = path;
    } else if (!path.empty() && path[0] == '~') {
        std::string rest = path.substr(1);
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        target = (fs::path(homeFolder()) / rest).string();
    } else {
        target = (folder / path).string();
    }

    std::string title = capitalised(fileType);
    if (!suppressStdout) printLine(title + " file will be created at: " + target);

    if (logFileHandle_) {
        std::fclose(logFileHandle_);
        logFileHandle_ = nullptr;
    }

    std::error_code ec;
    bool exists = fs::exists(target, ec);
    if (!logFileInitialized_ && exists && beginsWithOurHeader(target)) {
        fs::remove(target, ec);  // a failure to delete is ignored
        exists = fs::exists(target, ec);
    }

    auto fail = [&](const std::string& message) {
        lastOpenError_ = message;
        if (!suppressStdout) printLine("[ERROR] " + message);
    };

    if (!exists) {
        std::FILE* created = std::fopen(target.c_str(), "wb");
        if (!created) {
            fail("Failed to create " + fileType + " file at: " + target);
            return;
        }
        std::fclose(created);
    }

    logFileInitialized_ = true;
    std::FILE* handle = std::fopen(target.c_str(), "ab");
    if (!handle) {
        fail("Failed to open file handle for: " + target);
        return;
    }
    std::string header = logFileHeaderBlock(title);
    std::fwrite(header.data(), 1, header.size(), handle);
    logFileHandle_ = handle;
    logFilePath_ = target;
}

void OutputLogger::openLogFile(const std::string& path) {
    logFileEnabled_ = true;
    if (!logFileHandle_) openFile(path, "log");
}

void OutputLogger::disableLogFile() {
    logFileEnabled_ = false;
    if (logFileHandle_) {
        std::fclose(logFileHandle_);
        logFileHandle_ = nullptr;
    }
}

void OutputLogger::closeFile() {
    if (!logFileHandle_) return;
    std::fclose(logFileHandle_);
    logFileHandle_ = nullptr;
    if (logFilePath_ && !suppressStdout) printLine("Log written to: " + *logFilePath_);
}

}  // namespace veltrana
