#include "ADBFileSync.hpp"

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"
#include "model/library/LibraryFileSystem.hpp"
#include "model/library/LibraryLocations.hpp"
#include "model/library/LibraryNameText.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/ThreadHandOff.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPromise>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltrana::app {
namespace {

const QString storageRootKey = QStringLiteral("txAccessStorageRoot");
const QString manifestFileName = QStringLiteral(".sync-manifest.json");

// Main thread only, like every ADBFileSync member.
int runningTransfersInProcess = 0;

bool isControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The failure a finished runner future carries, or null when it succeeded.
template <typename T>
std::exception_ptr failureOf(QFuture<T>& future)
{
    try {
        future.waitForFinished();
        if (future.isCanceled()) throw std::runtime_error("The transfer was cancelled");
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Where a pulled file waits for its checks: a private hidden folder beside
// its target (one file system, so the file takes its name by a rename) with
// a short fixed name inside. No device file name can collide with it, and
// any name the file system accepts can be pulled. The folder goes when the
// last holder lets go of it.
struct PullTemporary {
    explicit PullTemporary(const QString& parent)
        : folder(parent + QStringLiteral("/.vt-pull-XXXXXX")), path(folder.path() + QStringLiteral("/pull"))
    {
    }
    QTemporaryDir folder;
    QString path;
};

// Null when the folder cannot be made; `error` then says why.
std::shared_ptr<PullTemporary> makePullTemporary(const QString& parent, QString& error)
{
    auto temporary = std::make_shared<PullTemporary>(parent);
    if (temporary->folder.isValid()) return temporary;
    error = QStringLiteral("Cannot create a temporary folder in %1: %2").arg(parent, temporary->folder.errorString());
    return nullptr;
}

// A pull's folder no pull has written into for this long was left by a
// run that was killed: a pull in progress keeps writing into its file.
constexpr qint64 stalePullSeconds = 3600;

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

// A copy shorter or longer than the device listed is not the log: adb can
// report success for a transfer cut short.
std::optional<QString> sizeMismatch(const QString& temporary, qint64 listedSize)
{
    const qint64 pulled = QFileInfo(temporary).size();
    if (listedSize < 0 || pulled == listedSize) return std::nullopt;
    return QStringLiteral("Incomplete copy: %1 of %2 bytes arrived").arg(pulled).arg(listedSize);
}

QString errorsDuringSync(qsizetype count) { return QString::number(count) + QStringLiteral(" error(s) during sync"); }

QString joinedPath(const QString& folder, const QString& name)
{
    return name.isEmpty() ? folder : folder + u'/' + name;
}

// Code-point order from UTF-16 units: surrogates (U+10000 and up) move above
// the units U+E000..U+FFFF they would otherwise sort below.
char32_t codePointOrderKey(char16_t unit)
{
    if (unit >= 0xD800 && unit < 0xE000) return unit + 0x2000;
    if (unit >= 0xE000) return unit - 0x800;
    return unit;
}

bool lessByCodePoint(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) return codePointOrderKey(x) < codePointOrderKey(y);
    }
    return a.size() < b.size();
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

// Runs on a worker once a log's copy has arrived in its temporary file: an
// older local copy with other bytes goes to History first, then the copy
// takes the log's name. Nothing when it worked, else the error's text; on
// failure the temporary file is gone and the old copy untouched.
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

// The digests of the setups folder's files, read once per pull run and kept
// up to date as the run adds files. Only one worker touches it at a time:
// each file's work starts after the previous one's has ended.
struct SetupDigestCache {
    bool loaded = false;
    QSet<QString> digests;

    void load(const QString& folder)
    {
        loaded = true;
        const QDir dir(folder);
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (entry.suffix().toLower() != QLatin1String("ispm")) continue;
            if (std::optional<QString> digest = ModelLibraryManager::sha256(entry.absoluteFilePath())) {
                digests.insert(*digest);
            }
        }
    }
};

struct SetupSettlement {
    enum class Outcome { moved, duplicate, failed } outcome;
    QString error;
};

SetupSettlement settlePulledSetup(const QString& temporary, const QString& target, const QString& folder,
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
    // QFile::rename never replaces an existing file: a setup written under
    // this name meanwhile is kept.
    QFile file(temporary);
    if (!file.rename(target)) {
        const QString error = file.errorString();
        QFile::remove(temporary);
        return {SetupSettlement::Outcome::failed, error};
    }
    if (cache && digest) cache->digests.insert(*digest);
    return {SetupSettlement::Outcome::moved, {}};
}

// "<name without extension>_<stamp>.<extension>" for 0, then "-1", "-2", …
// before the extension: the names a backup tries in turn, so that it never
// replaces another.
QString backupName(const QString& name, const QString& stamp, unsigned n)
{
    QString stem = library_names::withoutExtension(name) + u'_' + stamp;
    if (n > 0) stem += u'-' + QString::number(n);
    return stem + u'.' + library_names::extensionOf(name);
}

// Creates the transmitter's folder when missing; failures are ignored, as a
// lost manifest only means the next incremental pull copies again.
void saveManifestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    try {
        AtomicFileWriter::write(QFile::encodeName(path).toStdString(), bytes.toStdString());
    } catch (const std::exception&) {
    }
}

}  // namespace

