#include "CLI/FlightDetection.hpp"

#include "Analyzers/FlightDetectionReport.hpp"
#include "Analyzers/ProtocolFlightDetector.hpp"
#include "CLI/LogOpening.hpp"
#include "Parsers/LogIdentity.hpp"

#include <filesystem>

namespace veltrana::cli {
namespace {

// Holds the lines of the detection back until the per-log file has been
// written once for every session, then hands them on in their order with
// each session's store line where the one-by-one update printed it.
class DeferredDetectionLog final : public OutputLogger {
public:
    explicit DeferredDetectionLog(std::shared_ptr<OutputLogger> target) : target_(std::move(target)) {}

    bool wants(LogCategory category) const override { return target_->wants(category); }
    void log(std::string_view message, LogCategory category) override {
        if (target_->wants(category)) entries_.push_back({std::string(message), category, kNoVerdict});
    }
    void markVerdict(std::size_t verdictIndex) { entries_.push_back({{}, LogCategory::info, verdictIndex}); }

    template <typename ReportVerdict>
    void replay(const ReportVerdict& reportVerdict) {
        for (const Entry& entry : entries_) {
            if (entry.verdict == kNoVerdict) {
                target_->log(entry.message, entry.category);
            } else {
                reportVerdict(entry.verdict);
            }
        }
        entries_.clear();
    }

private:
    static constexpr std::size_t kNoVerdict = static_cast<std::size_t>(-1);
    struct Entry {
        std::string message;
        LogCategory category;
        std::size_t verdict;
    };
    std::shared_ptr<OutputLogger> target_;
    std::vector<Entry> entries_;
};

}  // namespace

PerLogFileFate settlePerLogFile(const std::string& logPath, const std::string& tcfPath, OutputLogger& output,
                                LogRecord record) {
    // A run that only reads the file leaves it as it was; one that stores
    // verdicts records the log now, with the one digest of the log it takes.
    const PerLogFileClaim claim = claimPerLogFile(logPath, tcfPath, record);
    if (claim.identity != LogIdentity::another) {
        if (claim.problem) output.log("Could not record the log in " + tcfPath + ": " + *claim.problem, LogCategory::warning);
        return PerLogFileFate::kept;
    }
    if (claim.problem) {
        output.log("Not storing flight verdicts in " + tcfPath + ": it describes another log and could not be set aside: " +
                       *claim.problem,
                   LogCategory::error);
        return PerLogFileFate::refused;
    }
    const std::filesystem::path folder = std::filesystem::path(tcfPath).parent_path();
    const std::string copy = (folder / claim.historyCopy.value_or("")).string();
    if (claim.restoredFrom) {
        // The log's own file, set aside while another log of its name had
        // the place, is back: its verdicts and trims apply again.
        output.log("Kept " + tcfPath + ", which described another log, as " + copy, LogCategory::info);
        output.log(ownSettingsRestoredLine(logPath, (folder / *claim.restoredFrom).string()), LogCategory::success);
        return PerLogFileFate::kept;
    }
    output.log(setAsideLine(logPath, claim), LogCategory::warning);
    output.log("Kept " + tcfPath + " as " + copy, LogCategory::info);
    return PerLogFileFate::setAside;
}

bool claimForVerdicts(const std::string& logPath, const std::string& tcfPath, OutputLogger& output) {
    const PerLogFileClaim claim = claimPerLogFile(logPath, tcfPath, LogRecord::update, AnotherLogsFile::leave);
    if (claim.identity == LogIdentity::another) {
        output.log("Not storing flight verdicts in " + tcfPath + ": it describes another log", LogCategory::error);
        return false;
    }
    if (claim.problem) output.log("Could not record the log in " + tcfPath + ": " + *claim.problem, LogCategory::warning);
    return true;
}

bool detectFlights(const TelemetryParserProtocol& log, const std::optional<std::string>& tcfPath,
                   const ConfigurationManager* manager, const std::shared_ptr<OutputLogger>& output,
                   bool explainMissingFile) {
    // Without any configuration the defaults of an empty one apply.
    const ConfigurationManager empty;
    const ConfigurationManager& configuration = manager ? *manager : empty;
    const double escMaxCurrent = configuration.getDefaultESCMaxCurrent();
    const std::optional<std::string> flyingStyle = configuration.getFlyingStyle();

    // With a per-log file the verdicts of all sessions are stored by one
    // read and one write of it; the lines wait for that write.
    std::shared_ptr<DeferredDetectionLog> deferred = tcfPath ? std::make_shared<DeferredDetectionLog>(output) : nullptr;
    const std::shared_ptr<OutputLogger> lines = deferred ? std::shared_ptr<OutputLogger>(deferred) : output;
    const ProtocolFlightDetector detector(lines);
    std::vector<FlightDetectionReport::SessionVerdict> verdicts;
    forEachSession(log, [&](const TelemetrySessionProtocol& session,
                            const SessionRecords& records) {
        FlightDetectionResult result =
            detector.analyzeSession(log, session, records, escMaxCurrent, configuration, flyingStyle);
        ProtocolFlightDetector::reportResults(result, *lines);
        if (deferred) {
            verdicts.push_back(FlightDetectionReport::SessionVerdict::of(result));
            deferred->markVerdict(verdicts.size() - 1);
        }
    });
    bool stored = true;
    if (deferred) {
        const FlightDetectionReport::StoreOutcome outcome =
            verdicts.empty() ? FlightDetectionReport::StoreOutcome{true, {}}
                             : FlightDetectionReport::storeVerdictsInTCF(*tcfPath, verdicts);
        deferred->replay([&](std::size_t index) { FlightDetectionReport::reportStored(verdicts[index], outcome, *output); });
        stored = outcome.stored;
    }
    if (!tcfPath && explainMissingFile) {
        output->log("Flight verdicts were not stored: this log has no per-log configuration file "
                    "(create it with --gen-tlm-config, e.g. together with --detect-flight)",
                    LogCategory::info);
    }
    return stored;
}

}  // namespace veltrana::cli
