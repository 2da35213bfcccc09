// The report written by worker threads must be the report one thread
// writes, byte for byte, on standard output and in the log file alike:
// sessions of every length, one that fails, long ones made side by side.
#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "support/RecordingLogger.hpp"
#include "support/SynthPayloads.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using veltrana::test::reportESC, veltrana::test::reportFix, veltrana::test::synthRecord,
    veltrana::test::reportStatus;

namespace {

// The record time at which the failing reader below throws.
constexpr std::uint32_t kFailingTicks = 777777;

// Sessions of these lengths; the one numbered `failing` (from 1) ends
// with the record time on which the failing reader throws.
std::vector<synth::SynthSession> workerSessions(std::span<const std::size_t> lengths, std::size_t failing) {
    std::vector<synth::SynthSession> sessions;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        synth::SynthSession session;
        session.modelName = "Model " + std::to_string(s + 1);
        session.records.push_back(synth::sessionStartRecord(100));
        for (std::size_t i = 0; i < lengths[s]; ++i) {
            const auto ticks = static_cast<std::uint32_t>(200 + i * 3);
            const auto n = static_cast<std::uint16_t>(i);
            const synth::SynthRecord records[] = {
                synthRecord(ticks, 0x20, reportESC(n, static_cast<std::uint16_t>(n % 5000))),
                synthRecord(ticks, 0x16, reportFix(47.0 + i * 1e-5, 8.25, 250.0 + i % 90)),
                synthRecord(ticks, 0x17, reportStatus(9, 12000000 + ticks, 300.0)),
                synthRecord(ticks, 0x7A, synth::Payload{}, 0),
                synthRecord(ticks, 0x7A, synth::Payload{}, 1),
            };
            session.records.push_back(records[i % std::size(records)]);
        }
        if (s + 1 == failing) session.records.push_back(synthRecord(kFailingTicks, 0x20, reportESC(1, 1)));
        sessions.push_back(std::move(session));
    }
    return sessions;
}

// A log's reader that fails on one record, as a reader could on a log it
// cannot make sense of.
class FailingReader final : public TelemetryParserProtocol {
public:
    explicit FailingReader(std::shared_ptr<const TelemetryParserProtocol> inner) : inner_(std::move(inner)) {}
    std::vector<const TelemetrySessionProtocol*> sessions() const override { return inner_->sessions(); }
    std::optional<std::string> fileDate() const override { return inner_->fileDate(); }
    SessionRecords getSessionRecords(int number) const override { return inner_->getSessionRecords(number); }
    std::optional<SensorPayload> parseSensorData(RecordView record) const override {
        if (record->timestamp() == kFailingTicks) throw std::runtime_error("unreadable record");
        return inner_->parseSensorData(record);
    }

private:
    std::shared_ptr<const TelemetryParserProtocol> inner_;
};

struct Written {
    std::string standardOutput;
    std::string logFile;  // after its heading, which carries the time of day
    std::string failure;
};

// The report of `log` written with `workers` threads (0: line by line on
// this thread) to standard output and the configured log file.
Written writeReport(const test::TempDir& dir, const std::shared_ptr<const TelemetryParserProtocol>& log,
                    const std::optional<std::string>& configJson, unsigned workers) {
    auto output = std::make_shared<OutputLogger>();
    output->workingDirectory = dir.path().string();
    std::shared_ptr<ConfigurationManager> manager;
    const std::string logName = "report_" + std::to_string(workers) + ".txt";
    if (configJson) {
        manager = std::make_shared<ConfigurationManager>();
        std::string json = *configJson;
        const std::size_t mark = json.find("LOGFILE");
        if (mark != std::string::npos) json.replace(mark, 7, logName);
        manager->loadConfigurationDocument(OrderedJson::parse(json), std::nullopt);
        output->setConfigurationManager(manager);
    }
    Written written;
    test::StdoutCapture capture;
    try {
        TelemetryRenderer(log, output, manager).printSessionDetails(workers);
    } catch (const std::exception& e) {
        written.failure = e.what();
    }
    std::fflush(stdout);
    written.standardOutput = capture.finish();
    output->closeFile();
    const std::string path = dir.file(logName);
    if (std::filesystem::exists(path)) {
        const std::string text = test::readText(path);
        const std::size_t heading = text.find(test::kLogRule + "\n\n");
        written.logFile = heading == std::string::npos ? text : text.substr(heading + test::kLogRule.size() + 2);
    }
    return written;
}

// Eight sessions of different lengths; the fourth is long enough that its
// data lines pass several blocks, the sixth carries the record time on
// which the failing reader throws, the last has no records.
constexpr std::size_t kWorkerSessionLengths[] = {3, 40, 1, 45000, 7, 20, 300, 0};

std::shared_ptr<const TelemetryParserProtocol> readWorkerLog(
    const test::TempDir& dir, std::span<const std::size_t> lengths = kWorkerSessionLengths, std::size_t failing = 6) {
    const std::string path = dir.file("workers_20240517.tlm");
    synth::writeTLM(path, workerSessions(lengths, failing));
    auto quiet = std::make_shared<OutputLogger>();
    quiet->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(quiet);
    parser->parseFile(path);
    return std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::none);
}

