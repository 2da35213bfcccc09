/*
 * Answers questions about models and flight detection from a loaded configuration, and extends the
 * configuration file when a model is asked for that it lacks. The getters narrow the shared
 * configuration to one section, seen through a pointer that is null when the section is absent,
 * and fall back to defaults from there. Among them only getModelParameters can cause a write: a
 * failed lookup goes to addModelToConfig, which locks, reads, edits and replaces the file, unlocks
 * it and then calls the reload. Nothing is remembered here between calls.
 */
#include "Core/Configuration/ModelParameterQueries.hpp"

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Configuration/PerLogFileProcessLock.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/AtomicFileWriter.hpp"

namespace fs = std::filesystem;

namespace veltrana {

namespace {

void logTo(OutputLogger* output, const std::string& message, LogCategory category) {
    if (output) output->log(message, category);
}

// The configured value when the whole chain of optionals is present.
template <class T>
void take(T& member, const std::optional<T>& configured) {
    // The test is on presence, not on the value: a configured false or 0 still replaces the
    // default.
    if (configured) member = *configured;
}

// The pointer owns nothing. It stays valid only while a shared_ptr keeps this configuration alive,
// so it must not be stored beyond the call.
const config::FlightDetection* flightDetectionOf(const ModelParameterQueries::Config& config) {
    return config && config->flightDetection ? &*config->flightDetection : nullptr;
}

const config::ModelParameters* modelParametersOf(const ModelParameterQueries::Config& config) {
    return config && config->modelParameters ? &*config->modelParameters : nullptr;
}

}  // namespace

FlightDetectionParameters ModelParameterQueries::getFlightDetectionParameters(const Config& config) {
    return flightDetectionParameters(flightDetectionOf(config));
}

FlightDetectionParameters ModelParameterQueries::flightDetectionParameters(const config::FlightDetection* section) {
    // Starts with every default in place; each take() below then replaces a single member. A
    // section that holds nothing but an "enabled" for the ESC therefore changes escEnabled and
    // leaves all thresholds at their defaults.
    FlightDetectionParameters p;
    if (!section) return p;

    if (section->esc) {
        take(p.escEnabled, section->esc->enabled);
        if (const auto& t = section->esc->takeoffDetection) {
            take(p.escCurrentThresholdPercent, t->currentThresholdPercent);
            take(p.escMinDurationSeconds, t->minDurationSeconds);
            take(p.escUpperThresholdPercent, t->upperThresholdPercent);
            take(p.escUpperMinDurationSeconds, t->upperMinDurationSeconds);
            take(p.escRollingAverageSamples, t->rollingAverageSamples);
            take(p.escGapToleranceSeconds, t->gapToleranceSeconds);
        }
    }
    if (section->altitude) {
        take(p.altitudeEnabled, section->altitude->enabled);
        if (const auto& t = section->altitude->takeoffDetection) {
            take(p.altitudeTakeoffThresholdFeet, t->takeoffThresholdFeet);
            take(p.altitudeRollingAverageSamples, t->rollingAverageSamples);
        }
        if (const auto& l = section->altitude->landingDetection) {
            take(p.altitudeLandingSigmaMultiplier, l->landingSigmaMultiplier);
        }
    }
    take(p.altitudeSensor, section->altitudeSensor);
    return p;
}

double ModelParameterQueries::getDefaultESCMaxCurrent(const Config& config) {
    const config::ModelParameters* section = modelParametersOf(config);
    // ESCMaxCurrent is a plain double that holds its own default, so only a missing section needs
    // the fallback here.
    return section ? section->defaultModel.ESCMaxCurrent : config::kDefaultESCMaxCurrent;
}

std::optional<std::int64_t> ModelParameterQueries::getBatteryCapacityMAh(const Config& config) {
    const config::ModelParameters* section = modelParametersOf(config);
    // A missing section and a default model without a capacity give the same empty answer; callers
    // cannot tell them apart.
    return section ? section->defaultModel.batteryCapacityMAh : std::nullopt;
}

std::optional<std::string> ModelParameterQueries::getFlyingStyle(const Config& config) {
    const config::ModelParameters* section = modelParametersOf(config);
    return section ? section->defaultModel.flyingStyle : std::nullopt;
}

AutoTimeRangeSettings ModelParameterQueries::getAutoTimeRangeSettings(const Config& config) {
    return autoTimeRangeSettings(flightDetectionOf(config));
}

AutoTimeRangeSettings ModelParameterQueries::autoTimeRangeSettings(const config::FlightDetection* section) {
    AutoTimeRangeSettings settings;
    if (section && section->autoTimeRange) {
        take(settings.enabled, section->autoTimeRange->enabled);
        take(settings.paddingSeconds, section->autoTimeRange->paddingSeconds);
    }
    return settings;
}

ModelParameterQueries::ModelConfig ModelParameterQueries::builtInModel() {
    ModelConfig model;
    // Not the same figure as getDefaultESCMaxCurrent gives for a missing section: 45.0 here, 50.0
    // there. Replacing one by the other changes results.
    model.ESCMaxCurrent = 45.0;
    model.motorPoles = config::kDefaultMotorPoles;
    return model;
}

ModelParameterQueries::ModelConfig ModelParameterQueries::getModelParameters(const Config& config,
                                                                             const std::string& modelName,
                                                                             const std::string& configPath,
                                                                             OutputLogger* output,
                                                                             const Reload& reload) {
    const config::ModelParameters* section = modelParametersOf(config);
    if (!section) return builtInModel();
    // The lookup is exact, so a name that differs only in case counts as a new model and leads to
    // the write below.
    if (auto it = section->models.find(modelName); it != section->models.end()) return it->second;

    logTo(output, "Model '" + modelName + "' not found in configuration, adding with default parameters",
          LogCategory::info);
    // A copy: the reload replaces the configuration `section` points into.
    const ModelConfig defaultModel = section->defaultModel;
    // The result is ignored on purpose of the answer: the caller gets the default model whether or
    // not the file could be changed. As long as the configuration passed in lacks the entry, a
    // further call tries to add it again.
    addModelToConfig(modelName, configPath, defaultModel, output, reload);
    return defaultModel;
}

bool ModelParameterQueries::addModelToConfig(const std::string& modelName, const std::string& configPath,
                                             const ModelConfig& defaultConfig, OutputLogger* output,
                                             const Reload& reload) {
    // Held through the read and the write so no other edit of the file falls
    // in between; released before the reload, which only reads.
    std::error_code ec;
    // The error_code overload does not throw: a path whose status cannot be determined counts as
    // not existing and ends here, before a lock is taken.
    if (!fs::exists(configPath, ec)) {
        logTo(output, "Cannot add model: config file not found at " + configPath, LogCategory::error);
        return false;
    }
    // An optional lets the lock be built inside the try block, outlive it, and be released by
    // reset() ahead of the reload. On the early returns its destructor releases it.
    std::optional<PerLogFileProcessLock> fileLock;
    try {
        fileLock.emplace(configPath);
    } catch (const std::exception& error) {
        logTo(output, std::string("Failed to add model to config: ") + error.what(), LogCategory::error);
        return false;
    }

    OrderedJson root;
    try {
        std::string bytes;
        try {
            bytes = readFileBytes(configPath, kConfigurationFileSizeLimit);
        } catch (const FileSystemError& error) {
            // Puts the path in front of the reason; the outer handler then logs the combined text.
            throw FileSystemError("Cannot read " + configPath + ": " + error.what());
        }
        // The tree keeps members in the order they were read, and text that is not valid JSON
        // throws DecodingError, which the handler below logs like a failed read.
        root = parseJsonDocument(bytes);
    } catch (const std::exception& error) {
        logTo(output, std::string("Failed to add model to config: ") + error.what(), LogCategory::error);
        return false;
    }

    if (!root.is_object()) {
        logTo(output, "Cannot add model: invalid config format", LogCategory::error);
        return false;
    }
    auto parameters = root.find("modelParameters");
    if (parameters == root.end() || !parameters->is_object()) {
        logTo(output, "Cannot add model: modelParameters section not found", LogCategory::error);
        return false;
    }
    auto models = parameters->find("models");
    // The kind matters as much as the presence: operator[] with a text key would silently turn a
    // null into an object and would throw on an array, and the assignment below stands outside any
    // try block.
    if (models == parameters->end() || !models->is_object()) {
        logTo(output, "Cannot add model: modelParameters section not found", LogCategory::error);
        return false;
    }

    OrderedJson entry = OrderedJson::object();
    entry["ESCMaxCurrent"] = defaultConfig.ESCMaxCurrent;
    // Just two figures are written. A default model with 60.0 A, no poles and a battery capacity
    // gives {"ESCMaxCurrent": 60.0, "motorPoles": 14}; the capacity is not carried over, so the
    // entry can hold less than the model getModelParameters returns. The assignment replaces an
    // entry of the same name if the file has gained one since the configuration was loaded.
    entry["motorPoles"] = defaultConfig.motorPoles.value_or(config::kDefaultMotorPoles);
    (*models)[modelName] = std::move(entry);

    try {
        // Up to this point only the tree in memory has changed, which is why the returns above
        // need not undo anything.
        ConfigurationFiles::replaceWithBackup(configPath, AtomicFileWriter::jsonText(root));
    } catch (const std::exception& error) {
        logTo(output, std::string("Failed to add model to config: ") + error.what(), LogCategory::error);
        return false;
    }
    fileLock.reset();
    logTo(output, "Added model '" + modelName + "' to config with default parameters", LogCategory::info);

    // An empty function is accepted and means no reload; calling it would throw
    // std::bad_function_call.
    if (reload) {
        try {
            reload(configPath);
        } catch (const std::exception& error) {
            logTo(output, std::string("Failed to add model to config: ") + error.what(), LogCategory::error);
        }
    }
    return true;
}

}  // namespace veltrana
