/*
 * Finds the user's Documents folder by trying sources in a fixed order and returning the first
 * that answers. An environment variable comes first, then an entry in the desktop's user-dirs.dirs
 * file, then a folder under HOME. HOME is read once and handed on, as the file's entry may be
 * relative to it.
 */
#include "Core/Support/UserFolders.hpp"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace veltrana {
namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as unset.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a quoted path that is
// either absolute or starts with "$HOME"; anything else is not a usable entry.
std::optional<std::string> userDirsEntry(const std::optional<std::string>& home) {
    std::optional<std::string> configFolder = environment("XDG_CONFIG_HOME");
    if (!configFolder) {
        if (!home) return std::nullopt;
        configFolder = *home + "/.config";
    }
    // If the file cannot be opened, the first getline fails and the loop is skipped.
    std::ifstream in(*configFolder + "/user-dirs.dirs");
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    for (std::string line; std::getline(in, line);) {
        std::string_view text(line);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (text.substr(0, kKey.size()) != kKey) continue;
        text.remove_prefix(kKey.size());
        if (text.size() < 2 || text.front() != '"') continue;
        const std::size_t close = text.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string_view value = text.substr(1, close - 1);
        // With HOME as /home/u, "$HOME/Dokumente" becomes /home/u/Dokumente. An unusable entry
        // does not end the search: a later line may still answer.
        if (value.substr(0, 5) == "$HOME") {
            if (!home) continue;
            return *home + std::string(value.substr(5));
        }
        if (!value.empty() && value.front() == '/') return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> documentsDirectory() {
    if (std::optional<std::string> direct = environment("XDG_DOCUMENTS_DIR")) return direct;
    const std::optional<std::string> home = environment("HOME");
    if (std::optional<std::string> recorded = userDirsEntry(home)) return recorded;
    if (home) return *home + "/Documents";
    return std::nullopt;
}

}  // namespace veltrana
