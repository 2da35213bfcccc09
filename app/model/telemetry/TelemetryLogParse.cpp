#include "model/telemetry/TelemetryActivity.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/telemetry/TelemetrySettingsPages.hpp"
#include "model/telemetry/TelemetryDetection.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DomainError.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/LogFormat.hpp"
#include "Parsers/LogIdentity.hpp"
#include "Core/Support/NoSessionSentence.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "model/logging/BridgeOutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/FreedPages.hpp"
#include "model/support/LocalPath.hpp"
#include "model/support/LogReaders.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/ThreadHandOff.hpp"

namespace veltrana::app {

// One read in progress: what it was started for and what its steps hand on.
struct TelemetryLog::ParseRun {
    QString path;
    std::uint64_t generation = 0;
    LogFormat format = LogFormat::tlm;
    std::shared_ptr<TelemetryParserProtocol> reader;
    // What the reader left out, for the page's line.
    ReadDamage damage;
    std::unique_ptr<FrSkyParser> frSkyParser;
    std::optional<FrSkyMappingConfig> frSkyMapping;
    // The index step's result, until the main thread has taken it over.
    std::shared_ptr<IndexedSessionData> indexed;
    // Whether the per-log file describes this log, settled on a worker:
    // deciding reads as many of the log's bytes as the file records.
    std::optional<PerLogFileClaim> perLogClaim;
    // The per-log file as the worker read it after the claim.
    std::shared_ptr<const TelemetrySettingsLevels::PerLogFileRead> perLogRead;
    // A log without a per-log file gets one, which records the log's
    // identity: a digest of every byte, taken on a worker here, since on
    // the main thread it held the window still for as long as reading
    // the log took.
    std::optional<OrderedJson> identity;
    // A first open's digest runs beside the read and the index instead of
    // before them (on two cores it held the read up by a tenth of a second
    // on a 100 MB log, one core idle); the index step takes its result.
    // The digest's end is told through a lock and a condition of our own:
    // the order Qt's pool and futures keep lives inside the system's Qt
    // library, where ThreadSanitizer cannot see it.
    struct PendingIdentity {
        std::mutex mutex;
        std::condition_variable finishedChanged;
        bool finished = false;
        std::optional<OrderedJson> identity;
        std::exception_ptr failure;

