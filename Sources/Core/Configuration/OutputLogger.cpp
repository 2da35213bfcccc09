#include "Core/Configuration/OutputLogger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <typeinfo>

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
    const Route& route = routeFor(category);
    return route.allowed &&
           ((route.console > 0 && !suppressStdout) || (route.file > 0 && logFileEnabled_ && logFileHandle_));
}

void OutputLogger::log(std::string_view message, LogCategory category) {
    if (category == LogCategory::console) {
        if (!suppressStdout) printLine(message);
        return;
    }
    const Route& route = routeFor(category);
    if (!route.allowed) return;

    // Data lines carry no prefix: they go out as they came, uncopied.
    const std::string_view prefix = linePrefix(category);
    std::string prefixed;
    if (!prefix.empty()) {
        prefixed.reserve(prefix.size() + message.size());
        prefixed.append(prefix);
        prefixed.append(message);
    }
    writeRouted(prefix.empty() ? message : std::string_view(prefixed), route);
}

void OutputLogger::logUnprefixed(std::string_view line, LogCategory category) {
    if (category == LogCategory::console) {
        if (!suppressStdout) printLine(line);
        return;
    }
    const Route& route = routeFor(category);
    if (route.allowed) writeRouted(line, route);
}

bool OutputLogger::writesBlocksWhole(LogCategory category) const {
    if (typeid(*this) != typeid(OutputLogger)) return false;
    // Console lines go to the console once, whatever the routes say.
    const Route route = category == LogCategory::console ? Route{true, 1, 0} : routeFor(category);
    const unsigned consoleCopies = suppressStdout ? 0 : route.console;
    const unsigned fileCopies = logFileEnabled_ && logFileHandle_ ? route.file : 0;
    return consoleCopies + fileCopies <= 1;
}

void OutputLogger::logPrefixedLines(std::string_view block, std::span<const std::size_t> ends,
                                    LogCategory category) {
    if (ends.empty()) return;
    const bool console = category == LogCategory::console;
    if (typeid(*this) != typeid(OutputLogger)) {
        // A logger of its own kind decides line by line what a line becomes.
        const std::size_t prefix = console ? 0 : linePrefix(category).size();
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            log(block.substr(start + prefix, end - 1 - start - prefix), category);
            start = end;
        }
        return;
    }
    const Route route = console ? Route{true, 1, 0} : routeFor(category);
    if (!route.allowed) return;
    if (!writesBlocksWhole(category)) {
        // Each line reaches every place before the next line does, as when
        // the lines are logged one by one.
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            writeRouted(block.substr(start, end - 1 - start), route);
            start = end;
        }
        return;
    }
    const std::string_view lines = block.substr(0, ends.back());
    if (!suppressStdout && route.console == 1) {
        std::fwrite(lines.data(), 1, lines.size(), stdout);
    } else if (logFileEnabled_ && logFileHandle_ && route.file == 1 &&
               std::fwrite(lines.data(), 1, lines.size(), logFileHandle_) != lines.size()) {
        noteWriteFailure();
    }
}

void OutputLogger::writeRouted(std::string_view line, const Route& route) {
    if (!suppressStdout) {
        for (unsigned i = 0; i < route.console; ++i) printLine(line);
    }
    for (unsigned i = 0; i < route.file; ++i) writeToFile(line);
}

void OutputLogger::writeToFile(std::string_view line) {
    if (!logFileEnabled_ || !logFileHandle_) return;
    // A failed write (disk full) never stops the program, but it is said
    // once and remembered, since the lines routed to the file are lost.
    const bool written = std::fwrite(line.data(), 1, line.size(), logFileHandle_) == line.size() &&
                         std::fputc('\n', logFileHandle_) != EOF;
    if (!written) noteWriteFailure();
}

void OutputLogger::noteWriteFailure() {
    if (logFileFailed_) return;
    logFileFailed_ = true;
    printErrorLine("[ERROR] Failed to write to the log file " + logFilePath_.value_or(std::string()) + ": " +
                   std::strerror(errno));
}

void OutputLogger::flushLogFile() {
    if (logFileHandle_ && std::fflush(logFileHandle_) != 0) noteWriteFailure();
}

void OutputLogger::printErrorLine(std::string_view line) {
    std::fflush(stdout);  // keeps the order of the two streams on one terminal
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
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
    // Only a regular file (never a link) of ours is started afresh.
    bool exists = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
    if (!logFileInitialized_ && fs::is_regular_file(fs::symlink_status(target, ec)) && beginsWithOurHeader(target)) {
        fs::remove(target, ec);  // a failure to delete is ignored
        exists = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
    }

    auto fail = [&](const std::string& message) {
        lastOpenError_ = message;
        logFileFailed_ = true;
        printErrorLine("[ERROR] " + message);
    };

    // The name is derived from the log's, in a folder others may write to:
    // a link planted there must not make us append to (or create) a file
    // elsewhere, so links are refused rather than followed.
    const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            fail("Not writing the " + fileType + " file through a symbolic link: " + target +
                 " (continuing without it)");
        } else {
            fail(std::string(exists ? "Failed to open file handle for: " : "Failed to create " + fileType +
                                                                               " file at: ") +
                 target);
        }
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail("Not writing the " + fileType + " file into something that is not a regular file: " + target +
             " (continuing without it)");
        return;
    }
    std::FILE* handle = ::fdopen(fd, "ab");
    if (!handle) {
        ::close(fd);
        fail("Failed to open file handle for: " + target);
        return;
    }
    logFileInitialized_ = true;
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
    // Buffered lines reach the disk only now; a failure here loses them too.
    if (std::fclose(logFileHandle_) != 0) noteWriteFailure();
    logFileHandle_ = nullptr;
    if (logFilePath_ && !suppressStdout) printLine("Log written to: " + *logFilePath_);
}

}  // namespace veltrana
