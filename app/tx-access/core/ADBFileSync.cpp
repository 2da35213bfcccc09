/*
 * Copies telemetry logs and setups from a transmitter into a folder per device, and pushes setups
 * back after backing up what they replace. A pull lists the remote folder, keeps the matching
 * files and handles them one at a time: the continue function starts one transfer and returns, and
 * the continuation settles the file and calls the continue function again. A shared run object,
 * held by the pending continuations, carries the position, counts and promise between these steps.
 * State and progress are members of the ADBFileSync object, and an idle state is what stops a pull
 * between two files. Each run is bracketed by beginTransfer() and endTransfer().
 */
#include "ADBFileSync.hpp"

#include "PulledFiles.hpp"

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"
#include "model/library/LibraryFileSystem.hpp"
#include "model/library/LibraryLocations.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/NameCase.hpp"
#include "model/support/ThreadHandOff.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPromise>
#include <QSet>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>

namespace veltrana::app {
namespace {

using pulled_files::backupName;
using pulled_files::makePullTemporary;
using pulled_files::PullTemporary;
using pulled_files::removeLeftoverPullTemporaries;
using pulled_files::saveManifestFile;
using pulled_files::settlePulledLog;
using pulled_files::settlePulledSetup;
using pulled_files::SetupDigestCache;
using pulled_files::SetupSettlement;

const QString storageRootKey = QStringLiteral("txAccessStorageRoot");
const QString manifestFileName = QStringLiteral(".sync-manifest.json");

// Main thread only, like every ADBFileSync member.
int runningTransfersInProcess = 0;

bool isControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }

// An exception_ptr can only be looked into by rethrowing it. The pointer must not be null, so
// callers test the result of failureOf() first.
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
        // Rethrows an exception stored in the future. Continuations hand in futures that have
        // already finished, so nothing blocks here.
        future.waitForFinished();
        // A future cancelled without an exception does not throw above and would otherwise pass
        // for a success.
        if (future.isCanceled()) throw std::runtime_error("The transfer was cancelled");
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QString errorsDuringSync(qsizetype count) { return QString::number(count) + QStringLiteral(" error(s) during sync"); }

QString joinedPath(const QString& folder, const QString& name)
{
    // An empty name gives the folder itself, without a trailing slash.
    return name.isEmpty() ? folder : folder + u'/' + name;
}

// Code-point order from UTF-16 units: surrogates (U+10000 and up) move above
// the units U+E000..U+FFFF they would otherwise sort below.
char32_t codePointOrderKey(char16_t unit)
{
    // The two ranges trade places: 0xD800..0xDFFF becomes 0xF800..0xFFFF, and 0xE000..0xFFFF
    // becomes 0xD800..0xF7FF. No two units share a key, so different units never compare as equal.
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
        // The first differing unit decides. U+1F600 starts with 0xD83D, key 0xF83D, and so sorts
        // after U+FF5E, key 0xF75E, although its plain unit is smaller.
        if (x != y) return codePointOrderKey(x) < codePointOrderKey(y);
    }
    // Equal as far as the shorter one goes: a prefix sorts before the longer name.
    return a.size() < b.size();
}

}  // namespace

// What one telemetry pull carries from step to step. The values in firstEntry are positions in
// manifest.files, so whoever changes that list must keep the index in step, as record() does.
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
    QList<ReplacedLog> replaced;
    QPromise<SyncResult> promise;

    // Builds the index anew from the list. For entries a, b, a it holds a at 0 and b at 1; the
    // later a is not looked at by the skip test.
    void indexManifest()
    {
        firstEntry.clear();
        for (qsizetype i = 0; i < manifest.files.size(); ++i) {
            if (!firstEntry.contains(manifest.files[i].remotePath)) firstEntry.insert(manifest.files[i].remotePath, i);
        }
    }

    // Leaves exactly one entry for the name. Removing old entries shifts the positions behind
    // them, which is why that branch rebuilds the whole index, while a new name needs just one
    // insertion.
    void record(SyncManifest::SyncedFile file)
    {
        if (firstEntry.contains(file.remotePath)) {
            manifest.files.removeIf(
                [&](const SyncManifest::SyncedFile& entry) { return entry.remotePath == file.remotePath; });
            manifest.files.append(std::move(file));
            indexManifest();
        } else {
            // The size before the append is the position the new entry gets, and the key has to be
            // read before the entry is moved from.
            firstEntry.insert(file.remotePath, manifest.files.size());
            manifest.files.append(std::move(file));
        }
    }
};

