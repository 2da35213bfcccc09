// Converting the open log's sessions to GPX, KML or TLMX files, and library
// logs to TLMX files beside the model's telemetry.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <filesystem>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Generators/CSV/CSVGenerator.hpp"
#include "Core/Support/SessionFileName.hpp"
#include "Generators/Common/SessionExport.hpp"
#include "Generators/Common/TrimmedSessionParser.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/LogFormat.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/BridgeOutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/LocalPath.hpp"
#include "model/telemetry/TelemetryExports.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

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

// One session's file could not be written: a refusal for want of permission
// gets the hint of choosing another folder.
void logSessionWriteFailure(ConsoleLogger& console, const std::exception& failure)
{
    if (isPermissionFailure(failure)) {
        console.log(QStringLiteral("  Permission denied: ") + failureText(failure), LogCategory::error);
        console.log(QStringLiteral("  Try selecting a different output folder with write permissions."),
                    LogCategory::info);
    } else {
        console.log(QStringLiteral("  Export failed: ") + failureText(failure), LogCategory::error);
    }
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

// A reader of its own for a library log (TLM or FrSky); throws as the
// readers do.
std::shared_ptr<TelemetryParserProtocol> readLibraryLog(LogFormat format, const QString& url,
                                                        const std::shared_ptr<BridgeOutputLogger>& readerLog,
                                                        const std::shared_ptr<ConfigurationManager>& configManager)
{
    if (format == LogFormat::frsky) {
        FrSkyMappingConfig::Located mapping =
            FrSkyMappingConfig::loadDefault(localPath(QFileInfo(url).absolutePath()));
        mapping.config.validate();
        FrSkyParser frsky(readerLog, mapping.config);
        return std::make_shared<FrSkyAdapter>(frsky.parse(localPath(url)));
    }
    auto tlm = std::make_shared<TLMParser>(readerLog, configManager);
    tlm->parseFile(localPath(url));
    // Each writer passes over the records once: nothing worth keeping.
    return std::make_shared<TLMParserWrapper>(tlm, TLMParserWrapper::PayloadCaching::none);
}

}  // namespace

TelemetryExports::TelemetryExports(TelemetryViewModel& model)
    : model_(model), consoleLogger_(model.consoleLogger()), configManager_(model.configManager())
{
}

SessionExportRequest TelemetryExports::sessionExportRequest(
    const QString& inputPath, std::function<void(int, const std::exception&)> logFailure) const
{
    SessionExportRequest request;
    request.logPath = localPath(inputPath);
    request.folder = localPath(model_.outputDirectoryURL() ? *model_.outputDirectoryURL() : QFileInfo(inputPath).absolutePath());
    request.logFailure = std::move(logFailure);
    return request;
}

QString TelemetryExports::conversionOutputPath(const QString& inputPath, int sessionNumber) const
{
    return sessionOutputPath(inputPath, sessionNumber, outputFormatText(outputFormat_).toLower());
}

QString TelemetryExports::exportFolder() const
{
    if (model_.outputDirectoryURL()) return *model_.outputDirectoryURL();
    return model_.selectedFileURL() ? QFileInfo(*model_.selectedFileURL()).absolutePath() : QString();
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
    const QFileInfo input(inputPath);
    const QString folder = model_.outputDirectoryURL() ? *model_.outputDirectoryURL() : input.absolutePath();
    return QDir(folder).filePath(QString::fromStdString(
        sessionFileName(input.completeBaseName().toStdString(), sessionNumber, extension.toStdString())));
}

