/*
 * Reads the selected log as a chain of short steps on the event loop, so that the window can
 * redraw in between. parseFile creates a ParseRun and queues the first step; runParseStep carries
 * out one step and queues the next, until finishParse ends the read after success, a failure or a
 * closed log. The early steps hand their results on through the ParseRun, and
 * publishParsedSessions then moves the reader and its sessions into the model, where the later
 * steps find them. parseRun_ marks the one read that is current, and a queued step belonging to
 * another run does nothing.
 */
#include "telemetry/TelemetryViewModel.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <exception>
#include <new>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "logging/BridgeOutputLogger.hpp"
#include "logging/ConsoleLogger.hpp"

namespace veltrana::app {

// One read in progress: what it was started for and what its steps hand on.
struct TelemetryViewModel::ParseRun {
    // Copied at the start, so the steps keep to one file whatever happens to the selection.
    QString path;
    // The value of logGeneration_ when the read began; a difference later means that the log was
    // closed or cleared.
    std::uint64_t generation = 0;
    QString format;  // "tlm", "csv" or "tlmx"
    // Filled by readLogFile for "tlm" and "tlmx", but for "csv" only in frSkyColumnsStep. It must
    // be set before sessionsStep, which dereferences it.
    std::shared_ptr<TelemetryParserProtocol> reader;
    // Held only for "csv", from readFileStep until the column step has built the adapter.
    std::unique_ptr<FrSkyParser> frSkyParser;
    // A copy of the mapping for the column step, because the original is moved into the parser.
    std::optional<FrSkyMappingConfig> frSkyMapping;
};

namespace {

// The numeric order is the order of execution, as runParseStep adds 1 to get the next step.
// parseStepCount has to stay last: it is 8 here, so the read ends after finalizeStep, which is 7.
enum ParseStep : int {
    loadConfigurationStep,
    detectFormatStep,
    readFileStep,
    frSkyColumnsStep,
    sessionsStep,
    indexStep,
    configurationStep,
    finalizeStep,
    parseStepCount
};

// The core parsers take std::string paths, so the name is converted to the encoding Qt uses for
// file names on this platform.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Goes by the file name alone, without looking at the content. Case is ignored, and a name with
// neither of the two endings counts as "tlm".
QString parseFormatOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    if (name.endsWith(QLatin1String(".tlmx"))) return QStringLiteral("tlmx");
    if (name.endsWith(QLatin1String(".csv"))) return QStringLiteral("csv");
    return QStringLiteral("tlm");
}

}  // namespace

// Returns before anything has been read; the result shows up later through the model's properties.
// The processing state set here is taken back by finishParse, so every path that ends a run has to
// go through it.
void TelemetryViewModel::parseFile()
{
    if (!selectedFileURL_) {
        consoleLogger_->log(QStringLiteral("No file selected"), LogCategory::error);
        return;
    }
    // Two reads would interleave their steps over one set of members.
    if (refuseWhileReading()) return;

    setIsProcessing(true);
    setProcessingProgress(0);
    setProcessingStatus(QStringLiteral("Parsing telemetry file..."));
    consoleLogger_->startBuffering();
    consoleLogger_->log(QStringLiteral("Parsing ") + QFileInfo(*selectedFileURL_).fileName() + QStringLiteral("..."),
                        LogCategory::info);

    auto run = std::make_shared<ParseRun>();
    run->path = *selectedFileURL_;
    run->generation = logGeneration_;
    parseRun_ = run;
    // The lambda shares ownership of the run, so its data outlives a reset of parseRun_ while a
    // step is queued. With this as context object, Qt drops the call if the model is destroyed
    // first.
    QTimer::singleShot(0, this, [this, run] { runParseStep(run, loadConfigurationStep); });
}

