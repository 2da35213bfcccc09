#pragma once

// Shared by the tx-access tests: a state folder for the fake adb inside the
// test's home, waiting for futures while the event loop runs, and a look at
// the child processes this test program has left.

#include "ADBService.hpp"
#include "support/AppTestEnvironment.hpp"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace veltrana::apptest {

// A clock that runs a scheduled action only when the test says so.
class TxAccessManualClock {
public:
    app::ADBSchedule schedule()
    {
        return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
            pending_.append({delay, QPointer<QObject>(context), std::move(action)});
        };
    }

    qsizetype pendingCount() const { return pending_.size(); }
    std::chrono::milliseconds lastDelay() const { return pending_.last().delay; }

    void fireAll()
    {
        const auto due = std::exchange(pending_, {});
        for (const Pending& p : due) {
            if (p.context) p.action();
        }
    }

private:
    struct Pending {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    QList<Pending> pending_;
};

// The fake's state folder; the runner's children find it through FAKE_ADB_DIR.
class FakeAdbState {
public:
    FakeAdbState() : root_(testHome() + QStringLiteral("/fake-adb"))
    {
        QDir().mkpath(root_);
        qputenv("FAKE_ADB_DIR", root_.toLocal8Bit());
    }

    static QString executable() { return QStringLiteral(VELTRANA_FAKE_ADB_PATH); }

    const QString& root() const { return root_; }
    QString path(const QString& relative) const { return root_ + u'/' + relative; }

    void write(const QString& relative, const QByteArray& content) const
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
        file.write(content);
    }

    // A file on device `serial` at the absolute remote path.
    void deviceFile(const QString& serial, const QString& remotePath, const QByteArray& content) const
    {
        write(QStringLiteral("device/") + serial + remotePath, content);
    }

    // calls.log as lines of tab-separated fields.
    QList<QStringList> calls() const
    {
        QFile file(path(QStringLiteral("calls.log")));
        QList<QStringList> lines;
        if (!file.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) lines.append(QString::fromUtf8(line).split(u'\t'));
        }
        return lines;
    }

    // The argv of every started call, without the pid.
    QList<QStringList> startedArguments() const
    {
        QList<QStringList> started;
        for (const QStringList& line : calls()) {
            if (line.first() == u"start") started.append(line.mid(2));
        }
        return started;
    }

    // Makes the fake the remembered tool, as a user who chose it would.
    static void rememberAsTool() { QSettings().setValue(QStringLiteral("adbExecutablePath"), executable()); }

private:
    QString root_;
};

// Options that find no tool anywhere: nothing to try and no `which` to ask.
inline app::ADBServiceOptions txaccessIsolatedOptions()
{
    app::ADBServiceOptions options = app::ADBServiceOptions::standard();
    options.discoveryPaths = {};
    options.whichExecutable = testHome() + QStringLiteral("/no-such-which");
    return options;
}

inline void txaccessSetModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Runs the event loop until the future ends (or the limit passes).
template <typename T>
bool txaccessWaitFor(const QFuture<T>& future, std::chrono::milliseconds limit = std::chrono::minutes(2))
{
    if (future.isFinished()) return true;
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.isFinished();
}

// Runs the event loop until `done` holds (or the limit passes).
inline bool txaccessWaitUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds limit = std::chrono::minutes(2))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A finished future's value, or the text of the exception it carries.
template <typename T>
struct TxAccessOutcome {
    std::optional<T> value;
    QString error;
};

template <typename T>
TxAccessOutcome<T> txaccessOutcome(QFuture<T> future)
{
    if (!txaccessWaitFor(future)) return {std::nullopt, QStringLiteral("<still running>")};
    try {
        if (future.isCanceled() && future.resultCount() == 0) {
            future.waitForFinished();  // rethrows a stored failure
            return {std::nullopt, QStringLiteral("<cancelled>")};
        }
        return {future.result(), {}};
    } catch (const std::exception& error) {
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
}

inline std::optional<QString> txaccessFailure(QFuture<void> future)
{
    if (!txaccessWaitFor(future)) return QStringLiteral("<still running>");
    try {
        future.waitForFinished();
        if (future.isCanceled()) return QStringLiteral("<cancelled>");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// Processes whose parent is this test program, zombies included.
inline int txaccessChildProcessCount()
{
    int count = 0;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // "pid (name) state ppid ...": the name may hold spaces, so read after ')'.
        const QStringList fields = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() > 1 && fields[1] == self) ++count;
    }
    return count;
}

}  // namespace veltrana::apptest
