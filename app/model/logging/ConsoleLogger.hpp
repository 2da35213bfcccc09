#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Configuration/LogCategory.hpp"

namespace veltrana {
class ConfigurationManager;
class OutputLogger;
}  // namespace veltrana

namespace veltrana::app {

// The application's console: one growing text that the console page shows.
// Every line also goes to an engine logger it owns (the core logger, with
// standard output off), so the log file gets the same lines under the
// per-log output settings; the console text gets its own shorter prefixes,
// hides data lines unless a filter admits them, and can hold lines back
// while a log is being opened until its filter is known.
//
// Lives on the main thread: every call, every outputChanged and its
// destruction happen there. Work on other threads logs through a
// BridgeOutputLogger.
class ConsoleLogger : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString output READ output WRITE setOutput NOTIFY outputChanged)

public:
    // Which categories the console shows; an empty function means no filter.
    using ConsoleFilter = std::function<bool(LogCategory)>;

    explicit ConsoleLogger(QObject* parent = nullptr);
    ~ConsoleLogger() override;

    QString output() const { return output_; }
    void setOutput(const QString& output);

    const ConsoleFilter& consoleFilter() const { return consoleFilter_; }
    // Stores the filter (an empty one removes it) and, when buffering, ends
    // the buffering by showing the held lines through the new filter.
    void setConsoleFilter(ConsoleFilter filter);

    // Holds console lines back until the next setConsoleFilter; lines still
    // held from an earlier buffering are dropped from the console (they are
    // in the log file already).
    void startBuffering();
    bool isBuffering() const { return isBuffering_; }

    void log(const QString& message, LogCategory category);
    // Empties the console text; held lines, the filter and the log file stay.
    void clear();

    OutputLogger& getCoreLogger() const { return *coreLogger_; }
    void setWorkingDirectory(const QString& path);
    void setInputFileBaseName(const std::optional<QString>& name);
    // May open the log file the configuration names.
    void setConfigurationManager(std::shared_ptr<ConfigurationManager> manager);
    bool isLogFileConfigured() const;
    void enableLogFile();
    void enableLogFile(const QString& resolvedPath);
    void disableLogFile();

    // The console's prefix for a category ("⚠ ", "✗ ", "✓ ", "[DEBUG] " or none).
    static QString consolePrefix(LogCategory category);

signals:
    void outputChanged();
    // Views that show the text follow these instead of re-reading output on
    // every change: each shown line arrives once, with its prefix and
    // newline, before outputChanged; any other change of the text (clear,
    // setOutput) is a reset after which the view takes output afresh.
    void lineAppended(const QString& line);
    void outputReset();

private:
    struct PendingLine {
        QString message;
        LogCategory category;
    };

    void appendToConsole(const QString& message, LogCategory category);

    QString output_;
    std::unique_ptr<OutputLogger> coreLogger_;
    std::vector<PendingLine> pendingBuffer_;
    bool isBuffering_ = false;
    ConsoleFilter consoleFilter_;
};

}  // namespace veltrana::app
