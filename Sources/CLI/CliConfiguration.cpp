/*
 * Builds the configuration and logger that each log is processed with. loadProgramConfiguration
 * has to run first, because its decoded members stay in program_ and loadManager combines them
 * with the per-log file of whichever log is asked for. setUpLog then creates a logger and attaches
 * the resulting manager, while reloadLog swaps in a new manager and keeps the logger. Failures are
 * logged and come back as nothing or false, whereas a null manager means that neither file is in
 * use.
 */
#include "CLI/CliConfiguration.hpp"
#include "Core/Support/FileReading.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Core/Configuration/InheritedSections.hpp"
#include "Core/Support/DomainError.hpp"

namespace fs = std::filesystem;

namespace veltrana::cli {
namespace {


// A member left to the other file: null, or a section marked "_inherit": true.
bool countsAsAbsent(const OrderedJson& value) { return value.is_null() || isMarkedInherited(value); }

// Drops members at the top level only, so a null or marked section nested deeper stays. A document
// that is not an object passes through unchanged, leaving the loader to deal with it.
OrderedJson withoutAbsentMembers(const OrderedJson& document) {
    if (!document.is_object()) return document;
    OrderedJson result = OrderedJson::object();
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!countsAsAbsent(it.value())) result[it.key()] = it.value();
    }
    return result;
}

// Reads and decodes one configuration file on its own and hands back its
// members as decoded (a faulty section the decoder drops is absent, with a
// warning naming it). Throws DomainError ("UnifiedConfig") or FileSystemError.
OrderedJson decodeFile(const std::string& path, OutputLogger& logger) {
    std::string bytes = readFileBytes(path, kConfigurationFileSizeLimit);
    OrderedJson document;
    try {
        document = parseJsonDocument(bytes);
    } catch (const DecodingError& error) {
        // Rethrown as a DomainError so that decodeReporting can print a domain and code for
        // malformed JSON as it does for other decoding failures.
        throw DomainError(ConfigurationManager::kErrorDomain, error.failure().code(), error.failure().description());
    }
    // A throwaway manager decodes this file alone, so its warnings can name the file they came
    // from; after a merge that origin would be lost.
    ConfigurationManager scratch;
    for (const std::string& dropped : scratch.loadConfigurationDocument(withoutAbsentMembers(document), path)) {
        logger.log(dropped + " (in " + path + ")", LogCategory::warning);
    }
    return scratch.config()->encode();
}

// The error_code overload does not throw, so a path that cannot be checked counts as having no
// file.
std::optional<std::string> existingFile(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    return std::nullopt;
}

// Decodes a file, reporting a failure (naming the file) through the logger.
std::optional<OrderedJson> decodeReporting(const std::string& path, OutputLogger& logger) {
    try {
        return decodeFile(path, logger);
    } catch (const DomainError& error) {
        logger.log("Failed to load configuration file " + path + ": " + error.domain() + " error " +
                       std::to_string(error.code()) + ": " + error.message(),
                   LogCategory::error);
    } catch (const std::exception& error) {
        logger.log("Failed to load configuration file " + path + ": " + error.what(), LogCategory::error);
    }
    return std::nullopt;
}

}  // namespace

// Members are replaced whole, not merged inside. For example, program {"a": {"x": 1, "y": 2}, "b":
// 3} with per-log {"a": {"x": 5}, "b": null} gives {"a": {"x": 5}, "b": 3}: y is gone, and the
// null lets b through.
OrderedJson CliConfiguration::merge(const OrderedJson& program, const OrderedJson& perLog) {
    OrderedJson merged = withoutAbsentMembers(program);
    if (!merged.is_object()) merged = OrderedJson::object();
    if (perLog.is_object()) {
        for (auto it = perLog.begin(); it != perLog.end(); ++it) {
            if (!countsAsAbsent(it.value())) merged[it.key()] = it.value();
        }
    }
    return merged;
}