        void waitUntilFinished()
        {
            std::unique_lock lock(mutex);
            finishedChanged.wait(lock, [this] { return finished; });
        }
    };
    std::shared_ptr<PendingIdentity> pendingIdentity;
};

namespace {

enum ParseStep : int {
    claimPerLogFileStep,
    loadConfigurationStep,
    detectFormatStep,
    readFileStep,
    frSkyColumnsStep,
    sessionsStep,
    indexStep,
    indexInstallStep,
    configurationStep,
    configurationLevelsStep,
    finalizeStep,
    parseStepCount
};

// "TLM", "CSV" or "TLMX": how the progress and the console name the format.
QString formatWord(LogFormat format)
{
    return QString::fromLatin1(logFormatExtension(format)).toUpper();
}

// A step's work as the read reports it: nothing, or the text of its failure.
std::optional<QString> failureOf(const std::function<void()>& work)
{
    try {
        if (work) work();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("The file is too large to load into memory.");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// A first open's digest of the log, on a worker of its own; the run is
// TelemetryLog's, so these are templates the read's steps call with it.
// It runs on awaitedPool(), not backgroundPool(): the index step waits for
// it on a backgroundPool() thread, and with one processor that pool's only
// thread would wait for good for a task queued behind itself. Not on Qt's
// global pool either: there it ran at the window's priority beside the
// window's paints, whose fills Qt hands to that pool, and on two busy cores
// the main thread waited a tenth of a second for a core behind it.
template <class Run>
void startIdentityDigest(Run& run)
{
    auto pending = std::make_shared<typename Run::PendingIdentity>();
    run.pendingIdentity = pending;
    startAwaitedInBackground([pending, logPath = localPath(run.path)] {
        std::optional<OrderedJson> identity;
        std::exception_ptr failure;
        try {
            identity = logIdentityRecord(logPath);
        } catch (const FileSystemError&) {
            // Unreadable now: the read says why, and the next opening records it.
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(pending->mutex);
            pending->identity = std::move(identity);
            pending->failure = std::move(failure);
            pending->finished = true;
        }
        pending->finishedChanged.notify_all();
    });
}

// The digest's result into the run, once it is done; its failure (other
// than an unreadable log) is the read's, as when it ran before the read.
template <class Run>
void takeIdentityDigest(Run& run)
{
    const auto pending = std::exchange(run.pendingIdentity, nullptr);
    if (!pending) return;
    const std::lock_guard lock(pending->mutex);
    if (pending->failure) std::rethrow_exception(pending->failure);
    run.identity = std::move(pending->identity);
}

}  // namespace

void TelemetryLog::parseFile()
{
    if (!selectedFileURL_) {
        consoleLogger_->log(QStringLiteral("No file selected"), LogCategory::error);
        return;
    }
    // Two reads would interleave their steps over one set of members.
    if (refuseWhileReading()) return;

    activity_.setIsProcessing(true);
    activity_.setProcessingProgress(0);
    activity_.setProcessingStatus(QStringLiteral("Parsing telemetry file..."));
    consoleLogger_->startBuffering();
    consoleLogger_->log(QStringLiteral("Parsing ") + QFileInfo(*selectedFileURL_).fileName() + QStringLiteral("..."),
                        LogCategory::info);

    auto run = std::make_shared<ParseRun>();
    run->path = *selectedFileURL_;
    run->generation = logGeneration_;
    parseRun_ = run;
    // The per-log file is read once the edits still queued for it (the
    // selection saved as the log was closed or reloaded) have landed.
    const auto start = [this, run] {
        const auto claim = [this, run] { runParseStep(run, claimPerLogFileStep); };
        const std::optional<QString> perLogPath = levels_.perLogFilePathFor(run->path);
        if (!perLogPath) return claim();
        levels_.perLogFileWrites().afterWrites(localPath(*perLogPath), this, claim);
    };
    if (releasing_ && !releasing_->isFinished()) {
        // Reading while a worker frees the previous log held the window up
        // on the allocator; the freeing (a tenth of a second on a 100 MB
        // log) comes first.
        (void)releasing_->then(this, handedOff(start));
    } else {
        QTimer::singleShot(0, this, start);
    }
}

void TelemetryLog::runParseStep(const std::shared_ptr<ParseRun>& run, int step)
{
    if (parseRun_ != run) return;
    // The log was closed or cleared between two steps: this read is over.
    if (!isCurrentLogGeneration(run->generation)) {
        finishParse(run, std::nullopt);
        return;
    }
    StepWork work;
    std::optional<QString> failure = failureOf([&] { work = performParseStep(*run, step); });
    if (!failure && !work.turns.empty()) {
        runStepTurns(run, step, std::make_shared<std::vector<std::function<void()>>>(std::move(work.turns)), 0);
        return;
    }
    if (failure || !work.background) {
        if (!failure) failure = failureOf(work.afterwards);
        continueParse(run, step, failure);
        return;
    }
    // The main thread stays free while the long part runs; the run and
    // what the work captured keep everything it reads alive, and its result
    // is taken only while this read is still the model's current one.
    runThenDeliver(
        this, [run, background = std::move(work.background)] { return failureOf(background); },
        [this, run, step, afterwards = std::move(work.afterwards)](std::optional<QString> failure) {
            if (parseRun_ != run) return;
            if (!isCurrentLogGeneration(run->generation)) {
                finishParse(run, std::nullopt);
                return;
            }
            if (!failure) failure = failureOf(afterwards);
            continueParse(run, step, failure);
        });
}

void TelemetryLog::runStepTurns(const std::shared_ptr<ParseRun>& run, int step,
                                      const std::shared_ptr<std::vector<std::function<void()>>>& turns,
                                      std::size_t turn)
{
    QTimer::singleShot(0, this, [this, run, step, turns, turn] {
        if (parseRun_ != run) return;
        if (!isCurrentLogGeneration(run->generation)) {
            finishParse(run, std::nullopt);
            return;
        }
        const std::optional<QString> failure = failureOf((*turns)[turn]);
        if (failure || turn + 1 == turns->size()) {
            continueParse(run, step, failure);
            return;
        }
        runStepTurns(run, step, turns, turn + 1);
    });
}

void TelemetryLog::continueParse(const std::shared_ptr<ParseRun>& run, int step,
                                       const std::optional<QString>& failure)
{
    int next = step + 1;
    if (next == frSkyColumnsStep && run->format != LogFormat::frsky) ++next;
    if (failure || next == parseStepCount) {
        finishParse(run, failure);
        return;
    }
    // The main thread draws between two steps.
    QTimer::singleShot(0, this, [this, run, next] { runParseStep(run, next); });
}

// Kept whole: the parse's steps as one table, a case each in the order they run.
TelemetryLog::StepWork TelemetryLog::performParseStep(ParseRun& run, int step)
{
    const auto publishStep = [this](double progress, const QString& status) {
        activity_.setProcessingProgress(progress);
        activity_.setProcessingStatus(status);
    };
    switch (step) {
    case claimPerLogFileStep: {
        publishStep(0, QStringLiteral("Loading configuration..."));
        const std::optional<QString> perLogPath = levels_.perLogFilePathFor(run.path);
        if (!perLogPath) break;
        // The identity is wanted where a per-log file is to be created:
        // none is there, or another log's was set aside
        // and History held none of this log's.
        const auto digest = [&run](const std::string& logPath) {
            try {
                run.identity = logIdentityRecord(logPath);
            } catch (const FileSystemError&) {
                // Unreadable now: the read says why, and the next opening records it.
            }
        };
        if (!QFileInfo::exists(*perLogPath)) {
            startIdentityDigest(run);
            break;
        }
        return {[&run, digest, logPath = localPath(run.path), perLogPath = *perLogPath,
                 parsedFiles = levels_.hierarchicalConfig().parsedFiles()] {
                    run.perLogClaim = claimPerLogFile(logPath, localPath(perLogPath));
                    if (run.perLogClaim->startsAfresh()) {
                        digest(logPath);
                    } else {
                        run.perLogRead = TelemetrySettingsLevels::readPerLogFile(perLogPath);
                        parsedFiles->document(localPath(perLogPath));
                    }
                },
                {}};
    }
    case loadConfigurationStep:
        return {{}, {}, levels_.configurationLoadTurns(run.path, run.perLogClaim, std::move(run.perLogRead))};
    case detectFormatStep:
        publishStep(0.1, QStringLiteral("Detecting file format..."));
        run.format = logFormatForPath(localPath(run.path));
        consoleLogger_->log(QStringLiteral("Parsing ") + formatWord(run.format) + QStringLiteral(" file..."),
                            LogCategory::info);
        break;
    case readFileStep:
        publishStep(0.15, QStringLiteral("Parsing ") + formatWord(run.format) + QStringLiteral(" data..."));
        return readLogFile(run);
    case frSkyColumnsStep:
        publishStep(0.5, QStringLiteral("Processing CSV columns..."));
        pageSettings_.captureFrSkyColumnMappings(run.path, *run.frSkyMapping);
        pageSettings_.cleanupFrSkyMappingsAfterParsing();
        pageSettings_.detectParsedFrSkyColumns(run.frSkyParser->sessions());
        run.damage = readDamageOf(*run.frSkyParser);
        run.reader = frSkyReaderOf(run.frSkyParser->sessions());
        run.frSkyParser.reset();
        break;
    case sessionsStep:
        publishStep(0.6, QStringLiteral("Processing sessions..."));
        publishParsedSessions(run);
        break;
    case indexStep:
        publishStep(0.7, QStringLiteral("Building session index..."));
        return indexSessionData(parseRun_);
    case indexInstallStep:
        if (!run.indexed) break;
        return {{}, {}, sessionDataInstallTurns(std::exchange(run.indexed, nullptr))};
    case configurationStep:
        publishStep(0.85, QStringLiteral("Creating configuration..."));
        return prepareConfiguration(run);
    case configurationLevelsStep:
        // Resolving the settings through the levels reads and writes files,
        // and each section's pages follow it: on a busy machine even two
        // sections at once kept the window still too long, so a section
        // takes a turn of its own.
        return {{},
                {},
                {[this] { levels_.loadHierarchicalOutputSettings(); },
                 [this] { pageSettings_.loadHierarchicalGridConfig(); },
                 [this] { pageSettings_.loadHierarchicalGraphConfig(); },
                 [this] { pageSettings_.loadHierarchicalMapSettings(); },
                 [this] { levels_.loadHierarchicalFlightDetection(); }}};
    case finalizeStep:
        publishStep(0.95, QStringLiteral("Finalizing..."));
        if (!sessions_.empty()) consoleLogger_->log(QStringLiteral("File parsed and ready for export"), LogCategory::success);
        detection_.restoreBatteryFiguresOfDetectedFlights();
        return printSessionReport();
    default: break;
    }
    return {};
}

TelemetryLog::StepWork TelemetryLog::readLogFile(ParseRun& run)
{
    if (run.format == LogFormat::frsky) return readFrSkyLog(run);
    // The readers' lines reach the log file, through the console's core
    // logger on the main thread; their warnings the console as well.
    const std::shared_ptr<OutputLogger> fileLogger = BridgeOutputLogger::createForReader(consoleLogger_);
    const std::string path = localPath(run.path);
    const LogFormat format = run.format;
    // The pages come back to a session's records again and again.
    return {[&run, format, fileLogger, path, configManager = configManager_] {
                LogReaderOptions options;
                options.output = fileLogger;
                options.configuration = configManager;
                options.payloads = TLMParserWrapper::PayloadCaching::perSession;
                run.reader = readLog(format, path, options, &run.damage);
                // What the reading freed (its lists' earlier, smaller
                // blocks) goes back before the index takes more.
                returnFreedPages();
            },
            {}};
}

TelemetryLog::StepWork TelemetryLog::readFrSkyLog(ParseRun& run)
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

    run.frSkyMapping = mapping.config;
    run.frSkyParser =
        std::make_unique<FrSkyParser>(BridgeOutputLogger::createForReader(consoleLogger_), std::move(mapping.config));
    return {[parser = run.frSkyParser.get(), path = localPath(run.path)] { parser->parse(path); }, {}};
}

void TelemetryLog::publishParsedSessions(ParseRun& run)
{
    const TelemetryParserProtocol& reader = *run.reader;
    std::vector<const TelemetrySessionProtocol*> readSessions = reader.sessions();
    if (readSessions.empty()) {
        consoleLogger_->log(QString::fromStdString(noSessionSentence(QFileInfo(run.path).fileName().toStdString())),
                            LogCategory::warning);
    } else {
        consoleLogger_->log(QStringLiteral("Successfully parsed %1 session(s)").arg(readSessions.size()),
                            LogCategory::success);
    }
    // Two lines a session, up to kListedSessions; the rest in one line.
    std::size_t listed = 0;
    std::size_t restRecords = 0;
    for (const TelemetrySessionProtocol* session : readSessions) {
        const std::size_t records = reader.getSessionRecords(session->sessionNumber()).size();
        if (listed == kListedSessions) {
            restRecords += records;
            continue;
        }
        ++listed;
        consoleLogger_->log(QStringLiteral("Session %1: ").arg(session->sessionNumber()) +
                                QString::fromStdString(session->modelName()),
                            LogCategory::info);
        consoleLogger_->log(QStringLiteral("  Records: %1").arg(records), LogCategory::info);
    }
    if (listed < readSessions.size()) {
        consoleLogger_->log(QStringLiteral("Sessions %1 to %2: %3 record(s)")
                                .arg(readSessions[listed]->sessionNumber())
                                .arg(readSessions.back()->sessionNumber())
                                .arg(restRecords),
                            LogCategory::info);
    }
    setParser(run.reader);
    setReadDamage(run.damage);
    setSessions(std::move(readSessions));
    setIsParsed(true);
}

TelemetryLog::StepWork TelemetryLog::indexSessionData(const std::shared_ptr<ParseRun>& run)
{
    if (!parser_) return {};
    // Filled by the worker, taken over by the main thread once it is done.
    auto built = std::make_shared<IndexedSessionData>();
    auto background = [built, sessions = sessions_, reader = std::shared_ptr<const TelemetryParserProtocol>(parser_),
                       configManager = configManager_, userNames = pageSettings_.resolvedUserNames(),
                       bridge = BridgeOutputLogger::create(consoleLogger_), shown = cachedSessionSummaries_]() mutable {
        const SessionSummaryInputs inputs{sessions, reader.get(), configManager.get(), &userNames};
        *built = indexSessionRecords(inputs, *bridge);
        // A reload's summaries usually equal those it keeps on show.
        compareWithShownSummaries(*built, shown);
        shown.reset();
        returnFreedPages();
    };
    // Taken over in the next step, a part per turn of the event loop. The
    // digest started with the read is done by then, or waited for here, on
    // the worker.
    return {[background = std::move(background), digest = run->pendingIdentity]() mutable {
                background();
                if (digest) digest->waitUntilFinished();
            },
            [this, built, run] {
                takeIdentityDigest(*run);
                if (parser_ == run->reader) run->indexed = built;
            }};
}

TelemetryLog::StepWork TelemetryLog::prepareConfiguration(ParseRun& run)
{
    levels_.hierarchicalConfig().setConsoleLogger(consoleLogger_);
    levels_.hierarchicalConfig().setWorkingDirectoryURL(workingDirectory_);
    // The files a first open creates are written by a worker: each write
    // waits for the disk, which took a few hundred milliseconds on a busy
    // one. What they hold is decided here, and what became of them is said
    // afterwards, in the order the steps always said it.
    auto files = std::make_shared<TelemetrySettingsLevels::ConfigurationFiles>();
    // The model level is the shown session's model's (the session restored
    // from the per-log file, else the first).
    for (HierarchicalConfigManager::MissingLevelFile& level : levels_.hierarchicalConfig().missingLevelFiles(levels_.shownSessionModel())) {
        files->levels.push_back({level.location, AtomicFileWriter::jsonText(level.content), false, std::nullopt});
    }
    files->logIdentity = std::move(run.identity);
    // A file that holds no session gets no per-log file.
    if (!sessions_.empty()) levels_.planDefaultTCF(run.path, pageSettings_.frSkyAllColumns(), *files);

    TelemetrySettingsLevels::ConfigurationFileWriter writer = levels_.configurationFileWriter();
    if (!writer) {
        writer = [](const QString& location, const std::string& text, bool perLogFile) {
            AtomicFileWriter::write(localPath(location), text,
                                    perLogFile ? AtomicFileWriter::Links::writeThrough
                                               : AtomicFileWriter::Links::replace);
        };
    }
    auto background = [files, writer = std::move(writer), parsedFiles = levels_.hierarchicalConfig().parsedFiles()] {
        const auto write = [&writer](TelemetrySettingsLevels::ConfigurationFiles::File& file) {
            try {
                writer(file.location, file.text, file.perLogFile);
            } catch (const std::exception& error) {
                file.failure = QString::fromUtf8(error.what());
            }
        };
        for (TelemetrySettingsLevels::ConfigurationFiles::File& level : files->levels) {
            // A settings save may have created it meanwhile: what it holds stays.
            if (!QFileInfo::exists(level.location)) write(level);
        }
        if (!files->perLog) return;
        try {
            if (files->composePerLog) files->perLog->text = files->composePerLog();
        } catch (const std::exception& error) {
            files->perLog->failure = QString::fromUtf8(error.what());
            return;
        }
        write(*files->perLog);
        if (files->perLog->failure) return;
        files->perLogRead = TelemetrySettingsLevels::readPerLogFile(files->perLog->location);
        parsedFiles->document(localPath(files->perLog->location));
    };
    // Runs only while this read is the model's current one.
    return {std::move(background), [this, files] {
                for (const TelemetrySettingsLevels::ConfigurationFiles::File& level : files->levels) {
                    if (level.failure) levels_.hierarchicalConfig().reportFailedWrite(level.location, *level.failure);
                }
                emit levels_.modelLevelChanged();
                levels_.followModelLevel();
                levels_.installDefaultTCF(*files);
                if (levels_.tcfFileURL()) levels_.hierarchicalConfig().setTcfURL(*levels_.tcfFileURL());
            }};
}

TelemetryLog::StepWork TelemetryLog::printSessionReport()
{
    if (!parser_) return {};
    std::shared_ptr<BridgeOutputLogger> bridge = BridgeOutputLogger::create(consoleLogger_);
    bridge->suppressStdout = true;
    // Its sessions are rendered on as many threads as the command line's
    // report takes: the bridge is handed every line on its own, in session
    // order, whichever thread writes it, and queues them to the console in
    // that order, so the console reads as when one thread wrote them all.
    return {[bridge, reader = std::shared_ptr<const TelemetryParserProtocol>(parser_), configManager = configManager_] {
                TelemetryRenderer renderer(reader, bridge, configManager);
                renderer.printSessionDetails(TelemetryRenderer::defaultWorkers());
                returnFreedPages();
            },
            {}};
}

void TelemetryLog::finishParse(const std::shared_ptr<ParseRun>& run, const std::optional<QString>& failure)
{
    if (parseRun_ == run) parseRun_.reset();
    if (failure) {
        consoleLogger_->log(QStringLiteral("Parsing failed: ") + *failure, LogCategory::error);
        // The alert names the file: after an import of several, or a click
        // in a long list, "the file is empty" alone says not which.
        const QString name = selectedFileURL_ ? QFileInfo(*selectedFileURL_).fileName() : QString();
        activity_.setErrorMessage(name.isEmpty() || failure->contains(name)
                            ? *failure
                            : QStringLiteral("\u201C") + name + QStringLiteral("\u201D could not be read: ") + *failure);
        closeFile();
    }
    activity_.setIsProcessing(false);
    activity_.setProcessingProgress(0);
    activity_.setProcessingStatus(QString());
}

}  // namespace veltrana::app
