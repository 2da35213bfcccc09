#pragma once

#include <functional>

namespace veltrana::app {

class TelemetryViewModel;

// The view model's file, folder, conversion and settings operations that
// the shell triggers. They are bound in one place (bindTelemetryOperations)
// so that the window stays the same while the operations arrive, and tests
// record the calls. An unbound operation does nothing.
struct TelemetryOperations {
    std::function<void()> restoreWorkingDirectory;
    std::function<void()> selectFile;
    std::function<void()> selectWorkingDirectory;
    std::function<void()> selectOutputDirectory;
    std::function<void()> openLogFile;
    std::function<void()> openTCFFile;
    std::function<void()> openMCFFile;
    std::function<void()> openUCFFile;
    std::function<void()> processFile;
    // Reads the log named by selectedFileURL (the TX Access page's Open).
    std::function<void()> parseFile;
    std::function<void()> saveGridSettings;
    std::function<void()> saveMapSettings;
    std::function<void()> saveOutputSettings;

    static void run(const std::function<void()>& operation)
    {
        if (operation) operation();
    }
};

// The operations of the view model the window owns, as far as it has them.
TelemetryOperations bindTelemetryOperations(TelemetryViewModel& viewModel);

}  // namespace veltrana::app
