/*
 * Gets a telemetry log chosen, either from an open panel or from the model library, and opens the
 * files kept beside its output. Both routes refuse to start while a read is running, store the
 * log's path in the model and then call parseFile, which only queues the reading and returns. The
 * panel route needs a working folder beforehand, while the library route makes one from the model
 * name. The functions at the end work out where a log, TCF, MCF or UCF file lies and pass it to
 * the application services if it exists.
 */
#include "telemetry/TelemetryViewModel.hpp"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "library/ModelLibraryManager.hpp"
#include "logging/ConsoleLogger.hpp"
#include "services/ApplicationServices.hpp"

namespace veltrana::app {

namespace {

// Spektrum leaves the switch and shares the last return with any value that has no case, so the
// panel gets an extension on every path.
QString logFileExtension(InputSource source)
{
    switch (source) {
    case InputSource::frSky: return QStringLiteral("csv");
    case InputSource::veltrana: return QStringLiteral("tlmx");
    case InputSource::spektrum: break;
    }
    return QStringLiteral("tlm");
}

QString logFileDescription(InputSource source)
{
    switch (source) {
    case InputSource::frSky: return QStringLiteral("FrSky CSV telemetry export (.csv)");
    case InputSource::veltrana: return QStringLiteral("Veltrana telemetry file (.tlmx)");
    case InputSource::spektrum: break;
    }
    return QStringLiteral("Spektrum binary telemetry file (.tlm)");
}

}  // namespace

// Turns a model name into a single folder name by replacing characters in place, so the length
// stays the same: "Jet/3:B" becomes "Jet-3-B". The reserved names are tested after the loop, which
// leaves dots alone, so ".." still reaches that test, while "/" has become "-" and passes.
QString TelemetryViewModel::libraryOutputFolderName(const QString& modelName)
{
    QString name = modelName;
    for (QChar& c : name) {
        const char16_t code = c.unicode();
        // A separator left in the name would make filePath point to a nested folder instead of one
        // directly below the output root. Control characters, here those below 0x20 and 0x7f, are
        // replaced as well.
        if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\') || code < 0x20 || code == 0x7f) {
            c = QLatin1Char('-');
        }
    }
    // These would name the output root itself or the folder above it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QStringLiteral("Unknown");
    return name;
}

// Returns true when the caller has to stop, with the warning already logged. parseRun_ is set by
// parseFile and dropped by finishParse, so it spans the pauses between steps too. Callers ask
// before they change the selection or clear data that the running steps still use.
bool TelemetryViewModel::refuseWhileReading()
{
    if (!parseRun_) return false;
    consoleLogger_->log(QStringLiteral("A telemetry file is still being read; please wait until it is open."),
                        LogCategory::warning);
    return true;
}

void TelemetryViewModel::selectFile()
{
    if (!workingDirectory_) {
        consoleLogger_->log(QStringLiteral("Please select a Working Folder first."), LogCategory::warning);
        // Asked once the caller has returned; the answer may come after the
        // model is gone.
        QPointer<TelemetryViewModel> self(this);
        QTimer::singleShot(0, this, [self] {
            // Both pointers are tested before the alert, and self again after it, because the
            // model can be destroyed while the alert is open.
            if (!self || !self->services_) return;
            const int answer = self->services_->runAlert(
                {QStringLiteral("Working Folder Required"),
                 QStringLiteral("Please select a Working Folder first. This is where all project output files will "
                                "be written."),
                 {QStringLiteral("Select Directory"), QStringLiteral("Cancel")},
                 AlertRequest::Style::warning});
            // Answer 0 stands for the first button listed, Select Directory; with any other answer
            // the working folder stays unset.
            if (answer == 0 && self) self->selectWorkingDirectory();
        });
        return;
    }
    if (refuseWhileReading()) return;

    const QString extension = logFileExtension(inputSource_);
    OpenPanelRequest request;
    request.title = QStringLiteral("Select Telemetry File");
    request.message = QStringLiteral("Choose a ") + logFileDescription(inputSource_);
    request.chooseFiles = true;
    request.chooseFolders = false;
    // Lists both spellings, for example "tlm" and "TLM", for panels that compare extensions by
    // exact case.
    request.allowedExtensions = {extension, extension.toUpper()};
    request.startFolder = *workingDirectory_;
    if (!services_) return;
    const QStringList chosen = services_->runOpenPanel(request);
    // An empty list means nothing was chosen. Nothing has been changed up to here, so the log that
    // was open stays open.
    if (chosen.isEmpty()) return;

    setSelectedFileURL(chosen.front());
    consoleLogger_->log(QStringLiteral("Selected file: ") + QFileInfo(chosen.front()).fileName(), LogCategory::info);
    // Clearing comes before parseFile, which notes the current log generation and gives up its
    // read once that number changes. The selection set above has to survive the clearing, because
    // parseFile takes its path from it.
    clearParsedData();
    parseFile();
}

