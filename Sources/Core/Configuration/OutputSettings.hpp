#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// "outputSettings": where each message type of the engine's logger goes.
struct OutputSettings {
    struct MessageTypeConfig {
        bool enabled = true;
        // Comma-separated destination words ("console", "output_file",
        // "log_file", "all"), interpreted by the configuration manager.
        std::string destination;

        static MessageTypeConfig decode(const JsonNode& node);
        OrderedJson encode() const;  // "enabled", "destination"

        bool operator==(const MessageTypeConfig&) const = default;
    };

    // Keyed by message type: "DEBUG", "INFO", "WARNING", "ERROR", "DATA", "SUMMARY".
    std::map<std::string, MessageTypeConfig> messageTypes;
    std::optional<std::string> logFile;
    std::string format;

    // "messageTypes" and "format" are required.
    static OutputSettings decode(const JsonNode& node);
    // "messageTypes", then "logFile" when present, then "format".
    OrderedJson encode() const;

    bool operator==(const OutputSettings&) const = default;
};

// One entry of "sensorFilter", keyed by the sensor's configuration name or "default".
struct SensorConfig {
    bool enabled = true;
    std::vector<std::string> fields;

    // Both keys are required.
    static SensorConfig decode(const JsonNode& node);
    OrderedJson encode() const;  // "enabled", "fields"

    bool operator==(const SensorConfig&) const = default;
};

}  // namespace veltrana::config