struct ADBFileSync::SetupRun {
    QString device;
    TransmitterProfile profile;
    QString folder;
    // One moment for the whole run, set when the listing has arrived; the stamped target names
    // count from it.
    QDateTime start;
    QList<ADBFileEntry> candidates;
    qsizetype next = 0;
    int pulled = 0;
    int skipped = 0;
    QStringList errors;
    std::shared_ptr<SetupDigestCache> digestCache;  // null: no cache
    QPromise<SyncResult> promise;
};

// What a push carries through its check, backup and send steps. The name comes from the local file
// and serves for the remote path and the backup alike.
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
    // Linked folders are left out, so the cleanup does not follow a link out of the storage root.
    for (const QFileInfo& transmitter :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString setups = transmitter.absoluteFilePath() + QStringLiteral("/Setups");
        for (const QString& folder : {transmitter.absoluteFilePath() + QStringLiteral("/Telemetry"), setups,
                                      setups + QStringLiteral("/backups")}) {
            removeLeftoverPullTemporaries(folder);
        }
    }
}

ADBFileSync::~ADBFileSync()
{
    // Runs still open at destruction would otherwise stay in the count for the whole process, and
    // isAnyTransferRunning() would answer true from then on.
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

// Counts a run twice: in the process-wide number that isAnyTransferRunning() reads, and in this
// object's share, which the destructor gives back. Each call needs exactly one endTransfer(), on
// failure paths as well.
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

// Read from the settings on each call, so a root stored through another object counts at once. A
// missing key and an empty stored text both give the default.
QString ADBFileSync::storageRoot() const
{
    const QString stored = QSettings().value(storageRootKey).toString();
    return stored.isEmpty() ? defaultStorageRoot() : stored;
}

void ADBFileSync::setStorageRoot(const QString& path) { QSettings().setValue(storageRootKey, path); }

void ADBFileSync::resetStorageRoot() { QSettings().remove(storageRootKey); }

// Only marks the wish to stop. A pull sees the idle state before its next file, so the file under
// way is still settled, and the run then ends through its normal finish with a result for what it
// did. A push does not look at it.
void ADBFileSync::cancelSync() { setSyncState(SyncState::idle()); }

// Makes one folder name out of a serial, replacing characters one for one: "ab/cd" becomes
// "ab_cd".
QString ADBFileSync::serialFolderName(const QString& serial)
{
    QString name = serial;
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c.isNull() || isControlCharacter(c)) c = u'_';
    }
    // Covers "." and "..", which become "_" and "_.". It also avoids hidden folders, which the
    // constructor's folder scan would not list.
    if (name.startsWith(u'.')) name[0] = u'_';
    return name;
}

// Names are refused, not repaired: the name is joined to a local folder and to the remote path,
// and a separator or ".." would point somewhere else. Dots inside a name, as in "a..tlm", are
// accepted.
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

// Local time with the largest unit first and no colons, so names sort by time; 2:07:09 pm ends in
// 140709. The C locale keeps the digits the same under any user language.
QString ADBFileSync::backupTimestamp(const QDateTime& now)
{
    return QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmmss"));
}

