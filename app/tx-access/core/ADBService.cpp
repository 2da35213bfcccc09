/*
 * Runs the adb tool as child processes and delivers each outcome through a QFuture. The executable
 * comes from the stored setting or from a search of fixed paths and `which`. Queries and transfers
 * build their argument list, pass it to runADB and chain a check or parser onto the returned text,
 * so an exception thrown there becomes the future's error. Process signals and the time limit
 * settle the shared promise, which needs this object's thread to run an event loop. Unfinished
 * processes stay in running_ so that destruction can end them.
 */
#include "ADBService.hpp"

#include "ADBOutputParser.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/ThreadHandOff.hpp"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace veltrana::app {
namespace {

using namespace std::chrono_literals;

// A path found by searching is not stored under this key, so without a stored path the search runs
// again at each construction.
const QString adbPathKey = QStringLiteral("adbExecutablePath");

// The isFile test matters because directories usually carry the execute bit too; a symbolic link
// is judged by its target.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The message of a command that did not end well: its standard error, or its
// standard output when it wrote nothing there.
QString failureMessage(const QString& standardOutput, const QString& standardError)
{
    const QString error = standardError.trimmed();
    return error.isEmpty() ? standardOutput.trimmed() : error;
}

// The future is already finished when returned, so callers chain onto it exactly as onto a command
// that ran.
template <typename T>
QFuture<T> failedFuture(const std::exception_ptr& error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

// Owned jointly by the two signal handlers of one process; when both are gone the promise goes
// too.
struct RunningADBCommand {
    QPromise<QString> promise;
    bool timedOut = false;
    // The first outcome wins; later ones are ignored, since a promise must be finished only once.
    bool settled = false;

    void succeed(const QString& output)
    {
        if (settled) return;
        settled = true;
        promise.addResult(output);
        promise.finish();
    }

    template <typename Error>
    void fail(const Error& error)
    {
        if (settled) return;
        settled = true;
        promise.setException(std::make_exception_ptr(error));
        promise.finish();
    }
};

}  // namespace

ADBServiceOptions ADBServiceOptions::standard()
{
    // The values are positional and must follow the order in which ADBServiceOptions takes them.
    return ADBServiceOptions{ADBService::commonADBPaths(), QStringLiteral("/usr/bin/which"), 20s, 10min,
                             qtTimerSchedule()};
}

const QStringList& ADBService::commonADBPaths()
{
    static const QStringList paths{
        QStringLiteral("/opt/homebrew/bin/adb"),
        QStringLiteral("/usr/local/bin/adb"),
        QDir::homePath() + QStringLiteral("/Library/Android/sdk/platform-tools/adb"),
    };
    return paths;
}

ADBService::ADBService(ADBServiceOptions options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    // An empty function would throw when runADB sets its time limit.
    if (!options_.schedule) options_.schedule = qtTimerSchedule();
    const QVariant stored = QSettings().value(adbPathKey);
    // A stored path that is no longer executable is passed over but stays in the settings.
    if (stored.isValid() && isExecutableFile(stored.toString())) {
        adbPath_ = stored.toString();
    } else {
        // This search blocks the constructor while `which` runs, unlike the one in resetADBPath.
        adbPath_ = autoDetectADB(options_.discoveryPaths, options_.whichExecutable);
    }
}

ADBService::~ADBService()
{
    // A search still waiting for `which` ends first: its child process, left
    // running on a worker while the program ended, could bring the ending down.
    detecting_.waitForFinished();
    // Disconnecting drops each command's handlers, and with them its promise,
    // which cancels the future nobody will fulfil now.
    const QList<QProcess*> running = std::exchange(running_, {});
    for (QProcess* process : running) {
        // Must come before the wait below, which can emit finished() and would otherwise run the
        // handler on a process deleted here.
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        process->waitForFinished(5000);
        // Deleted directly, because deleteLater would depend on an event loop that may no longer
        // run.
        delete process;
    }
}

std::optional<QString> ADBService::autoDetectADB()
{
    const ADBServiceOptions standard = ADBServiceOptions::standard();
    return autoDetectADB(standard.discoveryPaths, standard.whichExecutable);
}

// The first executable in list order wins, and `which` is asked only when none of them fits.
std::optional<QString> ADBService::autoDetectADB(const QStringList& discoveryPaths, const QString& whichExecutable)
{
    for (const QString& path : discoveryPaths) {
        if (isExecutableFile(path)) return path;
    }
    QString output;
    try {
        output = runProcessSync(whichExecutable, {QStringLiteral("adb")});
    } catch (const std::exception&) {
        // A `which` that cannot start and one that exits non-zero both count as nothing found.
        return std::nullopt;
    }
    const QString path = output.trimmed();
    if (path.isEmpty() || !isExecutableFile(path)) return std::nullopt;
    return path;
}

// Blocks the calling thread with no time limit and needs no event loop, so it also works on a
// worker.
QString ADBService::runProcessSync(const QString& executablePath, const QStringList& arguments)
{
    QProcess process;
    process.start(executablePath, arguments);
    if (!process.waitForStarted(-1)) throw ADBLaunchError(process.errorString());
    process.waitForFinished(-1);
    const QString standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    const QString standardError = QString::fromUtf8(process.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw ADBError::commandFailed(failureMessage(standardOutput, standardError));
    }
    return standardOutput;
}

// The path is taken unchecked: a file that cannot be started shows up as ADBLaunchError from the
// next command.
void ADBService::setADBPath(const QString& path)
{
    adbPath_ = path;
    QSettings().setValue(adbPathKey, path);
}

QFuture<void> ADBService::resetADBPath()
{
    QSettings().remove(adbPathKey);
    // The worker gets copies of the options and never touches this object; until it finishes,
    // commands go on using the old path.
    detecting_ = runHandedOff([paths = options_.discoveryPaths, which = options_.whichExecutable] {
        return autoDetectADB(paths, which);
    });
    // Finished on this thread once the path is in place: what callers chain
    // on it never crosses threads inside the library, out of the sight of
    // ThreadSanitizer.
    auto reset = std::make_shared<QPromise<void>>();
    reset->start();
    deliverWhenFinished(this, detecting_, [this, reset](const std::optional<QString>& path) {
        adbPath_ = path;
        // Finishes even when nothing was found; commands then fail with adbNotFound.
        reset->finish();
    });
    return reset->future();
}

// These must precede the subcommand, as adb reads -s as a global option; without a device adb
// picks the target itself.
QStringList ADBService::deviceArguments(const std::optional<QString>& device)
{
    if (!device) return {};
    return {QStringLiteral("-s"), *device};
}

// adb joins the words after "shell" into one line for the device's shell, so "/sdcard/My Logs"
// must travel in single quotes. Pull and push pass paths unquoted because no shell reads them.
QStringList ADBService::listingArguments(const std::optional<QString>& device, const QString& remotePath)
{
    return deviceArguments(device) + QStringList{QStringLiteral("shell"), QStringLiteral("ls"), QStringLiteral("-la"),
                                                 quoteRemotePathForShell(remotePath)};
}

// Returns at once. The future ends with standard output on exit code 0, otherwise with
// adbNotFound, ADBLaunchError, timeout or commandFailed.
QFuture<QString> ADBService::runADB(const QStringList& arguments, std::chrono::milliseconds limit)
{
    if (!adbPath_) return failedFuture<QString>(std::make_exception_ptr(ADBError::adbNotFound()));

    auto command = std::make_shared<RunningADBCommand>();
    command->promise.start();
    QFuture<QString> future = command->promise.future();

    auto* process = new QProcess(this);
    running_.append(process);
    // Called from the process's own signals, hence deleteLater: deleting the sender inside its
    // signal would be undefined.
    const auto forget = [this, process] {
        running_.removeOne(process);
        process->deleteLater();
    };

    connect(process, &QProcess::finished, this,
            [process, command, forget](int exitCode, QProcess::ExitStatus exitStatus) {
                // Qt keeps reading both pipes into its own buffers while the
                // child runs, so neither stream can stall on a full pipe.
                const QString standardOutput = QString::fromUtf8(process->readAllStandardOutput());
                const QString standardError = QString::fromUtf8(process->readAllStandardError());
                // Tested first because a killed process reports a crash exit, which would
                // otherwise read as commandFailed.
                if (command->timedOut) {
                    command->fail(ADBError::timeout());
                } else if (exitStatus == QProcess::NormalExit && exitCode == 0) {
                    command->succeed(standardOutput);
                } else {
                    QString message = failureMessage(standardOutput, standardError);
                    // A process ended by a signal may have written nothing, so Qt's description
                    // keeps the message from being empty.
                    if (message.isEmpty() && exitStatus == QProcess::CrashExit) message = process->errorString();
                    command->fail(ADBError::commandFailed(message));
                }
                forget();
            });
    // A failed start emits no finished(), so this handler has to settle and forget the command
    // itself.
    connect(process, &QProcess::errorOccurred, this, [process, command, forget](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // the others end in finished()
        command->fail(ADBLaunchError(process->errorString()));
        forget();
    });
    // Only marks and kills; the future fails once finished() arrives. The process as context drops
    // the action when it is deleted, and the weak pointer keeps a pending timer from holding the
    // promise alive.
    options_.schedule(limit, process, [process, weak = std::weak_ptr<RunningADBCommand>(command)] {
        if (auto running = weak.lock()) running->timedOut = true;
        process->kill();
    });

    // Started after the handlers are connected, since a failed start can be reported from within
    // start().
    process->start(*adbPath_, arguments);
    return future;
}

// Exit code 0 alone is not enough, as another program could answer it, so the output must name the
// tool. Yields the first line only.
QFuture<QString> ADBService::verifyADB()
{
    return runADB({QStringLiteral("version")}, options_.queryTimeout).then([](const QString& output) {
        if (!output.contains(QStringLiteral("Android Debug Bridge"))) throw ADBError::adbNotFound();
        const qsizetype feed = output.indexOf(u'\n');
        return feed < 0 ? output : output.left(feed);
    });
}

// Devices in every state are returned, offline or unauthorized ones included, so callers must look
// at the state.
QFuture<QList<ADBDevice>> ADBService::listDevices()
{
    return runADB({QStringLiteral("devices"), QStringLiteral("-l")}, options_.queryTimeout)
        .then([](const QString& output) { return parseDeviceListing(output); });
}

QFuture<QList<ADBFileEntry>> ADBService::listFiles(const std::optional<QString>& device, const QString& remotePath)
{
    const QStringList arguments = listingArguments(device, remotePath);
    // Complaints printed with exit code 0 become fileNotFound or permissionDenied here; a non-zero
    // exit skips this step and stays commandFailed.
    return runADB(arguments, options_.queryTimeout).then([remotePath](const QString& output) {
        return listingFromOutput(output, remotePath);
    });
}

QFuture<void> ADBService::pull(const std::optional<QString>& device, const QString& remotePath,
                               const QString& localPath)
{
    // With -a the local copy keeps the remote file's modification time and mode.
    const QStringList arguments =
        deviceArguments(device) + QStringList{QStringLiteral("pull"), QStringLiteral("-a"), remotePath, localPath};
    return runADB(arguments, options_.transferTimeout).then([](const QString& output) {
        // Output can report a failure despite exit code 0; the error carries the whole text, not
        // just the matching line.
        if (!transferFailureLine(output).isEmpty()) throw ADBError::commandFailed(output.trimmed());
    });
}

QFuture<void> ADBService::push(const std::optional<QString>& device, const QString& localPath,
                               const QString& remotePath)
{
    const QStringList arguments = deviceArguments(device) + QStringList{QStringLiteral("push"), localPath, remotePath};
    // The limit covers the whole transfer, so a push still moving data when it expires fails with
    // timeout.
    return runADB(arguments, options_.transferTimeout).then([](const QString& output) {
        if (!transferFailureLine(output).isEmpty()) throw ADBError::commandFailed(output.trimmed());
    });
}

QFuture<std::optional<ADBFileEntry>> ADBService::fileInfo(const std::optional<QString>& device,
                                                          const QString& remotePath)
{
    const QStringList arguments = listingArguments(device, remotePath);
    return runADB(arguments, options_.queryTimeout)
        .then([remotePath](QFuture<QString> run) -> std::optional<ADBFileEntry> {
            QString output;
            try {
                output = run.result();
            } catch (const ADBError& error) {
                // An `ls` that exits non-zero for an absent file is an answer, not an error.
                if (error.kind() == ADBError::Kind::commandFailed &&
                    error.payload().contains(QStringLiteral("No such file or directory"))) {
                    return std::nullopt;
                }
                // Rethrows other ADBError kinds unchanged; ADBLaunchError is not caught above if
                // it is a separate type.
                throw;
            }
            return fileInfoFromOutput(output, remotePath);
        });
}

}  // namespace veltrana::app
