#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::app {

class ConsoleLogger;

// The engine logger handed to engine work (the session summary, a flight
// detection run), whichever thread it runs on. With a console logger every
// line goes to the console on the main thread: at once when logged there,
// else as a queued call, lines from one thread keeping their order. It then
// reaches the log file once, through the console's core logger, so the
// bridge opens and writes no log file of its own. Without a console logger
// it is a plain engine logger whose log file is appended to, never started
// afresh (another logger may be writing the same file).
//
// One bridge per piece of work, released when the work ends. Its
// destruction always runs on the main thread: when the last reference goes
// elsewhere, the deletion is queued there.
class BridgeOutputLogger final : public OutputLogger {
public:
    // Takes the working folder, input base name and configuration of the
    // console's core logger. Call on the main thread.
    static std::shared_ptr<BridgeOutputLogger> create(std::shared_ptr<ConsoleLogger> console);

    void log(std::string_view message, LogCategory category) override;
    // With a console every category is wanted: the console shows lines
    // that the output settings keep out of the log file.
    bool wants(LogCategory category) const override;
    // Sends "File: <name>  Model: <model>" to the console as a summary line.
    void writeFileHeader(const std::string& fileName, const std::string& modelName) override;

    const std::shared_ptr<ConsoleLogger>& consoleLogger() const { return consoleLoggerRef_; }

private:
    explicit BridgeOutputLogger(std::shared_ptr<ConsoleLogger> console);
    void forwardToConsole(std::string_view message, LogCategory category) const;

    // Set once at creation and never changed, so any thread may read it.
    const std::shared_ptr<ConsoleLogger> consoleLoggerRef_;
};

}  // namespace veltrana::app
