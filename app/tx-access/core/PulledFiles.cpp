#include "PulledFiles.hpp"

#include "ADBFileSync.hpp"

#include "Core/Support/AtomicFileWriter.hpp"
#include "model/library/LibraryNameText.hpp"
#include "model/library/ModelLibraryManager.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltrana::app::pulled_files {
namespace {

// A pull's folder no pull has written into for this long was left by a
// run that was killed: a pull in progress keeps writing into its file.
constexpr qint64 stalePullSeconds = 3600;

// A copy shorter or longer than the device listed is not the log: adb can
// report success for a transfer cut short.
std::optional<QString> sizeMismatch(const QString& temporary, qint64 listedSize)
{
    const qint64 pulled = QFileInfo(temporary).size();
    if (listedSize < 0 || pulled == listedSize) return std::nullopt;
    return QStringLiteral("Incomplete copy: %1 of %2 bytes arrived").arg(pulled).arg(listedSize);
}

bool sameFileContent(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
    if (a.size() != b.size()) return false;
    constexpr qint64 chunk = 1 << 20;
    while (true) {
        const QByteArray left = a.read(chunk);
        const QByteArray right = b.read(chunk);
        if (left != right) return false;
        if (left.isEmpty()) return !a.error() && !b.error();
    }
}

void applyRemoteTimestamp(const QString& dateText, const QString& path)
{
    const std::optional<QDateTime> date = ADBFileSync::parseRemoteDate(dateText);
    if (!date) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return;
    file.setFileTime(*date, QFileDevice::FileModificationTime);
}

}  // namespace

std::shared_ptr<PullTemporary> makePullTemporary(const QString& parent, QString& error)
{
    auto temporary = std::make_shared<PullTemporary>(parent);
    if (temporary->folder.isValid()) return temporary;
    error = QStringLiteral("Cannot create a temporary folder in %1: %2").arg(parent, temporary->folder.errorString());
    return nullptr;
}

void removeStalePullTemporaries(const QString& parent)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-stalePullSeconds);
    const QFileInfoList folders =
        QDir(parent).entryInfoList({QStringLiteral(".vt-pull-*")},
                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        bool inUse = folder.lastModified() > cutoff;
        const QFileInfoList inside =
            QDir(folder.absoluteFilePath())
                .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : inside) inUse = inUse || entry.lastModified() > cutoff;
        if (!inUse) QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

std::optional<QString> settlePulledLog(const QString& temporary, const QString& target, const QString& dateText,
                                       qint64 listedSize)
{
    if (std::optional<QString> mismatch = sizeMismatch(temporary, listedSize)) {
        QFile::remove(temporary);
        return mismatch;
    }
    try {
        if (QFileInfo::exists(target) && !sameFileContent(temporary, target)) {
            AtomicFileWriter::copyToHistory(QFile::encodeName(target).toStdString());
        }
    } catch (const std::exception& error) {
        QFile::remove(temporary);
        return QString::fromUtf8(error.what());
    }
    // rename(2) replaces the target in one step, so a reader never finds the
    // log missing or half written.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return QStringLiteral("Cannot replace %1: %2").arg(QFileInfo(target).fileName(), reason);
    }
    applyRemoteTimestamp(dateText, target);
    return std::nullopt;
}

void SetupDigestCache::load(const QString& folder)
{
    loaded = true;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix().toLower() != QLatin1String("ispm")) continue;
        if (std::optional<QString> digest = ModelLibraryManager::sha256(entry.absoluteFilePath())) {
            digests.insert(*digest);
        }
    }
}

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
        AtomicFileWriter::moveUnderFreeName(QFile::encodeName(temporary).toStdString(), [&](unsigned step) {
            return QFile::encodeName(targetFor(step)).toStdString();
        });
    } catch (const std::exception& error) {
        QFile::remove(temporary);
        return {SetupSettlement::Outcome::failed, QString::fromUtf8(error.what())};
    }
    if (cache && digest) cache->digests.insert(*digest);
    return {SetupSettlement::Outcome::moved, {}};
}

QString backupName(const QString& name, const QString& stamp, unsigned n)
{
    QString stem = library_names::withoutExtension(name) + u'_' + stamp;
    if (n > 0) stem += u'-' + QString::number(n);
    return stem + u'.' + library_names::extensionOf(name);
}

void saveManifestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    try {
        AtomicFileWriter::write(QFile::encodeName(path).toStdString(), bytes.toStdString());
    } catch (const std::exception&) {
    }
}

}  // namespace veltrana::app::pulled_files
