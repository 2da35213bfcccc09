#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/InputHandler.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::cli {

// What one log is processed with: its own logger, and the configuration
// manager attached to it (null when neither configuration file exists).
struct LogSetup {
    std::shared_ptr<OutputLogger> logger;
    std::shared_ptr<ConfigurationManager> manager;
};

// The command line's configuration: the program configuration
// (--prog-config, else KorvessaRC.json in the current folder when it exists)
// and the per-log configuration (--tlm-config, else <log name>.json beside
// the log when it exists). Each file is decoded on its own, then their
// top-level members are merged, the per-log file's winning; a member that
// is null or an object holding "_inherit": true counts as absent.
class CliConfiguration {
public:
    explicit CliConfiguration(const InputHandler& input) : input_(input) {}

    // Finds and decodes the program configuration. False, after printing
    // the reason, when a file was found or named but does not load.
    bool loadProgramConfiguration();

    // A fresh logger for the log (its folder as working directory, its name
    // without extension as base name) with the merged configuration
    // attached; opens the log file when an enabled message type goes to a
    // file and the configuration names none. Nothing, after printing the
    // reason, when the per-log configuration does not load.
    std::optional<LogSetup> setUpLog(const std::string& logPath) const;

    // Re-reads and re-merges both configurations for the log after a step
    // changed its per-log file, and attaches the result to the log's
    // existing logger (so its log file carries on rather than starting
    // over). False, after printing the reason, when the per-log
    // configuration no longer loads; `setup` is then left as it was.
    bool reloadLog(const std::string& logPath, LogSetup& setup) const;

    // The per-log configuration the log uses (--tlm-config, else
    // <log name>.json beside it), or nothing when that file does not exist.
    std::optional<std::string> perLogConfigurationPath(const std::string& logPath) const;

    // The top-level merge of two decoded documents (exposed for tests).
    static OrderedJson merge(const OrderedJson& program, const OrderedJson& perLog);

private:
    // The merged configuration for the log, reporting failures through
    // `logger`: nothing on failure, a null manager when neither file exists.
    std::optional<std::shared_ptr<ConfigurationManager>> loadManager(const std::string& logPath,
                                                                     OutputLogger& logger) const;

    const InputHandler& input_;
    // The program configuration's members, already decoded and re-encoded.
    std::optional<OrderedJson> program_;
    std::optional<std::string> programPath_;
};

}  // namespace veltrana::cli
