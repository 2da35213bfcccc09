/*
 * Moves pulled files from a private temporary folder to their final names. A caller makes the
 * folder with makePullTemporary, lets the transfer fill its path, then passes that path to
 * settlePulledLog or settlePulledSetup. Both compare the size first and remove the temporary file
 * on failure. They differ on a name already in use: a log replaces the old copy, after saving it
 * when its bytes differ, while a setup is dropped as a duplicate or takes another name.
 */
#include "PulledFiles.hpp"

#include "ADBFileSync.hpp"

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/LeftoverHolds.hpp"
#include "model/library/LibraryNameText.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/support/NameCase.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace veltrana::app::pulled_files {
namespace {

// A copy shorter or longer than the device listed is not the log: adb can
// report success for a transfer cut short.
std::optional<QString> sizeMismatch(const QString& temporary, qint64 listedSize)
{
    // A missing file has size 0 here, so it fails against any positive listed size. A negative
    // listed size turns the check off.
    const qint64 pulled = QFileInfo(temporary).size();
    if (listedSize < 0 || pulled == listedSize) return std::nullopt;
    return QStringLiteral("Incomplete copy: %1 of %2 bytes arrived").arg(pulled).arg(listedSize);
}

// Whether the file at `longer` begins with all of the file at `earlier`:
// the same log, or the same log the transmitter appended flights to.
bool beginsWithFile(const QString& longer, const QString& earlier)
{
    // A file that cannot be opened counts as different, which makes settlePulledLog keep the old
    // copy in History rather than lose it.
    QFile a(earlier);
    QFile b(longer);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
    if (a.size() > b.size()) return false;
    constexpr qint64 chunk = 1 << 20;
    while (true) {
        const QByteArray left = a.read(chunk);
        // An empty read means either the end of the earlier file or a read error, so only an
        // error-free end counts as a match. An earlier file of 2.5 MiB is compared in pieces of 1,
        // 1 and 0.5 MiB before this is reached. An empty one matches at once.
        if (left.isEmpty()) return !a.error() && !b.error();
        if (b.read(left.size()) != left) return false;
    }
}

// Gives the local file the date listed on the device. It is best effort: with an unreadable date
// or a file that cannot be opened, the file keeps the date it has.
void applyRemoteTimestamp(const QString& dateText, const QString& path)
{
    const std::optional<QDateTime> date = ADBFileSync::parseRemoteDate(dateText);
    if (!date) return;
    QFile file(path);
    // ReadWrite opens without truncating, whereas WriteOnly alone would empty the file.
    if (!file.open(QIODevice::ReadWrite)) return;
    file.setFileTime(*date, QFileDevice::FileModificationTime);
}

}  // namespace

// The path is built from the folder's generated name, so folder must stay declared before path.
PullTemporary::PullTemporary(const QString& parent)
    : folder(parent + QStringLiteral("/.vt-pull-XXXXXX")), path(folder.path() + QStringLiteral("/pull"))
{
}

PullTemporary::~PullTemporary()
{
    // Removed explicitly while the hold is still open. Left to QTemporaryDir's own destructor,
    // removal would come after the close below, and a sweep could meet the folder unheld.
    folder.remove();
    if (holdFd >= 0) ::close(holdFd);
}

std::shared_ptr<PullTemporary> makePullTemporary(const QString& parent, QString& error)
{
    // A sweep that found the folder in the instant before it was held may
    // have taken it: then another one.
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto temporary = std::make_shared<PullTemporary>(parent);
        if (!temporary->folder.isValid()) {
            error = QStringLiteral("Cannot create a temporary folder in %1: %2")
                        .arg(parent, temporary->folder.errorString());
            return nullptr;
        }
        temporary->holdFd = leftover_holds::openAndHold(QFile::encodeName(temporary->folder.path()).toStdString());
        // Without a hold the folder is still used as long as it exists, and holdFd stays negative.
        // Only a folder that has disappeared leads to another attempt.
        if (temporary->holdFd >= 0 || QFileInfo(temporary->folder.path()).isDir()) return temporary;
    }
    error = QStringLiteral("Cannot keep a temporary folder in %1").arg(parent);
    return nullptr;
}

void removeLeftoverPullTemporaries(const QString& parent)
{
    // The leading dot makes these folders hidden, so QDir::Hidden is needed to find them. Symbolic
    // links are left out, so nothing is deleted through one.
    const QFileInfoList folders =
        QDir(parent).entryInfoList({QStringLiteral(".vt-pull-*")},
                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        leftover_holds::removeIfUnheld(QFile::encodeName(folder.absoluteFilePath()).toStdString(),
                                       [](const std::string& path) {
                                           QDir(QFile::decodeName(QByteArray::fromStdString(path))).removeRecursively();
                                       });
    }
}

