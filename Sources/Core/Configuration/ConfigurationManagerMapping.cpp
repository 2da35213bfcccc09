// The universal mapping (system name <-> internal name) and the user names.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/UniversalMappingFile.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/LetterCase.hpp"

namespace veltrana {
namespace {

// Turns the universal mapping file into look-ups between system names and internal names, and
// gives the user names that rest on them. The readers obtain the "mappings" object from one
// function, together with a shared holder that must outlive any pointer into the document. One
// reader reports on standard output; the silent one serves the exact look-up and the migration of
// older column names. Searches by internal name use one index shared by the whole process, guarded
// by a mutex and refilled when a different document arrives.
void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// Held as std::string so that + with a literal concatenates; two plain literals could not be
// added.
const std::string kWarning = "\u26A0\uFE0F  ";
const std::string kError = "\u274C ";
const std::string kCheck = "\u2705 ";

// The "mappings" object of the file, every member an object; null on any
// fault of the file as a whole, reported on standard output when `report`.
// `holder` keeps the document alive.
const OrderedJson* mappingsObject(bool report, std::shared_ptr<const OrderedJson>& holder) {
    auto say = [report](const std::string& line) {
        if (report) printLine(line);
    };
    UniversalMappingFile read = readUniversalMappingFile();
    switch (read.status) {
        case UniversalMappingFile::Status::notFound:
            say(kError + "ERROR: UniversalMapping.json not found in bundle");
            return nullptr;
        case UniversalMappingFile::Status::unreadable:
            say(kError + "ERROR: Failed to read UniversalMapping.json");
            return nullptr;
        case UniversalMappingFile::Status::invalidJson:
            say(kError + "ERROR: UniversalMapping.json has invalid JSON syntax:");
            say("   " + read.problem);
            return nullptr;
        case UniversalMappingFile::Status::parsed: break;
    }
    // Shared with the caller before a pointer into the document is handed out: `read` ends with
    // this function, and its share of the document with it.
    holder = read.document;
    const OrderedJson& root = *holder;
    // Tested ahead of the "mappings" look-up so that a root such as an array gets its own message
    // instead of the one about a missing member.
    if (!root.is_object()) {
        say(kError + "ERROR: UniversalMapping.json root is not a JSON object");
        return nullptr;
    }
    const OrderedJson* mappings = read.mappings();
    if (!mappings) {
        say(kError + "ERROR: UniversalMapping.json is missing 'mappings' object or it has wrong type");
        return nullptr;
    }
    return mappings;
}

// Null for an absent member and for one of another type, such as a number. The text is not copied,
// so the pointer lasts only as long as the document.
const std::string* textMember(const OrderedJson& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

// An entry lacking a required text is left out, while a faulty optional field only stays unset.
// The result is sorted by system name, so the file's order is lost here, unlike in
// getUniversalMapping.
std::map<std::string, ConfigurationManager::UniversalMappingInfo>
ConfigurationManager::getUniversalMappingWithMetadata() const {
    std::map<std::string, UniversalMappingInfo> result;
    std::shared_ptr<const OrderedJson> holder;
    const OrderedJson* mappings = mappingsObject(true, holder);
    if (!mappings) return result;

    int warnings = 0;
    for (const auto& member : mappings->items()) {
        const std::string& systemName = member.key();
        const OrderedJson& entry = member.value();
        const std::string* internalName = textMember(entry, "internalName");
        const std::string* category = textMember(entry, "category");
        const std::string* description = textMember(entry, "description");
        // Names just the first absent field in this order: an entry without category and
        // description gets one warning, about "category". An empty text counts as present.
        const char* missing = !internalName ? "internalName" : !category ? "category" : !description ? "description" : nullptr;
        if (missing) {
            printLine(kWarning + "WARNING: Parameter '" + systemName + "' is missing '" + missing + "' field");
            ++warnings;
            continue;
        }
        UniversalMappingInfo info{*internalName, *category, *description, std::nullopt, std::nullopt};
        if (auto it = entry.find("graphable"); it != entry.end() && it->is_boolean()) info.graphable = it->get<bool>();
        if (auto it = entry.find("xAxisOptions"); it != entry.end() && it->is_array()) {
            std::vector<std::string> options;
            // One option that is not text discards the whole list: ["a", 5] leaves xAxisOptions
            // unset, not shortened to ["a"]. An empty array is stored as an empty list.
            bool allText = true;
            for (const auto& option : *it) {
                if (!option.is_string()) {
                    allText = false;
                    break;
                }
                options.push_back(option.get<std::string>());
            }
            if (allText) info.xAxisOptions = std::move(options);
        }
        // An unset graphable compares unequal to true, so only an explicit true is examined. The
        // entry is still kept in the result despite the warning.
        if (info.graphable == true && (!info.xAxisOptions || info.xAxisOptions->empty())) {
            printLine(kWarning + "WARNING: Parameter '" + systemName + "' is marked graphable=true but has no xAxisOptions");
            ++warnings;
        }
        result.insert_or_assign(systemName, std::move(info));
    }
    // An entry adds at most one warning, since a missing field skips the later check. The
    // parameter count is printed only when nothing was warned about; an empty mapping counts as
    // loaded, with 0 parameters.
    if (warnings == 0) {
        printLine(kCheck + cformat("UniversalMapping.json loaded successfully (%zu parameters)", result.size()));
    } else {
        printLine(kWarning + cformat("UniversalMapping.json loaded with %d warning(s)", warnings));
    }
    return result;
}

InsertionOrderedMap<ConfigurationManager::UniversalMappingEntry> ConfigurationManager::getUniversalMapping() const {
    InsertionOrderedMap<UniversalMappingEntry> result;
    std::shared_ptr<const OrderedJson> holder;
    const OrderedJson* mappings = mappingsObject(false, holder);
    if (!mappings) return result;
    for (const auto& member : mappings->items()) {
        const OrderedJson& entry = member.value();
        const std::string* internalName = textMember(entry, "internalName");
        const std::string* category = textMember(entry, "category");
        const std::string* description = textMember(entry, "description");
        // The same three texts are required by the reporting reader and by the index below. The
        // tests must stay in step, or a name could be found in one direction and not in the other.
        if (internalName && category && description) {
            result[member.key()] = UniversalMappingEntry{*internalName, *category, *description};
        }
    }
    return result;
}

namespace {

// The system name of each internal name (case folded), taken from the first
// entry getUniversalMapping keeps for it in the file's order, for one
// reading of the file. The grid names each of its columns through here: a
// walk over the whole mapping per column took the window milliseconds per
// refresh, several times per opened log.
class InternalNameIndex {
public:
    std::optional<std::string> find(const std::shared_ptr<const OrderedJson>& document, const OrderedJson& mappings,
                                    std::string_view internalName) {
        // Folded by the same function as the stored keys, which is what makes the search ignore
        // case, and done before the lock to keep the locked part short.
        const std::string wanted = foldCase(internalName);
        std::lock_guard lock(mutex_);
        // Compares the identity of the document, not its content, so repeated look-ups against one
        // reading fill the index once. `mappings` must belong to `document`.
        if (indexed_ != document) {
            names_.clear();
            for (const auto& member : mappings.items()) {
                const OrderedJson& entry = member.value();
                const std::string* name = textMember(entry, "internalName");
                if (name && textMember(entry, "category") && textMember(entry, "description")) {
                    // emplace leaves an existing key alone, so the first entry wins: if "A" has
                    // the internal name "Alt" and a later "B" has "ALT", both spellings give "A".
                    names_.emplace(foldCase(*name), member.key());
                }
            }
            indexed_ = document;
        }
        const auto found = names_.find(wanted);
        if (found == names_.end()) return std::nullopt;
        // Copied out while the lock is held, because another thread's call may clear the names.
        return found->second;
    }

private:
    std::mutex mutex_;  // workers name sessions' parameters while the window names its columns
    // Keeps a share of the indexed document, so its address cannot be reused by a later one and
    // mistaken for it.
    std::shared_ptr<const OrderedJson> indexed_;
    std::unordered_map<std::string, std::string> names_;
};

// One index for all managers, created on first use; the language makes that creation thread-safe.
InternalNameIndex& internalNameIndex() {
    static InternalNameIndex index;
    return index;
}

}  // namespace

std::optional<std::string> ConfigurationManager::internalNameToSystemName(std::string_view internalName) const {
    return internalNameToSystemNameLookup()(internalName);
}

std::function<std::optional<std::string>(std::string_view)> ConfigurationManager::internalNameToSystemNameLookup() const {
    std::shared_ptr<const OrderedJson> holder;
    const OrderedJson* mappings = mappingsObject(false, holder);
    // Still a callable function when the mapping cannot be had; it finds nothing, so the caller
    // need not test for an empty one.
    if (!mappings) return [](std::string_view) { return std::optional<std::string>(); };
    // Moving the holder does not move the document, so `mappings` stays valid inside the closure.
    // The manager itself is not captured, so the look-up may outlive it.
    return [holder = std::move(holder), mappings](std::string_view internalName) {
        return internalNameIndex().find(holder, *mappings, internalName);
    };
}

// Case matters here, unlike in the search by internal name, and an entry lacking a required text
// counts as unknown. The mapping is built anew on each call.
std::optional<std::string> ConfigurationManager::systemNameToInternalName(std::string_view systemName) const {
    auto mapping = getUniversalMapping();
    auto it = mapping.find(std::string(systemName));
    if (it == mapping.end()) return std::nullopt;
    return it->second.internalName;
}

std::optional<std::map<std::string, std::string>> ConfigurationManager::getUserNames() const {
    auto snapshot = config();
    if (!snapshot) return std::nullopt;
    // Stored user names win even when the map is empty; they are not merged with the older ones.
    if (snapshot->userNames) return snapshot->userNames;
    // The older display names: the root map, else the CSV summary's.
    if (snapshot->columnNames) return migrateColumnNamesToUserNames(*snapshot->columnNames);
    if (snapshot->csvSummary && snapshot->csvSummary->columnNames) {
        return migrateColumnNamesToUserNames(*snapshot->csvSummary->columnNames);
    }
    return std::nullopt;
}

std::map<std::string, std::string> ConfigurationManager::migrateColumnNamesToUserNames(
    const std::map<std::string, std::string>& columnNames) const {
    const auto mapping = getUniversalMapping();
    std::map<std::string, std::string> userNames;
    for (const auto& [internalName, displayName] : columnNames) {
        // A name the mapping does not know keeps its own text as the key, so its display name is
        // not lost.
        std::string key = internalName;
        for (const auto& [systemName, entry] : mapping) {
            // Compared exactly, without the case folding of internalNameToSystemName.
            if (entry.internalName == internalName) {
                key = systemName;
                break;
            }
        }
        // Two columns can meet in one key, and the later in sorted order wins: if "alt" translates
        // to "Alt", an untranslated "Alt" entry comes first and is then replaced by that of "alt".
        userNames.insert_or_assign(key, displayName);
    }
    return userNames;
}

}  // namespace veltrana
