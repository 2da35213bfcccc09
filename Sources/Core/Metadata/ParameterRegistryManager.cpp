/*
 * Reads one parameter registry from two candidate files and answers queries on it. The constructor
 * runs loadRegistry, which tries the candidates in the order the SearchOrder gives and fills
 * registry_ from the first that parses. The queries only read registry_, and while it is empty
 * they fall back to nullptr, nullopt, false or an empty vector. The shared instances are results
 * of load kept in function-local statics, so each order has its own registry.
 */
#include "Core/Metadata/ParameterRegistryManager.hpp"

#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Core/Support/ResourceLocator.hpp"

namespace veltrana {

namespace {

constexpr const char* kTag = "[ParameterRegistryManager] ";

// Flushes after every line, so a load message appears at once even when standard output is a pipe
// or a file.
void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool isUsablePath(const std::optional<std::string>& path) { return path && !path->empty(); }

// The error_code overload reports a failed status query as false instead of throwing, so a path
// that cannot be examined is skipped like a missing one. A directory of that name does not count
// either.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The registry in the file, or the reason it cannot be used.
struct ReadResult {
    // Set on success only; error has meaning just when this is empty.
    std::optional<ParameterRegistry> registry;
    std::string error;
};

// Turns the two expected failures, an unreadable file and a text that does not parse, into a
// message so that loadRegistry can go on to its next candidate. Other exception types pass through
// and end the construction.
ReadResult readRegistry(const std::string& path) {
    std::string text;
    try {
        text = readFileBytes(path, kConfigurationFileSizeLimit);
    } catch (const FileSystemError& error) {
        return {std::nullopt, "The file could not be read: " + std::string(error.what())};
    }
    try {
        return {parseParameterRegistry(text), {}};
    } catch (const ParameterRegistryError& e) {
        return {std::nullopt, e.what()};
    }
}

// std::make_shared needs a public constructor, and the base class's is protected; this subclass
// adds the public one and changes nothing else.
class SharedRegistryManager final : public ParameterRegistryManager {
public:
    SharedRegistryManager(SearchOrder order, const Locations& locations)
        : ParameterRegistryManager(order, locations) {}
};

}  // namespace

ParameterRegistryManager::ParameterRegistryManager(SearchOrder order, const Locations& locations) {
    loadRegistry(order, locations);
}

std::shared_ptr<const ParameterRegistryManager> ParameterRegistryManager::engineShared() {
    // The static is initialised by the first call, while concurrent callers wait for it. Later
    // calls return the same pointer without touching the files, so a changed file goes unnoticed.
    static const std::shared_ptr<const ParameterRegistryManager> instance = load(SearchOrder::engine, defaultLocations());
    return instance;
}

std::shared_ptr<const ParameterRegistryManager> ParameterRegistryManager::applicationShared() {
    static const std::shared_ptr<const ParameterRegistryManager> instance =
        load(SearchOrder::application, defaultLocations());
    return instance;
}

ParameterRegistryManager::Locations ParameterRegistryManager::defaultLocations() {
    Locations l;
    std::string development = ResourceLocator::sourceTreePath(kRegistryFileName);
    // An empty string here means there is no such path, so the optional stays unset.
    if (!development.empty()) l.developmentCopy = development;
    l.bundleResource = ResourceLocator::find(kRegistryFileName);
    return l;
}

std::shared_ptr<const ParameterRegistryManager> ParameterRegistryManager::load(SearchOrder order,
                                                                               const Locations& locations) {
    return std::make_shared<SharedRegistryManager>(order, locations);
}

// A missing candidate is passed over silently, while one that exists but cannot be used prints its
// reason before the next is tried. With a malformed development copy and a good bundle resource,
// the engine order prints a failure line and then a success line.
void ParameterRegistryManager::loadRegistry(SearchOrder order, const Locations& locations) {
    const std::string tag = kTag;
    if (order == SearchOrder::engine) {
        // The list holds pointers to avoid copying the optionals, so *candidate is the optional
        // and **candidate the path.
        for (const std::optional<std::string>* candidate : {&locations.developmentCopy, &locations.bundleResource}) {
            // isUsablePath has to come first: it guards the dereference of the optional in the
            // second test.
            if (!isUsablePath(*candidate) || !fileExists(**candidate)) continue;
            ReadResult result = readRegistry(**candidate);
            if (result.registry) {
                registry_ = std::move(result.registry);
                printLine(tag + "Successfully loaded registry from: " + **candidate);
                return;
            }
            printLine(tag + "Failed to load registry from " + **candidate + ": " + result.error);
        }
    } else {
        if (isUsablePath(locations.bundleResource) && fileExists(*locations.bundleResource)) {
            ReadResult result = readRegistry(*locations.bundleResource);
            if (result.registry) {
                registry_ = std::move(result.registry);
                printLine(tag + "Successfully loaded registry from bundle");
                return;
            }
            printLine(tag + "Failed to load registry from bundle: " + result.error);
        }
        if (isUsablePath(locations.developmentCopy) && fileExists(*locations.developmentCopy)) {
            ReadResult result = readRegistry(*locations.developmentCopy);
            if (result.registry) {
                registry_ = std::move(result.registry);
                printLine(tag + "Successfully loaded registry from fallback path");
                return;
            }
            printLine(tag + "Failed to load registry from fallback: " + result.error);
        }
    }
    // Reached when both candidates were skipped or failed; registry_ is still empty and nothing
    // tries again later.
    printLine(tag + "WARNING: Could not load ParameterRegistry.json from any location");
}

const ParameterMetadata* ParameterRegistryManager::getMetadata(std::string_view sensor, std::string_view field) const {
    return registry_ ? registry_->getMetadata(sensor, field) : nullptr;
}

const ParameterMetadata* ParameterRegistryManager::getMetadata(std::string_view internalName) const {
    return registry_ ? registry_->getMetadata(internalName) : nullptr;
}

std::vector<ParameterMetadata> ParameterRegistryManager::getParametersForSensor(std::string_view sensor) const {
    return registry_ ? registry_->getParametersForSensor(sensor) : std::vector<ParameterMetadata>{};
}

std::vector<ParameterMetadata> ParameterRegistryManager::getParametersForCategory(std::string_view category) const {
    return registry_ ? registry_->getParametersForCategory(category) : std::vector<ParameterMetadata>{};
}

std::vector<std::string> ParameterRegistryManager::getAllCategories() const {
    // The set both drops duplicates and sorts, so the result does not depend on the order of the
    // registry's entries.
    std::set<std::string> distinct;
    if (registry_) {
        for (const auto& [key, m] : registry_->parameters) distinct.insert(m.category);
    }
    return {distinct.begin(), distinct.end()};
}

std::vector<std::string> ParameterRegistryManager::getAllSensors() const {
    std::set<std::string> distinct;
    if (registry_) {
        for (const auto& [key, m] : registry_->parameters) distinct.insert(m.sensor);
    }
    return {distinct.begin(), distinct.end()};
}

std::optional<std::string> ParameterRegistryManager::getVersion() const {
    // An absent version therefore tells the caller that no registry was loaded.
    if (!registry_) return std::nullopt;
    return registry_->version;
}

bool ParameterRegistryManager::hasParameter(std::string_view sensor, std::string_view field) const {
    // Goes through the virtual getMetadata, so a subclass that overrides the lookup changes this
    // answer with it.
    return getMetadata(sensor, field) != nullptr;
}

bool ParameterRegistryManager::hasParameter(std::string_view internalName) const {
    return getMetadata(internalName) != nullptr;
}

}  // namespace veltrana
