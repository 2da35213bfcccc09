#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::app {

class ConsoleLogger;

// The engine logger handed to engine work (the session summary, a flight
// detection run, a reader), whichever thread it runs on. With a console
// logger every line goes to the console on the main thread: at once when
// logged there, else as a queued call, lines from one thread keeping their
// order. It then reaches the log file once, through the console's core
// logger, so the bridge opens and writes no log file of its own. Without a
// console logger it is a plain engine logger whose log file is appended to,
// never started afresh (another logger may be writing the same file).
//
// Which categories it wants is decided when it is made, from the console's
// filter and the core logger's routing: engine work asks before it formats
// a line, and a line that neither the console nor the log file would take
// (a data line per record, say) is then never formatted at all.
//
// One bridge per piece of work, released when the work ends. Its
// destruction always runs on the main thread: when the last reference goes
// elsewhere, the deletion is queued there.
class BridgeOutputLogger final : public OutputLogger {
public:
    // Takes the working folder, input base name and configuration of the
    // console's core logger. Call on the main thread.
    static std::shared_ptr<BridgeOutputLogger> create(std::shared_ptr<ConsoleLogger> console);
    // For a reader: its warnings (what it found damaged, cut or left out)
    // go where the log's other lines go, to the console and, by the routing
    // of the log being opened (ConsoleLogger::logWhenRouted), the log file;
    // its other lines only to the log file, through the core logger.
    static std::shared_ptr<BridgeOutputLogger> createForReader(std::shared_ptr<ConsoleLogger> console);

    void log(std::string_view message, LogCategory category) override;
    // With a console: what the console showed or the log file took when
    // the bridge was made.
    bool wants(LogCategory category) const override;
    // Sends "File: <name>  Model: <model>" to the console as a summary line.
    void writeFileHeader(const std::string& fileName, const std::string& modelName) override;

    const std::shared_ptr<ConsoleLogger>& consoleLogger() const { return consoleLoggerRef_; }

    // Lines of worker threads waiting for the main thread, a batch per
    // queued call; each handling delivers at most this many. Each line
    // goes to the log file and the console page: 128 at once kept the
    // window still for 20 ms on a busy machine, and 32 still took 2 to 3 ms
    // of the main thread's own time, enough to wait past a frame for a core.
    static constexpr std::size_t kLinesPerBatch = 16;
    // Batches posted that the main thread has not taken yet, at most: a
    // worker that gets this far ahead waits for it, as the console cannot
    // take lines faster than the main thread shows them. The bound is also
    // the longest the window can be kept from its timers, input and
    // painting by these lines: a turn of the event loop delivers every
    // event posted before it began, so all batches waiting then are shown
    // in one go, each short, the whole turn not. 512 allowed some 8,000
    // lines in one turn, seconds of the main thread on a busy machine at
    // the cost a line has when the console is full; 8 keep a turn within
    // a frame.
    static constexpr std::uint32_t kBatchesAhead = 8;
    // How long a worker waits for the main thread to take a batch before it
    // gives up waiting and queues on until the main thread has caught up: a
    // main thread that takes nothing that long is blocked or gone (the
    // application ending), not slow.
    static constexpr int kStalledMilliseconds = 2000;

    // Called on a worker each time it begins to wait for the main thread to
    // take batches (not when it gives up waiting): tests learn of the wait
    // from it. Set before any worker logs.
    void onWaitingForMainThread(std::function<void()> waiting) { pending_->waiting = std::move(waiting); }

private:
    BridgeOutputLogger(std::shared_ptr<ConsoleLogger> console, bool readerLines);
    static std::shared_ptr<BridgeOutputLogger> make(std::shared_ptr<ConsoleLogger> console, bool readerLines);
    void forwardToConsole(std::string_view message, LogCategory category) const;
    // On the main thread: one line to the console logger, as a reader's
    // (createForReader) or as any engine work's.
    static void deliverToConsole(ConsoleLogger& console, bool readerLines, const QString& line, LogCategory category);

    struct PendingBatch;
    struct PendingLines {
        // Orders the workers among themselves; the main thread never takes
        // it, so a worker that holds it while it waits for a core holds up
        // no one but other workers.
        std::mutex workers;
        std::shared_ptr<PendingBatch> open;  // the batch lines still join
        // Batches posted and not yet taken; the main thread only counts
        // down, so it never waits on a worker.
        std::atomic<std::uint32_t> posted{0};
        // Set when the main thread took nothing for kStalledMilliseconds:
        // workers then queue without waiting until it has caught up.
        bool stalled = false;
        std::function<void()> waiting;  // onWaitingForMainThread
    };
    // On a worker holding the workers' lock, before it posts a batch.
    static void waitForRoom(PendingLines& pending);
    const std::shared_ptr<PendingLines> pending_ = std::make_shared<PendingLines>();

    // Set once at creation and never changed, so any thread may read them.
    const std::shared_ptr<ConsoleLogger> consoleLoggerRef_;
    const bool readerLines_;
    std::uint32_t wantedCategories_ = 0;  // one bit per LogCategory
};

}  // namespace veltrana::app
