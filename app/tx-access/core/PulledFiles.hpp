#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// The local side of a transfer: where a pulled file waits for its checks and
// how it then takes its place in the transmitter's folders. These run on a
// worker between two runner completions, so they touch only files.
namespace veltrana::app::pulled_files {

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
std::shared_ptr<PullTemporary> makePullTemporary(const QString& parent, QString& error);

// Removes the pull folders in `parent` that a killed run left behind.
void removeStalePullTemporaries(const QString& parent);

// Runs on a worker once a log's copy has arrived in its temporary file: an
// older local copy with other bytes goes to History first, then the copy
// takes the log's name. Nothing when it worked, else the error's text; on
// failure the temporary file is gone and the old copy untouched.
std::optional<QString> settlePulledLog(const QString& temporary, const QString& target, const QString& dateText,
                                       qint64 listedSize);

// The digests of the setups folder's files, read once per pull run and kept
// up to date as the run adds files. Only one worker touches it at a time:
// each file's work starts after the previous one's has ended.
struct SetupDigestCache {
    bool loaded = false;
    QSet<QString> digests;

    void load(const QString& folder);
};

struct SetupSettlement {
    enum class Outcome { moved, duplicate, failed } outcome;
    QString error;
};

// A pulled setup takes the first free name `targetFor` gives for 0, 1, 2, …
// unless the folder already holds its content (by the cache's digests when
// given one, else by reading the folder).
SetupSettlement settlePulledSetup(const QString& temporary, const std::function<QString(unsigned)>& targetFor,
                                  const QString& folder, SetupDigestCache* cache, qint64 listedSize);

// "<name without extension>_<stamp>.<extension>" for 0, then "-1", "-2", …
// before the extension: the names a backup tries in turn, so that it never
// replaces another.
QString backupName(const QString& name, const QString& stamp, unsigned n);

// Creates the transmitter's folder when missing; failures are ignored, as a
// lost manifest only means the next incremental pull copies again.
void saveManifestFile(const QString& path, const QByteArray& bytes);

}  // namespace veltrana::app::pulled_files