// The order protects the old log: size check, copy to History, rename, then the date. A failure in
// the first three steps returns before the target is replaced.
LogSettlement settlePulledLog(const QString& temporary, const QString& target, const QString& dateText,
                              qint64 listedSize)
{
    LogSettlement settled;
    if (std::optional<QString> mismatch = sizeMismatch(temporary, listedSize)) {
        QFile::remove(temporary);
        settled.failure = mismatch;
        return settled;
    }
    try {
        // A log that only grew keeps every earlier flight in the new copy;
        // one holding other bytes is another flight, kept in History.
        if (QFileInfo::exists(target) && !beginsWithFile(temporary, target)) {
            // Read from the target before the rename puts the new log in its place.
            const QDateTime flown = QFileInfo(target).lastModified();
            const std::optional<std::string> copy =
                AtomicFileWriter::copyToHistory(QFile::encodeName(target).toStdString());
            if (copy) {
                settled.earlierCopy = QFile::decodeName(QByteArray::fromStdString(*copy));
                QFile kept(QFileInfo(target).dir().filePath(*settled.earlierCopy));
                if (kept.open(QIODevice::ReadWrite)) kept.setFileTime(flown, QFileDevice::FileModificationTime);
            }
        }
    } catch (const std::exception& error) {
        // The earlier flight could not be kept, so the pull gives up rather than overwrite it.
        QFile::remove(temporary);
        settled.failure = QString::fromUtf8(error.what());
        return settled;
    }
    // rename(2) replaces the target in one step, so a reader never finds the
    // log missing or half written.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        // The reason is taken before the temporary file is removed, since that call may change
        // errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        settled.failure = QStringLiteral("Cannot replace %1: %2").arg(QFileInfo(target).fileName(), reason);
        return settled;
    }
    applyRemoteTimestamp(dateText, target);
    return settled;
}

void SetupDigestCache::load(const QString& folder)
{
    // Set up front, so a folder with no setups is not read again for each pulled file.
    loaded = true;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!sameNameIgnoringCase(entry.suffix(), QStringLiteral("ispm"))) continue;
        if (std::optional<QString> digest = ModelLibraryManager::sha256(entry.absoluteFilePath())) {
            digests.insert(*digest);
        }
    }
}

// Compares by content, not by name: a setup already present under another name is still a
// duplicate. That outcome removes the temporary file and carries no error text.
SetupSettlement settlePulledSetup(const QString& temporary, const std::function<QString(unsigned)>& targetFor,
                                  const QString& folder,
                                  SetupDigestCache* cache, qint64 listedSize)
{
    if (std::optional<QString> mismatch = sizeMismatch(temporary, listedSize)) {
        QFile::remove(temporary);
        return {SetupSettlement::Outcome::failed, *mismatch};
    }
    std::optional<QString> digest;
    bool duplicate;
    if (cache) {
        if (!cache->loaded) cache->load(folder);
        digest = ModelLibraryManager::sha256(temporary);
        // Without a digest the setup counts as new, so it is kept rather than dropped.
        duplicate = digest && cache->digests.contains(*digest);
    } else {
        duplicate = ModelLibraryManager::isDuplicateISPM(temporary, folder);
    }
    if (duplicate) {
        QFile::remove(temporary);
        return {SetupSettlement::Outcome::duplicate, {}};
    }
    // A name already taken (another setup of this run, or one written
    // meanwhile) is never replaced: the next free one is claimed.
    try {
        // The step number comes from the writer, and targetFor turns it into the path to try, so
        // the naming scheme stays with the caller.
        AtomicFileWriter::moveUnderFreeName(QFile::encodeName(temporary).toStdString(), [&](unsigned step) {
            return QFile::encodeName(targetFor(step)).toStdString();
        });
    } catch (const std::exception& error) {
        QFile::remove(temporary);
        return {SetupSettlement::Outcome::failed, QString::fromUtf8(error.what())};
    }
    // Recorded only after the move succeeded. Otherwise a failed setup would make a later one with
    // the same content look like a duplicate.
    if (cache && digest) cache->digests.insert(*digest);
    return {SetupSettlement::Outcome::moved, {}};
}

// For "full.ispm" with the stamp "20261215", n = 0 gives "full_20261215.ispm" and n = 2 gives
// "full_20261215-2.ispm".
QString backupName(const QString& name, const QString& stamp, unsigned n)
{
    QString stem = library_names::withoutExtension(name) + u'_' + stamp;
    if (n > 0) stem += u'-' + QString::number(n);
    return stem + u'.' + library_names::extensionOf(name);
}

void saveManifestFile(const QString& path, const QByteArray& bytes)
{
    // The result needs no check: if the folder is still missing, the write below fails and its
    // exception is swallowed.
    QDir().mkpath(QFileInfo(path).path());
    try {
        AtomicFileWriter::write(QFile::encodeName(path).toStdString(), bytes.toStdString());
    } catch (const std::exception&) {
    }
}

}  // namespace veltrana::app::pulled_files