struct ADBFileSync::TelemetryRun {
    QString device;
    TransmitterProfile profile;
    bool incrementalOnly = true;
    QString folder;
    SyncManifest manifest;
    // The first manifest entry of each name, for the skip test.
    QHash<QString, qsizetype> firstEntry;
    QList<ADBFileEntry> candidates;
    qsizetype next = 0;
    int pulled = 0;
    int skipped = 0;
    QStringList errors;
    QPromise<SyncResult> promise;

    void indexManifest()
    {
        firstEntry.clear();
        for (qsizetype i = 0; i < manifest.files.size(); ++i) {
            if (!firstEntry.contains(manifest.files[i].remotePath)) firstEntry.insert(manifest.files[i].remotePath, i);
        }
    }

    void record(SyncManifest::SyncedFile file)
    {
        if (firstEntry.contains(file.remotePath)) {
            manifest.files.removeIf(
                [&](const SyncManifest::SyncedFile& entry) { return entry.remotePath == file.remotePath; });
            manifest.files.append(std::move(file));
            indexManifest();
        } else {
            firstEntry.insert(file.remotePath, manifest.files.size());
            manifest.files.append(std::move(file));
        }
    }
};

struct ADBFileSync::SetupRun {
    QString device;
    TransmitterProfile profile;
    QString folder;
    QDateTime start;
    QList<ADBFileEntry> candidates;
    qsizetype next = 0;
    int pulled = 0;
    int skipped = 0;
    QStringList errors;
    std::shared_ptr<SetupDigestCache> digestCache;  // null: no cache
    QPromise<SyncResult> promise;
};

struct ADBFileSync::PushRun {
    QString device;
    QString localPath;
    QString name;
    QString remotePath;
    QString backupFolder;
    QPromise<void> promise;
};

ADBFileSync::ADBFileSync(std::unique_ptr<ADBService> adbService, QObject* parent)
    : ADBFileSync(std::move(adbService), Options{}, parent)
{
}

ADBFileSync::ADBFileSync(std::unique_ptr<ADBService> adbService, Options options, QObject* parent)
    : QObject(parent), adbService_(std::move(adbService)), options_(std::move(options))
{
    // Pulls a killed run left behind, in every transmitter's folders.
    const QString root = storageRoot();
    for (const QFileInfo& transmitter :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString setups = transmitter.absoluteFilePath() + QStringLiteral("/Setups");
        for (const QString& folder : {transmitter.absoluteFilePath() + QStringLiteral("/Telemetry"), setups,
                                      setups + QStringLiteral("/backups")}) {
            removeStalePullTemporaries(folder);
        }
    }
}

ADBFileSync::~ADBFileSync()
{
    runningTransfersInProcess -= transfersRunning_;
}

QDateTime ADBFileSync::now() const { return options_.now ? options_.now() : QDateTime::currentDateTime(); }

void ADBFileSync::setSyncState(const SyncState& state)
{
    syncState_ = state;
    emit syncStateChanged();
}

void ADBFileSync::setCurrentFile(const QString& name)
{
    currentFile_ = name;
    emit currentFileChanged();
}