// The text must fit the format as a whole. It is read as local time to the minute, with the
// seconds at zero.
std::optional<QDateTime> ADBFileSync::parseRemoteDate(const QString& text)
{
    QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Returns full paths, sorted by bare name. The suffix is what follows the last dot, compared
// without regard to case, so "a.b.TLM" counts as tlm. A missing folder gives an empty list.
QStringList ADBFileSync::listLocalFiles(const QString& folder, const QString& extension)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (sameNameIgnoringCase(QFileInfo(name).suffix(), extension)) names.append(name);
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

// The common end of both kinds of pull, also after a failed listing or a cancel. Errors of single
// files travel inside the result; the future itself does not fail because of them.
void ADBFileSync::finishRun(QPromise<SyncResult>& promise, int pulled, int skipped, const QStringList& errors,
                            const QList<ReplacedLog>& replaced)
{
    const SyncResult result{pulled, skipped, errors, now(), replaced};
    setLastSyncResult(result);
    setSyncState(errors.isEmpty() ? SyncState::complete() : SyncState::error(errorsDuringSync(errors.size())));
    // Result and state are published before the promise finishes, so whoever waits on the future
    // finds both up to date.
    promise.addResult(result);
    promise.finish();
    endTransfer();
}

QString ADBFileSync::replacedLogText(const ReplacedLog& replaced)
{
    return replaced.name + QStringLiteral(" now holds another flight: the earlier one is kept as ") +
           replaced.earlierCopy + QStringLiteral(" and stays in the library under its model");
}

// Sets up the run, asks for the remote listing and returns at once. With incrementalOnly false,
// logs the manifest already lists are pulled again.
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
    // Done before the run makes temporaries of its own in the same folder.
    removeLeftoverPullTemporaries(run->folder);

    std::optional<SyncManifest> loaded;
    try {
        loaded = decodeSyncManifest(QByteArray::fromStdString(
            readFileBytes(QFile::encodeName(manifestPath(device)).toStdString(), kConfigurationFileSizeLimit)));
    } catch (const std::exception&) {
    }
    // A manifest that cannot be read or decoded is replaced by an empty one. No log then counts as
    // known, so the run pulls them all again instead of failing.
    run->manifest = loaded ? std::move(*loaded) : SyncManifest{device, std::nullopt, {}};
    run->indexManifest();

    adbService_->listFiles(device, profile.telemetryPath)
        .then(this, [this, run](QFuture<QList<ADBFileEntry>> listing) {
            // A failed listing ends the run with that single error. The stored manifest stays as
            // it was, because finishTelemetryRun() is not reached.
            if (const std::exception_ptr failure = failureOf(listing)) {
                finishRun(run->promise, 0, 0, {describe(failure)});
                return;
            }
            for (const ADBFileEntry& entry : listing.result()) {
                // Dropped before the total is set, so the progress counts only files the run will
                // look at.
                if (entry.isDirectory || entry.isSymlink) continue;
                if (foldedName(entry.name).endsWith(QLatin1String(".tlm"))) run->candidates.append(entry);
            }
            setTotalFiles(static_cast<int>(run->candidates.size()));
            continueTelemetryRun(run);
        });
    return future;
}

