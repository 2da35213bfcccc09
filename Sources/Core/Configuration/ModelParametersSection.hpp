#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// A model's figures where the section leaves them out: the window shows and
// saves these, and the engine gives a model it adds to the file these poles.
inline constexpr double kDefaultESCMaxCurrent = 50.0;  // amperes
inline constexpr std::int64_t kDefaultMotorPoles = 14;

// "modelParameters": one default model and entries per model name.
struct ModelParameters {
    // One model's data. Only ESCMaxCurrent is required.
    struct ModelConfig {
        double ESCMaxCurrent = kDefaultESCMaxCurrent;       // amperes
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

    // Both keys are required. The first faulty value (a required one
    // missing among them) throws DecodingError: the per-log file then drops
    // the whole section, and the command line says so.
    static ModelParameters decode(const JsonNode& node);
    // The same reading with another answer to a fault: a faulty value, a
    // missing required one, and an object given as something else read as
    // absent and are listed in `faults`. A missing or faulty "ESCMaxCurrent"
    // then holds kDefaultESCMaxCurrent, a missing or faulty default model
    // every default, and a faulty entry of "models" is left out. For the
    // window's settings levels.
    static ModelParameters decodeKeepingFaults(const JsonNode& node, std::vector<DecodingFailure>& faults);
    OrderedJson encode() const;  // "defaultModel", "models"

    bool operator==(const ModelParameters&) const = default;
};

}  // namespace veltrana::config