void TelemetryViewModel::openFileFromLibrary(const QString& path, const QString& modelName)
{
    if (selectFileFromLibrary(path, modelName)) parseFile();
}

// Prepares everything a read needs but leaves starting it to the caller, who may go on only after
// true. A refusal because of a running read changes nothing, whereas an unsupported extension is
// found after closeFile, so the previous log is closed by then.
bool TelemetryViewModel::selectFileFromLibrary(const QString& path, const QString& modelName)
{
    if (refuseWhileReading()) return false;
    closeFile();
    // Only the part after the last dot counts, in lower case: "flight.v2.TLM" gives "tlm".
    const QString extension = QFileInfo(path).suffix().toLower();
    const std::optional<InputSource> source = inputSourceForExtension(extension);
    if (!source) {
        consoleLogger_->log(QStringLiteral("Unsupported file type: .") + extension, LogCategory::error);
        return false;
    }
    setInputSource(*source);

    const QString folder = QDir(ModelLibraryManager::outputRoot()).filePath(libraryOutputFolderName(modelName));
    // A folder that cannot be made shows up later as a failed write.
    QDir().mkpath(folder);
    setWorkingDirectory(folder);
    setWorkingDirectoryAccessOK(true);
    setOutputDirectoryURL(folder);
    // The console gets the same folder as the model, since openLogFile looks for the log file in
    // workingDirectory_.
    consoleLogger_->setWorkingDirectory(folder);
    setSelectedFileURL(path);
    consoleLogger_->log(QStringLiteral("Opened from library: ") + QFileInfo(path).fileName(), LogCategory::info);
    consoleLogger_->log(QStringLiteral("Output directory: ") + folder, LogCategory::info);
    return true;
}

// Reads the same path again from the start. The busy test stands before clearParsedData so that a
// running read does not lose its data halfway.
void TelemetryViewModel::reloadFile()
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

// Builds the file name from the selected log, so both a working folder and a selection are needed.
// completeBaseName drops only the last extension: "flight.v2.tlm" with "_log.txt" gives
// "flight.v2_log.txt".
void TelemetryViewModel::openWorkingFolderFile(const QString& suffix, const QString& openedText,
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
    const QString name = QFileInfo(*selectedFileURL_).completeBaseName() + suffix;
    const QString path = QDir(*workingDirectory_).filePath(name);
    if (QFileInfo::exists(path)) {
        if (services_) services_->openExternally(QUrl::fromLocalFile(path));
        consoleLogger_->log(openedText + name, LogCategory::info);
    } else {
        consoleLogger_->log(missingText + name, LogCategory::warning);
        consoleLogger_->log(hintText, LogCategory::info);
    }
}

void TelemetryViewModel::openLogFile()
{
    openWorkingFolderFile(QStringLiteral("_log.txt"), QStringLiteral("Opened log file: "),
                          QStringLiteral("Log file not found: "),
                          QStringLiteral("The log file will be created when you parse/export the telemetry file."));
}

void TelemetryViewModel::openTCFFile()
{
    openWorkingFolderFile(QStringLiteral(".json"), QStringLiteral("Opened TCF file: "),
                          QStringLiteral("TCF file not found: "),
                          QStringLiteral("The TCF file will be created when you parse the telemetry file."));
}

// Dereferences path without testing it, so the caller must pass one that holds a value. Unlike
// openWorkingFolderFile it takes a finished path and needs no selected log.
void TelemetryViewModel::openLevelFile(const std::optional<QString>& path, const QString& openedText,
                                       const QString& missingText)
{
    const QString name = QFileInfo(*path).fileName();
    if (QFileInfo::exists(*path)) {
        if (services_) services_->openExternally(QUrl::fromLocalFile(*path));
        consoleLogger_->log(openedText + name, LogCategory::info);
    } else {
        consoleLogger_->log(missingText + name, LogCategory::warning);
    }
}

void TelemetryViewModel::openMCFFile()
{
    const std::optional<QString> path = hierarchicalConfig_.mcfURL();
    // Without a model name there is no model level and so no path; returning here keeps the empty
    // value away from openLevelFile.
    if (!path) {
        consoleLogger_->log(QStringLiteral("No MCF file available (no model name set)"), LogCategory::warning);
        return;
    }
    openLevelFile(path, QStringLiteral("Opened MCF file: "), QStringLiteral("MCF file not found: "));
}

void TelemetryViewModel::openUCFFile()
{
    openLevelFile(hierarchicalConfig_.ucfURL(), QStringLiteral("Opened UCF file: "),
                  QStringLiteral("UCF file not found: "));
}

}  // namespace veltrana::app
