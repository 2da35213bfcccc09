#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Configuration/AltitudeSensorChoice.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {

class OutputLogger;

// The model and flight-detection questions the configuration manager
// answers for analysis. Each works on the manager's loaded configuration
// (null when none is loaded) and answers a fixed default for anything
// missing.
class ModelParameterQueries {
public:
    using ModelConfig = UnifiedConfig::ModelParameters::ModelConfig;
    using Config = std::shared_ptr<const UnifiedConfig>;
    // Loads the configuration file again after it was extended; throws on
    // failure (the manager's loadConfiguration).
    using Reload = std::function<void(const std::string& path)>;

    static FlightDetectionParameters getFlightDetectionParameters(const Config& config);
    // The same answers from one decoded section (null: none), for a caller
    // that decoded it on its own terms.
    static FlightDetectionParameters flightDetectionParameters(const config::FlightDetection* section);
    static AutoTimeRangeSettings autoTimeRangeSettings(const config::FlightDetection* section);
    // "modelParameters"."defaultModel"."ESCMaxCurrent", else 50.0.
    static double getDefaultESCMaxCurrent(const Config& config);
    static std::optional<std::int64_t> getBatteryCapacityMAh(const Config& config);
    static std::optional<std::string> getFlyingStyle(const Config& config);
    static AutoTimeRangeSettings getAutoTimeRangeSettings(const Config& config);

    // The entry of "models" for `modelName`. Without a model section: the
    // built-in model (45.0 A, 14 poles). For a model the section lacks, the
    // model is added to the file at `configPath` from the default model and
    // the file is loaded again through `reload`; the answer is then the
    // default model as it was before. `output` may be null (silent).
    static ModelConfig getModelParameters(const Config& config, const std::string& modelName,
                                          const std::string& configPath, OutputLogger* output,
                                          const Reload& reload);

    // Adds "models"[modelName] = {ESCMaxCurrent, motorPoles (14 when the
    // default has none)} to the file at `configPath`, editing it as generic
    // JSON so that every other key survives. The old file is copied into
    // History first and then replaced atomically: on any failure the file
    // stays exactly as it was and the failure is logged. Returns whether
    // the file was changed; a failed reload is logged but still counts.
    static bool addModelToConfig(const std::string& modelName, const std::string& configPath,
                                 const ModelConfig& defaultConfig, OutputLogger* output, const Reload& reload);

    // The model getModelParameters answers without a model section.
    static ModelConfig builtInModel();
};

}  // namespace veltrana
