/*
 * Loads the bundled mapping file and keeps the latest parse for the whole process.
 * readUniversalMappingFile locates the file and asks the one MappingCache, which compares the
 * file's present state with its single remembered entry and parses again only on a difference.
 * Results are handed out as copies that share one immutable document, so a caller can go on using
 * its copy after the cache has moved to a newer one.
 */
#include "Core/Configuration/UniversalMappingFile.hpp"

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/ResourceLocator.hpp"

namespace veltrana {
namespace {

// Guarded: background work translates names while the main thread builds
// settings pages from the same file.
class MappingCache {
public:
    UniversalMappingFile read(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return {UniversalMappingFile::Status::unreadable, nullptr, "The file cannot be examined."};
        }
        // Taken before the bytes are read: if the file changes in between, the entry carries the
        // older state and the next query reads again.
        const Key key{path, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size};
        {
            // The lock is not held while reading and parsing. Two threads may therefore parse the
            // same file at once, and the later one's result stays.
            std::lock_guard lock(mutex_);
            if (cached_ && cached_->first == key) return cached_->second;
        }
        std::string bytes;
        try {
            bytes = readFileBytes(path, kConfigurationFileSizeLimit);
        } catch (const FileSystemError& error) {
            // Not remembered, so the next query tries the file again.
            return {UniversalMappingFile::Status::unreadable, nullptr, error.what()};
        }

        UniversalMappingFile result;
        try {
            result.document = std::make_shared<const OrderedJson>(parseJsonDocument(bytes));
            result.status = UniversalMappingFile::Status::parsed;
        } catch (const DecodingError& error) {
            // This outcome is stored like a good one: a broken file is not parsed again until it
            // changes.
            result.status = UniversalMappingFile::Status::invalidJson;
            result.problem = error.failure().detail;
        }
        std::lock_guard lock(mutex_);
        cached_.emplace(key, result);
        return result;
    }

private:
    struct Key {
        std::string path;
        long long seconds;
        long long nanoseconds;
        long long size;
        bool operator==(const Key&) const = default;
    };
    std::mutex mutex_;
    std::optional<std::pair<Key, UniversalMappingFile>> cached_;
};

MappingCache& mappingCache() {
    // Built on first use; the language makes that initialisation thread-safe.
    static MappingCache cache;
    return cache;
}

}  // namespace

const OrderedJson* UniversalMappingFile::mappings() const {
    if (status != Status::parsed || !document || !document->is_object()) return nullptr;
    auto member = document->find("mappings");
    if (member == document->end() || !member->is_object()) return nullptr;
    for (const auto& entry : member->items()) {
        // One entry of the wrong type rejects the whole table.
        if (!entry.value().is_object()) return nullptr;
    }
    return &*member;
}

UniversalMappingFile readUniversalMappingFile() {
    auto path = ResourceLocator::find(ConfigurationManager::kUniversalMappingResource);
    if (!path) return {};
    return mappingCache().read(*path);
}

}  // namespace veltrana
