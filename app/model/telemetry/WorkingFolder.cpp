/*
 * Remembers the folders the user chose, tests whether a folder can be written to and decides
 * whether a path lies inside a folder. Saves are queued through changeSettingsLater and may reach
 * the store after the call has returned, so reading the working folder first waits for them. The
 * two path checks use the file system directly and share no state with the saves.
 */
#include "model/telemetry/WorkingFolder.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "model/support/SettingsWrites.hpp"

namespace veltrana::app {

namespace {

// The path with every existing part resolved (links, "." and ".."); the
// part that does not exist yet is appended as written.
QString resolvedPath(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = absolute;
    QString rest;
    // Cuts off one trailing part per round until something exists. If only "/data" exists,
    // "/data/new/a" leaves "/data" with "/new/a" in rest. When no parent is left to try, the
    // cleaned absolute path is the answer.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) return absolute;
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? absolute : QDir::cleanPath(canonical + rest);
}

}  // namespace

void BookmarkManager::saveWorkingFolderBookmark(const QString& folder)
{
    changeSettingsLater([folder](QSettings& settings) { settings.setValue(kLastWorkingFolderKey, folder); });
}

void BookmarkManager::finishSaves() { finishSettingsChanges(); }

std::optional<QString> BookmarkManager::resolveWorkingFolderBookmark()
{
    // Without this wait, a folder saved a moment ago could still be in the queue and the older
    // entry would be read.
    finishSaves();
    const QVariant stored = QSettings().value(kLastWorkingFolderKey);
    // No entry at all is the normal state before the first save and is not reported, unlike an
    // entry that names no folder.
    if (!stored.isValid()) return std::nullopt;
    const QString folder = stored.toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        std::printf("Failed to resolve working folder bookmark: %s\n",
                    qPrintable(folder.isEmpty() ? QStringLiteral("the stored entry names no folder")
                                                : QStringLiteral("no folder at ") + folder));
        std::fflush(stdout);
        return std::nullopt;
    }
    return folder;
}

QString BookmarkManager::directoryBookmarkKey(const QString& folder)
{
    // QSettings takes "/" in a key as a group separator, so "/home/logs" is stored under
    // "directoryBookmark__home_logs". The copy is needed because replace changes the string in
    // place.
    QString path = folder;
    return QLatin1String(kDirectoryBookmarkPrefix) + path.replace(QLatin1Char('/'), QLatin1Char('_'));
}

void BookmarkManager::saveDirectoryBookmark(const QString& path)
{
    // A chosen file stands for the folder that holds it.
    const QFileInfo info(path);
    const QString folder = info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : info.absolutePath();
    // Key and folder are captured by value because the change runs after this function has
    // returned.
    changeSettingsLater([key = directoryBookmarkKey(folder), folder](QSettings& settings) { settings.setValue(key, folder); });
}

void BookmarkManager::clearWorkingFolderBookmark()
{
    changeSettingsLater([](QSettings& settings) { settings.remove(kLastWorkingFolderKey); });
}

// Tests listing first and then writing, as a folder may allow one without the other.
FolderAccessResult testFolderAccess(const QString& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator listing(QFile::encodeName(folder).toStdString(), error);
    if (error) return {false, QString::fromLocal8Bit(error.message().c_str())};

    QFile probe(QDir(folder).filePath(QLatin1String(kFolderAccessTestFileName)));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {false, probe.errorString()};
    const bool written = probe.write("test", 4) == 4;
    // The error text is fetched before close, which can clear it, and the result is judged only
    // after the probe file is removed, so a failed write leaves no file behind on purpose.
    const QString writeError = probe.errorString();
    probe.close();
    probe.remove();
    if (!written) return {false, writeError};
    return {true, {}};
}

bool pathIsInsideFolder(const QString& path, const QString& folder)
{
    const QString candidate = resolvedPath(path);
    QString root = resolvedPath(folder);
    if (candidate == root) return true;
    // The closing slash makes the prefix end at a folder boundary. The file system root already
    // has one, and a second would match no path.
    if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
    return candidate.startsWith(root);
}

}  // namespace veltrana::app
