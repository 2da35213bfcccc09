#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Configuration/LogCategory.hpp"
#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/ModelParameterQueries.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {

class OutputLogger;

// The configuration name of a sensor id, as the sensor filter is keyed
// ("ESC", "GPS_LOC", ...); "UNKNOWN" for an id the table does not name.
std::string_view sensorFilterName(std::uint8_t sensorId);

// Holds one loaded configuration document (the per-log configuration, or the
// command line's program configuration) and answers typed questions about
// it, each with a fixed answer when the configuration, the section or the
// entry is missing.
//
// The loaded document is an immutable snapshot swapped whole under a lock:
// the manager is reloaded on the main thread while background work queries
// it, and a query must never see a half-replaced configuration. A query
// takes the snapshot once and answers from it.
class ConfigurationManager {
public:
    // Per-parameter record of the validating universal-mapping reader.
    struct UniversalMappingInfo {
        std::string internalName;
        std::string category;
        std::string description;
        std::optional<bool> graphable;
        std::optional<std::vector<std::string>> xAxisOptions;

        bool operator==(const UniversalMappingInfo&) const = default;
    };

    // Per-parameter triple of the silent universal-mapping reader.
    struct UniversalMappingEntry {
        std::string internalName;
        std::string category;
        std::string description;

        bool operator==(const UniversalMappingEntry&) const = default;
    };

    // A session's stored time texts, unparsed.
    struct SessionTimeRange {
        std::optional<std::string> start;
        std::optional<std::string> end;

        bool operator==(const SessionTimeRange&) const = default;
    };

    static constexpr const char* kErrorDomain = "UnifiedConfig";
    // The resource file of the universal mapping.
    static constexpr const char* kUniversalMappingResource = "UniversalMapping.json";

    ConfigurationManager() = default;
    virtual ~ConfigurationManager() = default;
    ConfigurationManager(const ConfigurationManager&) = delete;
    ConfigurationManager& operator=(const ConfigurationManager&) = delete;

    // ---- State and loading ----

    // The path of the configuration last loaded successfully.
    std::optional<std::string> configPath() const;
    std::optional<std::string> programConfigPath() const { return configPath(); }
    bool hasConfiguration() const { return config() != nullptr; }
    bool hasProgramConfiguration() const { return hasConfiguration(); }
    bool hasTLMConfiguration() const { return hasConfiguration(); }

    // The loaded configuration, or null; an immutable snapshot that stays
    // valid (and unchanged) however often the manager is reloaded meanwhile.
    std::shared_ptr<const UnifiedConfig> config() const;

    // The logger for the manager's own messages. Held weakly: the logger
    // itself holds the manager it routes by, and neither may keep the other
    // alive.
    void setOutputLogger(const std::shared_ptr<OutputLogger>& logger);
    std::shared_ptr<OutputLogger> outputLogger() const;

    // Reads and decodes the document at the path. A read failure throws
    // FileSystemError with the platform's text; a faulty document throws
    // DomainError("UnifiedConfig", 1-4, description). On failure the
    // configuration and path loaded before stay in place. Logs nothing:
    // returns one text per faulty section that was dropped (naming it and
    // why) for the caller to report.
    std::vector<std::string> loadConfiguration(const std::string& path);
    void loadProgramConfiguration(const std::string& path) { loadConfiguration(path); }
    void loadTLMConfiguration(const std::string& path) { loadConfiguration(path); }

    // Decodes an already parsed document (for example one merged from
    // several files) and makes it the loaded configuration, with `path` as
    // its configPath. Errors and failure behaviour as loadConfiguration.
    std::vector<std::string> loadConfigurationDocument(const OrderedJson& document,
                                                       const std::optional<std::string>& path);

    // A document read and decoded but loaded into no manager: the reading
    // and decoding (milliseconds on a file of many sessions) can run on a
    // worker, and the loading, a swap, where the manager is used. Errors as
    // loadConfiguration's; `dropped` is what loadConfiguration returns.
    struct DecodedConfiguration {
        std::shared_ptr<const UnifiedConfig> config;
        std::optional<std::string> path;
        std::vector<std::string> dropped;
    };
    static DecodedConfiguration decodeConfigurationFile(const std::string& path);
    static DecodedConfiguration decodeConfigurationDocument(const OrderedJson& document,
                                                            const std::optional<std::string>& path);
    // Makes the decoded configuration and its path the loaded ones.
    void loadDecodedConfiguration(const DecodedConfiguration& decoded);

    // Back to the state of a new manager: no configuration and no path (the
    // logger stays). For an application that closes one log before opening
    // the next, so that the next never answers from the previous one's file.
    void clearConfiguration();

    // A manager that answers from the configuration loaded now, whatever
    // this one loads later: for work that must finish under the settings of
    // the log it started with. It has no logger.
    std::shared_ptr<ConfigurationManager> frozenCopy() const;

    // ---- Sensor filter, message routing, whole sections ----

