#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// "modelParameters": one default model and entries per model name.
struct ModelParameters {
    // One model's data. Only ESCMaxCurrent is required.
    struct ModelConfig {
        double ESCMaxCurrent = 0.0;                         // amperes
        std::optional<std::int64_t> motorPoles;
        std::optional<std::int64_t> batteryCellCount;
        std::optional<std::int64_t> batteryCapacityMAh;
        std::optional<std::int64_t> motorKV;                // rpm per volt
        std::optional<double> motorMaxContinuousCurrent;    // amperes
        std::optional<std::int64_t> motorWattage;
        std::optional<std::string> motorSize;               // e.g. "3548": diameter, length in mm
        std::optional<double> propDiameter;                 // inches
        std::optional<double> propPitch;                    // inches
        std::optional<std::int64_t> propBlades;
        std::optional<std::string> propMaterial;
        std::optional<std::int64_t> edfFanDiameter;
        std::optional<std::int64_t> edfBladeCount;
        std::optional<double> edfThrustToWeightRatio;
        std::optional<std::string> flyingStyle;             // "mild", "typical", "aggressive"

        static ModelConfig decode(const JsonNode& node);
        // "ESCMaxCurrent", then each present optional key in declaration order.
        OrderedJson encode() const;

        bool operator==(const ModelConfig&) const = default;
    };

    ModelConfig defaultModel;
    std::map<std::string, ModelConfig> models;  // names compared exactly

    // Both keys are required.
    static ModelParameters decode(const JsonNode& node);
    OrderedJson encode() const;  // "defaultModel", "models"

    bool operator==(const ModelParameters&) const = default;
};

}  // namespace veltrana::config
