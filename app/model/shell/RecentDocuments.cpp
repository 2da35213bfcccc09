/*
 * Keeps the list of recently opened files, builds their menu texts and tells a file's kind from
 * its suffix. The list in memory is the working copy: it is read from the settings once, at
 * construction, and each real change goes through store(), which queues the write and signals.
 */
#include "model/shell/RecentDocuments.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

#include "model/support/NameCase.hpp"
#include "model/support/SettingsWrites.hpp"
#include "model/telemetry/TelemetryEnums.hpp"

namespace veltrana::app {
namespace {

// Makes relative paths absolute against the current directory and removes "." and ".." parts, so
// the list can compare paths as plain strings. Symbolic links are not resolved.
QString absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

QStringList recentMenuTexts(const QStringList& paths)
{
    QStringList texts;
    for (const QString& path : paths) {
        const QFileInfo file(path);
        QStringList sameNamed;
        for (const QString& other : paths) {
            // Skips the path itself; only different paths ending in the same file name call for
            // folders.
            if (other != path && QFileInfo(other).fileName() == file.fileName()) sameNamed << other;
        }
        if (sameNamed.isEmpty()) {
            texts << file.fileName();
            continue;
        }
        // The fewest last folders that no other file of the name ends in.
        const QStringList folders = QDir::cleanPath(file.absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A folder that is the end of another's is named whole.
        QString tail = QDir::toNativeSeparators(file.absolutePath());
        // Tries one folder, then two, and so on. For /logs/A/X.TLM and /old/A/X.TLM, "A" fits
        // both, so the first gets "logs/A".
        for (qsizetype count = 1; count <= folders.size(); ++count) {
            const QString candidate = folders.mid(folders.size() - count).join(QLatin1Char('/'));
            const bool distinct = std::none_of(sameNamed.begin(), sameNamed.end(), [&](const QString& other) {
                // The leading slash makes only whole folder names match: "A" is not taken for the
                // end of "/CardA".
                return QDir::cleanPath(QFileInfo(other).absolutePath()).endsWith(QLatin1Char('/') + candidate);
            });
            if (distinct) {
                tail = QDir::toNativeSeparators(candidate);
                break;
            }
        }
        texts << file.fileName() + QStringLiteral(" \u2014 ") + tail;
    }
    return texts;
}

std::optional<DocumentKind> documentKindOf(const QString& path)
{
    // The part after the last dot, without the dot; a name with no dot gives an empty suffix.
    const QString suffix = QFileInfo(path).suffix();
    if (inputSourceForExtension(suffix)) return DocumentKind::telemetryLog;
    if (sameNameIgnoringCase(suffix, QStringLiteral("ispm"))) return DocumentKind::modelSetup;
    return std::nullopt;
}

RecentDocuments::RecentDocuments(QObject* parent) : QObject(parent)
{
    // A hand-edited or older store may hold duplicates, empty entries or
    // too many; the list is tidied on the way in.
    finishSettingsChanges();
    for (const QString& path : QSettings().value(QLatin1String(kSettingsKey)).toStringList()) {
        if (path.isEmpty()) continue;
        const QString full = absolute(path);
        // The first of several duplicates stays, which keeps the newest-first order. The tidied
        // list is not written back until the next change.
        if (!paths_.contains(full) && paths_.size() < kLimit) paths_.append(full);
    }
}

void RecentDocuments::add(const QString& path)
{
    if (path.isEmpty()) return;
    const QString full = absolute(path);
    // Reopening the newest file changes nothing, so it costs no write and no signal.
    if (!paths_.isEmpty() && paths_.front() == full) return;
    // Removing before prepending moves a listed file to the front instead of listing it twice.
    paths_.removeAll(full);
    paths_.prepend(full);
    while (paths_.size() > kLimit) paths_.removeLast();
    store();
}

void RecentDocuments::remove(const QString& path)
{
    // Normalised as in add(), so a relative path finds its stored entry; an unlisted one causes no
    // write.
    if (paths_.removeAll(absolute(path)) == 0) return;
    store();
}

void RecentDocuments::clear()
{
    if (paths_.isEmpty()) return;
    paths_.clear();
    store();
}

void RecentDocuments::store()
{
    // Written by a worker: opening a log is not held up by the disk.
    changeSettingsLater([paths = paths_](QSettings& settings) {
        // Works on the captured copy, so later changes to paths_ cannot reach the worker. An empty
        // list removes the key rather than storing an empty value.
        if (paths.isEmpty()) settings.remove(QLatin1String(kSettingsKey));
        else settings.setValue(QLatin1String(kSettingsKey), paths);
    });
    // The write may still be pending here, so slots should read paths() and not the settings.
    emit changed();
}

}  // namespace veltrana::app
