#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Metadata/ParameterRegistryManager.hpp"

namespace veltrana {

// What a value may need beyond its own record.
struct ExtractionContext {
    std::optional<std::int64_t> motorPoles;
    // Values of other sensors by name; kept for callers, not read here.
    std::optional<std::map<std::string, std::any>> relatedSensorData;
};

// Turns one field of a payload record into grid cell text or a physical
// number through the parameter registry.
//
// Texts for what yields no value: "NO_METADATA" (no registry or no
// parameter), "INVALID_NAME" (a key that is not two pieces), "N/A",
// "OUT_OF_RANGE", "NEEDS_IMPLEMENTATION", "UNKNOWN_FORMULA". Nothing is
// thrown or logged. The context is optional: pass nullptr for none.
class MetadataValueExtractor {
public:
    // Bound to the application's shared registry manager (the pages' side).
    MetadataValueExtractor();
    explicit MetadataValueExtractor(std::shared_ptr<const ParameterRegistryManager> registry);

    std::string extractValue(const SensorPayload& payload, std::string_view sensor, std::string_view field,
                             const ExtractionContext* context = nullptr) const;
    std::string extractValue(const SensorPayload& payload, std::string_view internalName,
                             const ExtractionContext* context = nullptr) const;

    std::optional<double> extractNumericValue(const SensorPayload& payload, std::string_view sensor,
                                              std::string_view field, const ExtractionContext* context = nullptr) const;
    std::optional<double> extractNumericValue(const SensorPayload& payload, std::string_view internalName,
                                              const ExtractionContext* context = nullptr) const;

    const std::shared_ptr<const ParameterRegistryManager>& registry() const { return registry_; }

private:
    std::string extractComputedValue(const SensorPayload& payload, const ParameterMetadata& metadata,
                                     const ExtractionContext* context) const;
    std::string extractRPM(const SensorPayload& payload, const ParameterMetadata& metadata,
                           const ExtractionContext* context) const;

    std::shared_ptr<const ParameterRegistryManager> registry_;
};

// A registry key cut at every full stop with empty pieces dropped; nothing
// unless exactly two pieces remain (sensor name, field name).
struct RegistryKeyParts {
    std::string_view sensor;
    std::string_view field;
};
std::optional<RegistryKeyParts> splitRegistryKey(std::string_view internalName);

}  // namespace veltrana
