/*
 * Takes a telemetry log from the open panel, a path or the Model Library to the point where
 * parseFile() can read it. Each way in settles the input source, the working folder and the
 * selected file first, because the read works from those members. While parseRun_ is set, new
 * openings and reloads are turned away, so a running read keeps the state it started with. The
 * remaining methods describe where output goes, or look up files belonging to the selected log or
 * its settings levels and hand them to the application services to open.
 */
#include "model/telemetry/TelemetryActivity.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "model/ApplicationPaths.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/support/LogFormatChoices.hpp"
#include "model/telemetry/WorkingFolder.hpp"

namespace veltrana::app {

// Makes a model name usable as a single folder name. Separators and control characters are swapped
// one for one, so "Wing/2:A" becomes "Wing-2-A" and the length never changes; only an empty input
// can reach the empty check below.
QString TelemetryLog::libraryOutputFolderName(const QString& modelName)
{
    QString name = modelName;
    for (QChar& c : name) {
        const char16_t code = c.unicode();
        if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\') || code < 0x20 || code == 0x7f) {
            c = QLatin1Char('-');
        }
    }
    // These would name the output root itself or the folder above it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QStringLiteral("Unknown");
    return name;
}

// Returns true when the caller has to stop, with the warning already logged. parseFile() sets
// parseRun_ and finishParse() resets it, so the refusal also covers the pauses between two steps,
// when the event loop is free to deliver clicks.
bool TelemetryLog::refuseWhileReading()
{
    if (!parseRun_) return false;
    consoleLogger_->log(QStringLiteral("A telemetry file is still being read; please wait until it is open."),
                        LogCategory::warning);
    return true;
}

void TelemetryLog::selectFile()
{
    if (refuseWhileReading()) return;
    if (!activity_.applicationServices()) return;

    OpenPanelRequest request;
    request.title = QStringLiteral("Select Telemetry File");
    request.message = QStringLiteral("Choose a telemetry log (.tlm, .csv or .tlmx)");
    request.chooseFiles = true;
    request.chooseFolders = false;
    request.allowedExtensions = logOpenPanelExtensions();
    request.fileTypes = logOpenPanelFileTypes();
    // The current working folder wins over the remembered one; with neither, startFolder keeps its
    // default.
    if (workingDirectory_) request.startFolder = *workingDirectory_;
    else if (const std::optional<QString> remembered = BookmarkManager::resolveWorkingFolderBookmark())
        request.startFolder = *remembered;
    const QStringList chosen = activity_.applicationServices()->runOpenPanel(request);
    // An empty choice returns before anything is touched, so the log now open stays as it is.
    if (chosen.isEmpty()) return;
    openFile(chosen.front());
}

// True means that the read was started, not that it succeeded: parseFile() only queues its steps,
// and a later failure is reported by finishParse(). Every false return comes before the first
// change of state, so the previous log stays open.
bool TelemetryLog::openFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        activity_.setErrorMessage(QStringLiteral("\u201C") + path +
                        QStringLiteral("\u201D cannot be opened: it does not exist, is not a file or cannot be read."));
        return false;
    }
    // suffix() is the text after the last dot, so "flight.2.csv" is looked up as "csv".
    const std::optional<InputSource> source = inputSourceForExtension(file.suffix());
    if (!source) {
        activity_.setErrorMessage(QStringLiteral("\u201C") + path +
                        QStringLiteral("\u201D is not a telemetry log Veltrana reads (.tlm, .csv or .tlmx)."));
        return false;
    }
    // Has to come before the working folder can change: the running read's steps still use
    // workingDirectory_, for the FrSky mapping and for the configuration levels.
    if (refuseWhileReading()) return false;
    takeWorkingFolderFor(file.absoluteFilePath());

    setInputSource(*source);
    setSelectedFileURL(file.absoluteFilePath());
    consoleLogger_->log(QStringLiteral("Selected file: ") + file.fileName(), LogCategory::info);
    // Clear first, parse second: the run notes logGeneration_ when it starts, and a run whose
    // generation is no longer current ends without a result.
    clearParsedData();
    parseFile();
    return true;
}

