#pragma once

#include <string>

#include "Core/Configuration/PerLogFileLock.hpp"

namespace veltrana {

// Serialises the read-modify-write cycles of one per-log file across
// processes: two command-line runs (or the application and a run) editing
// the same file would otherwise each write back what they read, and one
// edit would be lost. Holds PerLogFileLock for this process first, then an
// advisory lock (flock) on a lock file beside the file, both until it is
// destroyed: take it before the read and let it go after the rename.
//
// The lock file lives in the user's runtime folder (XDG_RUNTIME_DIR, else a
// private folder in the temporary folder), never beside the pilot's logs,
// named after the whole path of the file a chain of links at the path ends
// at, so every name for one file shares one lock; it is left in place
// (removing it would let two processes lock two different files). Only
// without a usable runtime folder is it ".<file name>.lock" beside the file
// (a name too long for that locks the folder instead).
//
// Reentrant within the process, like PerLogFileLock: a helper may take it
// again for the same file while a caller holds it.
class PerLogFileProcessLock {
public:
    // Throws FileWriteError (stage temporaryFile: like a temporary file, the
    // lock file is created beside the file) when it cannot be opened or
    // locked; a folder that refuses it would refuse the write as well.
    explicit PerLogFileProcessLock(const std::string& perLogPath);
    ~PerLogFileProcessLock();
    PerLogFileProcessLock(const PerLogFileProcessLock&) = delete;
    PerLogFileProcessLock& operator=(const PerLogFileProcessLock&) = delete;

    // The file whose advisory lock serialises edits of `perLogPath`.
    static std::string lockFilePath(const std::string& perLogPath);
    // The private folder lock files go to; empty when there is none to use.
    static std::string lockFolder();

private:
    PerLogFileLock inProcess_;
    std::string lockPath_;
};

}  // namespace veltrana
