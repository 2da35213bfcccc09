#pragma once

#include <mutex>

namespace veltrana {

// Serialises every change of a per-log configuration file in this process.
// Edits are read-modify-write cycles of the whole file; two of them running
// at once would each write back what they read, and one change would be
// lost. Hold a lock from before the read until after the write.
//
// The lock is reentrant, so a cycle may call helpers that take it again
// (ConfigurationFiles::replaceWithBackup does).
class PerLogFileLock {
public:
    PerLogFileLock();
    PerLogFileLock(const PerLogFileLock&) = delete;
    PerLogFileLock& operator=(const PerLogFileLock&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace veltrana