void TelemetryViewModel::runParseStep(const std::shared_ptr<ParseRun>& run, int step)
{
    // Leaves without calling finishParse, which would reset the progress display of whichever read
    // is current now.
    if (parseRun_ != run) return;
    // The log was closed or cleared between two steps: this read is over.
    if (!isCurrentLogGeneration(run->generation)) {
        // Ends without a failure text, so no error is shown and closeFile is not called for a log
        // that has already gone.
        finishParse(run, std::nullopt);
        return;
    }
    std::optional<QString> failure;
    // The steps report failure by throwing, and this is where it turns into text for finishParse.
    // bad_alloc is caught first because it is itself a std::exception and would otherwise show
    // only its generic message.
    try {
        performParseStep(*run, step);
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("The file is too large to load into memory.");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    int next = step + 1;
    // Only CSV logs have columns to process. After readFileStep (2) next is 3, which stays for
    // "csv" and becomes 4, sessionsStep, for the other formats.
    if (next == frSkyColumnsStep && run->format != QLatin1String("csv")) ++next;
    if (failure || next == parseStepCount) {
        finishParse(run, failure);
        return;
    }
    // The main thread draws between two steps.
    QTimer::singleShot(0, this, [this, run, next] { runParseStep(run, next); });
}

// Does the work of one step and lets exceptions through to runParseStep. Each case publishes its
// progress before working, so the status names the step that is under way while the window waits.
void TelemetryViewModel::performParseStep(ParseRun& run, int step)
{
    const auto publishStep = [this](double progress, const QString& status) {
        setProcessingProgress(progress);
        setProcessingStatus(status);
    };
    switch (step) {
    case loadConfigurationStep:
        publishStep(0, QStringLiteral("Loading configuration..."));
        // Comes before any reading, because the readers are given configManager_ when they are
        // created.
        loadConfigurations(run.path);
        break;
    case detectFormatStep:
        publishStep(0.1, QStringLiteral("Detecting file format..."));
        run.format = parseFormatOf(run.path);
        consoleLogger_->log(QStringLiteral("Parsing ") + run.format.toUpper() + QStringLiteral(" file..."),
                            LogCategory::info);
        break;
    case readFileStep:
        publishStep(0.15, QStringLiteral("Parsing ") + run.format.toUpper() + QStringLiteral(" data..."));
        readLogFile(run);
        break;
    case frSkyColumnsStep:
        publishStep(0.5, QStringLiteral("Processing CSV columns..."));
        // The mapping and the parser are both present here: this step runs only for "csv", where
        // readFrSkyLog has set them.
        captureFrSkyColumnMappings(run.path, *run.frSkyMapping);
        cleanupFrSkyMappingsAfterParsing();
        detectParsedFrSkyColumns(run.frSkyParser->sessions());
        run.reader = std::make_shared<FrSkyAdapter>(run.frSkyParser->sessions());
        // The parser may go only now, after the column detection and the adapter have both taken
        // its sessions.
        run.frSkyParser.reset();
        break;
    case sessionsStep:
        publishStep(0.6, QStringLiteral("Processing sessions..."));
        publishParsedSessions(run);
        break;
    case indexStep:
        publishStep(0.7, QStringLiteral("Building session index..."));
        buildSessionDataIndex();
        break;
    case configurationStep:
        publishStep(0.85, QStringLiteral("Creating configuration..."));
        prepareConfiguration(run);
        break;
    case finalizeStep:
        publishStep(0.95, QStringLiteral("Finalizing..."));
        consoleLogger_->log(QStringLiteral("File parsed and ready for export"), LogCategory::success);
        printSessionReport();
        break;
    default: break;
    }
}

// Leaves its result in run.reader, except for CSV, where readFrSkyLog fills frSkyParser and the
// column step makes the reader.
void TelemetryViewModel::readLogFile(ParseRun& run)
{
    // The readers write through the console's core logger, which reaches
    // only the log file; it lives as long as the console.
    const std::shared_ptr<OutputLogger> coreLogger(consoleLogger_, &consoleLogger_->getCoreLogger());
    if (run.format == QLatin1String("tlm")) {
        auto parser = std::make_shared<TLMParser>(coreLogger, configManager_);
        parser->parseFile(localPath(run.path));
        run.reader = std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::perSession);
    } else if (run.format == QLatin1String("tlmx")) {
        TLMXParser parser(coreLogger, configManager_);
        parser.parse(localPath(run.path));
        run.reader = std::make_shared<TLMXAdapter>(parser.takeSessions());
    } else {
        readFrSkyLog(run);
    }
}

// Looks for the column mapping beside the log, unless the working folder is a different one and
// has a mapping file of its own, which then wins. cleanPath keeps "/logs/" and "/logs" from
// counting as different folders.
void TelemetryViewModel::readFrSkyLog(ParseRun& run)
{
    const QString logFolder = QFileInfo(run.path).absolutePath();
    QString mappingFolder = logFolder;
    if (workingDirectory_ && QDir::cleanPath(*workingDirectory_) != QDir::cleanPath(logFolder) &&
        QFileInfo::exists(QDir(*workingDirectory_).filePath(QLatin1String(FrSkyMappingConfig::kFileName)))) {
        mappingFolder = *workingDirectory_;
    }
    FrSkyMappingConfig::Located mapping = FrSkyMappingConfig::loadDefault(localPath(mappingFolder));
    const QFileInfo mappingFile(QFile::decodeName(QByteArray::fromStdString(mapping.path)));
    consoleLogger_->log(QStringLiteral("Using FrSky mapping: ") + mappingFile.fileName() + QStringLiteral(" from ") +
                            mappingFile.absoluteDir().dirName(),
                        LogCategory::info);
    mapping.config.validate();

    // This shared pointer points at the core logger but counts as an owner of the console, so a
    // parser that keeps it also keeps the console alive.
    const std::shared_ptr<OutputLogger> coreLogger(consoleLogger_, &consoleLogger_->getCoreLogger());
    // The copy has to be taken before the next statement moves the configuration away.
    run.frSkyMapping = mapping.config;
    run.frSkyParser = std::make_unique<FrSkyParser>(coreLogger, std::move(mapping.config));
    run.frSkyParser->parse(localPath(run.path));
}