// Files that need no transfer are dealt with inside the loop. The first one that does starts a
// pull and leaves by return, and the continuations of that pull call back in here. Falling out of
// the loop, at the end of the list or on a cancel, finishes the run.
void ADBFileSync::continueTelemetryRun(const std::shared_ptr<TelemetryRun>& run)
{
    while (run->next < run->candidates.size()) {
        // Has to come before the state is set to pulling below, which would wipe out the idle mark
        // left by cancelSync().
        if (syncState_.kind == SyncState::Kind::idle) break;
        const ADBFileEntry entry = run->candidates[run->next++];
        setCurrentFile(entry.name);
        setSyncState(SyncState::pulling());

        if (!isSafeRemoteFileName(entry.name)) {
            run->errors.append(entry.name + QStringLiteral(": Unsafe file name, not copied"));
            // Each outcome raises this count once, be it refused, skipped, failed or pulled, so a
            // run that is not cancelled ends at the total.
            setFilesProcessed(filesProcessed_ + 1);
            continue;
        }
        if (run->incrementalOnly) {
            // The manifest is looked up by the bare file name, which is also what record() stores.
            // A log is skipped only when size, date and local file all agree: one that grew from
            // 1000 to 1200 bytes is pulled again.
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
        // The transfer writes into a temporary and never to the target, so a pull that breaks off
        // leaves an existing log of that name alone.
        const std::shared_ptr<PullTemporary> waiting = makePullTemporary(run->folder, temporaryError);
        if (!waiting) {
            run->errors.append(entry.name + QStringLiteral(": ") + temporaryError);
            setFilesProcessed(filesProcessed_ + 1);
            continue;
        }
        const QString temporary = waiting->path;
        // The continuations hold on to waiting, which keeps the temporary folder's object alive
        // until the file has been settled.
        adbService_->pull(run->device, remotePath, temporary)
            .then(this, [this, run, entry, target, temporary, waiting](QFuture<void> pull) {
                if (const std::exception_ptr failure = failureOf(pull)) {
                    waiting->folder.remove();
                    QFile::remove(temporary);
                    // One failed file does not end the run; it is noted and the next one gets its
                    // turn.
                    run->errors.append(entry.name + QStringLiteral(": ") + describe(failure));
                    setFilesProcessed(filesProcessed_ + 1);
                    continueTelemetryRun(run);
                    return;
                }
                runThenDeliver(
                    this, std::bind_front(settlePulledLog, temporary, target, entry.dateModified, entry.size),
                    [this, run, entry, waiting](const pulled_files::LogSettlement& settled) {
                        // Gone before the run can end and report.
                        waiting->folder.remove();
                        if (settled.failure) {
                            run->errors.append(entry.name + QStringLiteral(": ") + *settled.failure);
                        } else {
                            // Noted only after the log has been settled, so a failed one is tried
                            // again next time. Size and date are those of the listing, because the
                            // skip test compares them with the next listing.
                            run->record({entry.name, entry.name, entry.size, entry.dateModified, now()});
                            ++run->pulled;
                            if (settled.earlierCopy) {
                                run->replaced.append(
                                    {entry.name, QStringLiteral("Telemetry/") + *settled.earlierCopy});
                            }
                        }
                        setFilesProcessed(filesProcessed_ + 1);
                        continueTelemetryRun(run);
                    });
            });
        // Going on in the loop would start a second pull beside this one; the continuation resumes
        // it instead.
        return;
    }
    finishTelemetryRun(run);
}

// A cancelled run comes through here too, so the logs it did pull are remembered. The manifest is
// encoded on this thread and the worker gets only the path and the bytes, not the run.
void ADBFileSync::finishTelemetryRun(const std::shared_ptr<TelemetryRun>& run)
{
    run->manifest.lastSyncDate = now();
    // The write flushes to the disk, which can take longer than a frame: it
    // runs on a worker, and the run ends once the manifest is on disk.
    runThenDeliver(
        this,
        [path = manifestPath(run->device), bytes = encodeSyncManifest(run->manifest)] { saveManifestFile(path, bytes); },
        [this, run] { finishRun(run->promise, run->pulled, run->skipped, run->errors, run->replaced); });
}

// There is no manifest for setups: every listed one is transferred, and settlePulledSetup() tells
// duplicates apart afterwards.
QFuture<ADBFileSync::SyncResult> ADBFileSync::pullSetupFiles(const QString& device, const TransmitterProfile& profile)
{
    auto run = std::make_shared<SetupRun>();
    run->device = device;
    run->profile = profile;
    // One cache serves all files of the run and goes away with it, so nothing in it carries over
    // to a later pull.
    if (options_.cacheSetupDigests) run->digestCache = std::make_shared<SetupDigestCache>();
    run->promise.start();
    QFuture<SyncResult> future = run->promise.future();
    beginTransfer();

    setSyncState(SyncState::scanning());
    setCurrentFile({});
    setFilesProcessed(0);
    run->folder = setupDirectory(device);
    QDir().mkpath(run->folder);
    removeLeftoverPullTemporaries(run->folder);

    adbService_->listFiles(device, profile.setupPath).then(this, [this, run](QFuture<QList<ADBFileEntry>> listing) {
        if (const std::exception_ptr failure = failureOf(listing)) {
            finishRun(run->promise, 0, 0, {describe(failure)});
            return;
        }
        for (const ADBFileEntry& entry : listing.result()) {
            if (entry.isDirectory || entry.isSymlink) continue;
            if (foldedName(entry.name).endsWith(QLatin1String(".ispm"))) run->candidates.append(entry);
        }
        setTotalFiles(static_cast<int>(run->candidates.size()));
        // Taken once, after the listing; a fresh time for each file would give the setups of one
        // pull unrelated stamps.
        run->start = now();
        continueSetupRun(run);
    });
    return future;
}

// Moves through the setups the way continueTelemetryRun() does: at most one transfer at a time,
// and a return as soon as one is started.
void ADBFileSync::continueSetupRun(const std::shared_ptr<SetupRun>& run)
{
    while (run->next < run->candidates.size()) {
        if (syncState_.kind == SyncState::Kind::idle) break;
        const ADBFileEntry& entry = run->candidates[run->next++];
        // The entry is only a reference into the list, so the values the later steps need are
        // copied out for their lambdas.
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
        // Setups whose stamped names coincide ("full.ispm" beside an older
        // "full_v….ispm") each take the next free second: all are pulled.
        auto targetFor = [folder = run->folder, name, start = run->start](unsigned step) {
            // With a start at 14:07:09, step 0 stamps that second and step 2 stamps 14:07:11.
            return folder + u'/' + ModelLibraryManager::versionedISPMFilename(name, start.addSecs(step));
        };

        QString temporaryError;
        const std::shared_ptr<PullTemporary> waiting = makePullTemporary(run->folder, temporaryError);
        if (!waiting) {
            run->errors.append(name + QStringLiteral(": ") + temporaryError);
            setFilesProcessed(filesProcessed_ + 1);
            continue;
        }
        const QString temporary = waiting->path;
        adbService_->pull(run->device, remotePath, temporary)
            .then(this, [this, run, name, targetFor, temporary, waiting, listedSize](QFuture<void> pull) {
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
                    std::bind_front(settlePulledSetup, temporary, targetFor, run->folder, run->digestCache.get(),
                                    listedSize),
                    [this, run, name, waiting](const SetupSettlement& settled) {
                        // Gone before the run can end and report.
                        waiting->folder.remove();
                        // A duplicate counts as skipped and leaves the run's end state at
                        // complete; a failure goes into the errors and turns it into an error.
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
    // With no manifest to write, the run can end right here on the main thread.
    finishRun(run->promise, run->pulled, run->skipped, run->errors);
}

// Works in a fixed order: ask whether the remote file exists, back it up if so, and only then
// send. A failure in an earlier step ends the push with the remote file unchanged.
QFuture<void> ADBFileSync::pushSetupFile(const QString& device, const TransmitterProfile& profile,
                                         const QString& localFilePath)
{
    auto run = std::make_shared<PushRun>();
    run->device = device;
    run->localPath = localFilePath;
    // The remote name is taken from the local file, so the push replaces the setup of the same
    // name on the transmitter.
    run->name = QFileInfo(localFilePath).fileName();
    run->remotePath = profile.setupPath + u'/' + run->name;
    run->promise.start();
    QFuture<void> future = run->promise.future();
    beginTransfer();

    setSyncState(SyncState::pushing());
    setCurrentFile(run->name);
    run->backupFolder = setupBackupDirectory(device);
    QDir().mkpath(run->backupFolder);
    removeLeftoverPullTemporaries(run->backupFolder);

    // fileInfo answers "nothing" only when the tool said the file does not
    // exist; any other answer it cannot read fails, and nothing is sent.
    adbService_->fileInfo(device, run->remotePath)
        .then(this, [this, run](QFuture<std::optional<ADBFileEntry>> info) {
            if (const std::exception_ptr failure = failureOf(info)) {
                // A push reports its failure through the future; unlike a pull, it publishes no
                // SyncResult.
                run->promise.setException(failure);
                run->promise.finish();
                endTransfer();
                return;
            }
            if (info.result()) {
                backUpThenPush(run);
            } else {
                // Nothing of that name is there to be lost, so the backup step is left out.
                sendPush(run);
            }
        });
    return future;
}

// Pulls the current remote setup into the backup folder and goes on to sendPush() only when the
// copy has its final name.
void ADBFileSync::backUpThenPush(const std::shared_ptr<PushRun>& run)
{
    // Taken before the transfer, so the backup's name tells when copying began, however long it
    // took.
    const QString stamp = backupTimestamp(now());
    // The copy arrives in a private folder, so a cut transfer never leaves a
    // half backup that looks whole.
    QString temporaryError;
    const std::shared_ptr<PullTemporary> waiting = makePullTemporary(run->backupFolder, temporaryError);
    if (!waiting) {
        // With no place for the backup the push is given up here, before the remote file is
        // touched.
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
                    // The number n lets backupName() offer another name when an earlier one is
                    // taken.
                    AtomicFileWriter::moveUnderFreeName(QFile::encodeName(temporary).toStdString(), [&](unsigned n) {
                        return QFile::encodeName(run->backupFolder + u'/' + backupName(run->name, stamp, n))
                            .toStdString();
                    });
                } catch (const FileWriteError& error) {
                    // Wrapped in the type used above for a missing temporary, with a text that
                    // says it was the backup that failed.
                    failure = std::make_exception_ptr(
                        FileSystemError(QStringLiteral("Cannot store backup: %1")
                                            .arg(QString::fromStdString(error.what()))
                                            .toStdString()));
                }
            }
            // Runs after success and failure alike, and before the promise can finish, so a caller
            // does not find the temporary folder still there.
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

// The last step of a push, reached straight from the check or after the backup; it finishes the
// promise and closes the transfer on both outcomes.
void ADBFileSync::sendPush(const std::shared_ptr<PushRun>& run)
{
    adbService_->push(run->device, run->localPath, run->remotePath).then(this, [this, run](QFuture<void> push) {
        if (const std::exception_ptr failure = failureOf(push)) {
            run->promise.setException(failure);
        } else {
            // Set before the promise finishes, so a caller waiting on the future already reads
            // complete.
            setSyncState(SyncState::complete());
        }
        // An exception has to be set before this call, because a finished promise takes no more.
        run->promise.finish();
        endTransfer();
    });
}

}  // namespace veltrana::app
