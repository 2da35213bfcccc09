#pragma once

#include <memory>
#include <string>

#include "Core/Metadata/ParameterRegistryManager.hpp"
#include "support/TestSupport.hpp"

namespace veltrana::test {

// A registry document with the given members of "parameters" (JSON text
// without the braces).
inline std::string metadataRegistryDocument(const std::string& parameterMembers, const std::string& version = "9.9") {
    return "{\"version\": \"" + version + "\", \"parameters\": {" + parameterMembers + "}}";
}

// One parameter member: the required keys plus extra JSON members.
inline std::string metadataParameterMember(const std::string& key, const std::string& sensor, const std::string& field,
                                           const std::string& storageType, const std::string& unit, int precision,
                                           const std::string& encoding, const std::string& extra = "") {
    std::string m = "\"" + key + "\": {\"id\": \"" + key + "\", \"sensor\": \"" + sensor + "\", \"field\": \"" +
                    field + "\", \"friendlyName\": \"" + field + "\", \"category\": \"Test\", \"storageType\": \"" +
                    storageType + "\", \"displayUnit\": \"" + unit +
                    "\", \"displayPrecision\": " + std::to_string(precision) + ", \"encoding\": " + encoding;
    if (!extra.empty()) m += ", " + extra;
    return m + "}";
}

// A manager loaded (engine order) from a registry written into a temp folder;
// its load message is swallowed.
inline std::shared_ptr<const ParameterRegistryManager> metadataManagerFromText(const TempDir& dir,
                                                                               const std::string& text) {
    const std::string path = dir.file("ParameterRegistry.json");
    writeText(path, text);
    StdoutCapture quiet;
    auto manager = ParameterRegistryManager::load(ParameterRegistryManager::SearchOrder::engine, {path, std::nullopt});
    quiet.finish();
    return manager;
}

// The registry file of the source tree, loaded on its own.
inline std::shared_ptr<const ParameterRegistryManager> bundledMetadataManager() {
    static const std::shared_ptr<const ParameterRegistryManager> manager = [] {
        StdoutCapture quiet;
        auto m = ParameterRegistryManager::load(
            ParameterRegistryManager::SearchOrder::engine,
            {std::string(VELTRANA_SOURCE_DIR) + "/Sources/Resources/ParameterRegistry.json", std::nullopt});
        quiet.finish();
        return m;
    }();
    return manager;
}

}  // namespace veltrana::test
