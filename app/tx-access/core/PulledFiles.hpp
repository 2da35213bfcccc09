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
// last holder lets go of it; until then the run holds it (an advisory lock,
// Core/Support/LeftoverHolds.hpp), which the system lets go of when the run
// ends however it ends.
struct PullTemporary {
    explicit PullTemporary(const QString& parent);
    ~PullTemporary();
    PullTemporary(const PullTemporary&) = delete;
    PullTemporary& operator=(const PullTemporary&) = delete;

    // Declared first, so let go of only after the folder is removed.
    int holdFd = -1;
    QTemporaryDir folder;
    QString path;
};

// Null when the folder cannot be made; `error` then says why.
std::shared_ptr<PullTemporary> makePullTemporary(const QString& parent, QString& error);

// Removes the pull folders in `parent` that no running process holds and
// that have not changed for a while (leftover_holds::removeIfUnheld): those
// of runs killed mid-way. Another pull's folder, in this process or
// another, is left alone, as is one that changed lately (a pull on another
// machine, whose hold this one cannot see).
void removeLeftoverPullTemporaries(const QString& parent);

struct LogSettlement {
    // The error's text when it failed; the temporary file is then gone and
    // the old copy untouched.
    std::optional<QString> failure;
    // Where an earlier local copy with other bytes (another flight the
    // transmitter recorded under the name) was kept, relative to the log's
    // folder: "History/<name>_<n>.<extension>".
    std::optional<QString> earlierCopy;
};

// Runs on a worker once a log's copy has arrived in its temporary file: an
// older local copy with other bytes (not just the copy's beginning, as a
// log the transmitter appended to has) goes to History first, keeping its
// date (the library shows it with that flight's), then the copy takes the
// log's name.
LogSettlement settlePulledLog(const QString& temporary, const QString& target, const QString& dateText,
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
