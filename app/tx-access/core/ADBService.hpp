#pragma once

#include "ADBSchedule.hpp"
#include "ADBTypes.hpp"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QProcess;

namespace veltrana::app {

struct ADBServiceOptions {
    // Install locations tried before asking `which`.
    QStringList discoveryPaths;
    QString whichExecutable;
    // Limits after which the child is killed and the command fails with timeout.
    std::chrono::milliseconds queryTimeout;     // version, devices, ls
    std::chrono::milliseconds transferTimeout;  // pull, push
    ADBSchedule schedule;

    static ADBServiceOptions standard();
};

// Runs the adb tool. Every command is a child process of its own, started on
// the runner's thread and watched through the event loop: the caller gets a
// future and nobody blocks while the tool works. Failures arrive as the
// future's exception: ADBError, or ADBLaunchError when the tool cannot start.
// Futures finish on the runner's thread. Destroying the runner kills and
// reaps the children still running; their futures are cancelled.
class ADBService : public QObject {
    Q_OBJECT

public:
    // Discovery: the path stored under "adbExecutablePath" when it is
    // executable, otherwise autoDetectADB(). May run `which` synchronously.
    explicit ADBService(ADBServiceOptions options = ADBServiceOptions::standard(), QObject* parent = nullptr);
    ~ADBService() override;

    // "/opt/homebrew/bin/adb", "/usr/local/bin/adb", "~/Library/Android/sdk/platform-tools/adb".
    static const QStringList& commonADBPaths();

    const std::optional<QString>& adbPath() const { return adbPath_; }

    // The first line of `adb version`; adbNotFound when it is not the Android Debug Bridge.
    QFuture<QString> verifyADB();
    QFuture<QList<ADBDevice>> listDevices();
    QFuture<QList<ADBFileEntry>> listFiles(const std::optional<QString>& device, const QString& remotePath);
    QFuture<void> pull(const std::optional<QString>& device, const QString& remotePath, const QString& localPath);
    QFuture<void> push(const std::optional<QString>& device, const QString& localPath, const QString& remotePath);
    // Nothing when the remote file does not exist.
    QFuture<std::optional<ADBFileEntry>> fileInfo(const std::optional<QString>& device, const QString& remotePath);

    // Uses `path` from now on and remembers it under "adbExecutablePath".
    void setADBPath(const QString& path);
    // Forgets the remembered path and runs discovery again off this thread;
    // the future finishes once adbPath() holds the new answer.
    QFuture<void> resetADBPath();

    static std::optional<QString> autoDetectADB();
    static std::optional<QString> autoDetectADB(const QStringList& discoveryPaths, const QString& whichExecutable);

    // Runs any executable to its end on the calling thread and returns its
    // standard output; throws ADBLaunchError or commandFailed.
    static QString runProcessSync(const QString& executablePath, const QStringList& arguments);

private:
    QFuture<QString> runADB(const QStringList& arguments, std::chrono::milliseconds limit);
    static QStringList deviceArguments(const std::optional<QString>& device);
    // `shell ls -la <path>`: the device's shell reads the path, so it goes quoted.
    static QStringList listingArguments(const std::optional<QString>& device, const QString& remotePath);

    ADBServiceOptions options_;
    std::optional<QString> adbPath_;
    QList<QProcess*> running_;
    // The last search started by resetADBPath(), on a worker.
    QFuture<std::optional<QString>> detecting_;
};

}  // namespace veltrana::app