    bool isSensorEnabled(std::uint8_t sensorId) const;
    bool isMessageTypeEnabled(std::string_view messageType) const;
    std::vector<OutputDestination> getDestinations(std::string_view messageType) const;
    std::optional<std::string> getLogFile() const;
    bool isLogFileUsed() const;
    std::string getOutputFormat() const;
    std::optional<UnifiedConfig::OrderedSummary> getFinalSummaryConfig() const;
    std::optional<UnifiedConfig::CSVSummary> getCSVSummaryConfig() const;
    std::optional<UnifiedConfig::GridDisplay> getGridDisplayConfig() const;
    std::optional<UnifiedConfig::GraphConfig> getGraphConfig() const;
    std::vector<UnifiedConfig::GraphConfig::GraphSet> getGraphSets() const;
    std::optional<std::string> getDefaultGraphSetId() const;
    std::optional<UnifiedConfig::GraphConfig::GraphSet> getGraphSet(std::string_view id) const;
    std::optional<std::int64_t> getLastSelectedSession() const;
    std::optional<std::map<std::string, std::string>> getColumnNames() const;

    // ---- Universal mapping and names ----

    // Reads UniversalMapping.json, reporting every fault and the outcome on
    // standard output; empty on any fault of the file as a whole.
    std::map<std::string, UniversalMappingInfo> getUniversalMappingWithMetadata() const;
    // Case-insensitive search by internal name.
    std::optional<std::string> internalNameToSystemName(std::string_view internalName) const;
    // The same search for many names against one reading of the mapping:
    // finding and examining the file again per name took the window
    // milliseconds when the grid named each of its columns.
    std::function<std::optional<std::string>(std::string_view)> internalNameToSystemNameLookup() const;
    // Exact look-up by system name.
    std::optional<std::string> systemNameToInternalName(std::string_view systemName) const;
    // "userNames", else the column names migrated to system names.
    std::optional<std::map<std::string, std::string>> getUserNames() const;

    // ---- Sessions ----

    // "m:s" or "h:m:s" (seconds may carry a fraction) into seconds.
    static std::optional<double> parseTimeString(std::string_view text);
    std::optional<SessionTimeRange> getSessionTimeRange(std::int64_t sessionNumber) const;
    // `timestamp` in 10 ms ticks.
    bool isTimestampInRange(std::int64_t sessionNumber, std::uint32_t timestamp) const;
    bool isSessionEnabled(std::int64_t sessionNumber) const;
    bool isSessionOutputEnabled(std::int64_t sessionNumber) const;
    bool isGPXOutputEnabled(std::int64_t sessionNumber) const;
    // "flightDetection" as stored, or "—" (U+2014).
    std::string getFlightDetectionStatus(std::int64_t sessionNumber) const;
    // The session's stored flights in seconds on the record clock, in
    // order; a flight whose times do not read is left out.
    struct SessionFlight {
        double takeoff = 0.0;
        double landing = 0.0;
        bool operator==(const SessionFlight&) const = default;
    };
    std::vector<SessionFlight> getSessionFlights(std::int64_t sessionNumber) const;

    // Per-log configuration files on disk (template, History backup, writing).
    static std::string generateTCF(std::int64_t sessionCount) { return ConfigurationFiles::generateTCF(sessionCount); }
    static void writeTCF(std::int64_t sessionCount, const std::string& path) {
        ConfigurationFiles::writeTCF(sessionCount, path);
    }
    static bool backupExistingFile(const std::string& path) { return ConfigurationFiles::backupExistingFile(path); }

    // Model and flight-detection parameters of the loaded configuration.
    FlightDetectionParameters getFlightDetectionParameters() const {
        return ModelParameterQueries::getFlightDetectionParameters(config());
    }
    double getDefaultESCMaxCurrent() const { return ModelParameterQueries::getDefaultESCMaxCurrent(config()); }
    std::optional<std::int64_t> getBatteryCapacityMAh() const {
        return ModelParameterQueries::getBatteryCapacityMAh(config());
    }
    std::optional<std::string> getFlyingStyle() const { return ModelParameterQueries::getFlyingStyle(config()); }
    AutoTimeRangeSettings getAutoTimeRangeSettings() const {
        return ModelParameterQueries::getAutoTimeRangeSettings(config());
    }
    UnifiedConfig::ModelParameters::ModelConfig getModelParameters(const std::string& modelName,
                                                                   const std::string& configPath) {
        return ModelParameterQueries::getModelParameters(config(), modelName, configPath, outputLogger().get(),
                                                         [this](const std::string& p) { loadConfiguration(p); });
    }

protected:
    // The silent universal-mapping reader: empty on any fault, keyed by
    // system name in the file's order. Where several names share one internal
    // name, the translations take the first in that order.
    InsertionOrderedMap<UniversalMappingEntry> getUniversalMapping() const;
    std::map<std::string, std::string> migrateColumnNamesToUserNames(
        const std::map<std::string, std::string>& columnNames) const;

private:
    std::string getSensorName(std::uint8_t sensorId) const { return std::string(sensorFilterName(sensorId)); }
    const UnifiedConfig::SessionControl* sessionEntry(const UnifiedConfig& config, std::int64_t sessionNumber) const;

    mutable std::mutex mutex_;
    std::shared_ptr<const UnifiedConfig> config_;
    std::optional<std::string> configPath_;
    std::weak_ptr<OutputLogger> output_;
};

}  // namespace veltrana