// Tries the candidates in order and stops at the first that serves: the folder already set, the
// remembered one, the log's own folder, then "Outputs" under the application support directory.
void TelemetryLog::takeWorkingFolderFor(const QString& logPath)
{
    // A folder the user chose (or that an earlier log gave) stays; the
    // output folder of a library file belongs to that file alone.
    const bool libraryOutput =
        workingDirectory_ && pathIsInsideFolder(*workingDirectory_, ModelLibraryManager::outputRoot());
    if (workingDirectory_ && !libraryOutput) return;
    if (const std::optional<QString> remembered = BookmarkManager::resolveWorkingFolderBookmark()) {
        // A remembered folder that fails the access test is passed over, and the log's own folder
        // is tried next.
        if (useWorkingFolder(*remembered)) return;
    }

    // The first log opened gives its folder, asked of nobody; the library
    // holds only inputs, so a log from there writes under our own data.
    const QString logFolder = QDir::cleanPath(QFileInfo(logPath).absolutePath());
    const bool inLibrary = pathIsInsideFolder(logFolder, ModelLibraryManager::libraryRoot());
    // For a library log the && stops before useWorkingFolder(), so the library folder is neither
    // tested nor set. The bookmark is saved only after the access test has passed.
    if (!inLibrary && useWorkingFolder(logFolder)) {
        BookmarkManager::saveWorkingFolderBookmark(logFolder);
        consoleLogger_->log(QStringLiteral("Working folder: ") + logFolder +
                                QStringLiteral(" (the folder of the first log opened; Select Directory... changes it)"),
                            LogCategory::info);
        return;
    }
    // Unlike the log's folder above, this fallback is not saved as the bookmark.
    const QString ownFolder = applicationSupportDirectory() + QStringLiteral("/Outputs");
    QDir().mkpath(ownFolder);  // a failure shows as the failed access below
    useWorkingFolder(ownFolder);
    consoleLogger_->log(QStringLiteral("Output files will be written to: ") + ownFolder +
                            (inLibrary ? QStringLiteral(" (the Model Library holds only input files)")
                                       : QStringLiteral(" (the log's folder cannot be written)")),
                        LogCategory::info);
}

// Words the rule of takeWorkingFolderFor() for display, without testing access or changing
// anything. selectDirectory is the caller's name for the command that picks another folder.
QString TelemetryLog::projectFilesPlace(const QString& selectDirectory) const
{
    // One working folder serves every log opened from the disk; a log of
    // the library has its model's folder in the library's output instead.
    const QString library =
        QStringLiteral(" (a log of the Model Library: its model's folder in ") + ModelLibraryManager::outputRoot() +
        QStringLiteral(")");
    std::optional<QString> folder = workingDirectory_;
    // Resets the local copy only. With a library log open, the sentence thus names the remembered
    // folder, or the "first one" wording if there is none.
    if (folder && pathIsInsideFolder(*folder, ModelLibraryManager::outputRoot())) folder.reset();
    if (!folder) folder = BookmarkManager::resolveWorkingFolderBookmark();
    if (folder) {
        return QStringLiteral("Project files of every log you open go to the working folder ") + *folder + library +
               QStringLiteral("; ") + selectDirectory + QStringLiteral(" chooses another");
    }
    return QStringLiteral("Project files of every log you open go to the folder of the first one, kept as the "
                          "working folder") +
           library + QStringLiteral("; ") + selectDirectory + QStringLiteral(" chooses another");
}

// Tests before it sets, so a false return leaves the earlier folder in force and the caller can
// try its next candidate. On success the working folder, its access flag, the output directory and
// the console logger's folder change together and must stay in step.
bool TelemetryLog::useWorkingFolder(const QString& folder)
{
    const FolderAccessResult access = testFolderAccess(folder);
    if (!access.ok) return false;
    setWorkingDirectory(folder);
    setWorkingDirectoryAccessOK(true);
    setOutputDirectoryURL(folder);
    consoleLogger_->setWorkingDirectory(folder);
    return true;
}

void TelemetryLog::openFileFromLibrary(const QString& path, const QString& modelName)
{
    if (selectFileFromLibrary(path, modelName)) parseFile();
}

