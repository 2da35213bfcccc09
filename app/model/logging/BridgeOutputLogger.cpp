#include "model/logging/BridgeOutputLogger.hpp"

#include <QCoreApplication>
#include <QThread>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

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

// A batch of a worker's lines on its way to the main thread. The worker
// fills its slots one by one and publishes each through `state`; the main
// thread, when the batch's call comes, seals it and delivers what was
// published by then. Neither waits for the other: before, both took one
// lock, and a worker that held it while it waited for a core kept the main
// thread waiting with it for tens of milliseconds on a busy machine.
struct BridgeOutputLogger::PendingBatch {
    static constexpr std::uint32_t kTaken = 1u << 31;
    std::array<std::pair<QString, LogCategory>, kLinesPerBatch> lines;
    std::atomic<std::uint32_t> state{0};  // lines published, with kTaken once sealed

    // On a worker holding the workers' lock: false, with `text` left as it
    // was, when the batch is full or the main thread has taken it.
    bool append(QString& text, LogCategory category)
    {
        std::uint32_t seen = state.load(std::memory_order_relaxed);
        if ((seen & kTaken) || seen >= kLinesPerBatch) return false;
        const std::uint32_t slot = seen;
        lines[slot] = {std::move(text), category};
        if (state.compare_exchange_strong(seen, slot + 1, std::memory_order_release, std::memory_order_relaxed))
            return true;
        // Sealed meanwhile: the main thread reads only the slots published
        // before, so this one is still the worker's own.
        text = std::move(lines[slot].first);
        return false;
    }

    // On the main thread: how many lines it may deliver; none join later.
    std::uint32_t take() { return state.fetch_or(kTaken, std::memory_order_acquire) & ~kTaken; }
};

BridgeOutputLogger::BridgeOutputLogger(std::shared_ptr<ConsoleLogger> console, bool readerLines)
    : consoleLoggerRef_(std::move(console)), readerLines_(readerLines)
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

std::shared_ptr<BridgeOutputLogger> BridgeOutputLogger::createForReader(std::shared_ptr<ConsoleLogger> console)
{
    return make(std::move(console), true);
}

std::shared_ptr<BridgeOutputLogger> BridgeOutputLogger::make(std::shared_ptr<ConsoleLogger> console, bool readerLines)
{
    std::shared_ptr<BridgeOutputLogger> bridge(new BridgeOutputLogger(std::move(console), readerLines),
                                               &deleteOnMainThread);
    if (const std::shared_ptr<ConsoleLogger>& target = bridge->consoleLoggerRef_) {
        const OutputLogger& core = target->getCoreLogger();
        bridge->workingDirectory = core.workingDirectory;
        bridge->inputFileBaseName = core.inputFileBaseName;
        if (core.configurationManager()) bridge->setConfigurationManager(core.configurationManager());
        for (LogCategory category : {LogCategory::debug, LogCategory::info, LogCategory::warning, LogCategory::error,
                                     LogCategory::success, LogCategory::data, LogCategory::summary,
                                     LogCategory::console}) {
            // A reader's warnings are wanted whatever the routing in force:
            // it runs before the routing of the log it reads is known.
            const bool shown = readerLines ? category == LogCategory::warning : target->showsCategory(category);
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
    if (consoleLoggerRef_ && !readerLines_) forwardToConsole("File: " + fileName + "  Model: " + modelName, LogCategory::summary);
}

void BridgeOutputLogger::forwardToConsole(std::string_view message, LogCategory category) const
{
    if (!wants(category)) return;
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    if (onMainThread()) {
        deliverToConsole(*consoleLoggerRef_, readerLines_, text, category);
        return;
    }
    // A worker's lines travel in batches: a queued call per line kept the
    // main thread busy for seconds under a long session report. A line
    // joins the batch still waiting for the main thread, unless that batch
    // is full or already taken; a new batch is posted behind it, so lines
    // keep their order. The batch is posted under the workers' lock, so
    // batches of several workers reach the main thread in the order their
    // lines came.
    std::lock_guard lock(pending_->workers);
    if (pending_->open && pending_->open->append(text, category)) return;
    waitForRoom(*pending_);
    auto batch = std::make_shared<PendingBatch>();
    batch->append(text, category);
    pending_->open = batch;
    pending_->posted.fetch_add(1, std::memory_order_relaxed);
    postToMainThread([console = consoleLoggerRef_, readerLines = readerLines_, batch, pending = pending_] {
        const std::uint32_t count = batch->take();
        pending->posted.fetch_sub(1, std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto& [line, kind] = batch->lines[i];
            deliverToConsole(*console, readerLines, line, kind);
        }
    });
}

void BridgeOutputLogger::waitForRoom(PendingLines& pending)
{
    // A waiting worker goes on once half the batches are taken, not at the
    // first: a nap may last a few milliseconds on a busy machine, and the
    // main thread would otherwise run dry while the worker sleeps.
    using Clock = std::chrono::steady_clock;
    constexpr auto kNap = std::chrono::microseconds(500);
    std::uint32_t seen = pending.posted.load(std::memory_order_relaxed);
    if (seen < kBatchesAhead) {
        pending.stalled = false;
        return;
    }
    if (pending.stalled) return;
    if (pending.waiting) pending.waiting();
    Clock::time_point lastTaken = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(kNap);
        const std::uint32_t now = pending.posted.load(std::memory_order_relaxed);
        if (now <= kBatchesAhead / 2) return;
        if (now < seen) {
            lastTaken = Clock::now();
        } else if (Clock::now() - lastTaken > std::chrono::milliseconds(kStalledMilliseconds)) {
            pending.stalled = true;
            return;
        }
        seen = now;
    }
}

void BridgeOutputLogger::deliverToConsole(ConsoleLogger& console, bool readerLines, const QString& line,
                                          LogCategory category)
{
    if (!readerLines) {
        console.log(line, category);
    } else if (category == LogCategory::warning) {
        console.logWhenRouted(line, category);
    } else {
        console.logToFileOnly(line, category);
    }
}

}  // namespace veltrana::app