void TelemetryExports::exportSession(int sessionNumber, SessionExportFormat format)
{
    const quint64 report = beginExport();
    if (!model_.isParsed() || !model_.parser() || !model_.selectedFileURL()) {
        consoleLogger_->log(QStringLiteral("No file parsed. Please select a file first."), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no log is open")));
    }
    if (model_.isProcessing()) {
        consoleLogger_->log(QStringLiteral("Please wait until the current work has finished."), LogCategory::warning);
        return reportExport(report, ExportReport::nothingWritten(
                                        QStringLiteral("other work is still running; try again when it has finished")));
    }
    model_.setIsProcessing(true);
    const std::uint64_t generation = model_.logGeneration();
    QTimer::singleShot(0, this, [this, generation, report, sessionNumber, format, input = *model_.selectedFileURL(),
                                 parser = model_.parser()] {
        const auto finish = [this, report](const ExportReport& outcome) {
            reportExport(report, outcome);
            model_.setIsProcessing(false);
        };
        if (!model_.isCurrentLogGeneration(generation)) {
            consoleLogger_->log(QStringLiteral("Export failed: the log was closed before its files were written"),
                                LogCategory::error);
            return finish(ExportReport::nothingWritten(QStringLiteral("the log was closed before it was written")));
        }
        const TelemetrySessionProtocol* session = nullptr;
        for (const TelemetrySessionProtocol* candidate : parser->sessions()) {
            if (candidate->sessionNumber() == sessionNumber) session = candidate;
        }
        if (!session) {
            consoleLogger_->log(QStringLiteral("Export failed: the log has no session %1").arg(sessionNumber),
                                LogCategory::error);
            return finish(ExportReport::nothingWritten(QStringLiteral("the log has no session %1").arg(sessionNumber)));
        }
        const std::shared_ptr<BridgeOutputLogger> writerLog = BridgeOutputLogger::create(consoleLogger_);
        ExportReasonLogger reasonLog(*writerLog);
        std::optional<SessionFileFormat> trackFormat;
        switch (format) {
        case SessionExportFormat::gpx: trackFormat = SessionFileFormat::gpx; break;
        case SessionExportFormat::kml: trackFormat = SessionFileFormat::kml; break;
        case SessionExportFormat::tlmx: trackFormat = SessionFileFormat::tlmx; break;
        case SessionExportFormat::csv: break;
        }
        const QString extension =
            trackFormat ? QString::fromLatin1(sessionFileExtension(*trackFormat)) : QStringLiteral("csv");
        const QString outputPath = sessionOutputPath(input, sessionNumber, extension);
        ExportReport outcome;
        const SessionExportRequest request = sessionExportRequest(input, [&](int number, const std::exception& failure) {
            logSessionWriteFailure(*consoleLogger_, failure);
            outcome = ExportReport::nothingWritten(writeFailureReason(number, failure));
        });
        SessionFileOutcome file;
        if (trackFormat) {
            // What the pages show of a trimmed session is what is written.
            const auto trimmed = std::make_shared<TrimmedSessionParser>(parser, configManager_);
            file = exportSessionFile(*trimmed, *session, *trackFormat, localPath(outputPath), request, reasonLog);
        } else {
            file = writeSessionFile("CSV", sessionNumber, localPath(outputPath), [&] {
                // The CSV writer keeps to the session's time range itself.
                const auto configured = configManager_ ? configManager_->getCSVSummaryConfig() : std::nullopt;
                CSVGenerator::exportSession(parser, *session,
                                            configured ? *configured : CSVGenerator::defaultSummary(*parser, sessionNumber),
                                            configManager_, localPath(outputPath), reasonLog);
                return QFileInfo::exists(outputPath);
            }, request, reasonLog);
        }
        if (file.written) {
            outcome = ExportReport::written(outputPath);
        } else if (!file.failed) {
            outcome = ExportReport::nothingWritten(reasonLog.lastProblem().isEmpty()
                                                       ? QStringLiteral("session %1 has nothing to write").arg(sessionNumber)
                                                       : reasonLog.lastProblem());
        }
        finish(outcome);
    });
}

void TelemetryExports::processFile()
{
    const quint64 report = beginExport();
    if (!model_.isParsed()) {
        consoleLogger_->log(QStringLiteral("No file parsed. Please select a file first."), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no log is open")));
    }
    if (!model_.selectedFileURL()) {
        consoleLogger_->log(QStringLiteral("No file selected"), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no log is open")));
    }
    if (!model_.parser()) {
        consoleLogger_->log(QStringLiteral("Parser not available"), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("the log could not be read")));
    }
    model_.setIsProcessing(true);
    consoleLogger_->log(QStringLiteral("Generating ") + outputFormatText(outputFormat_) + QStringLiteral(" files..."),
                        LogCategory::info);
    // The export runs on this thread once the caller has returned, so the
    // start line and the busy flag show first. The parser it holds keeps the
    // sessions alive even if the log is closed meanwhile.
    const std::uint64_t generation = model_.logGeneration();
    QTimer::singleShot(0, this, [this, generation, report, input = *model_.selectedFileURL(), parser = model_.parser(),
                                 sessions = model_.sessions()] {
        ExportReport outcome;
        if (!model_.isCurrentLogGeneration(generation)) {
            consoleLogger_->log(QStringLiteral("Export failed: the log was closed before its files were written"),
                                LogCategory::error);
            outcome = ExportReport::nothingWritten(QStringLiteral("the log was closed before it was written"));
        } else {
            try {
                outcome = exportFiles(input, parser, sessions);
            } catch (const std::exception& failure) {
                consoleLogger_->log(QStringLiteral("Export failed: ") + failureText(failure), LogCategory::error);
                outcome.failure = failureText(failure);
            }
        }
        reportExport(report, outcome);
        model_.setIsProcessing(false);
    });
}

ExportReport TelemetryExports::exportFiles(const QString& inputPath,
                                             const std::shared_ptr<TelemetryParserProtocol>& parser,
                                             const SessionList& sessions)
{
    if (outputFormat_ == OutputFormat::none) {
        consoleLogger_->log(QStringLiteral("View-only mode: No output files generated"), LogCategory::info);
        consoleLogger_->log(QStringLiteral("Export complete!"), LogCategory::success);
        return ExportReport::nothingWritten(QStringLiteral("the output format is None (view only)"));
    }
    // The writers' own lines (a session without GPS fixes, say) reach the console.
    const std::shared_ptr<BridgeOutputLogger> writerLog = BridgeOutputLogger::create(consoleLogger_);
    ExportReasonLogger reasonLog(*writerLog);
    // Trimmed sessions are written as the pages show them.
    const auto trimmed = std::make_shared<TrimmedSessionParser>(parser, configManager_);
    ExportReport report;
    QStringList problems;
    SessionExportRequest request = sessionExportRequest(inputPath, [&](int number, const std::exception& failure) {
        logSessionWriteFailure(*consoleLogger_, failure);
        problems << writeFailureReason(number, failure);
    });
    request.formats = {sessionFileFormat(outputFormat_)};
    request.enables = configManager_.get();
    request.fileDone = [&](const SessionFileOutcome& file) {
        // A session without GPS fixes gives no track file; its writer said so.
        if (file.written) {
            report.writtenPaths << conversionOutputPath(inputPath, file.sessionNumber);
        } else if (!file.failed) {
            problems << reasonLog.lastProblem();
        }
    };
    const bool anyEnabled = exportSessions(*trimmed, sessions, request, reasonLog).anyEnabled;
    consoleLogger_->log(QStringLiteral("Export complete!"), LogCategory::success);
    if (!anyEnabled) problems << QStringLiteral("no session is enabled for output");
    problems.removeAll(QString());
    report.failure = problems.join(QStringLiteral("; "));
    return report;
}

int TelemetryExports::generateTLMXToLibrary(const LibraryFile& sourceFile, bool multiSession)
{
    const QFileInfo source(sourceFile.url);
    const std::optional<LogFormat> format = logFormatForExtension(source.suffix().toStdString());
    if (format != LogFormat::tlm && format != LogFormat::frsky) {
        consoleLogger_->log(QStringLiteral("TLMX generation only supported for .tlm and .csv files"),
                            LogCategory::error);
        return 0;
    }
    const QString folder = libraryTLMXFolder(sourceFile.url);
    try {
        std::filesystem::create_directories(localPath(folder));
    } catch (const std::exception& failure) {
        consoleLogger_->log(QStringLiteral("Failed to create TLMX directory: ") + failureText(failure),
                            LogCategory::error);
        return 0;
    }

    // A reader of its own: the open log, if any, is not touched.
    const std::shared_ptr<BridgeOutputLogger> readerLog = BridgeOutputLogger::create(consoleLogger_);
    std::shared_ptr<TelemetryParserProtocol> reader;
    try {
        reader = readLibraryLog(*format, sourceFile.url, readerLog, configManager_);
    } catch (const std::exception& failure) {
        consoleLogger_->log(QStringLiteral("Failed to parse ") + source.fileName() + QStringLiteral(": ") +
                                failureText(failure),
                            LogCategory::error);
        return 0;
    }

    std::optional<Instant> sourceDate;
    if (sourceFile.fileDate) sourceDate = Instant(sourceFile.fileDate->toMSecsSinceEpoch() / 1000.0);
    const std::string sourceName = source.fileName().toStdString();
    const QString base = source.completeBaseName();
    // Writes one file; whether it was written.
    auto generate = [&](const QString& fileName, const std::optional<std::vector<int>>& sessionNumbers) {
        try {
            TLMXGenerator::generateTLMX(*reader, sourceName, sourceDate, sessionNumbers,
                                        localPath(QDir(folder).filePath(fileName)));
            return true;
        } catch (const std::exception& failure) {
            consoleLogger_->log(QStringLiteral("Failed to generate ") + fileName + QStringLiteral(": ") +
                                    failureText(failure),
                                LogCategory::error);
            return false;
        }
    };

    int written = 0;
    if (multiSession) {
        const QString fileName = base + QStringLiteral(".tlmx");
        if (generate(fileName, std::nullopt)) {
            consoleLogger_->log(QStringLiteral("Generated multi-session: ") + fileName, LogCategory::success);
            written = 1;
        }
    } else {
        // The open log's own disabled sessions stay out; another log's
        // enables are not known here.
        const bool isOpenLog = model_.selectedFileURL() && QFileInfo(*model_.selectedFileURL()) == source;
        for (const TelemetrySessionProtocol* session : reader->sessions()) {
            const int number = session->sessionNumber();
            if (isOpenLog && !configManager_->isSessionEnabled(number)) {
                consoleLogger_->log(QStringLiteral("Skipping session %1 (disabled)").arg(number), LogCategory::info);
                continue;
            }
            const QString fileName = QString::fromStdString(sessionFileName(base.toStdString(), number, "tlmx"));
            if (generate(fileName, std::vector<int>{number})) {
                consoleLogger_->log(QStringLiteral("Generated: ") + fileName, LogCategory::success);
                ++written;
            }
        }
    }
    if (written > 0) {
        consoleLogger_->log(QStringLiteral("TLMX generation complete: %1 file(s)").arg(written), LogCategory::success);
    }
    return written;
}

}  // namespace veltrana::app