// Prepares a library file without reading it; openFileFromLibrary() adds the parse. The previous
// log is closed before the extension is checked, so an unsupported file leaves that log closed,
// whereas openFile() would have kept it.
bool TelemetryLog::selectFileFromLibrary(const QString& path, const QString& modelName)
{
    if (refuseWhileReading()) return false;
    closeFile();
    const QString extension = QFileInfo(path).suffix();
    const std::optional<InputSource> source = inputSourceForExtension(extension);
    if (!source) {
        consoleLogger_->log(QStringLiteral("Unsupported file type: .") + extension.toLower(), LogCategory::error);
        return false;
    }
    setInputSource(*source);

    // A model called "Wing/2" gets the folder "Wing-2" under the output root. Lying inside that
    // root is also how takeWorkingFolderFor() later recognises the folder as belonging to a
    // library file and replaces it.
    const QString folder = QDir(ModelLibraryManager::outputRoot()).filePath(libraryOutputFolderName(modelName));
    // A folder that cannot be made shows up later as a failed write.
    QDir().mkpath(folder);
    setWorkingDirectory(folder);
    setWorkingDirectoryAccessOK(true);
    setOutputDirectoryURL(folder);
    consoleLogger_->setWorkingDirectory(folder);
    setSelectedFileURL(path);
    consoleLogger_->log(QStringLiteral("Opened from library: ") + QFileInfo(path).fileName(), LogCategory::info);
    consoleLogger_->log(QStringLiteral("Output directory: ") + folder, LogCategory::info);
    return true;
}

// Reads the selected file again with the input source and working folder left as they are.
void TelemetryLog::reloadFile()
{
    if (!selectedFileURL_) {
        consoleLogger_->log(QStringLiteral("No file to reload"), LogCategory::warning);
        return;
    }
    if (refuseWhileReading()) return;
    consoleLogger_->log(QStringLiteral("Reloading ") + QFileInfo(*selectedFileURL_).fileName() + QStringLiteral("..."),
                        LogCategory::info);
    clearParsedData();
    parseFile();
}

// Finds a companion file by the log's name, always in the working folder, even when the log itself
// lies elsewhere.
void TelemetryLog::openWorkingFolderFile(const QString& suffix, const QString& openedText,
                                               const QString& missingText, const QString& hintText)
{
    if (!workingDirectory_) {
        consoleLogger_->log(QStringLiteral("No working directory set"), LogCategory::error);
        return;
    }
    if (!selectedFileURL_) {
        consoleLogger_->log(QStringLiteral("No input file selected"), LogCategory::error);
        return;
    }
    // completeBaseName() drops only the last extension: "flight.2.csv" with "_log.txt" gives
    // "flight.2_log.txt".
    const QString name = QFileInfo(*selectedFileURL_).completeBaseName() + suffix;
    const QString path = QDir(*workingDirectory_).filePath(name);
    if (QFileInfo::exists(path)) {
        if (activity_.applicationServices()) activity_.applicationServices()->openExternally(QUrl::fromLocalFile(path));
        consoleLogger_->log(openedText + name, LogCategory::info);
    } else {
        consoleLogger_->log(missingText + name, LogCategory::warning);
        consoleLogger_->log(hintText, LogCategory::info);
    }
}

void TelemetryLog::openLogFile()
{
    openWorkingFolderFile(QStringLiteral("_log.txt"), QStringLiteral("Opened log file: "),
                          QStringLiteral("Log file not found: "),
                          QStringLiteral("The log file will be created when you parse/export the telemetry file."));
}

void TelemetryLog::openTCFFile()
{
    openWorkingFolderFile(QStringLiteral(".json"), QStringLiteral("Opened TCF file: "),
                          QStringLiteral("TCF file not found: "),
                          QStringLiteral("The TCF file will be created when you parse the telemetry file."));
}

// Takes a full path instead of building one from the log's name, so no log has to be selected. The
// path must hold a value, as it is dereferenced at once.
void TelemetryLog::openLevelFile(const std::optional<QString>& path, const QString& openedText,
                                       const QString& missingText)
{
    const QString name = QFileInfo(*path).fileName();
    if (QFileInfo::exists(*path)) {
        if (activity_.applicationServices()) activity_.applicationServices()->openExternally(QUrl::fromLocalFile(*path));
        consoleLogger_->log(openedText + name, LogCategory::info);
    } else {
        consoleLogger_->log(missingText + name, LogCategory::warning);
    }
}

void TelemetryLog::openMCFFile()
{
    const std::optional<QString> path = levels_.hierarchicalConfig().mcfURL();
    // Without a model name there is no path to pass on, so this has to return before
    // openLevelFile() dereferences it.
    if (!path) {
        consoleLogger_->log(QStringLiteral("No MCF file available (no model name set)"), LogCategory::warning);
        return;
    }
    openLevelFile(path, QStringLiteral("Opened MCF file: "), QStringLiteral("MCF file not found: "));
}

void TelemetryLog::openUCFFile()
{
    openLevelFile(levels_.hierarchicalConfig().ucfURL(), QStringLiteral("Opened UCF file: "),
                  QStringLiteral("UCF file not found: "));
}

}  // namespace veltrana::app
