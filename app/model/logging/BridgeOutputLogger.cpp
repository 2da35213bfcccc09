#include "model/logging/BridgeOutputLogger.hpp"

#include <QCoreApplication>
#include <QThread>

#include "model/logging/ConsoleLogger.hpp"
#include "model/support/MainThreadPost.hpp"

namespace veltrana::app {
namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The console logger and everything it touches belong to the main thread.
void deleteOnMainThread(BridgeOutputLogger* logger)
{
    if (onMainThread()) {
        delete logger;
        return;
    }
    postToMainThread([logger] { delete logger; });
}

}  // namespace

BridgeOutputLogger::BridgeOutputLogger(std::shared_ptr<ConsoleLogger> console, bool logFileOnly)
    : consoleLoggerRef_(std::move(console)), logFileOnly_(logFileOnly)
{
    suppressStdout = true;
    if (consoleLoggerRef_) {
        neverOpenLogFile();
    } else {
        appendToExistingLogFile();
    }
}

std::shared_ptr<BridgeOutputLogger> BridgeOutputLogger::create(std::shared_ptr<ConsoleLogger> console)
{
    return make(std::move(console), false);
}

std::shared_ptr<BridgeOutputLogger> BridgeOutputLogger::createForLogFile(std::shared_ptr<ConsoleLogger> console)
{
    return make(std::move(console), true);
}

std::shared_ptr<BridgeOutputLogger> BridgeOutputLogger::make(std::shared_ptr<ConsoleLogger> console, bool logFileOnly)
{
    std::shared_ptr<BridgeOutputLogger> bridge(new BridgeOutputLogger(std::move(console), logFileOnly),
                                               &deleteOnMainThread);
    if (const std::shared_ptr<ConsoleLogger>& target = bridge->consoleLoggerRef_) {
        const OutputLogger& core = target->getCoreLogger();
        bridge->workingDirectory = core.workingDirectory;
        bridge->inputFileBaseName = core.inputFileBaseName;
        if (core.configurationManager()) bridge->setConfigurationManager(core.configurationManager());
        for (LogCategory category : {LogCategory::debug, LogCategory::info, LogCategory::warning, LogCategory::error,
                                     LogCategory::success, LogCategory::data, LogCategory::summary,
                                     LogCategory::console}) {
            const bool shown = !logFileOnly && target->showsCategory(category);
            if (shown || core.wants(category)) bridge->wantedCategories_ |= 1u << static_cast<unsigned>(category);
        }
    }
    return bridge;
}

void BridgeOutputLogger::log(std::string_view message, LogCategory category)
{
    if (!consoleLoggerRef_) {
        OutputLogger::log(message, category);
        return;
    }
    forwardToConsole(message, category);
}

bool BridgeOutputLogger::wants(LogCategory category) const
{
    if (!consoleLoggerRef_) return OutputLogger::wants(category);
    return (wantedCategories_ >> static_cast<unsigned>(category)) & 1u;
}

void BridgeOutputLogger::writeFileHeader(const std::string& fileName, const std::string& modelName)
{
    if (consoleLoggerRef_ && !logFileOnly_) forwardToConsole("File: " + fileName + "  Model: " + modelName, LogCategory::summary);
}

void BridgeOutputLogger::forwardToConsole(std::string_view message, LogCategory category) const
{
    if (!wants(category)) return;
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    if (onMainThread()) {
        deliverToConsole(text, category);
        return;
    }
    // A worker's lines travel in batches: a queued call per line kept the
    // main thread busy for seconds under a long session report. A line
    // joins the batch still waiting for the main thread, unless that batch
    // is full; a new batch is posted behind it, so lines keep their order.
    std::lock_guard lock(pending_->mutex);
    if (!pending_->open || pending_->open->size() >= kLinesPerBatch) {
        auto batch = std::make_shared<PendingLines::Batch>();
        batch->reserve(kLinesPerBatch);
        pending_->open = batch;
        postToMainThread([console = consoleLoggerRef_, logFileOnly = logFileOnly_, pending = pending_, batch] {
            PendingLines::Batch lines;
            {
                std::lock_guard taken(pending->mutex);
                lines.swap(*batch);
                if (pending->open == batch) pending->open.reset();
            }
            for (const auto& [line, kind] : lines) {
                if (logFileOnly) {
                    console->logToFileOnly(line, kind);
                } else {
                    console->log(line, kind);
                }
            }
        });
    }
    pending_->open->emplace_back(std::move(text), category);
}

void BridgeOutputLogger::deliverToConsole(const QString& line, LogCategory category) const
{
    if (logFileOnly_) {
        consoleLoggerRef_->logToFileOnly(line, category);
    } else {
        consoleLoggerRef_->log(line, category);
    }
}

}  // namespace veltrana::app