void ADBFileSync::setFilesProcessed(int count)
{
    filesProcessed_ = count;
    emit filesProcessedChanged();
}

void ADBFileSync::setTotalFiles(int count)
{
    totalFiles_ = count;
    emit totalFilesChanged();
}

void ADBFileSync::setLastSyncResult(const SyncResult& result)
{
    lastSyncResult_ = result;
    emit lastSyncResultChanged();
}

void ADBFileSync::beginTransfer()
{
    ++transfersRunning_;
    ++runningTransfersInProcess;
}

void ADBFileSync::endTransfer()
{
    --transfersRunning_;
    --runningTransfersInProcess;
}

bool ADBFileSync::isAnyTransferRunning() { return runningTransfersInProcess > 0; }

QString ADBFileSync::defaultStorageRoot() { return LibraryLocations::libraryRoot() + QStringLiteral("/Transmitters"); }

QString ADBFileSync::storageRoot() const
{
    const QString stored = QSettings().value(storageRootKey).toString();
    return stored.isEmpty() ? defaultStorageRoot() : stored;
}

void ADBFileSync::setStorageRoot(const QString& path) { QSettings().setValue(storageRootKey, path); }

void ADBFileSync::resetStorageRoot() { QSettings().remove(storageRootKey); }

void ADBFileSync::cancelSync() { setSyncState(SyncState::idle()); }

QString ADBFileSync::serialFolderName(const QString& serial)
{
    QString name = serial;
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c.isNull() || isControlCharacter(c)) c = u'_';
    }
    if (name.startsWith(u'.')) name[0] = u'_';
    return name;
}

bool ADBFileSync::isSafeRemoteFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'/' || c == u'\\' || c.isNull() || isControlCharacter(c);
    });
}

QString ADBFileSync::telemetryDirectory(const QString& serial) const
{
    return joinedPath(storageRoot(), serialFolderName(serial)) + QStringLiteral("/Telemetry");
}

QString ADBFileSync::setupDirectory(const QString& serial) const
{
    return joinedPath(storageRoot(), serialFolderName(serial)) + QStringLiteral("/Setups");
}

QString ADBFileSync::setupBackupDirectory(const QString& serial) const
{
    return setupDirectory(serial) + QStringLiteral("/backups");
}

QString ADBFileSync::manifestPath(const QString& serial) const
{
    return joinedPath(storageRoot(), serialFolderName(serial)) + u'/' + manifestFileName;
}

QString ADBFileSync::backupTimestamp(const QDateTime& now)
{
    return QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmmss"));
}

std::optional<QDateTime> ADBFileSync::parseRemoteDate(const QString& text)
{
    QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!date.isValid()) return std::nullopt;
    return date;
}

QStringList ADBFileSync::listLocalFiles(const QString& folder, const QString& extension)
{
    const QString wanted = extension.toLower();
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (QFileInfo(name).suffix().toLower() == wanted) names.append(name);
    }
    std::sort(names.begin(), names.end(), lessByCodePoint);
    for (QString& name : names) name = folder + u'/' + name;
    return names;
}

QStringList ADBFileSync::localTelemetryFiles(const QString& serial) const
{
    return listLocalFiles(telemetryDirectory(serial), QStringLiteral("tlm"));
}

QStringList ADBFileSync::localSetupFiles(const QString& serial) const
{
    return listLocalFiles(setupDirectory(serial), QStringLiteral("ispm"));
}

QStringList ADBFileSync::backupSetupFiles(const QString& serial) const
{
    return listLocalFiles(setupBackupDirectory(serial), QStringLiteral("ispm"));
}

void ADBFileSync::finishRun(QPromise<SyncResult>& promise, int pulled, int skipped, const QStringList& errors)
{
    const SyncResult result{pulled, skipped, errors, now()};
    setLastSyncResult(result);
    setSyncState(errors.isEmpty() ? SyncState::complete() : SyncState::error(errorsDuringSync(errors.size())));
    promise.addResult(result);
    promise.finish();
    endTransfer();
}

