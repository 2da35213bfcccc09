/*
 * Builds a list of candidate folders and returns the first regular file of the wanted name in
 * them. The environment is read anew at each call, so a changed override takes effect at the next
 * lookup. sourceTreePath only composes a path and does not check that the file exists.
 */
#include "Core/Support/ResourceLocator.hpp"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace veltrana {

std::vector<std::string> ResourceLocator::searchFolders() {
    // A variable set to an empty value still counts as set: the list holds one empty folder, which
    // find() skips.
    if (const char* overrideDir = std::getenv(kOverrideVariable)) return {overrideDir};
    std::vector<std::string> folders;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        folders.push_back(exe.parent_path().string());
        // An installed tree moved or installed under another prefix
        // (`cmake --install build --prefix …`) keeps bin/ and share/ together.
        folders.push_back((exe.parent_path().parent_path() / "share" / "veltrana").string());
    }
    folders.emplace_back(VELTRANA_INSTALL_SHARE);
    folders.emplace_back(VELTRANA_SOURCE_RESOURCES);
    return folders;
}

std::optional<std::string> ResourceLocator::find(const std::string& name) {
    for (const std::string& folder : searchFolders()) {
        // Joining an empty folder would leave a bare name, looked up in the current directory.
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

std::string ResourceLocator::sourceTreePath(const std::string& name) {
    if (const char* overrideDir = std::getenv(kDevelopmentOverrideVariable)) {
        if (*overrideDir == '\0') return {};
        return (fs::path(overrideDir) / name).string();
    }
    return (fs::path(VELTRANA_SOURCE_RESOURCES) / name).string();
}

}  // namespace veltrana
