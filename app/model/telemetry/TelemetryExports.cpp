// Converting the open log's sessions to GPX, KML or TLMX files, and library
// logs to TLMX files beside the model's telemetry.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/SessionFileName.hpp"
#include "Generators/Common/SessionExport.hpp"
#include "Generators/Common/TrimmedSessionParser.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Parsers/LogFormat.hpp"
#include "model/logging/BridgeOutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/LocalPath.hpp"
#include "model/support/LogReaders.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/telemetry/ExistingExportFiles.hpp"
#include "model/telemetry/SessionSpan.hpp"
#include "model/telemetry/TelemetryExports.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/ThreadHandOff.hpp"
#include "model/telemetry/TelemetryActivity.hpp"
#include "model/telemetry/TelemetryPageState.hpp"
#include "model/telemetry/TelemetryLog.hpp"

namespace veltrana::app {
namespace {

bool isPermissionErrorNumber(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A write refused for want of permission, which the user can fix by
// choosing another folder.
bool isPermissionFailure(const std::exception& failure)
{
    if (const auto* write = dynamic_cast<const FileWriteError*>(&failure)) {
        return isPermissionErrorNumber(write->errorNumber());
    }
    if (const auto* fsError = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        return fsError->code().category() == std::generic_category() &&
               isPermissionErrorNumber(fsError->code().value());
    }
    return false;
}

QString failureText(const std::exception& failure) { return QString::fromStdString(failure.what()); }

// Why a session's file was not written, for the report: a permission
// refusal gets the hint of choosing another folder.
QString writeFailureReason(int sessionNumber, const std::exception& failure)
{
    QString reason = QStringLiteral("session %1 could not be written (%2)").arg(sessionNumber).arg(failureText(failure));
    if (isPermissionFailure(failure)) reason += QStringLiteral("; choose an output folder you may write to");
    return reason;
}

void say(OutputLogger& console, const QString& line, LogCategory category) { console.log(line.toStdString(), category); }

// One session's file could not be written: a refusal for want of permission
// gets the hint of choosing another folder.
void logSessionWriteFailure(OutputLogger& console, const std::exception& failure)
{
    if (isPermissionFailure(failure)) {
        say(console, QStringLiteral("  Permission denied: ") + failureText(failure), LogCategory::error);
        say(console, QStringLiteral("  Try selecting a different output folder with write permissions."),
            LogCategory::info);
    } else {
        say(console, QStringLiteral("  Export failed: ") + failureText(failure), LogCategory::error);
    }
}

// The pilot chose to replace the file that was there.
void sayWhenReplaced(OutputLogger& console, const SessionFileOutcome& file)
{
    if (file.replaced) say(console, QStringLiteral("Replaced ") + fromLocalPath(file.path), LogCategory::info);
}

// What an export works with, all taken on the main thread when it starts:
// the files are written on the thread pool, which never reads the view
// model.
struct ExportJob {
    std::shared_ptr<TelemetryParserProtocol> parser;
    // The per-log configuration as it was at the start, so that a log
    // opened meanwhile never decides what this one's files hold.
    std::shared_ptr<ConfigurationManager> configuration;
    // Every line of the export goes through it, so the console shows them
    // in the order they were written.
    std::shared_ptr<BridgeOutputLogger> console;
    std::shared_ptr<const std::atomic<std::uint64_t>> openLog;
    std::uint64_t generation = 0;

    bool logStillOpen() const { return openLog->load() == generation; }
};

const QString kClosedBeforeWriting = QStringLiteral("the log was closed before it was written");

// What a session's file holds when the session is trimmed: the span of its
// records inside the start and end times, in the pages' form, so the report
// names the very span the file covers. Nothing for an untrimmed session.
QString trimmedContents(const ExportJob& job, int sessionNumber)
{
    if (!TrimmedSessionParser::isTrimmed(job.configuration.get(), sessionNumber)) return {};
    const std::optional<SessionSpan> span =
        sessionShownSpan(job.parser->getSessionRecords(sessionNumber), job.configuration.get(), sessionNumber, true);
    if (!span) return QStringLiteral("session %1, trimmed: no records inside its start and end").arg(sessionNumber);
    return QStringLiteral("session %1, trimmed flight %2–%3, %4")
        .arg(sessionNumber)
        .arg(TimeFormat::mmssT(span->start), TimeFormat::mmssT(span->end), TimeFormat::mmss(span->seconds()));
}

ExportJob exportJobOf(const TelemetryLog& log, const std::shared_ptr<ConfigurationManager>& configuration,
                      const std::shared_ptr<ConsoleLogger>& console)
{
    ExportJob job;
    job.parser = log.parser();
    job.configuration = configuration ? configuration->frozenCopy() : std::make_shared<ConfigurationManager>();
    job.console = BridgeOutputLogger::create(console);
    job.openLog = log.sharedLogGeneration();
    job.generation = log.logGeneration();
    return job;
}

// Back on the main thread once the files are written: the export's report,
// then the busy flag down. The console lines were all posted before.
void finishWhenWritten(TelemetryExports& exports, TelemetryActivity& activity, quint64 report,
                       QFuture<ExportReport> written)
{
    deliverWhenFinished(&exports, std::move(written), [&exports, &activity, report](const ExportReport& outcome) {
        exports.reportExport(report, outcome);
        activity.setIsProcessing(false);
    });
}

SessionFileFormat sessionFileFormat(OutputFormat format);

// Every session the configuration leaves on, in the chosen format, while
// the log is still the open one: once another is open nothing more of this
// one is written.
ExportReport writeConversion(const ExportJob& job, OutputFormat format, const TelemetryLog::SessionList& sessions,
                             SessionExportRequest request)
{
    OutputLogger& console = *job.console;
    if (format == OutputFormat::none) {
        say(console, QStringLiteral("View-only mode: No output files generated"), LogCategory::info);
        say(console, QStringLiteral("Export complete!"), LogCategory::success);
        return ExportReport::nothingWritten(QStringLiteral("the output format is None (view only)"));
    }
    // The writers' own lines (a session without GPS fixes, say) reach the console.
    ExportReasonLogger reasonLog(console);
    // Trimmed sessions are written as the pages show them.
    const auto trimmed = std::make_shared<TrimmedSessionParser>(job.parser, job.configuration);
    ExportReport report;
    QStringList problems;
    request.logFailure = [&](const SessionFileOutcome& file, const std::exception& failure) {
        logSessionWriteFailure(console, failure);
        problems << writeFailureReason(file.sessionNumber, failure);
    };
    request.formats = {sessionFileFormat(format)};
    request.configuration = job.configuration.get();
    request.fileDone = [&](const SessionFileOutcome& file) {
        // A session without GPS fixes gives no track file; its writer said so.
        if (file.written) {
            report.writtenPaths << fromLocalPath(file.path);
            sayWhenReplaced(console, file);
        } else if (!file.failed) {
            problems << reasonLog.lastProblem();
        }
    };
    bool anyEnabled = false;
    bool logClosed = false;
    std::vector<SkippedSession> skipped;
    for (const TelemetrySessionProtocol* session : sessions) {
        logClosed = !job.logStillOpen();
        if (logClosed) break;
        SessionExportSummary written = exportSessions(*trimmed, {session}, request, reasonLog);
        anyEnabled = written.anyEnabled || anyEnabled;
        for (SkippedSession& left : written.skipped) noteSkippedSession(skipped, std::move(left));
    }
    // A flight the enables leave out is named where the result is shown,
    // not only in the console.
    problems << leftOutSessionsText(std::move(skipped), job.configuration.get());
    if (logClosed) {
        say(console, QStringLiteral("Export stopped: the log was closed before all its files were written"),
            LogCategory::error);
        problems << QStringLiteral("the log was closed before all its files were written");
    } else {
        say(console, QStringLiteral("Export complete!"), LogCategory::success);
        if (!anyEnabled) problems << QStringLiteral("no session is enabled for output");
    }
    problems.removeAll(QString());
    report.failure = problems.join(QStringLiteral("; "));
    return report;
}

// The start of a job's work: false, after saying so, when the log was
// closed before it began.
bool logStillOpenAtStart(const ExportJob& job)
{
    if (job.logStillOpen()) return true;
    say(*job.console, QStringLiteral("Export failed: the log was closed before its files were written"),
        LogCategory::error);
    return false;
}

SessionFileFormat sessionFileFormat(OutputFormat format)
{
    switch (format) {
    case OutputFormat::gpx: return SessionFileFormat::gpx;
    case OutputFormat::kml: return SessionFileFormat::kml;
    case OutputFormat::tlmx:
    case OutputFormat::none: break;
    }
    return SessionFileFormat::tlmx;
}

// The files a library conversion may write over: the one file of every
// session, or each session's (those of the log's name already there: the
// sessions are known once the log is read).
QStringList libraryConversionFiles(const QFileInfo& source, const QString& folder, bool multiSession)
{
    const QString baseName = source.completeBaseName();
    if (multiSession) return {QDir(folder).filePath(baseName + QStringLiteral(".tlmx"))};
    QStringList files;
    const QStringList present = QDir(folder).entryList({QStringLiteral("*.tlmx")}, QDir::Files | QDir::System);
    for (const QString& name : present) {
        const std::string stem = QFileInfo(name).completeBaseName().toStdString();
        const std::optional<SessionFileStem> read = readSessionFileStem(stem);
        if (read && read->sessionNumber &&
            name == QString::fromStdString(sessionFileName(baseName.toStdString(), *read->sessionNumber, "tlmx"))) {
            files << QDir(folder).filePath(name);
        }
    }
    return files;
}

// Library logs go into "<model>/TLMX" when they sit in the model's
// "Telemetry" folder, else into a "TLMX" folder beside them.
QString libraryTLMXFolder(const QString& sourcePath)
{
    QDir folder = QFileInfo(sourcePath).dir();
    if (folder.dirName() == QStringLiteral("Telemetry")) {
        folder.cdUp();
        return folder.filePath(QStringLiteral("TLMX"));
    }
    return folder.filePath(QStringLiteral("TLMX"));
}

// A library log's conversion, all of it taken on the main thread when it
// starts; the log is read and the files written on the thread pool.
struct LibraryConversion {
    LogFormat format = LogFormat::tlm;
    QFileInfo source;
    QString folder;
    std::optional<Instant> sourceDate;
    bool multiSession = false;
    bool isOpenLog = false;
    // The pilot chose to keep the files already there: the new ones take
    // the next free names.
    bool keepEarlierFiles = false;
    // The per-log configuration as it was at the start.
    std::shared_ptr<ConfigurationManager> configuration;
    // The reader's lines and the conversion's, in the order they were written.
    std::shared_ptr<BridgeOutputLogger> console;
};

// The multi-session conversion: every session in one TLMX file.
void convertIntoOneFile(const LibraryConversion& conversion, const TelemetryParserProtocol& reader,
                        ExportReport& report,
                        const std::function<void(const QString&, const std::exception&)>& failedFile)
{
    QString path = QDir(conversion.folder).filePath(conversion.source.completeBaseName() + QStringLiteral(".tlmx"));
    const QString fileName = QFileInfo(path).fileName();
    try {
        const auto write = [&](const std::string& target) {
            TLMXGenerator::generateTLMX(reader, conversion.source.fileName().toStdString(), conversion.sourceDate,
                                        std::nullopt, target, systemTimeNow,
                                        logWrittenTime(reader, localPath(conversion.source.filePath())));
            return true;
        };
        if (conversion.keepEarlierFiles) {
            const std::string usual = localPath(path);
            path = fromLocalPath(*AtomicFileWriter::writeUnderFreeName(
                [&usual](unsigned n) { return numberedExportLocalPath(usual, n); }, write));
        } else {
            write(localPath(path));
        }
        say(*conversion.console, QStringLiteral("Generated multi-session: ") + fileName, LogCategory::success);
        report.writtenPaths << path;
    } catch (const std::exception& failure) {
        failedFile(fileName, failure);
    }
}

// The log read by a reader of its own (the open log, if any, is not
// touched) and written as one TLMX file per session through the session
// export, or as one file of every session; the console's lines are this
// action's own.
ExportReport convertIntoLibrary(const LibraryConversion& conversion)
{
    OutputLogger& console = *conversion.console;
    const QString sourceName = conversion.source.fileName();
    try {
        std::filesystem::create_directories(localPath(conversion.folder));
    } catch (const std::exception& failure) {
        say(console, QStringLiteral("Failed to create TLMX directory: ") + failureText(failure), LogCategory::error);
        return ExportReport::nothingWritten(failureText(failure));
    }
    std::shared_ptr<TelemetryParserProtocol> reader;
    try {
        LogReaderOptions options;
        options.output = conversion.console;
        options.configuration = conversion.configuration;
        reader = readLog(conversion.format, localPath(conversion.source.filePath()), options);
    } catch (const std::exception& failure) {
        say(console, QStringLiteral("Failed to parse ") + sourceName + QStringLiteral(": ") + failureText(failure),
            LogCategory::error);
        return ExportReport::nothingWritten(failureText(failure));
    }

    ExportReport report;
    QStringList problems;
    const auto failedFile = [&](const QString& fileName, const std::exception& failure) {
        say(console, QStringLiteral("Failed to generate ") + fileName + QStringLiteral(": ") + failureText(failure),
            LogCategory::error);
        problems << failureText(failure);
    };
    if (conversion.multiSession) {
        convertIntoOneFile(conversion, *reader, report, failedFile);
    } else {
        const auto fileNameOf = [](const SessionFileOutcome& file) {
            return QFileInfo(fromLocalPath(file.path)).fileName();
        };
        SessionExportRequest request;
        request.logPath = localPath(conversion.source.filePath());
        request.folder = localPath(conversion.folder);
        request.formats = {SessionFileFormat::tlmx};
        request.sourceDate = conversion.sourceDate;
        if (conversion.keepEarlierFiles) request.freeName = numberedExportLocalPath;
        request.skipsSession = [&](int number) {
            if (!conversion.isOpenLog || conversion.configuration->isSessionEnabled(number)) return false;
            say(console, QStringLiteral("Skipping session %1 (disabled)").arg(number), LogCategory::info);
            return true;
        };
        request.announceFile = [](std::string_view, int) {};
        request.announceSaved = [&](const SessionFileOutcome& file) {
            say(console, QStringLiteral("Generated: ") + fileNameOf(file), LogCategory::success);
        };
        request.fileDone = [&](const SessionFileOutcome& file) {
            if (file.written) report.writtenPaths << fromLocalPath(file.path);
        };
        request.logFailure = [&](const SessionFileOutcome& file, const std::exception& failure) {
            failedFile(fileNameOf(file), failure);
        };
        // The open log's disabled sessions are named where the result is shown.
        problems << leftOutSessionsText(exportSessions(*reader, request, console).skipped, conversion.configuration.get());
        problems.removeAll(QString());
    }
    if (!report.writtenPaths.isEmpty()) {
        say(console, QStringLiteral("TLMX generation complete: %1 file(s)").arg(report.writtenPaths.size()),
            LogCategory::success);
    }
    report.failure = problems.join(QStringLiteral("; "));
    return report;
}

}  // namespace

TelemetryExports::TelemetryExports(TelemetryActivity& activity, const TelemetryPageState& pageState, TelemetryLog& log,
                                   const TelemetrySettingsLevels& levels, const TelemetrySettingsPages& pageSettings,
                                   const std::shared_ptr<ConsoleLogger>& consoleLogger,
                                   const std::shared_ptr<ConfigurationManager>& configManager)
    : activity_(activity),
      pageState_(pageState),
      log_(log),
      levels_(levels),
      pageSettings_(pageSettings),
      consoleLogger_(consoleLogger),
      configManager_(configManager)
{
}

SessionExportRequest TelemetryExports::sessionExportRequest(const QString& inputPath) const
{
    SessionExportRequest request;
    request.logPath = localPath(inputPath);
    request.folder = localPath(log_.outputDirectoryURL() ? *log_.outputDirectoryURL() : QFileInfo(inputPath).absolutePath());
    // A CSV's values in the units the grid shows them in.
    request.metricUnits = pageState_.useMetricUnits();
    return request;
}

QString TelemetryExports::conversionOutputPath(const QString& inputPath, int sessionNumber) const
{
    return sessionOutputPath(inputPath, sessionNumber, outputFormatText(outputFormat_).toLower());
}

QString TelemetryExports::exportFolder() const
{
    if (log_.outputDirectoryURL()) return *log_.outputDirectoryURL();
    return log_.selectedFileURL() ? QFileInfo(*log_.selectedFileURL()).absolutePath() : QString();
}

quint64 TelemetryExports::beginExport()
{
    emit exportStarted(++lastExportId_);
    return lastExportId_;
}

void TelemetryExports::reportExport(quint64 id, const ExportReport& report) { emit exportReported(id, report); }

bool TelemetryExports::isSessionTrimmed(int sessionNumber) const
{
    return TrimmedSessionParser::isTrimmed(configManager_.get(), sessionNumber);
}

QString TelemetryExports::sessionOutputPath(const QString& inputPath, int sessionNumber,
                                              const QString& extension) const
{
    // The very name the engine's export gives the file it writes.
    const SessionExportRequest request = sessionExportRequest(inputPath);
    return fromLocalPath(sessionFilePath(request.logPath, sessionNumber, extension.toStdString(), request.folder));
}

void TelemetryExports::exportSession(int sessionNumber, SessionExportFormat format)
{
    const quint64 report = beginExport();
    if (!log_.isParsed() || !log_.parser() || !log_.selectedFileURL()) {
        consoleLogger_->log(QStringLiteral("No file parsed. Please select a file first."), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no log is open")));
    }
    if (refuseWhileBusy()) {
        return reportExport(report, ExportReport::nothingWritten(
                                        QStringLiteral("other work is still running; try again when it has finished")));
    }
    const QString input = *log_.selectedFileURL();
    SessionFileFormat fileFormat = SessionFileFormat::tlmx;
    switch (format) {
    case SessionExportFormat::gpx: fileFormat = SessionFileFormat::gpx; break;
    case SessionExportFormat::kml: fileFormat = SessionFileFormat::kml; break;
    case SessionExportFormat::tlmx: fileFormat = SessionFileFormat::tlmx; break;
    case SessionExportFormat::csv: fileFormat = SessionFileFormat::csv; break;
    }
    const QString usualPath =
        sessionOutputPath(input, sessionNumber, QString::fromLatin1(sessionFileExtension(fileFormat)));
    const ExistingFileChoice choice = askAboutExistingFiles(activity_.applicationServices(), existingFiles({usualPath}));
    if (choice == ExistingFileChoice::cancel) return reportExport(report, cancelledExport());
    SessionExportRequest chosenRequest = sessionExportRequest(input);
    if (choice == ExistingFileChoice::keepBoth) chosenRequest.freeName = numberedExportLocalPath;
    activity_.setIsProcessing(true);
    const ExportJob job = exportJobOf(log_, configManager_, consoleLogger_);
    QFuture<ExportReport> written = runHandedOff([job, sessionNumber, fileFormat, usualPath,
                                                  request = std::move(chosenRequest)]() mutable {
        if (!logStillOpenAtStart(job)) return ExportReport::nothingWritten(kClosedBeforeWriting);
        const TelemetrySessionProtocol* session = nullptr;
        for (const TelemetrySessionProtocol* candidate : job.parser->sessions()) {
            if (candidate->sessionNumber() == sessionNumber) session = candidate;
        }
        if (!session) {
            say(*job.console, QStringLiteral("Export failed: the log has no session %1").arg(sessionNumber),
                LogCategory::error);
            return ExportReport::nothingWritten(QStringLiteral("the log has no session %1").arg(sessionNumber));
        }
        ExportReasonLogger reasonLog(*job.console);
        ExportReport outcome;
        request.logFailure = [&](const SessionFileOutcome& file, const std::exception& failure) {
            logSessionWriteFailure(*job.console, failure);
            outcome = ExportReport::nothingWritten(writeFailureReason(file.sessionNumber, failure));
        };
        request.configuration = job.configuration.get();
        // What the pages show of a trimmed session is what a track holds;
        // the CSV writer keeps to the session's time range itself.
        std::shared_ptr<const TelemetryParserProtocol> source = job.parser;
        if (fileFormat != SessionFileFormat::csv) source = std::make_shared<TrimmedSessionParser>(job.parser, job.configuration);
        const SessionFileOutcome file =
            exportSessionFile(*source, *session, fileFormat, localPath(usualPath), request, reasonLog);
        if (file.written) {
            outcome = ExportReport::written(fromLocalPath(file.path), trimmedContents(job, sessionNumber));
            sayWhenReplaced(*job.console, file);
        } else if (!file.failed) {
            outcome = ExportReport::nothingWritten(reasonLog.lastProblem().isEmpty()
                                                       ? QStringLiteral("session %1 has nothing to write").arg(sessionNumber)
                                                       : reasonLog.lastProblem());
        }
        return outcome;
    });
    finishWhenWritten(*this, activity_, report, std::move(written));
}

QStringList TelemetryExports::conversionPaths() const
{
    QStringList paths;
    if (outputFormat_ == OutputFormat::none || !log_.selectedFileURL()) return paths;
    for (const TelemetrySessionProtocol* session : log_.sessions()) {
        if (sessionOutputSkipReason(configManager_.get(), session->sessionNumber())) continue;
        paths << conversionOutputPath(*log_.selectedFileURL(), session->sessionNumber());
    }
    return paths;
}

ExportReport TelemetryExports::cancelledExport() const
{
    consoleLogger_->log(QStringLiteral("Export cancelled: nothing was written"), LogCategory::info);
    return ExportReport::nothingWritten(QStringLiteral("the export was cancelled"));
}

void TelemetryExports::processFile()
{
    const quint64 report = beginExport();
    if (!log_.isParsed()) {
        consoleLogger_->log(QStringLiteral("No file parsed. Please select a file first."), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no log is open")));
    }
    if (!log_.selectedFileURL()) {
        consoleLogger_->log(QStringLiteral("No file selected"), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no log is open")));
    }
    if (!log_.parser()) {
        consoleLogger_->log(QStringLiteral("Parser not available"), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("the log could not be read")));
    }
    if (refuseWhileBusy()) {
        return reportExport(report, ExportReport::nothingWritten(
                                        QStringLiteral("other work is still running; try again when it has finished")));
    }
    SessionExportRequest request = sessionExportRequest(*log_.selectedFileURL());
    const ExistingFileChoice choice = askAboutExistingFiles(activity_.applicationServices(), existingFiles(conversionPaths()));
    if (choice == ExistingFileChoice::cancel) return reportExport(report, cancelledExport());
    if (choice == ExistingFileChoice::keepBoth) request.freeName = numberedExportLocalPath;
    activity_.setIsProcessing(true);
    consoleLogger_->log(QStringLiteral("Generating ") + outputFormatText(outputFormat_) + QStringLiteral(" files..."),
                        LogCategory::info);
    // The files are written on the thread pool, with everything they need
    // taken now: the format, where they go, the sessions and the parser,
    // which keeps the sessions alive even if the log is closed meanwhile.
    QFuture<ExportReport> written =
        runHandedOff([job = exportJobOf(log_, configManager_, consoleLogger_), format = outputFormat_, sessions = log_.sessions(),
                      request = std::move(request)]() mutable {
            if (!logStillOpenAtStart(job)) return ExportReport::nothingWritten(kClosedBeforeWriting);
            try {
                return writeConversion(job, format, sessions, std::move(request));
            } catch (const std::exception& failure) {
                say(*job.console, QStringLiteral("Export failed: ") + failureText(failure), LogCategory::error);
                ExportReport outcome;
                outcome.failure = failureText(failure);
                return outcome;
            }
        });
    finishWhenWritten(*this, activity_, report, std::move(written));
}

void TelemetryExports::generateTLMXToLibrary(const LibraryFile& sourceFile, bool multiSession,
                                             std::function<void(const ExportReport&)> finished)
{
    const QFileInfo source(sourceFile.url);
    const std::optional<LogFormat> format = logFormatForExtension(source.suffix().toStdString());
    if (format != LogFormat::tlm && format != LogFormat::frsky) {
        consoleLogger_->log(QStringLiteral("TLMX generation only supported for .tlm and .csv files"),
                            LogCategory::error);
        return finished(ExportReport::nothingWritten(QStringLiteral("only TLM and FrSky logs are converted")));
    }
    if (refuseWhileBusy()) {
        return finished(ExportReport::nothingWritten(
            QStringLiteral("other work is still running; try again when it has finished")));
    }
    const QString folder = libraryTLMXFolder(sourceFile.url);
    const ExistingFileChoice choice = askAboutExistingFiles(
        activity_.applicationServices(), existingFiles(libraryConversionFiles(source, folder, multiSession)));
    if (choice == ExistingFileChoice::cancel) return finished(cancelledExport());
    activity_.setIsProcessing(true);
    LibraryConversion conversion;
    conversion.format = *format;
    conversion.source = source;
    conversion.folder = folder;
    conversion.keepEarlierFiles = choice == ExistingFileChoice::keepBoth;
    if (sourceFile.fileDate) conversion.sourceDate = Instant(sourceFile.fileDate->toMSecsSinceEpoch() / 1000.0);
    conversion.multiSession = multiSession;
    // The open log's own disabled sessions stay out; another log's enables
    // are not known here.
    conversion.isOpenLog = log_.selectedFileURL() && QFileInfo(*log_.selectedFileURL()) == source;
    conversion.configuration = configManager_ ? configManager_->frozenCopy() : std::make_shared<ConfigurationManager>();
    conversion.console = BridgeOutputLogger::create(consoleLogger_);
    deliverWhenFinished(this, runHandedOff([conversion = std::move(conversion)] { return convertIntoLibrary(conversion); }),
                        [this, finished = std::move(finished)](const ExportReport& report) {
                            activity_.setIsProcessing(false);
                            finished(report);
                        });
}

}  // namespace veltrana::app