QFuture<ADBFileSync::SyncResult> ADBFileSync::pullTelemetryFiles(const QString& device,
                                                                 const TransmitterProfile& profile,
                                                                 bool incrementalOnly)
{
    auto run = std::make_shared<TelemetryRun>();
    run->device = device;
    run->profile = profile;
    run->incrementalOnly = incrementalOnly;
    run->promise.start();
    QFuture<SyncResult> future = run->promise.future();
    beginTransfer();

    setSyncState(SyncState::scanning());
    setCurrentFile({});
    setFilesProcessed(0);
    run->folder = telemetryDirectory(device);
    QDir().mkpath(run->folder);
    removeStalePullTemporaries(run->folder);

    std::optional<SyncManifest> loaded;
    try {
        loaded = decodeSyncManifest(QByteArray::fromStdString(
            readFileBytes(QFile::encodeName(manifestPath(device)).toStdString(), kConfigurationFileSizeLimit)));
    } catch (const std::exception&) {
    }
    run->manifest = loaded ? std::move(*loaded) : SyncManifest{device, std::nullopt, {}};
    run->indexManifest();

    adbService_->listFiles(device, profile.telemetryPath)
        .then(this, [this, run](QFuture<QList<ADBFileEntry>> listing) {
            if (const std::exception_ptr failure = failureOf(listing)) {
                finishRun(run->promise, 0, 0, {describe(failure)});
                return;
            }
            for (const ADBFileEntry& entry : listing.result()) {
                if (entry.isDirectory || entry.isSymlink) continue;
                if (entry.name.toLower().endsWith(QLatin1String(".tlm"))) run->candidates.append(entry);
            }
            setTotalFiles(static_cast<int>(run->candidates.size()));
            continueTelemetryRun(run);
        });
    return future;
}

void ADBFileSync::continueTelemetryRun(const std::shared_ptr<TelemetryRun>& run)
{
    while (run->next < run->candidates.size()) {
        if (syncState_.kind == SyncState::Kind::idle) break;
        const ADBFileEntry entry = run->candidates[run->next++];
        setCurrentFile(entry.name);
        setSyncState(SyncState::pulling());

        if (!isSafeRemoteFileName(entry.name)) {
            run->errors.append(entry.name + QStringLiteral(": Unsafe file name, not copied"));
            setFilesProcessed(filesProcessed_ + 1);
            continue;
        }
        if (run->incrementalOnly) {
            const auto known = run->firstEntry.constFind(entry.name);
            if (known != run->firstEntry.cend()) {
                const SyncManifest::SyncedFile& synced = run->manifest.files[*known];
                // A log the pilot deleted here counts as new: the manifest
                // only says what was pulled, not what is still on disk.
                if (synced.remoteSize == entry.size && synced.remoteDateModified == entry.dateModified &&
                    QFileInfo::exists(run->folder + u'/' + entry.name)) {
                    ++run->skipped;
                    setFilesProcessed(filesProcessed_ + 1);
                    continue;
                }
            }
        }

        const QString remotePath = run->profile.telemetryPath + u'/' + entry.name;
        const QString target = run->folder + u'/' + entry.name;
        QString temporaryError;
        const std::shared_ptr<PullTemporary> waiting = makePullTemporary(run->folder, temporaryError);
        if (!waiting) {
            run->errors.append(entry.name + QStringLiteral(": ") + temporaryError);
            setFilesProcessed(filesProcessed_ + 1);
            continue;
        }
        const QString temporary = waiting->path;
        adbService_->pull(run->device, remotePath, temporary)
            .then(this, [this, run, entry, target, temporary, waiting](QFuture<void> pull) {
                if (const std::exception_ptr failure = failureOf(pull)) {
                    waiting->folder.remove();
                    QFile::remove(temporary);
                    run->errors.append(entry.name + QStringLiteral(": ") + describe(failure));
                    setFilesProcessed(filesProcessed_ + 1);
                    continueTelemetryRun(run);
                    return;
                }
                runThenDeliver(
                    this, std::bind_front(settlePulledLog, temporary, target, entry.dateModified, entry.size),
                    [this, run, entry, waiting](const std::optional<QString>& failure) {
                        // Gone before the run can end and report.
                        waiting->folder.remove();
                        if (failure) {
                            run->errors.append(entry.name + QStringLiteral(": ") + *failure);
                        } else {
                            run->record({entry.name, entry.name, entry.size, entry.dateModified, now()});
                            ++run->pulled;
                        }
                        setFilesProcessed(filesProcessed_ + 1);
                        continueTelemetryRun(run);
                    });
            });
        return;
    }
    finishTelemetryRun(run);
}

