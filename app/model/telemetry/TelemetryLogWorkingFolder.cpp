/*
 * Lets the user pick the working and output folders in an open panel, and brings a saved working
 * folder back through its bookmark. A new working folder closes the open log, is tested for access
 * and then becomes the output folder and the console logger's folder as well. Restoring repeats
 * the test and these settings, but leaves the log and the input source alone. A failed test is
 * recorded and logged, yet the folder is set all the same.
 */
#include "model/telemetry/TelemetryActivity.hpp"
#include "model/telemetry/TelemetryLog.hpp"

#include <QDir>
#include <QFileInfo>

#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/telemetry/WorkingFolder.hpp"

namespace veltrana::app {

namespace {

// One folder from the panel, or empty when the user cancelled.
QString chosenFolder(ApplicationServices* services, const QString& title, const QString& message,
                     bool canCreateFolders, const QString& startFolder = {})
{
    // Without services the result is empty, just as after a cancel, so callers need one check for
    // both.
    if (!services) return {};
    OpenPanelRequest request;
    request.title = title;
    request.message = message;
    request.prompt = QStringLiteral("Select Folder");
    request.chooseFiles = false;
    request.chooseFolders = true;
    request.canCreateFolders = canCreateFolders;
    request.startFolder = startFolder;
    const QStringList chosen = services->runOpenPanel(request);
    // Only the first path counts, and front() needs the list to be non-empty. Cleaning turns
    // "/a/b/../c/" into "/a/c".
    return chosen.isEmpty() ? QString() : QDir::cleanPath(chosen.front());
}

}  // namespace

void TelemetryLog::selectWorkingDirectory()
{
    const QString folder = chosenFolder(activity_.applicationServices(), QStringLiteral("Select Working Directory"),
                                        QStringLiteral("Choose a folder for project file generation"), false);
    if (folder.isEmpty()) return;

    // Tested before anything is closed or set, so a refused folder leaves the open log and the
    // current folders as they were.
    if (pathIsInsideFolder(folder, ModelLibraryManager::libraryRoot())) {
        consoleLogger_->log(
            QStringLiteral("Cannot use the Model Library as a working directory. Please choose a different folder."),
            LogCategory::error);
        activity_.setErrorMessage(QStringLiteral(
            "The Model Library folder is reserved for input files. Please choose a different folder for output."));
        return;
    }
    // Closing would pull the log from under a read still going on.
    if (refuseWhileReading()) return;

    closeFile();
    setInputSource(InputSource::spektrum);

    const FolderAccessResult access = testFolderAccess(folder);
    if (!access.ok) {
        consoleLogger_->log(QStringLiteral("Working folder access test failed: ") + access.error, LogCategory::error);
    }
    setWorkingDirectory(folder);
    setWorkingDirectoryAccessOK(access.ok);
    // Replaces an output folder chosen earlier with selectOutputDirectory(); a separate one has to
    // be picked again afterwards.
    setOutputDirectoryURL(folder);
    consoleLogger_->setWorkingDirectory(folder);
    if (access.ok) {
        consoleLogger_->log(QStringLiteral("Working folder: ") + folder, LogCategory::info);
        consoleLogger_->log(
            QStringLiteral("Output files will be written to this folder. The input file may be in any location."),
            LogCategory::info);
    } else {
        consoleLogger_->log(QStringLiteral("Working folder selected but read/write access could not be verified: ") +
                                folder,
                            LogCategory::error);
        consoleLogger_->log(QStringLiteral("Please select a different folder with full read/write access."),
                            LogCategory::error);
    }
    BookmarkManager::saveDirectoryBookmark(folder);
    // Saved only after a passed test, since restoreWorkingDirectory() takes its folder from this
    // bookmark.
    if (access.ok) BookmarkManager::saveWorkingFolderBookmark(folder);
}

void TelemetryLog::restoreWorkingDirectory()
{
    const std::optional<QString> folder = BookmarkManager::resolveWorkingFolderBookmark();
    if (!folder) return;
    const FolderAccessResult access = testFolderAccess(*folder);
    // The bookmark goes, but the local copy of the path still feeds the settings and messages
    // below.
    if (!access.ok) BookmarkManager::clearWorkingFolderBookmark();
    setWorkingDirectory(*folder);
    setWorkingDirectoryAccessOK(access.ok);
    setOutputDirectoryURL(*folder);
    consoleLogger_->setWorkingDirectory(*folder);
    if (access.ok) {
        consoleLogger_->log(QStringLiteral("Restored working folder: ") + *folder, LogCategory::info);
    } else {
        consoleLogger_->log(QStringLiteral("Previously saved working folder is no longer accessible: ") + *folder,
                            LogCategory::error);
        consoleLogger_->log(QStringLiteral("Please select a new working folder."), LogCategory::error);
    }
}

// Changes the output folder alone: the log stays open, no access test runs and no bookmark is
// saved here. The panel starts at the current output folder, if one is set, and may create new
// ones.
void TelemetryLog::selectOutputDirectory()
{
    const QString folder =
        chosenFolder(activity_.applicationServices(), QStringLiteral("Select Output Directory"),
                     QStringLiteral("Choose where to save output files"), true, outputDirectoryURL_.value_or(QString()));
    if (folder.isEmpty()) return;
    setOutputDirectoryURL(folder);
    consoleLogger_->log(QStringLiteral("Output directory: ") + folder, LogCategory::info);
}

}  // namespace veltrana::app
