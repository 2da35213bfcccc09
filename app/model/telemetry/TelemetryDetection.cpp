// Flight detection over every session of the open log, and its undoing.
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <chrono>

#include "Analyzers/FlightDetectionReport.hpp"
#include "Analyzers/FlightVerdict.hpp"
#include "Analyzers/ProtocolFlightDetector.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/Format.hpp"
#include "model/logging/BridgeOutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/PerLogFileProblem.hpp"
#include "model/telemetry/SessionTimeText.hpp"
#include "model/support/LocalPath.hpp"
#include "model/telemetry/TelemetryDetection.hpp"
#include "model/telemetry/TelemetryActivity.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/support/Elapsed.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/ThreadHandOff.hpp"

namespace veltrana::app {
namespace {

// Said wherever a run's verdicts arrive after another log was opened.
QString resultsOfAnotherLogText()
{
    return QStringLiteral("Flight detection results were not applied: the log changed while they were computed.");
}

using Clock = std::chrono::steady_clock;

// The line due before a detected time is written: one outside the file's
// range is limited to it, and one that is no number is dropped.
void announceDetectionTime(double seconds, int sessionNumber, const char* field, ConsoleLogger::Lines& lines)
{
    const SessionHundredths converted = sessionHundredthsFromSeconds(seconds);
    const QString prefix = QStringLiteral("Session %1: %2 ").arg(sessionNumber).arg(QLatin1String(field));
    if (!converted.value) {
        lines.push_back({prefix + QStringLiteral("is not a number; not written"), LogCategory::warning});
    } else if (converted.limited) {
        lines.push_back({prefix + QStringLiteral("lies outside the log's clock; limited to %1").arg(*converted.value),
                         LogCategory::warning});
    }
}

// Every session of the per-log file at `path` back to enabled, untrimmed
// and undetected; what the edit found wrong, nothing when it was written.
std::optional<QString> clearDetectionInFile(const std::string& path, const std::vector<int>& numbers)
{
    bool unusable = false;
    std::optional<std::string> unreadable;
    const JsonFileEditResult result = editPerLogFile(path, [&](JsonFileContent& content) {
        if (content.state == JsonFileState::missing || content.state == JsonFileState::unreadable ||
            content.state == JsonFileState::notJson) {
            unreadable = perLogFileProblem(content);
            return false;
        }
        auto control = content.root.find("sessionControl");
        if (content.state != JsonFileState::object || control == content.root.end() ||
            !control->is_object()) {
            unusable = true;
            return false;
        }
        for (int number : numbers) {
            const std::string key = std::to_string(number);
            auto existing = control->find(key);
            OrderedJson entry =
                existing != control->end() && existing->is_object() ? *existing : defaultSessionEntry();
            entry["flightDetection"] = "undefined";
            entry.erase("flights");
            entry["startTime"] = nullptr;
            entry["endTime"] = nullptr;
            entry["sessionEnable"] = true;
            (*control)[key] = std::move(entry);
        }
        return true;
    });
    if (unusable) return QStringLiteral("Failed to read TCF file");
    if (unreadable || result.failed()) {
        return QStringLiteral("Failed to clear flight detection: ") +
               QString::fromStdString(unreadable ? *unreadable : result.error);
    }
    return std::nullopt;
}

}  // namespace

std::optional<FlightDetectionResult> storedFlightVerdict(const ConfigurationManager& config, int sessionNumber)
{
    const std::string status = config.getFlightDetectionStatus(sessionNumber);
    FlightDetectionResult verdict;
    verdict.sessionNumber = sessionNumber;
    if (status == kFlightStatusCannotTell) {
        verdict.cannotTell = true;
        verdict.reason = kCannotTellReason;
        return verdict;
    }
    if (status == "false") return verdict;
    if (status != "true") return std::nullopt;
    verdict.flightDetected = true;
    for (const ConfigurationManager::SessionFlight& flight : config.getSessionFlights(sessionNumber)) {
        verdict.flightIntervals.push_back({flight.takeoff, flight.landing - flight.takeoff});
    }
    if (!verdict.flightIntervals.empty()) {
        verdict.firstTakeoffTime = verdict.flightIntervals.front().startTime;
        verdict.lastLandingTime = verdict.flightIntervals.back().endTime();
    }
    return verdict;
}

TelemetryDetection::TelemetryDetection(TelemetryActivity& activity, const TelemetryLog& log,
                                       TelemetrySettingsLevels& levels,
                                       const std::shared_ptr<ConsoleLogger>& consoleLogger,
                                       const std::shared_ptr<ConfigurationManager>& configManager)
    : activity_(activity),
      log_(log),
      levels_(levels),
      consoleLogger_(consoleLogger),
      configManager_(configManager)
{
}

void TelemetryDetection::clearResults()
{
    if (runCanceled_) *runCanceled_ = true;
    flightVerdicts_.clear();
    setBatteryHealthResults({});
}

void TelemetryDetection::detectFlights()
{
    if (activity_.isProcessing()) {
        consoleLogger_->log(QStringLiteral("Flight detection not started: another operation is still running."),
                            LogCategory::error);
        return;
    }
    if (!log_.isParsed() || !log_.parser()) {
        consoleLogger_->log(QStringLiteral("No file parsed. Please select a file first."), LogCategory::error);
        return;
    }
    if (!log_.selectedFileURL()) {
        consoleLogger_->log(QStringLiteral("No file selected"), LogCategory::error);
        return;
    }
    activity_.setIsProcessing(true);
    activity_.setProcessingProgress(0.0);
    activity_.setProcessingStatus(QStringLiteral("Analyzing sessions..."));
    consoleLogger_->log(QStringLiteral("\n=== Flight Detection Analysis ==="), LogCategory::info);

    // The detector is handed the settings as the levels resolve them; the
    // per-log file gets only the verdicts, after the edits asked before.
    const std::uint64_t generation = log_.logGeneration();
    const auto start = [this, generation] {
        if (log_.isCurrentLogGeneration(generation)) {
            runFlightDetection();
            return;
        }
        activity_.setProcessingProgress(1.0);
        activity_.setProcessingStatus(QString());
        activity_.setIsProcessing(false);
        consoleLogger_->log(resultsOfAnotherLogText(), LogCategory::warning);
    };
    if (!levels_.tcfFileURL()) {
        start();
        return;
    }
    levels_.perLogFileWrites().afterWrites(localPath(*levels_.tcfFileURL()), this, start);
}

namespace {

// The worker's run: every session judged in turn with its own ratings,
// then every verdict stored in the per-log file in one write.
std::vector<std::pair<int, FlightDetectionResult>> detectEverySession(
    const TelemetryParserProtocol& parser, const TelemetryLog::SessionList& sessions, const std::string& tcf,
    const std::map<int, TelemetrySettingsLevels::SessionRatingInputs>& ratings,
    const ConfigurationManager& configManager, const std::shared_ptr<BridgeOutputLogger>& bridge,
    const std::atomic<bool>& canceled, const std::function<void(int, const QString&)>& progress)
{
    const auto runStart = Clock::now();
    const ProtocolFlightDetector detector(bridge);
    std::vector<std::pair<int, FlightDetectionResult>> results;
    std::vector<FlightDetectionReport::SessionVerdict> verdicts;
    // Every verdict in one write of the per-log file: a write per
    // session rewrote the whole file each time, which on a log of a
    // thousand sessions took longer than the detection itself. The
    // file is replaced whole, so it is never left half written; a
    // run stopped (its log closed) or failing midway still stores
    // the verdicts it reached.
    const auto storeVerdicts = [&] {
        if (verdicts.empty() || !QFileInfo::exists(QFile::decodeName(tcf.c_str()))) return;
        const FlightDetectionReport::StoreOutcome outcome =
            FlightDetectionReport::storeVerdictsInTCF(tcf, verdicts);
        for (const FlightDetectionReport::SessionVerdict& verdict : verdicts)
            FlightDetectionReport::reportStored(verdict, outcome, *bridge);
    };
    try {
        for (std::size_t i = 0; i < sessions.size() && !canceled.load(std::memory_order_relaxed); ++i) {
            const auto sessionStart = Clock::now();
            const TelemetrySessionProtocol& session = *sessions[i];
            const int number = session.sessionNumber();
            const std::size_t recordCount = parser.getSessionRecords(number).size();
            const std::string status = "Analyzing session " + std::to_string(number) + " (" +
                                       std::to_string(recordCount) + " records)...";
            progress(static_cast<int>(i), QString::fromStdString(status));
            bridge->log(status, LogCategory::info);

            const auto analysisStart = Clock::now();
            const TelemetrySettingsLevels::SessionRatingInputs& rating = ratings.at(number);
            FlightDetectionResult result = detector.analyzeSession(
                parser, session, rating.escMaxCurrent,
                rating.detectionSettings ? *rating.detectionSettings : configManager, rating.flyingStyle);
            bridge->log(cformat("[PROFILE] Flight detection session %d: %.3fs for %zu records", number,
                                secondsSince(analysisStart), recordCount),
                        LogCategory::debug);
            ProtocolFlightDetector::reportResults(result, *bridge);
            verdicts.push_back(FlightDetectionReport::SessionVerdict::of(result));
            results.emplace_back(number, std::move(result));
            bridge->log(cformat("[PROFILE] Flight detection session %d total: %.3fs", number,
                                secondsSince(sessionStart)),
                        LogCategory::debug);
        }
    } catch (...) {
        storeVerdicts();
        throw;
    }
    storeVerdicts();
    bridge->log(cformat("[PROFILE] Total flight detection: %.3fs for %zu sessions", secondsSince(runStart),
                        sessions.size()),
                LogCategory::debug);
    return results;
}

}  // namespace

void TelemetryDetection::runFlightDetection()
{
    const QFileInfo logFile(*log_.selectedFileURL());
    const QString folder = log_.workingDirectory() ? *log_.workingDirectory() : logFile.absolutePath();
    const QString tcfPath = folder + QLatin1Char('/') + logFile.completeBaseName() + QStringLiteral(".json");

    // Each session is rated with its own model's ESC, flying style and,
    // where the log flies several models, thresholds.
    std::map<int, TelemetrySettingsLevels::SessionRatingInputs> ratings =
        levels_.sessionRatingInputs(log_.sessions());
    const std::uint64_t generation = log_.logGeneration();
    const int sessionCount = static_cast<int>(log_.sessions().size());

    // The parser owns the sessions and records: holding it keeps them alive
    // whatever happens to the open log meanwhile. Progress and verdicts come
    // to this thread in posted calls of their own, not through a future and
    // its watcher: the worker (below the window's priority) holds the
    // future's lock while it tells the watcher, the main thread then took
    // that lock to read the future, and on a busy machine it waited, still,
    // for as long as the worker waited for a core (65 ms seen).
    auto canceled = std::make_shared<std::atomic<bool>>(false);
    runCanceled_ = canceled;
    auto progress = [self = QPointer<TelemetryDetection>(this), generation, sessionCount,
                     lastPosted = std::optional<Clock::time_point>()](int value, const QString& text) mutable {
        // As often as a future's watcher passed it on.
        constexpr auto kProgressInterval = std::chrono::milliseconds(40);
        const Clock::time_point now = Clock::now();
        if (lastPosted && now - *lastPosted < kProgressInterval) return;
        lastPosted = now;
        postToMainThread([self, generation, sessionCount, value, text] {
            if (!self || !self->log_.isCurrentLogGeneration(generation)) return;
            if (sessionCount > 0) self->activity_.setProcessingProgress(static_cast<double>(value) / sessionCount);
            self->activity_.setProcessingStatus(text);
        });
    };
    runThenDeliver(
        this,
        [parser = log_.parser(), sessions = log_.sessions(), tcf = QFile::encodeName(tcfPath).toStdString(),
         ratings = std::move(ratings), configManager = configManager_,
         bridge = BridgeOutputLogger::create(consoleLogger_), canceled, progress = std::move(progress)] {
            // A run that fails hands back no verdicts; the verdicts it
            // reached before are in the per-log file.
            try {
                return detectEverySession(*parser, sessions, tcf, ratings, *configManager, bridge, *canceled,
                                          progress);
            } catch (...) {
                return FlightResultList{};
            }
        },
        [this, generation, tcfPath](FlightResultList results) {
            // The run ends once its results are in the manager, as it did
            // when they were read back on this thread.
            const auto finished = [this] {
                activity_.setProcessingProgress(1.0);
                activity_.setProcessingStatus(QString());
                activity_.setIsProcessing(false);
            };
            if (!log_.isCurrentLogGeneration(generation)) {
                finished();
                consoleLogger_->log(resultsOfAnotherLogText(), LogCategory::warning);
                return;
            }
            consoleLogger_->log(QStringLiteral("Flight detection complete."), LogCategory::success);
            applyFlightDetectionResults(std::move(results), tcfPath, finished);
        });
}

void TelemetryDetection::applyFlightDetectionResults(FlightResultList results, const QString& tcfPath,
                                                     std::function<void()> finished)
{
    if (!QFileInfo::exists(tcfPath)) {
        if (finished) finished();
        return;
    }
    // The detector wrote each session's verdict into the file, which the
    // manager then reads again: on a worker, since reading and decoding the
    // file of a long log held the window still for milliseconds. The pages'
    // maps of the verdicts are made there too.
    using Decoded = ConfigurationManager::DecodedConfiguration;
    struct ReadBack {
        std::optional<Decoded> decoded;
        std::shared_ptr<DetectedFlights> flights;
    };
    auto read = [path = QFile::encodeName(tcfPath).toStdString(),
                 flights = std::make_shared<DetectedFlights>(DetectedFlights{std::move(results), {}, {}})]() {
        for (const auto& [number, result] : flights->results) {
            if (result.batteryHealth) flights->battery.insert_or_assign(number, *result.batteryHealth);
            FlightDetectionResult verdict = result;
            verdict.batteryHealth.reset();
            flights->verdicts.insert_or_assign(number, std::move(verdict));
        }
        ReadBack back{std::nullopt, flights};
        try {
            back.decoded = ConfigurationManager::decodeConfigurationFile(path);
        } catch (const std::exception&) {
            // The manager keeps what it had; the edits below reload it again.
        }
        return back;
    };
    const std::uint64_t generation = log_.logGeneration();
    ++resultsBeingRead_;
    runThenDeliver(this, std::move(read), [this, generation, finished = std::move(finished)](ReadBack back) {
        --resultsBeingRead_;
        if (finished) finished();
        if (!log_.isCurrentLogGeneration(generation)) {
            consoleLogger_->log(resultsOfAnotherLogText(), LogCategory::warning);
            return;
        }
        if (back.decoded) configManager_->loadDecodedConfiguration(*back.decoded);
        editSessionsAfterDetection(std::move(back.flights));
    });
}

void TelemetryDetection::editSessionsAfterDetection(std::shared_ptr<DetectedFlights> flights)
{
    levels_.setTcfVersion(levels_.tcfVersion() + 1);

    // Every session's changes go into the file in one write: one write per
    // change kept the window still for seconds on a log of 300 sessions.
    std::vector<SessionControlEdit> edits;
    for (const auto& [number, result] : flights->results) {
        // A session the log cannot judge is neither disabled nor trimmed.
        if (result.cannotTell) continue;
        if (!result.flightDetected) {
            edits.push_back(sessionEnableEdit(number, false));
            continue;
        }
        // The time range is set as the session's own model asks.
        const std::optional<ResolvedFlightDetection> detection = levels_.sessionFlightDetection(number);
        const bool autoTime = detection ? detection->autoTimeEnabled : kAutoTimeRangeDefaults.enabled;
        const double padding = detection ? detection->autoTimePaddingSeconds : kAutoTimeRangeDefaults.paddingSeconds;
        if (!autoTime) continue;
        // A session the user disabled stays disabled: only times are set.
        // The line about a time limited to the file's range comes just
        // before the edit of that time, as it does edit by edit.
        const auto addTime = [&, number = number](const char* field, double seconds) {
            const SessionHundredths converted = sessionHundredthsFromSeconds(seconds);
            SessionControlEdit change;
            if (converted.value) change = sessionTimeEdit(number, QString::fromLatin1(field), *converted.value);
            change.sessionNumber = number;
            change.announce = [seconds, number, field](ConsoleLogger::Lines& lines) {
                announceDetectionTime(seconds, number, field, lines);
            };
            edits.push_back(std::move(change));
        };
        // The verdict's own flights, as the command line reports them: one
        // method's times alone could cut a flight another method saw. Any
        // padding stays inside the records: a trim past them names a start
        // or an end no page can show.
        const double first = std::max(result.firstRecordTime.value_or(0.0), 0.0);
        if (result.firstTakeoffTime) addTime("startTime", std::max(*result.firstTakeoffTime - padding, first));
        if (result.lastLandingTime) {
            const double landing = *result.lastLandingTime + padding;
            addTime("endTime", result.lastRecordTime ? std::min(landing, *result.lastRecordTime) : landing);
        }
    }
    // The battery results follow the edits' lines, as they always have.
    editSessionControls(std::move(edits),
                        [this, flights = std::move(flights)] { publishFlightDetectionBattery(*flights); });
}

void TelemetryDetection::publishFlightDetectionBattery(DetectedFlights& flights)
{
    flightVerdicts_ = std::move(flights.verdicts);
    // Published once, with each session's C-rate: every change of the
    // figures has the pages go over every session again.
    BatteryHealthMap battery = withCRateBySessionModel(flights.battery);
    if (assignIfChanged(batteryHealthResults_, std::move(battery))) emit batteryHealthResultsChanged();
    // The sessions are the same objects; their enables and times changed.
    emit sessionControlsChanged();
}

void TelemetryDetection::clearFlightDetection()
{
    if (activity_.isProcessing()) {
        consoleLogger_->log(QStringLiteral("Clearing not started: another operation is still running."),
                            LogCategory::error);
        return;
    }
    if (!log_.isParsed() || !log_.selectedFileURL()) {
        consoleLogger_->log(QStringLiteral("No file parsed."), LogCategory::error);
        return;
    }
    if (!levels_.tcfFileURL()) {
        consoleLogger_->log(QStringLiteral("No TCF file loaded."), LogCategory::error);
        return;
    }
    // Edits the user made before clicking land first: the clearing is the
    // last word on every session.
    levels_.perLogFileWrites().finishWrites();
    activity_.setIsProcessing(true);
    consoleLogger_->log(QStringLiteral("Clearing flight detection for all sessions..."), LogCategory::info);
    std::vector<int> numbers;
    numbers.reserve(log_.sessions().size());
    for (const TelemetrySessionProtocol* session : log_.sessions()) numbers.push_back(session->sessionNumber());

    // What the edit found wrong; nothing when the file was written.
    auto clear = [path = localPath(*levels_.tcfFileURL()), numbers]() -> std::optional<QString> {
        return clearDetectionInFile(path, numbers);
    };
    const std::uint64_t generation = log_.logGeneration();
    runThenDeliver(this, std::move(clear), [this, generation](const std::optional<QString>& failure) {
        activity_.setIsProcessing(false);
        if (!log_.isCurrentLogGeneration(generation)) {
            consoleLogger_->log(
                QStringLiteral("Clearing of flight detection not applied: the log changed meanwhile."),
                LogCategory::warning);
            return;
        }
        if (failure) {
            consoleLogger_->log(*failure, LogCategory::error);
            return;
        }
        consoleLogger_->log(QStringLiteral("Flight detection cleared for all sessions"), LogCategory::success);
        flightVerdicts_.clear();
        setBatteryHealthResults({});
        levels_.reloadConfigManagerFromTCF();
        levels_.setTcfVersion(levels_.tcfVersion() + 1);
    });
}

void TelemetryDetection::recalculateCRateForExistingResults(std::optional<std::int64_t> capacityMAh)
{
    if (batteryHealthResults_.empty()) return;
    BatteryHealthMap recalculated;
    for (const auto& [session, result] : batteryHealthResults_) {
        recalculated.emplace(session, result.withRecalculatedCRate(capacityMAh));
    }
    setBatteryHealthResults(recalculated);
}

void TelemetryDetection::recalculateCRateBySessionModel()
{
    if (batteryHealthResults_.empty()) return;
    setBatteryHealthResults(withCRateBySessionModel(batteryHealthResults_));
}

TelemetryDetection::BatteryHealthMap TelemetryDetection::withCRateBySessionModel(const BatteryHealthMap& figures) const
{
    BatteryHealthMap recalculated;
    for (const auto& [session, result] : figures) {
        const std::optional<ResolvedModelParameters> parameters = levels_.sessionModelParameters(session);
        const std::optional<std::int64_t> capacity =
            parameters && parameters->batteryCapacityMAh ? std::optional<std::int64_t>(*parameters->batteryCapacityMAh)
                                                         : std::nullopt;
        recalculated.emplace(session, result.withRecalculatedCRate(capacity));
    }
    return recalculated;
}

}  // namespace veltrana::app