void ADBFileSync::finishTelemetryRun(const std::shared_ptr<TelemetryRun>& run)
{
    run->manifest.lastSyncDate = now();
    // The write flushes to the disk, which can take longer than a frame: it
    // runs on a worker, and the run ends once the manifest is on disk.
    runThenDeliver(
        this,
        [path = manifestPath(run->device), bytes = encodeSyncManifest(run->manifest)] { saveManifestFile(path, bytes); },
        [this, run] { finishRun(run->promise, run->pulled, run->skipped, run->errors); });
}

QFuture<ADBFileSync::SyncResult> ADBFileSync::pullSetupFiles(const QString& device, const TransmitterProfile& profile)
{
    auto run = std::make_shared<SetupRun>();
    run->device = device;
    run->profile = profile;
    if (options_.cacheSetupDigests) run->digestCache = std::make_shared<SetupDigestCache>();
    run->promise.start();
    QFuture<SyncResult> future = run->promise.future();
    beginTransfer();

    setSyncState(SyncState::scanning());
    setCurrentFile({});
    setFilesProcessed(0);
    run->folder = setupDirectory(device);
    QDir().mkpath(run->folder);
    removeStalePullTemporaries(run->folder);

    adbService_->listFiles(device, profile.setupPath).then(this, [this, run](QFuture<QList<ADBFileEntry>> listing) {
        if (const std::exception_ptr failure = failureOf(listing)) {
            finishRun(run->promise, 0, 0, {describe(failure)});
            return;
        }
        for (const ADBFileEntry& entry : listing.result()) {
            if (entry.isDirectory || entry.isSymlink) continue;
            if (entry.name.toLower().endsWith(QLatin1String(".ispm"))) run->candidates.append(entry);
        }
        setTotalFiles(static_cast<int>(run->candidates.size()));
        run->start = now();
        continueSetupRun(run);
    });
    return future;
}

void ADBFileSync::continueSetupRun(const std::shared_ptr<SetupRun>& run)
{
    while (run->next < run->candidates.size()) {
        if (syncState_.kind == SyncState::Kind::idle) break;
        const ADBFileEntry& entry = run->candidates[run->next++];
        const QString name = entry.name;
        const qint64 listedSize = entry.size;
        setCurrentFile(name);
        setSyncState(SyncState::pulling());

        if (!isSafeRemoteFileName(name)) {
            run->errors.append(name + QStringLiteral(": Unsafe file name, not copied"));
            setFilesProcessed(filesProcessed_ + 1);
            continue;
        }
        const QString remotePath = run->profile.setupPath + u'/' + name;
        const QString target = run->folder + u'/' + ModelLibraryManager::versionedISPMFilename(name, run->start);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            ++run->skipped;
            setFilesProcessed(filesProcessed_ + 1);
            continue;
        }

        QString temporaryError;
        const std::shared_ptr<PullTemporary> waiting = makePullTemporary(run->folder, temporaryError);
        if (!waiting) {
            run->errors.append(name + QStringLiteral(": ") + temporaryError);
            setFilesProcessed(filesProcessed_ + 1);
            continue;
        }
        const QString temporary = waiting->path;
        adbService_->pull(run->device, remotePath, temporary)
            .then(this, [this, run, name, target, temporary, waiting, listedSize](QFuture<void> pull) {
                if (const std::exception_ptr failure = failureOf(pull)) {
                    waiting->folder.remove();
                    QFile::remove(temporary);
                    run->errors.append(name + QStringLiteral(": ") + describe(failure));
                    setFilesProcessed(filesProcessed_ + 1);
                    continueSetupRun(run);
                    return;
                }
                runThenDeliver(
                    this,
                    std::bind_front(settlePulledSetup, temporary, target, run->folder, run->digestCache.get(),
                                    listedSize),
                    [this, run, name, waiting](const SetupSettlement& settled) {
                        // Gone before the run can end and report.
                        waiting->folder.remove();
                        switch (settled.outcome) {
                        case SetupSettlement::Outcome::moved:
                            ++run->pulled;
                            break;
                        case SetupSettlement::Outcome::duplicate:
                            library_fs::writeStandardOutputLine(QStringLiteral("[ADB] Skipped duplicate: ") + name);
                            ++run->skipped;
                            break;
                        case SetupSettlement::Outcome::failed:
                            run->errors.append(name + QStringLiteral(": ") + settled.error);
                            break;
                        }
                        setFilesProcessed(filesProcessed_ + 1);
                        continueSetupRun(run);
                    });
            });
        return;
    }
    finishRun(run->promise, run->pulled, run->skipped, run->errors);
}

