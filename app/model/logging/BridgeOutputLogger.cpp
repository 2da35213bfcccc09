#include "logging/BridgeOutputLogger.hpp"

#include <QCoreApplication>
#include <QThread>

#include "logging/ConsoleLogger.hpp"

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
    QMetaObject::invokeMethod(QCoreApplication::instance(), [logger] { delete logger; }, Qt::QueuedConnection);
}

}  // namespace

BridgeOutputLogger::BridgeOutputLogger(std::shared_ptr<ConsoleLogger> console) : consoleLoggerRef_(std::move(console))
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
    std::shared_ptr<BridgeOutputLogger> bridge(new BridgeOutputLogger(std::move(console)), &deleteOnMainThread);
    if (bridge->consoleLoggerRef_) {
        const OutputLogger& core = bridge->consoleLoggerRef_->getCoreLogger();
        bridge->workingDirectory = core.workingDirectory;
        bridge->inputFileBaseName = core.inputFileBaseName;
        if (core.configurationManager()) bridge->setConfigurationManager(core.configurationManager());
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
    return consoleLoggerRef_ ? true : OutputLogger::wants(category);
}

void BridgeOutputLogger::writeFileHeader(const std::string& fileName, const std::string& modelName)
{
    if (consoleLoggerRef_) forwardToConsole("File: " + fileName + "  Model: " + modelName, LogCategory::summary);
}

void BridgeOutputLogger::forwardToConsole(std::string_view message, LogCategory category) const
{
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    if (onMainThread()) {
        consoleLoggerRef_->log(text, category);
        return;
    }
    // Calls queued from one thread to one receiver run in the order they were
    // queued, so a worker's lines reach the console in its logging order.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [console = consoleLoggerRef_, text = std::move(text), category] { console->log(text, category); },
        Qt::QueuedConnection);
}

}  // namespace veltrana::app