const char* const kConfigurations[] = {
    nullptr,
    // Every category on, data lines twice on the console and once in the
    // file, the second session's output off, a configured final summary.
    R"({"version": "1.0", "outputSettings": {"format": "text", "logFile": "LOGFILE", "messageTypes": {
        "DEBUG": {"enabled": true, "destination": "console"},
        "INFO": {"enabled": true, "destination": "log_file"},
        "DATA": {"enabled": true, "destination": "console, console, log_file"},
        "SUMMARY": {"enabled": true, "destination": "all"}}},
      "sessionControl": {"2": {"sessionEnable": true, "outputEnable": false}},
      "sensorFilter": {"STANDARD_TELEM": {"enabled": false, "fields": []}},
      "finalSummary": {"items": [{"sensor": "date", "fields": {}},
                                 {"sensor": "ESC", "fields": {"RPM": ["min", "max"], "Volts": ["last"]}},
                                 {"sensor": "GPS_LOC", "fields": {"altitude": ["max"], "Latitude": "min"}}]}})",
    // Data lines only in the file, everything else on the console.
    R"({"version": "1.0", "outputSettings": {"format": "text", "logFile": "LOGFILE", "messageTypes": {
        "DEBUG": {"enabled": true, "destination": "console"},
        "DATA": {"enabled": true, "destination": "log_file"}}}})",
    // Data lines off: the summaries alone.
    R"({"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {
        "DATA": {"enabled": false, "destination": "console"}}}})",
};

}  // namespace

TEST(ReportWorkers, WorkerThreadsWriteTheSameBytesAsOneThread) {
    test::TempDir dir;
    const auto log = readWorkerLog(dir);
    for (const char* config : kConfigurations) {
        const std::optional<std::string> json = config ? std::optional<std::string>(config) : std::nullopt;
        const Written alone = writeReport(dir, log, json, 0);
        ASSERT_TRUE(alone.failure.empty()) << alone.failure;
        // The long session alone is several blocks of data lines.
        if (!config) {
            ASSERT_GT(alone.standardOutput.size(), std::size_t{3} << 20);
        }
        if (config && std::string_view(config).find("LOGFILE") != std::string_view::npos) {
            ASSERT_TRUE(test::contains(alone.logFile, "Session 4, t=")) << config;
        }
        for (unsigned workers : {1u, 3u, 8u}) {
            const Written threaded = writeReport(dir, log, json, workers);
            EXPECT_TRUE(threaded.failure.empty()) << threaded.failure;
            EXPECT_TRUE(threaded.standardOutput == alone.standardOutput)
                << (config ? config : "no configuration") << " workers " << workers;
            EXPECT_TRUE(threaded.logFile == alone.logFile) << (config ? config : "no configuration") << " workers "
                                                           << workers;
        }
    }
}

namespace {

// The report of `log` on each number of worker threads must be what one
// thread wrote on standard output, failure included.
void expectWorkersWriteAsOneThread(const test::TempDir& dir, const std::shared_ptr<const TelemetryParserProtocol>& log,
                                   const Written& alone, std::initializer_list<unsigned> workerCounts) {
    for (unsigned workers : workerCounts) {
        const Written threaded = writeReport(dir, log, std::nullopt, workers);
        EXPECT_EQ(threaded.failure, alone.failure) << "workers " << workers;
        EXPECT_TRUE(threaded.standardOutput == alone.standardOutput) << "workers " << workers;
    }
}

}  // namespace

TEST(ReportWorkers, SessionThatFailsEndsTheReportWhereOneThreadWouldStop) {
    test::TempDir dir;
    const auto log = std::make_shared<FailingReader>(readWorkerLog(dir));
    const Written alone = writeReport(dir, log, std::nullopt, 0);
    ASSERT_EQ(alone.failure, "unreadable record");
    // Everything up to the failing record was written, nothing after it.
    EXPECT_TRUE(test::contains(alone.standardOutput, "=== Session #6: Model 6 ==="));
    EXPECT_FALSE(test::contains(alone.standardOutput, "=== Session #7"));
    expectWorkersWriteAsOneThread(dir, log, alone, {1u, 4u});
}

// Long sessions one after another: while the first is written, the
// workers on the next ones fill block after block, first going on in fresh
// blocks, then waiting once too many are waiting to be written.
TEST(ReportWorkers, LongSessionsMadeSideBySideComeOutInOrder) {
    test::TempDir dir;
    constexpr std::size_t kLong[] = {30000, 60000, 60000, 60000, 60000, 60000, 2};
    const auto log = readWorkerLog(dir, kLong, 0);
    const Written alone = writeReport(dir, log, std::nullopt, 0);
    ASSERT_TRUE(alone.failure.empty()) << alone.failure;
    ASSERT_GT(alone.standardOutput.size(), std::size_t{24} << 20);
    expectWorkersWriteAsOneThread(dir, log, alone, {2u, 4u, 8u});
    // A long session that fails after its first blocks went on without
    // waiting: they are written, then the failure is the report's.
    const auto failingLog = std::make_shared<FailingReader>(readWorkerLog(dir, kLong, 4));
    const Written failedAlone = writeReport(dir, failingLog, std::nullopt, 0);
    ASSERT_EQ(failedAlone.failure, "unreadable record");
    EXPECT_TRUE(test::contains(failedAlone.standardOutput, "Session 4, t="));
    EXPECT_FALSE(test::contains(failedAlone.standardOutput, "=== Session #5"));
    expectWorkersWriteAsOneThread(dir, failingLog, failedAlone, {3u, 8u});
}