QFuture<void> ADBFileSync::pushSetupFile(const QString& device, const TransmitterProfile& profile,
                                         const QString& localFilePath)
{
    auto run = std::make_shared<PushRun>();
    run->device = device;
    run->localPath = localFilePath;
    run->name = QFileInfo(localFilePath).fileName();
    run->remotePath = profile.setupPath + u'/' + run->name;
    run->promise.start();
    QFuture<void> future = run->promise.future();
    beginTransfer();

    setSyncState(SyncState::pushing());
    setCurrentFile(run->name);
    run->backupFolder = setupBackupDirectory(device);
    QDir().mkpath(run->backupFolder);
    removeStalePullTemporaries(run->backupFolder);

    // fileInfo answers "nothing" only when the tool said the file does not
    // exist; any other answer it cannot read fails, and nothing is sent.
    adbService_->fileInfo(device, run->remotePath)
        .then(this, [this, run](QFuture<std::optional<ADBFileEntry>> info) {
            if (const std::exception_ptr failure = failureOf(info)) {
                run->promise.setException(failure);
                run->promise.finish();
                endTransfer();
                return;
            }
            if (info.result()) {
                backUpThenPush(run);
            } else {
                sendPush(run);
            }
        });
    return future;
}

void ADBFileSync::backUpThenPush(const std::shared_ptr<PushRun>& run)
{
    const QString stamp = backupTimestamp(now());
    // The copy arrives in a private folder, so a cut transfer never leaves a
    // half backup that looks whole.
    QString temporaryError;
    const std::shared_ptr<PullTemporary> waiting = makePullTemporary(run->backupFolder, temporaryError);
    if (!waiting) {
        run->promise.setException(std::make_exception_ptr(FileSystemError(temporaryError.toStdString())));
        run->promise.finish();
        endTransfer();
        return;
    }
    const QString temporary = waiting->path;
    adbService_->pull(run->device, run->remotePath, temporary)
        .then(this, [this, run, stamp, temporary, waiting](QFuture<void> pull) {
            std::exception_ptr failure = failureOf(pull);
            if (!failure) {
                // The name is claimed only now, by a move that never
                // replaces: another window or program may have backed up
                // the same setup in the same second while this copy arrived.
                try {
                    AtomicFileWriter::moveUnderFreeName(QFile::encodeName(temporary).toStdString(), [&](unsigned n) {
                        return QFile::encodeName(run->backupFolder + u'/' + backupName(run->name, stamp, n))
                            .toStdString();
                    });
                } catch (const FileWriteError& error) {
                    failure = std::make_exception_ptr(
                        FileSystemError(QStringLiteral("Cannot store backup: %1")
                                            .arg(QString::fromStdString(error.what()))
                                            .toStdString()));
                }
            }
            waiting->folder.remove();
            if (failure) {
                QFile::remove(temporary);
                run->promise.setException(failure);
                run->promise.finish();
                endTransfer();
                return;
            }
            sendPush(run);
        });
}

void ADBFileSync::sendPush(const std::shared_ptr<PushRun>& run)
{
    adbService_->push(run->device, run->localPath, run->remotePath).then(this, [this, run](QFuture<void> push) {
        if (const std::exception_ptr failure = failureOf(push)) {
            run->promise.setException(failure);
        } else {
            setSyncState(SyncState::complete());
        }
        run->promise.finish();
        endTransfer();
    });
}

}  // namespace veltrana::app
