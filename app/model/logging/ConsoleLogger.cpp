#include "logging/ConsoleLogger.hpp"

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "support/PropertyChange.hpp"

namespace veltrana::app {

ConsoleLogger::ConsoleLogger(QObject* parent) : QObject(parent), coreLogger_(std::make_unique<OutputLogger>())
{
    // The console is where the user reads the lines; the core logger only
    // feeds the log file.
    coreLogger_->suppressStdout = true;
}

ConsoleLogger::~ConsoleLogger() = default;

void ConsoleLogger::setOutput(const QString& output)
{
    if (!assignIfChanged(output_, output)) return;
    emit outputReset();
    emit outputChanged();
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
    coreLogger_->log(message.toStdString(), category);
    if (isBuffering_) {
        pendingBuffer_.push_back({message, category});
    } else {
        appendToConsole(message, category);
    }
}

void ConsoleLogger::appendToConsole(const QString& message, LogCategory category)
{
    if (consoleFilter_ ? !consoleFilter_(category) : category == LogCategory::data) return;
    // A line always ends in "\n", so appending is always a real change.
    const QString line = consolePrefix(category) + message + QLatin1Char('\n');
    output_ += line;
    emit lineAppended(line);
    emit outputChanged();
}

void ConsoleLogger::setConsoleFilter(ConsoleFilter filter)
{
    consoleFilter_ = std::move(filter);
    if (!isBuffering_) return;
    std::vector<PendingLine> pending;
    pending.swap(pendingBuffer_);
    isBuffering_ = false;
    for (const PendingLine& line : pending) appendToConsole(line.message, line.category);
}

void ConsoleLogger::startBuffering()
{
    isBuffering_ = true;
    pendingBuffer_.clear();
}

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
