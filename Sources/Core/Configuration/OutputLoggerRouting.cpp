// The parts of the logger that depend on an attached configuration.
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

// Enabled is the default: with no manager, no snapshot, no output settings or no entry for the key
// the answer is true, and just an entry with enabled set to false turns a type off.
bool OutputLogger::filterAllows(std::string_view key) const {
    if (!configManager_) return true;
    auto config = configManager_->config();
    if (!config || !config->outputSettings) return true;
    const auto& types = config->outputSettings->messageTypes;
    auto it = types.find(std::string(key));
    return it == types.end() || it->second.enabled;
}

std::vector<OutputDestination> OutputLogger::destinationsFor(std::string_view key) const {
    if (!configManager_) return {OutputDestination::console};
    return configManager_->getDestinations(key);
}

const OutputLogger::Route& OutputLogger::routeFor(LogCategory category) const {
    std::shared_ptr<const UnifiedConfig> config = configManager_ ? configManager_->config() : nullptr;
    // The manager is compared as well because two managers may both return a null snapshot, which
    // would look unchanged. Holding the snapshot in routedConfig_ keeps it alive, so a newer one
    // cannot reuse its address and pass for it. The reset also invalidates Route references handed
    // out earlier.
    if (routedManager_ != configManager_.get() || routedConfig_ != config) {
        routes_ = {};
        routedManager_ = configManager_.get();
        routedConfig_ = std::move(config);
    }
    std::optional<Route>& route = routes_[static_cast<std::size_t>(category)];
    if (!route) {
        const std::string_view key = *messageTypeKey(category);
        Route computed;
        computed.allowed = filterAllows(key);
        // Counts instead of flags, so repeats survive: two console entries and one other give
        // console = 2 and file = 1.
        for (OutputDestination destination : destinationsFor(key)) {
            ++(destination == OutputDestination::console ? computed.console : computed.file);
        }
        route = computed;
    }
    return *route;
}

void OutputLogger::setConfigurationManager(std::shared_ptr<ConfigurationManager> manager) {
    // Must be stored first, because openConfiguredLogFile reads configManager_.
    configManager_ = std::move(manager);
    openConfiguredLogFile();
}

void OutputLogger::openConfiguredLogFile() {
    if (!configManager_ || !configManager_->isLogFileUsed()) return;
    if (auto logFile = configManager_->getLogFile()) openFile(*logFile, "log");
}

bool OutputLogger::isLogFileConfigured() const {
    if (logFilePath_) return true;
    return configManager_ && configManager_->getLogFile().has_value();
}

void OutputLogger::enableLogFile() {
    logFileEnabled_ = true;
    // A file that is already open stays in use, so enabling twice does not open it again.
    if (logFileHandle_) return;
    openConfiguredLogFile();
}

void OutputLogger::writeFileHeader(const std::string& fileName, const std::string& modelName) {
    std::string text = "File: " + fileName + "  Model: " + modelName + "\n";
    for (OutputDestination destination : destinationsFor("SUMMARY")) {
        if (destination == OutputDestination::console) {
            if (!suppressStdout) printLine(text);
        } else {
            writeToFile(text);
        }
    }
}

}  // namespace veltrana
