#include "model/config/ParsedConfigFiles.hpp"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "Core/Support/FileReading.hpp"

namespace veltrana::app {

std::shared_ptr<const OrderedJson> ParsedConfigFiles::document(const std::string& path)
{
    std::string bytes;
    try {
        bytes = readFileBytes(path, kConfigurationFileSizeLimit);
    } catch (const std::exception&) {
        return nullptr;
    }
    std::shared_ptr<const Parsed> kept;
    {
        const std::lock_guard lock(mutex_);
        if (auto found = files_.find(path); found != files_.end()) kept = found->second;
    }
    if (kept && kept->bytes == bytes) return kept->document;

    // Parsed outside the lock: another thread's query of another file
    // need not wait for this one.
    std::shared_ptr<const OrderedJson> document;
    try {
        document = std::make_shared<const OrderedJson>(parseJsonDocument(bytes));
    } catch (const std::exception&) {
        // Kept as unreadable all the same: the same bytes fail the same way.
    }
    auto parsed = std::make_shared<const Parsed>(Parsed{std::move(bytes), document});
    const std::lock_guard lock(mutex_);
    files_.insert_or_assign(path, std::move(parsed));
    return document;
}

void ParsedConfigFiles::clear()
{
    const std::lock_guard lock(mutex_);
    files_.clear();
}

}  // namespace veltrana::app
