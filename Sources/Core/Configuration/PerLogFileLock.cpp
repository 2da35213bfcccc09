/*
 * Makes all PerLogFileLock objects in the process share one recursive mutex, created on first use.
 */
#include "Core/Configuration/PerLogFileLock.hpp"

namespace veltrana {
namespace {

std::recursive_mutex& perLogFileMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace

PerLogFileLock::PerLogFileLock() : lock_(perLogFileMutex()) {}

}  // namespace veltrana
