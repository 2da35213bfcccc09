/*
 * Keeps the console's text as one run of UTF-8 bytes with a size record per line, and hands
 * messages to the core logger for the log file. A message normally enters through log(), which
 * writes the file line at once and then either shows the line or, while buffering, holds it;
 * setConsoleFilter() later replays what was held. text_, lineSizes_ and characters_ describe the
 * same lines and must change together, which is why appendLine(), removeAllLines() and
 * trimToLimits() are the places that touch them. Signals go out after the text has changed, so a
 * slot that reads output() sees the new state.
 */
#include "model/logging/ConsoleLogger.hpp"

#include <QByteArray>

#include <algorithm>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::app {

ConsoleLogger::ConsoleLogger(QObject* parent) : QObject(parent), coreLogger_(std::make_unique<OutputLogger>())
{
    // The console is where the user reads the lines; the core logger only
    // feeds the log file.
    coreLogger_->suppressStdout = true;
}

ConsoleLogger::~ConsoleLogger() = default;

QString ConsoleLogger::output() const
{
    // A deque is not contiguous, so the bytes are gathered into one array before they can be
    // decoded.
    QByteArray bytes(static_cast<qsizetype>(text_.size()), Qt::Uninitialized);
    std::copy(text_.begin(), text_.end(), bytes.begin());
    return QString::fromUtf8(bytes);
}

void ConsoleLogger::setOutput(const QString& output)
{
    // The cheap tests come first, so the whole text is rebuilt only when the sizes agree. Earlier
    // drops rule out the shortcut, because their count still has to go back to zero.
    if (droppedLines_ == 0 && characters_ == output.size() && this->output() == output) return;
    removeAllLines();
    droppedLines_ = 0;
    qsizetype start = 0;
    while (start < output.size()) {
        const qsizetype newline = output.indexOf(QLatin1Char('\n'), start);
        // The newline stays with its line: "ab\ncd" gives "ab\n" and then "cd", and that last
        // piece is stored without a newline.
        const qsizetype end = newline < 0 ? output.size() : newline + 1;
        appendLine(output.mid(start, end - start));
        start = end;
    }
    // Runs after the count was zeroed, so lines cut from the new text are counted: ten lines under
    // a limit of four leave droppedLines_ at 6.
    trimToLimits();
    emit outputReset();
    emit outputChanged();
}

void ConsoleLogger::setLimits(qsizetype maxLines, qsizetype maxCharacters)
{
    maxLines_ = std::max<qsizetype>(1, maxLines);
    maxCharacters_ = std::max<qsizetype>(1, maxCharacters);
    // Wider limits drop nothing and bring nothing back, so no signal is needed.
    if (trimToLimits() == 0) return;
    emit outputReset();
    emit outputChanged();
}

void ConsoleLogger::appendLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    text_.insert(text_.end(), bytes.begin(), bytes.end());
    // Both sizes are needed: bytes to erase the line from text_, UTF-16 units for the character
    // limit. The cross mark prefix is three bytes but one unit.
    lineSizes_.push_back({bytes.size(), line.size()});
    characters_ += line.size();
}

void ConsoleLogger::removeAllLines()
{
    // Gives the blocks back: a cleared console holds nothing.
    std::deque<char>().swap(text_);
    lineSizes_.clear();
    characters_ = 0;
}

int ConsoleLogger::trimToLimits()
{
    int dropped = 0;
    // Stopping at one line keeps the newest even when it alone is longer than maxCharacters_.
    while (lineSizes_.size() > 1 &&
           (static_cast<qsizetype>(lineSizes_.size()) > maxLines_ || characters_ > maxCharacters_)) {
        text_.erase(text_.begin(), text_.begin() + lineSizes_.front().bytes);
        characters_ -= lineSizes_.front().characters;
        lineSizes_.pop_front();
        ++dropped;
    }
    droppedLines_ += dropped;
    return dropped;
}

bool ConsoleLogger::showsCategory(LogCategory category) const
{
    // Without the open log's routing, debug lines are off as the bundled
    // defaults have them: a pilot's console is not a trace.
    return consoleFilter_ ? consoleFilter_(category) : category != LogCategory::data && category != LogCategory::debug;
}

