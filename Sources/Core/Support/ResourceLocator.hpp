#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltrana {

// Finds the bundled JSON resources (ParameterRegistry.json, UniversalMapping.json,
// FrSkyMapping.json, DefaultConfig.json). Search order: beside the running
// program, "../share/veltrana" from the program's folder, the configured
// install prefix's share folder, then the source tree (development).
//
// The environment variable VELTRANA_RESOURCE_DIR overrides the whole search:
// when set, only that folder is looked in (an empty or missing folder hides
// every resource), so tests can hide or replace the files.
//
// The development copy (sourceTreePath) is not affected by that override; it
// has its own, VELTRANA_DEVELOPMENT_RESOURCE_DIR: when set, the development
// copy is looked for in that folder instead of the source tree, and an empty
// value hides it (sourceTreePath then answers an empty path).
class ResourceLocator {
public:
    static std::optional<std::string> find(const std::string& name);
    // The folders searched, in order.
    static std::vector<std::string> searchFolders();
    // The development copy in the source tree (or in the folder named by
    // kDevelopmentOverrideVariable; empty when that variable is set but empty).
    static std::string sourceTreePath(const std::string& name);
    static constexpr const char* kOverrideVariable = "VELTRANA_RESOURCE_DIR";
    static constexpr const char* kDevelopmentOverrideVariable = "VELTRANA_DEVELOPMENT_RESOURCE_DIR";
};

}  // namespace veltrana