bool CliConfiguration::loadProgramConfiguration() {
    program_.reset();
    std::optional<std::string> path = input_.programConfigPath;
    // Only the default path is tested for existence; a path named by the user goes straight to
    // decoding, so a missing file there is a failure and not a silent skip.
    if (!path) path = existingFile(input_.getDefaultProgramConfigPath());
    if (!path) return true;
    OutputLogger logger;
    program_ = decodeReporting(*path, logger);
    programPath_ = *path;
    return program_.has_value();
}

// The outer optional is empty on failure; a filled optional holding a null pointer is success
// without any configuration. Callers must test the outer one first.
std::optional<std::shared_ptr<ConfigurationManager>> CliConfiguration::loadManager(const std::string& logPath,
                                                                                    OutputLogger& logger) const {
    std::optional<std::string> perLogPath = input_.tlmConfigPath;
    if (!perLogPath) {
        if (auto beside = input_.getDefaultTLMConfigPath(logPath)) perLogPath = existingFile(*beside);
    }
    std::optional<OrderedJson> perLog;
    if (perLogPath) {
        perLog = decodeReporting(*perLogPath, logger);
        if (!perLog) return std::nullopt;
    }
    if (!program_ && !perLog) return std::shared_ptr<ConfigurationManager>();

    OrderedJson merged = program_ && perLog ? merge(*program_, *perLog) : program_ ? *program_ : *perLog;
    // The manager gets the per-log path whenever there is one, even though some merged members may
    // come from the program file.
    const std::optional<std::string> configPath = perLogPath ? perLogPath : programPath_;
    auto manager = std::make_shared<ConfigurationManager>();
    // The list of dropped sections is ignored here because decodeFile has already warned about
    // them for each file.
    try {
        manager->loadConfigurationDocument(merged, configPath);
    } catch (const DomainError& error) {
        logger.log("Failed to load the merged configuration for " + logPath + ": " + error.domain() + " error " +
                       std::to_string(error.code()) + ": " + error.message(),
                   LogCategory::error);
        return std::nullopt;
    }
    return manager;
}

namespace {

void attach(LogSetup& setup) {
    if (!setup.manager) return;
    setup.manager->setOutputLogger(setup.logger);
    setup.logger->setConfigurationManager(setup.manager);
    // Types routed to a file with no file named: the log file is
    // <log name>_log.txt beside the log, as the application opens it.
    if (setup.manager->isLogFileUsed() && !setup.manager->getLogFile()) setup.logger->openLogFile("Veltrana_log.txt");
}

}  // namespace

std::optional<LogSetup> CliConfiguration::setUpLog(const std::string& logPath) const {
    LogSetup setup;
    setup.logger = std::make_shared<OutputLogger>();
    const fs::path log(logPath);
    std::error_code ec;
    // Made absolute so that a bare file name still yields a folder: "flight.csv" alone has an
    // empty parent path. If that fails, the path is used as given.
    fs::path absolute = fs::absolute(log, ec);
    setup.logger->workingDirectory = (ec ? log : absolute).parent_path().string();
    setup.logger->inputFileBaseName = log.stem().string();

    std::optional<std::shared_ptr<ConfigurationManager>> manager = loadManager(logPath, *setup.logger);
    if (!manager) return std::nullopt;
    setup.manager = std::move(*manager);
    attach(setup);
    return setup;
}

// Only the per-log file is read again; the program's members are those already held in program_.
bool CliConfiguration::reloadLog(const std::string& logPath, LogSetup& setup) const {
    std::optional<std::shared_ptr<ConfigurationManager>> manager = loadManager(logPath, *setup.logger);
    if (!manager) return false;
    setup.manager = std::move(*manager);
    if (!setup.manager) {
        // Without this the logger would keep using the previous manager, since attach does nothing
        // for a null one.
        setup.logger->setConfigurationManager(nullptr);
        return true;
    }
    attach(setup);
    return true;
}

std::optional<std::string> CliConfiguration::perLogConfigurationPath(const std::string& logPath) const {
    std::optional<std::string> path = input_.tlmConfigPath;
    if (!path) path = input_.getDefaultTLMConfigPath(logPath);
    if (!path) return std::nullopt;
    return existingFile(*path);
}

}  // namespace veltrana::cli
