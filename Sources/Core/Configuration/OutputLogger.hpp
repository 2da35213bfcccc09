#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Configuration/LogCategory.hpp"

namespace veltrana {

class ConfigurationManager;
struct UnifiedConfig;

// The engine's logging service: prefixes a message by category and sends the
// line to standard output and/or the logger's one log file. Which message
// types are wanted and where each goes comes from the attached configuration;
// without one every message goes to standard output.
//
// One object is used by one thread at a time; background work gets its own.
class OutputLogger {
public:
    OutputLogger();
    virtual ~OutputLogger();
    OutputLogger(const OutputLogger&) = delete;
    OutputLogger& operator=(const OutputLogger&) = delete;

    virtual void log(std::string_view message, LogCategory category);
    // Enabled and routed as `category`, but written without its prefix: for
    // diagnostics whose text carries its own mark.
    void logUnprefixed(std::string_view line, LogCategory category);
    // Lines of one category, each already carrying the category's prefix and
    // ending in "\n"; `ends` holds the offset just past each line's newline.
    // The same bytes in the same order as log() of each line, written in one
    // go when the lines go to a single place; line by line otherwise.
    void logPrefixedLines(std::string_view block, std::span<const std::size_t> ends, LogCategory category);
    // When logPrefixedLines writes the category's lines in one go: their
    // ends are then not looked at, and the block's end alone may be given.
    bool writesBlocksWhole(LogCategory category) const;

    // True when the category would be emitted at all; lets hot paths skip
    // formatting a line nobody will see.
    virtual bool wants(LogCategory category) const;

    void openLogFile(const std::string& path);
    void disableLogFile();
    void closeFile();
    bool isLogFileEnabled() const { return logFileEnabled_; }
    bool isLogFileConfigured() const;
    void enableLogFile();
    virtual void writeFileHeader(const std::string& fileName, const std::string& modelName);

    // Routes by the attached configuration from now on (replacing any earlier
    // one) and opens its log file when it uses one, also when a file is open.
    void setConfigurationManager(std::shared_ptr<ConfigurationManager> manager);
    const std::shared_ptr<ConfigurationManager>& configurationManager() const { return configManager_; }

    bool suppressStdout = false;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> inputFileBaseName;
    const std::optional<std::string>& lastOpenError() const { return lastOpenError_; }
    // True once a log file could not be opened or written: messages routed
    // to it were lost, which the program's exit status must show.
    bool logFileFailed() const { return logFileFailed_; }
    // Pushes buffered lines to the log file (a failure counts as above).
    void flushLogFile();
    const std::optional<std::string>& logFilePath() const { return logFilePath_; }
    bool hasOpenLogFile() const { return logFileHandle_ != nullptr; }

protected:
    // Writes one line to standard output (the line gets its own newline).
    virtual void printLine(std::string_view line);
    // Writes one line to standard error: failures of the log file itself,
    // which cannot go to that file and must not be lost with standard output.
    virtual void printErrorLine(std::string_view line);

    // For a logger whose lines reach the log file through another logger:
    // no opening ever happens (nothing is printed, created or deleted).
    void neverOpenLogFile() { opensLogFile_ = false; }
    // For a logger that shares its log file with another one: its first
    // opening appends instead of starting the file afresh.
    void appendToExistingLogFile() { logFileInitialized_ = true; }

private:
    void openFile(const std::string& path, const std::string& fileType);
    void openConfiguredLogFile();
    void writeToFile(std::string_view line);
    void noteWriteFailure();
    bool filterAllows(std::string_view key) const;
    std::vector<OutputDestination> destinationsFor(std::string_view key) const;

    // Whether a category is enabled and where it goes, as the attached
    // configuration says. Worked out once per configuration snapshot (they
    // are never changed in place), since a report asks for every data line.
    // A destination named twice gets the line twice, as configured.
    struct Route {
        bool allowed = true;
        unsigned console = 0;
        unsigned file = 0;
    };
    const Route& routeFor(LogCategory category) const;
    void writeRouted(std::string_view line, const Route& route);
    mutable std::shared_ptr<const UnifiedConfig> routedConfig_;
    mutable const ConfigurationManager* routedManager_ = nullptr;
    mutable std::array<std::optional<Route>, 8> routes_;

    std::shared_ptr<ConfigurationManager> configManager_;
    std::FILE* logFileHandle_ = nullptr;
    std::optional<std::string> logFilePath_;
    bool logFileInitialized_ = false;
    bool logFileEnabled_ = true;
    bool opensLogFile_ = true;
    std::optional<std::string> lastOpenError_;
    bool logFileFailed_ = false;
};

// The header block written at each opening of a log file; starts with "\n"
// and a line of 80 "=" (the mark by which we recognise our own files).
std::string logFileHeaderBlock(const std::string& capitalisedFileType);

}  // namespace veltrana
