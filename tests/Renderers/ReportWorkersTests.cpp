#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;

// The report written by worker threads must be the report one thread
// writes, byte for byte, on standard output and in the log file alike.

namespace {

synth::SynthRecord workerRecord(std::uint32_t ticks, std::uint8_t sensor, const synth::Payload& payload,
                                std::uint8_t recordNumber = 0) {
    synth::SynthRecord r;
    r.timestamp = ticks;
    r.sensorID = sensor;
    r.recordNumber = recordNumber;
    r.payload = payload;
    return r;
}

synth::Payload workerESC(std::uint16_t rpm) {
    ESCData esc;
    esc.RPM = rpm;
    esc.voltage = 1180;
    esc.temperatureFET = 250;
    esc.current = static_cast<std::uint16_t>(rpm % 5000);
    esc.throttle = 200;
    esc.powerOut = 50;
    return synth::encodeESC(esc);
}

synth::Payload workerFix(double latitude, double altitude) {
    synth::GPSFix fix;
    fix.latitude = latitude;
    fix.longitude = 8.25;
    fix.altitude = altitude;
    fix.course = 90.0;
    fix.hdop = 0.9;
    return synth::encodeGPSLocation(fix);
}

synth::Payload workerStatus(std::uint32_t utcHundredths) {
    synth::GPSStatus status;
    status.speedKnots = 12.5;
    status.satellites = 9;
    status.utcHundredths = utcHundredths;
    status.altitude = 300.0;
    return synth::encodeGPSStatus(status);
}

// The record time at which the failing reader below throws.
constexpr std::uint32_t kFailingTicks = 777777;

// Eight sessions of different lengths; the fourth is long enough that its
// data lines pass several blocks, the sixth carries the record time on
// which the failing reader throws, the last has no records.
std::vector<synth::SynthSession> workerSessions() {
    std::vector<synth::SynthSession> sessions;
    const std::size_t lengths[] = {3, 40, 1, 45000, 7, 20, 300, 0};
    for (std::size_t s = 0; s < std::size(lengths); ++s) {
        synth::SynthSession session;
        session.modelName = "Model " + std::to_string(s + 1);
        session.records.push_back(synth::sessionStartRecord(100));
        for (std::size_t i = 0; i < lengths[s]; ++i) {
            const auto ticks = static_cast<std::uint32_t>(200 + i * 3);
            switch (i % 5) {
                case 0: session.records.push_back(workerRecord(ticks, 0x20, workerESC(static_cast<std::uint16_t>(i)))); break;
                case 1: session.records.push_back(workerRecord(ticks, 0x16, workerFix(47.0 + i * 1e-5, 250.0 + i % 90))); break;
                case 2: session.records.push_back(workerRecord(ticks, 0x17, workerStatus(12000000 + ticks))); break;
                case 3: session.records.push_back(workerRecord(ticks, 0x7A, synth::Payload{}, 0)); break;
                default: session.records.push_back(workerRecord(ticks, 0x7A, synth::Payload{}, 1)); break;
            }
        }
        if (s == 5) session.records.push_back(workerRecord(kFailingTicks, 0x20, workerESC(1)));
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
    std::unique_ptr<TelemetryStateProvider> getStateProvider(int, double,
                                                             const std::optional<ModelParameters>&) override {
        return nullptr;
    }
    std::unique_ptr<TelemetryStateProvider> getColumnOrientedStateProvider(
        int, double, const std::optional<ModelParameters>&) override {
        return nullptr;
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

std::shared_ptr<const TelemetryParserProtocol> readWorkerLog(const test::TempDir& dir) {
    const std::string path = dir.file("workers_20240517.tlm");
    synth::writeTLM(path, workerSessions());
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
        if (!config) ASSERT_GT(alone.standardOutput.size(), std::size_t{3} << 20);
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

TEST(ReportWorkers, SessionThatFailsEndsTheReportWhereOneThreadWouldStop) {
    test::TempDir dir;
    const auto log = std::make_shared<FailingReader>(readWorkerLog(dir));
    const Written alone = writeReport(dir, log, std::nullopt, 0);
    ASSERT_EQ(alone.failure, "unreadable record");
    // Everything up to the failing record was written, nothing after it.
    EXPECT_TRUE(test::contains(alone.standardOutput, "=== Session #6: Model 6 ==="));
    EXPECT_FALSE(test::contains(alone.standardOutput, "=== Session #7"));
    for (unsigned workers : {1u, 4u}) {
        const Written threaded = writeReport(dir, log, std::nullopt, workers);
        EXPECT_EQ(threaded.failure, alone.failure);
        EXPECT_TRUE(threaded.standardOutput == alone.standardOutput) << "workers " << workers;
    }
}