QString ConsoleLogger::consolePrefix(LogCategory category)
{
    switch (category) {
    case LogCategory::debug: return QStringLiteral("[DEBUG] ");
    case LogCategory::warning: return QStringLiteral("\u26A0 ");
    case LogCategory::error: return QStringLiteral("\u2717 ");
    case LogCategory::success: return QStringLiteral("\u2713 ");
    case LogCategory::info:
    case LogCategory::data:
    case LogCategory::summary:
    case LogCategory::console: break;
    }
    return {};
}

void ConsoleLogger::log(const QString& message, LogCategory category)
{
    // The file gets the line before any holding, so a line held here is not flagged forLogFile and
    // is not written twice on replay.
    coreLogger_->log(message.toStdString(), category);
    if (isBuffering_) {
        holdLine({message, category});
    } else {
        appendToConsole(message, category);
    }
}

void ConsoleLogger::logWhenRouted(const QString& message, LogCategory category)
{
    if (!isBuffering_) {
        log(message, category);
        return;
    }
    holdLine({message, category, true});
}

void ConsoleLogger::holdLine(PendingLine line)
{
    pendingBuffer_.push_back(std::move(line));
    // Held lines are shown at most up to the bound, so no more are kept.
    if (static_cast<qsizetype>(pendingBuffer_.size()) > maxLines_) {
        const PendingLine& oldest = pendingBuffer_.front();
        // A line pushed out of the queue is lost to the console only; if the file still waits for
        // it, it is written now.
        if (oldest.forLogFile) coreLogger_->log(oldest.message.toStdString(), oldest.category);
        pendingBuffer_.pop_front();
        ++droppedLines_;
    }
}

void ConsoleLogger::log(const Lines& lines)
{
    for (const Line& line : lines) log(line.message, line.category);
}

void ConsoleLogger::logToFileOnly(const QString& message, LogCategory category)
{
    coreLogger_->log(message.toStdString(), category);
}

void ConsoleLogger::appendToConsole(const QString& message, LogCategory category)
{
    if (!showsCategory(category)) return;
    // A line always ends in "\n", so appending is always a real change.
    const QString line = consolePrefix(category) + message + QLatin1Char('\n');
    appendLine(line);
    // The new line is already in the text here, and trimming cannot remove it because the last
    // line always stays.
    if (const int dropped = trimToLimits(); dropped > 0) emit linesDropped(dropped);
    emit lineAppended(line);
    emit outputChanged();
}

void ConsoleLogger::setConsoleFilter(ConsoleFilter filter)
{
    consoleFilter_ = std::move(filter);
    // Without buffering the filter affects later lines only; text already shown is not filtered
    // again.
    if (!isBuffering_) return;
    std::deque<PendingLine> pending;
    // The queue is emptied and the flag cleared before the replay, so a slot that logs in answer
    // to a signal does not alter the deque being walked.
    pending.swap(pendingBuffer_);
    isBuffering_ = false;
    for (const PendingLine& line : pending) {
        if (line.forLogFile) coreLogger_->log(line.message.toStdString(), line.category);
        appendToConsole(line.message, line.category);
    }
}

void ConsoleLogger::startBuffering()
{
    isBuffering_ = true;
    for (const PendingLine& line : pendingBuffer_) {
        if (line.forLogFile) coreLogger_->log(line.message.toStdString(), line.category);
    }
    pendingBuffer_.clear();
}

// On an empty console with no dropped lines this returns early in setOutput() and sends no
// signals.
void ConsoleLogger::clear() { setOutput(QString()); }

void ConsoleLogger::setWorkingDirectory(const QString& path) { coreLogger_->workingDirectory = path.toStdString(); }

void ConsoleLogger::setInputFileBaseName(const std::optional<QString>& name)
{
    coreLogger_->inputFileBaseName = name ? std::optional<std::string>(name->toStdString()) : std::nullopt;
}

void ConsoleLogger::setConfigurationManager(std::shared_ptr<ConfigurationManager> manager)
{
    coreLogger_->setConfigurationManager(std::move(manager));
}

bool ConsoleLogger::isLogFileConfigured() const { return coreLogger_->isLogFileConfigured(); }

void ConsoleLogger::enableLogFile() { coreLogger_->enableLogFile(); }

void ConsoleLogger::enableLogFile(const QString& resolvedPath) { coreLogger_->openLogFile(resolvedPath.toStdString()); }

void ConsoleLogger::disableLogFile() { coreLogger_->disableLogFile(); }

}  // namespace veltrana::app
