#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Metadata/ParameterMetadata.hpp"

namespace veltrana {

// Loads ParameterRegistry.json once and answers lookups on it.
//
// There are two shared instances that never share a registry: the engine's
// (the readers') and the application's (the pages'). They answer alike and
// differ only in where they look first and in the words of their load
// messages, which go to standard output as single lines. A failed load is
// final: the instance then answers absent, false or empty for ever.
//
// After creation the registry never changes, so any thread may query an
// instance, and the metadata pointers it hands out stay valid as long as the
// instance lives (for the shared instances: until the process ends).
class ParameterRegistryManager {
public:
    static constexpr const char* kRegistryFileName = "ParameterRegistry.json";

    enum class SearchOrder {
        engine,       // development copy, then the bundle resource
        application,  // bundle resource, then the development copy ("fallback")
    };

    // Where the two candidate files are; an absent or empty path is passed over.
    struct Locations {
        std::optional<std::string> developmentCopy;
        std::optional<std::string> bundleResource;
    };

    // The shared instances, created and loaded on first access (thread-safe).
    static std::shared_ptr<const ParameterRegistryManager> engineShared();
    static std::shared_ptr<const ParameterRegistryManager> applicationShared();

    // The candidates the shared instances use: the development copy in the
    // source tree and the bundled resource found by the resource locator
    // (each can be hidden or replaced through the locator's environment
    // variables).
    static Locations defaultLocations();

    // An independent instance loaded from the given candidates in that order,
    // printing the same messages as a shared instance of that order.
    static std::shared_ptr<const ParameterRegistryManager> load(SearchOrder order, const Locations& locations);

    virtual ~ParameterRegistryManager() = default;

    // The metadata under "<sensor>.<field>"; nullptr when not loaded or absent.
    virtual const ParameterMetadata* getMetadata(std::string_view sensor, std::string_view field) const;
    // The metadata under exactly that key, used unchanged.
    virtual const ParameterMetadata* getMetadata(std::string_view internalName) const;
    virtual std::vector<ParameterMetadata> getParametersForSensor(std::string_view sensor) const;
    virtual std::vector<ParameterMetadata> getParametersForCategory(std::string_view category) const;
    // Distinct members, ascending; worked out anew on every call.
    virtual std::vector<std::string> getAllCategories() const;
    virtual std::vector<std::string> getAllSensors() const;
    virtual bool isLoaded() const { return registry_.has_value(); }
    virtual std::optional<std::string> getVersion() const;
    virtual bool hasParameter(std::string_view sensor, std::string_view field) const;
    virtual bool hasParameter(std::string_view internalName) const;

protected:
    ParameterRegistryManager(SearchOrder order, const Locations& locations);

private:
    void loadRegistry(SearchOrder order, const Locations& locations);

    std::optional<ParameterRegistry> registry_;
};

}  // namespace veltrana
