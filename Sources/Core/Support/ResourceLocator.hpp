#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltrana {

// Finds the bundled JSON resources (ParameterRegistry.json, UniversalMapping.json,
// FrSkyMapping.json, DefaultConfig.json). Search order: beside the running
// program, the installed share folder, then the source tree (development).
//
// The environment variable VELTRANA_RESOURCE_DIR overrides the whole search:
// when set, only that folder is looked in (an empty or missing folder hides
// every resource), so tests can hide or replace the files.
class ResourceLocator {
public:
    static std::optional<std::string> find(const std::string& name);
    // The folders searched, in order.
    static std::vector<std::string> searchFolders();
    // The development copy in the source tree (not affected by the override).
    static std::string sourceTreePath(const std::string& name);
    static constexpr const char* kOverrideVariable = "VELTRANA_RESOURCE_DIR";
};

}  // namespace veltrana