// Hands the reader over to the model. The sessions are plain pointers obtained from that reader,
// so it is stored along with them and stays when the run is released. isParsed turns true last,
// when parser and sessions are both in place; the index follows in the next step.
void TelemetryViewModel::publishParsedSessions(ParseRun& run)
{
    const TelemetryParserProtocol& reader = *run.reader;
    const std::vector<const TelemetrySessionProtocol*> readSessions = reader.sessions();
    consoleLogger_->log(QStringLiteral("Successfully parsed %1 session(s)").arg(readSessions.size()),
                        LogCategory::success);
    for (const TelemetrySessionProtocol* session : readSessions) {
        consoleLogger_->log(QStringLiteral("Session %1: ").arg(session->sessionNumber()) +
                                QString::fromStdString(session->modelName()),
                            LogCategory::info);
        consoleLogger_->log(
            QStringLiteral("  Records: %1").arg(reader.getSessionRecords(session->sessionNumber()).size()),
            LogCategory::info);
    }
    setParser(run.reader);
    setSessions(readSessions);
    setIsParsed(true);
}

// Puts the configuration levels in place and then loads the settings that are resolved through
// them. The user and model files are ensured before the log's own TCF, and the load calls at the
// end need all of them.
void TelemetryViewModel::prepareConfiguration(ParseRun& run)
{
    hierarchicalConfig_.setConsoleLogger(consoleLogger_);
    hierarchicalConfig_.setWorkingDirectoryURL(workingDirectory_);
    hierarchicalConfig_.ensureUCFExists();
    // The first session names the model for the whole log; a log without sessions uses "Unknown".
    hierarchicalConfig_.ensureMCFExists(sessions_.empty() ? QStringLiteral("Unknown")
                                                          : QString::fromStdString(sessions_.front()->modelName()));
    emit modelLevelChanged();
    followModelLevel();
    const bool created = createDefaultTCFIfNeeded(run.path);
    if (tcfFileURL_) {
        hierarchicalConfig_.setTcfURL(*tcfFileURL_);
        // Only a TCF created just now has its pilot sections marked as inherited; one that existed
        // before keeps them as they are.
        if (created) {
            hierarchicalConfig_.markPilotSectionsAsInherited(*tcfFileURL_, true);
            try {
                configManager_->loadConfiguration(localPath(*tcfFileURL_));
            } catch (const std::exception&) {
                // The settings below resolve through the levels all the same.
            }
        }
    }
    loadHierarchicalOutputSettings();
    loadHierarchicalGridConfig();
    loadHierarchicalGraphConfig();
    loadHierarchicalMapSettings();
    loadHierarchicalFlightDetection();
}

// Renders the session details through a bridge to the console, with the bridge's standard output
// turned off.
void TelemetryViewModel::printSessionReport()
{
    if (!parser_) return;
    std::shared_ptr<BridgeOutputLogger> bridge = BridgeOutputLogger::create(consoleLogger_);
    bridge->suppressStdout = true;
    TelemetryRenderer renderer(parser_, bridge, configManager_);
    renderer.printSessionDetails();
}

// Reached after success, after a failure and when the log was closed between steps; only a failure
// carries a text. The run is released first, so refuseWhileReading no longer blocks code that
// reacts to the changes below.
void TelemetryViewModel::finishParse(const std::shared_ptr<ParseRun>& run, const std::optional<QString>& failure)
{
    if (parseRun_ == run) parseRun_.reset();
    if (failure) {
        consoleLogger_->log(QStringLiteral("Parsing failed: ") + *failure, LogCategory::error);
        setErrorMessage(*failure);
        closeFile();
    }
    setIsProcessing(false);
    setProcessingProgress(0);
    setProcessingStatus(QString());
}

}  // namespace veltrana::app
