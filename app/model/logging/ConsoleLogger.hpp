#pragma once

#include <QObject>
#include <QString>

#include <deque>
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

// The application's console: the text that the console page shows, kept to
// its newest lines. Every line also goes to an engine logger it owns (the
// core logger, with standard output off), so the log file gets the same
// lines under the per-log output settings; the console text gets its own
// shorter prefixes, hides data lines unless a filter admits them, and can
// hold lines back while a log is being opened until its filter is known.
//
// The text is bounded (by default the newest 20,000 lines, at most 8 Mi
// characters): a long run would otherwise hold a copy of everything it
// logged for as long as the window lives. The oldest lines go first and
// are counted, so the page can say how many are gone.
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

    static constexpr qsizetype kDefaultMaxLines = 20000;
    static constexpr qsizetype kDefaultMaxCharacters = 8 * 1024 * 1024;

    // The text held now, one line per shown line, each ending in "\n".
    QString output() const;
    // Replaces the text (cut to the bound); the count of dropped lines
    // starts again from zero.
    void setOutput(const QString& output);

    // The bound: the newest `maxLines` lines and, of those, as many as fit
    // in `maxCharacters` (the newest line is always kept). Takes effect at
    // once.
    void setLimits(qsizetype maxLines, qsizetype maxCharacters);
    qsizetype maxLines() const { return maxLines_; }
    qsizetype maxCharacters() const { return maxCharacters_; }
    qsizetype lineCount() const { return static_cast<qsizetype>(lineSizes_.size()); }
    qsizetype characterCount() const { return characters_; }
    // Lines dropped to keep the bound since the text was last replaced or
    // cleared (lines held back while opening a log count as well).
    qint64 droppedLineCount() const { return droppedLines_; }

    // Whether a line of this category would reach the console text now
    // (the log file may still want it).
    bool showsCategory(LogCategory category) const;

    const ConsoleFilter& consoleFilter() const { return consoleFilter_; }
    // Stores the filter (an empty one removes it) and, when buffering, ends
    // the buffering by showing the held lines through the new filter.
    void setConsoleFilter(ConsoleFilter filter);

    // Holds console lines back until the next setConsoleFilter; lines still
    // held from an earlier buffering are dropped from the console (they are
    // in the log file already, those of logWhenRouted written now).
    void startBuffering();
    bool isBuffering() const { return isBuffering_; }

    void log(const QString& message, LogCategory category);

    // Lines set aside to be logged later, in their order.
    struct Line {
        QString message;
        LogCategory category;
    };
    using Lines = std::vector<Line>;
    void log(const Lines& lines);
    // Only to the log file, through the core logger (a reader's lines).
    void logToFileOnly(const QString& message, LogCategory category);
    // A line of the log being opened that was logged before that log's
    // routing was known (a reader's warning): while lines are held, it is
    // held for the log file too, and written there when the held lines are
    // shown, by the routing then in force (the view model sets the routing
    // just before the filter). Otherwise the same as log().
    void logWhenRouted(const QString& message, LogCategory category);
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
    // The oldest `count` lines of the text are gone; sent before the
    // lineAppended that made room.
    void linesDropped(int count);

private:
    struct PendingLine {
        QString message;
        LogCategory category;
        bool forLogFile = false;  // not yet written to the log file (logWhenRouted)
    };

    // The bytes one held line takes in the text, and the characters it shows.
    struct LineSize {
        qsizetype bytes = 0;
        qsizetype characters = 0;
    };

    void appendToConsole(const QString& message, LogCategory category);
    void holdLine(PendingLine line);
    void appendLine(const QString& line);
    void removeAllLines();
    // Drops the oldest lines beyond the bound; how many it dropped.
    int trimToLimits();

    // The held lines, one after the other in UTF-8. A string per line cost
    // about four times the text on a full console; these bytes sit in small
    // blocks that go back one by one as the oldest lines are dropped.
    std::deque<char> text_;
    std::deque<LineSize> lineSizes_;
    qsizetype characters_ = 0;
    qint64 droppedLines_ = 0;
    qsizetype maxLines_ = kDefaultMaxLines;
    qsizetype maxCharacters_ = kDefaultMaxCharacters;
    std::unique_ptr<OutputLogger> coreLogger_;
    std::deque<PendingLine> pendingBuffer_;
    bool isBuffering_ = false;
    ConsoleFilter consoleFilter_;
};

}  // namespace veltrana::app
