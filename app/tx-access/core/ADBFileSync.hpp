#pragma once

#include "ADBService.hpp"
#include "SyncManifest.hpp"
#include "TransmitterProfile.hpp"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace veltrana::app {

// Moves files between a transmitter and its local folders below the storage
// root: "<root>/<serial>/Telemetry" for logs (with the sync manifest in
// "<root>/<serial>"), "Setups" for setup files under versioned names and
// "Setups/backups" for the transmitter's copies taken before a push.
//
// Lives on the main thread. A run is a chain of runner completions: each
// file's copy is awaited without blocking, the file work after it (compare,
// history copy, rename) runs on a worker, and the published progress changes
// on the main thread between files. Transfers report per file and never stop
// at the first failure. Setting the state to idle (cancelSync) stops a run
// before its next file.
class ADBFileSync : public QObject {
    Q_OBJECT

public:
    struct SyncState {
        enum class Kind { idle, scanning, pulling, pushing, complete, error };
        Kind kind = Kind::idle;
        QString message;  // error only

        static SyncState idle() { return {Kind::idle, {}}; }
        static SyncState scanning() { return {Kind::scanning, {}}; }
        static SyncState pulling() { return {Kind::pulling, {}}; }
        static SyncState pushing() { return {Kind::pushing, {}}; }
        static SyncState complete() { return {Kind::complete, {}}; }
        static SyncState error(const QString& message) { return {Kind::error, message}; }

        bool operator==(const SyncState&) const = default;
    };

    // A log the transmitter recorded another flight into under the same
    // name: the pull replaced the local copy and kept the earlier one.
    struct ReplacedLog {
        QString name;
        QString earlierCopy;  // relative to the storage root's serial folder: "Telemetry/History/<name>_1.TLM"

        bool operator==(const ReplacedLog&) const = default;
    };

    struct SyncResult {
        int filesPulled = 0;
        int filesSkipped = 0;
        QStringList errors;  // "<name>: <description>", in the order of the failures
        QDateTime date;      // when the run ended
        QList<ReplacedLog> replaced;  // in the order pulled

        bool operator==(const SyncResult&) const = default;
    };

    struct Options {
        // The clock behind versioned names, backup names and the manifest's
        // dates; empty: the system clock.
        std::function<QDateTime()> now;
        // A setup pull hashes the setups folder once per run instead of once
        // per pulled file.
        bool cacheSetupDigests = true;
    };

    explicit ADBFileSync(std::unique_ptr<ADBService> adbService, QObject* parent = nullptr);
    ADBFileSync(std::unique_ptr<ADBService> adbService, Options options, QObject* parent = nullptr);
    ~ADBFileSync() override;

    const SyncState& syncState() const { return syncState_; }
    void setSyncState(const SyncState& state);
    const QString& currentFile() const { return currentFile_; }
    void setCurrentFile(const QString& name);
    int filesProcessed() const { return filesProcessed_; }
    int totalFiles() const { return totalFiles_; }
    const std::optional<SyncResult>& lastSyncResult() const { return lastSyncResult_; }

    // "txAccessStorageRoot" when it holds a path, otherwise the default;
    // read anew on every call.
    QString storageRoot() const;
    // "<Documents>/Veltrana Library/Transmitters".
    static QString defaultStorageRoot();
    void setStorageRoot(const QString& path);
    void resetStorageRoot();

    // True while any file sync of this process runs a pull or a push, so a
    // page can keep a second transfer from starting.
    static bool isAnyTransferRunning();

    // Pulls the profile's telemetry logs that are new or changed (or all of
    // them when incrementalOnly is false). Never fails: the result, also
    // published as lastSyncResult, carries the per-file errors.
    QFuture<SyncResult> pullTelemetryFiles(const QString& device, const TransmitterProfile& profile,
                                           bool incrementalOnly);
    // Pulls every setup file under a versioned name, leaving out content the
    // setups folder already holds. Never fails, as above.
    QFuture<SyncResult> pullSetupFiles(const QString& device, const TransmitterProfile& profile);
    // Backs up the transmitter's file of the same name (when it has one),
    // then sends the local file. Fails with the runner's or the platform's
    // error; after a failure the state stays pushing.
    QFuture<void> pushSetupFile(const QString& device, const TransmitterProfile& profile,
                                const QString& localFilePath);
    void cancelSync();

    // Full paths, hidden files left out, sorted by name in code-point order.
    QStringList localTelemetryFiles(const QString& serial) const;
    QStringList localSetupFiles(const QString& serial) const;
    QStringList backupSetupFiles(const QString& serial) const;

    // Nothing is created by these.
    QString telemetryDirectory(const QString& serial) const;
    QString setupDirectory(const QString& serial) const;
    QString setupBackupDirectory(const QString& serial) const;

    // The serial as one folder name: path separators, NUL, control
    // characters and a leading "." become "_".
    static QString serialFolderName(const QString& serial);
    // Whether a listed name may become a local file name: not "." or "..",
    // and no "/", "\", NUL or control character.
    static bool isSafeRemoteFileName(const QString& name);
    // What the pilot reads of a replaced log: its name and where the earlier
    // flight went.
    static QString replacedLogText(const ReplacedLog& replaced);
    // "yyyy-MM-dd_HHmmss" in local time, ASCII digits in every locale.
    static QString backupTimestamp(const QDateTime& now);
    // A listed "yyyy-MM-dd HH:mm" in local time; nothing when it does not fit.
    static std::optional<QDateTime> parseRemoteDate(const QString& text);

signals:
    void syncStateChanged();
    void currentFileChanged();
    void filesProcessedChanged();
    void totalFilesChanged();
    void lastSyncResultChanged();

private:
    struct TelemetryRun;
    struct SetupRun;
    struct PushRun;

    QDateTime now() const;
    void setFilesProcessed(int count);
    void setTotalFiles(int count);
    void setLastSyncResult(const SyncResult& result);
    void beginTransfer();
    void endTransfer();

    void continueTelemetryRun(const std::shared_ptr<TelemetryRun>& run);
    void finishTelemetryRun(const std::shared_ptr<TelemetryRun>& run);
    void continueSetupRun(const std::shared_ptr<SetupRun>& run);
    void finishRun(QPromise<SyncResult>& promise, int pulled, int skipped, const QStringList& errors,
                   const QList<ReplacedLog>& replaced = {});
    void backUpThenPush(const std::shared_ptr<PushRun>& run);
    void sendPush(const std::shared_ptr<PushRun>& run);

    QString manifestPath(const QString& serial) const;
    static QStringList listLocalFiles(const QString& folder, const QString& extension);

    SyncState syncState_;
    QString currentFile_;
    int filesProcessed_ = 0;
    int totalFiles_ = 0;
    std::optional<SyncResult> lastSyncResult_;
    std::unique_ptr<ADBService> adbService_;
    Options options_;
    int transfersRunning_ = 0;
};

}  // namespace veltrana::app
