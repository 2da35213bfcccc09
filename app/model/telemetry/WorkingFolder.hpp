#pragma once

#include <QString>

#include <optional>

namespace veltrana::app {

// Where the working folder is remembered across runs: plain folder paths in
// the application's QSettings store. Saves are written by a worker, in the
// order made; reading waits for them.
class BookmarkManager {
public:
    static constexpr const char* kConfigBookmarkKey = "configFileBookmark";  // kept free; nothing writes it
    static constexpr const char* kDirectoryBookmarkPrefix = "directoryBookmark_";
    static constexpr const char* kLastWorkingFolderKey = "lastWorkingFolderBookmark";

    static void saveWorkingFolderBookmark(const QString& folder);
    // The remembered working folder while it still exists as a folder; a
    // stored entry that names none is reported on standard output and kept.
    static std::optional<QString> resolveWorkingFolderBookmark();
    // Every folder the user chose, under a key made from its path.
    static void saveDirectoryBookmark(const QString& path);
    static QString directoryBookmarkKey(const QString& folder);
    static void clearWorkingFolderBookmark();
    // Waits until every save made so far is in the store.
    static void finishSaves();
};

// Whether the system can write in `folder`: a small hidden file is created
// and removed again. On failure the platform's description of the problem.
struct FolderAccessResult {
    bool ok = false;
    QString error;
};
FolderAccessResult testFolderAccess(const QString& folder);
inline constexpr const char* kFolderAccessTestFileName = ".veltra_test";

// True when `path` is `folder` itself or lies below it, comparing the paths
// with links and "." / ".." resolved (for paths that do not exist yet, as
// far as they exist), so that neither a shared text prefix ("/a/lib" and
// "/a/library") nor a detour through a link decides.
bool pathIsInsideFolder(const QString& path, const QString& folder);

}  // namespace veltrana::app
