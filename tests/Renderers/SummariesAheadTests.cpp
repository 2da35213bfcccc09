#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/GPX/GPXGenerator.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "support/SynthPayloads.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using veltrana::test::synthRecord;

// The fixed summary's statistics gathered ahead of the report (while the
// command line writes its exports) must give the report one thread writes
// without them, byte for byte.

namespace {

// Sessions of `perSession` GPS fixes (the second with a position 4,000 km
// off for one record), ESC and accelerometer records; the last has no GPS.
std::vector<synth::SynthSession> aheadSessions(std::uint32_t perSession = 600) {
    std::vector<synth::SynthSession> sessions;
    for (int s = 0; s < 4; ++s) {
        synth::SynthSession session;
        session.modelName = "Model " + std::to_string(s + 1);
        session.records.push_back(synth::sessionStartRecord(100));
        for (std::uint32_t i = 0; i < perSession; ++i) {
            const std::uint32_t ticks = 200 + i * 10;
            if (s < 3) {
                synth::GPSFix fix;
                fix.latitude = (s == 1 && i == 300) ? 12.5 : 47.0 + i * 2e-5;
                fix.longitude = 8.25 + s * 0.01;
                fix.altitude = 300.0 + (i * 7) % 120 + s;
                fix.hdop = 0.9;
                session.records.push_back(synthRecord(ticks, 0x16, synth::encodeGPSLocation(fix)));
                synth::GPSStatus status;
                status.speedKnots = 10.0 + (i % 37);
                status.satellites = 9;
                status.utcHundredths = 12000000 + ticks;
                status.altitude = 0.0;
                session.records.push_back(synthRecord(ticks + 2, 0x17, synth::encodeGPSStatus(status)));
            }
            ESCData esc;
            esc.RPM = static_cast<std::uint16_t>(1000 + (i * 13) % 4000 + s);
            esc.voltage = 1180;
            esc.temperatureFET = static_cast<std::uint16_t>(250 + i % 50);
            esc.current = static_cast<std::uint16_t>(i % 300);
            session.records.push_back(synthRecord(ticks + 4, 0x20, synth::encodeESC(esc)));
        }
        sessions.push_back(std::move(session));
    }
    return sessions;
}

// A reader that counts the sessions' records asked for from each side:
// the thread writing the report, and any other.
class CountingReader final : public TelemetryParserProtocol {
public:
    explicit CountingReader(std::shared_ptr<const TelemetryParserProtocol> inner)
        : inner_(std::move(inner)), reportThread_(std::this_thread::get_id()) {}
    std::vector<const TelemetrySessionProtocol*> sessions() const override { return inner_->sessions(); }
    std::optional<std::string> fileDate() const override { return inner_->fileDate(); }
    SessionRecords getSessionRecords(int number) const override {
        ++(std::this_thread::get_id() == reportThread_ ? onReportThread : elsewhere);
        return inner_->getSessionRecords(number);
    }
    std::optional<SensorPayload> parseSensorData(RecordView record) const override {
        return inner_->parseSensorData(record);
    }

    mutable std::atomic<int> onReportThread = 0;
    mutable std::atomic<int> elsewhere = 0;

private:
    std::shared_ptr<const TelemetryParserProtocol> inner_;
    std::thread::id reportThread_;
};

// The third session's 501st location written before the one ahead of it,
// so that its fixes are read as lists.
void putALocationOutOfOrder(std::vector<synth::SynthSession>& sessions) {
    std::vector<synth::SynthRecord>& unordered = sessions[2].records;
    ASSERT_EQ(unordered[1 + 3 * 500].sensorID, 0x16);
    unordered[1 + 3 * 500].timestamp = unordered[1 + 3 * 499].timestamp - 5;
}

std::shared_ptr<const TelemetryParserProtocol> readAheadLog(const test::TempDir& dir,
                                                           const std::vector<synth::SynthSession>& sessions =
                                                               aheadSessions()) {
    const std::string path = dir.file("ahead_20240517.tlm");
    synth::writeTLM(path, sessions);
    auto quiet = std::make_shared<OutputLogger>();
    quiet->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(quiet);
    parser->parseFile(path);
    return std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::none);
}

const char* const kDataOff = R"({"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {
    "DATA": {"enabled": false, "destination": "console"}}}})";
const char* const kDataOffWithoutLocations = R"({"version": "1.0", "outputSettings": {"format": "text",
    "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}},
    "sensorFilter": {"GPS_LOC": {"enabled": false, "fields": []}}})";

std::shared_ptr<ConfigurationManager> managerOf(const char* json) {
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(OrderedJson::parse(json), std::nullopt);
    return manager;
}

// Waits until the gathering thread has begun on every session: it then
// finishes each before it looks at being stopped.
// The ceiling only keeps a gathering that never begins from hanging the test.
void awaitGathering(const CountingReader& log, int sessions) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (log.elsewhere.load() < sessions && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(log.elsewhere.load(), sessions) << "the gathering had not begun on every session after two minutes";
}

// The report on standard output: with statistics gathered ahead (waited
// for when `await`), the configuration switched to `reportConfig` between
// gathering and writing when given.
std::string reportOf(const std::shared_ptr<CountingReader>& log, const char* gatherConfig, unsigned workers, bool ahead,
                   bool await, const char* reportConfig = nullptr) {
    auto output = std::make_shared<OutputLogger>();
    auto manager = managerOf(gatherConfig);
    output->setConfigurationManager(manager);
    test::StdoutCapture capture;
    {
        TelemetryRenderer renderer(log, output, manager);
        if (ahead) renderer.gatherSummariesAhead();
        if (await) awaitGathering(*log, static_cast<int>(log->sessions().size()));
        if (reportConfig) manager->loadConfigurationDocument(OrderedJson::parse(reportConfig), std::nullopt);
        renderer.printSessionDetails(workers);
    }
    std::fflush(stdout);
    return capture.finish();
}

}  // namespace

TEST(SummariesAhead, GatheredStatisticsGiveTheReportOfOneThread) {
    test::TempDir dir;
    const auto inner = readAheadLog(dir);
    const std::string alone = reportOf(std::make_shared<CountingReader>(inner), kDataOff, 0, false, false);
    ASSERT_NE(alone.find("Session 2: GPS: 600 records, Max Speed:"), std::string::npos) << alone;
    ASSERT_NE(alone.find("Session 4: ESC: 600 records"), std::string::npos) << alone;

    for (unsigned workers : {0u, 1u, 2u, 8u}) {
        // Every session gathered ahead: the report reads no session again for its summaries.
        auto log = std::make_shared<CountingReader>(inner);
        EXPECT_EQ(reportOf(log, kDataOff, workers, true, true), alone) << "workers " << workers;
        // Each session read by the gathering and by its header, and no more.
        const int sessions = static_cast<int>(log->sessions().size());
        EXPECT_EQ(log->onReportThread.load() + log->elsewhere.load(), 2 * sessions) << "workers " << workers;
        // Stopped wherever it is: the rest gathered by the report.
        EXPECT_EQ(reportOf(std::make_shared<CountingReader>(inner), kDataOff, workers, true, false), alone)
            << "workers " << workers;
    }
}

TEST(SummariesAhead, LongSessionsGatherTheirFixesBesideTheRest) {
    // Sessions long enough that the gathering reads their GPS fixes on a
    // thread of their own: one in time order, one with a location written
    // before an earlier one (its fixes read as lists), and the same with
    // the locations filtered out.
    std::vector<synth::SynthSession> sessions = aheadSessions(20'000);
    putALocationOutOfOrder(sessions);
    test::TempDir dir;
    const auto inner = readAheadLog(dir, sessions);
    for (const char* config : {kDataOff, kDataOffWithoutLocations}) {
        const std::string alone = reportOf(std::make_shared<CountingReader>(inner), config, 0, false, false);
        if (config == kDataOff) {
            ASSERT_NE(alone.find("Session 1: GPS: 20000 records, Max Speed:"), std::string::npos) << alone;
            ASSERT_NE(alone.find("Session 3: GPS: 20000 records, Max Speed:"), std::string::npos) << alone;
        }
        for (unsigned workers : {0u, 2u}) {
            auto log = std::make_shared<CountingReader>(inner);
            EXPECT_EQ(reportOf(log, config, workers, true, true), alone) << "workers " << workers;
            EXPECT_EQ(log->onReportThread.load() + log->elsewhere.load(), 2 * static_cast<int>(log->sessions().size()));
        }
    }
}

namespace {

const char* const kDataOffWithoutStatuses = R"({"version": "1.0", "outputSettings": {"format": "text",
    "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}},
    "sensorFilter": {"GPS_STATS": {"enabled": false, "fields": []}}})";

struct TappedReport {
    std::string text;
    int readsByReport = 0;  // sessions' records asked for by the report itself
};

// The report on standard output after each session's GPX track was written
// with the renderer's tap along (unfinished for `unfinished`, as a reading
// that stopped half-way leaves it), the configuration switched to
// `reportConfig` in between when given.
TappedReport tappedReport(const std::shared_ptr<CountingReader>& log, const test::TempDir& dir, const char* config,
                          unsigned workers, int unfinished = 0, const char* reportConfig = nullptr) {
    auto output = std::make_shared<OutputLogger>();
    auto manager = managerOf(config);
    output->setConfigurationManager(manager);
    OutputLogger exportLines;
    exportLines.suppressStdout = true;
    TappedReport result;
    test::StdoutCapture capture;
    {
        TelemetryRenderer renderer(log, output, manager);
        for (const TelemetrySessionProtocol* session : log->sessions()) {
            const int number = session->sessionNumber();
            SessionRecordTap* tap = renderer.tapFor(number);
            if (!tap) continue;
            if (number == unfinished) {
                tap->see(SensorType::esc, nullptr, nullptr);  // and no more
                continue;
            }
            GPXGenerator::exportSession(*log, *session, dir.file("track" + std::to_string(number) + ".gpx"),
                                        exportLines, std::nullopt, systemTimeNow, tap);
        }
        if (reportConfig) manager->loadConfigurationDocument(OrderedJson::parse(reportConfig), std::nullopt);
        const int before = log->onReportThread.load() + log->elsewhere.load();
        renderer.printSessionDetails(workers);
        result.readsByReport = log->onReportThread.load() + log->elsewhere.load() - before;
    }
    std::fflush(stdout);
    result.text = capture.finish();
    return result;
}

}  // namespace

// The report's record counts and summary statistics, gathered along the
// GPX track's reading of each session, give the report of one thread byte
// for byte, with the sessions read by the report only for their headers'
// record totals. Sessions: one with a location out of time order (its
// fixes read as lists), one without GPS; configurations with both GPS
// kinds, without locations (no fixes) and without statuses (fixes the
// track's reading cannot give).
TEST(SummariesAhead, TracksReadWithTheReportsTapGiveTheReportOfOneThread) {
    std::vector<synth::SynthSession> sessions = aheadSessions(2'000);
    putALocationOutOfOrder(sessions);
    test::TempDir dir;
    const auto inner = readAheadLog(dir, sessions);
    const int count = static_cast<int>(inner->sessions().size());
    for (const char* config : {kDataOff, kDataOffWithoutLocations, kDataOffWithoutStatuses}) {
        const std::string alone = reportOf(std::make_shared<CountingReader>(inner), config, 0, false, false);
        ASSERT_NE(alone.find("Session 4: ESC: 2000 records"), std::string::npos) << alone;
        for (unsigned workers : {0u, 2u}) {
            const TappedReport tapped = tappedReport(std::make_shared<CountingReader>(inner), dir, config, workers);
            EXPECT_EQ(tapped.text, alone) << "workers " << workers;
            if (config == kDataOff) {
                ASSERT_NE(alone.find("Session 1: GPS: 2000 records, Max Speed:"), std::string::npos) << alone;
                // The headers, and the fixes of the session out of order.
                EXPECT_EQ(tapped.readsByReport, count + 1) << "workers " << workers;
            } else if (config == kDataOffWithoutLocations) {
                EXPECT_EQ(tapped.readsByReport, count) << "workers " << workers;
            }
        }
    }
}

TEST(SummariesAhead, ATapNeverFinishedOrOfAnotherConfigurationIsLeft) {
    test::TempDir dir;
    const auto inner = readAheadLog(dir);
    const int count = static_cast<int>(inner->sessions().size());
    const std::string alone = reportOf(std::make_shared<CountingReader>(inner), kDataOff, 0, false, false);
    const TappedReport stopped = tappedReport(std::make_shared<CountingReader>(inner), dir, kDataOff, 0, 2);
    EXPECT_EQ(stopped.text, alone);
    // Every session read for its header, session 2 for its summary too.
    EXPECT_EQ(stopped.readsByReport, count + 1);

    const std::string withoutLocations =
        reportOf(std::make_shared<CountingReader>(inner), kDataOffWithoutLocations, 0, false, false);
    const TappedReport changed =
        tappedReport(std::make_shared<CountingReader>(inner), dir, kDataOff, 0, 0, kDataOffWithoutLocations);
    EXPECT_EQ(changed.text, withoutLocations);
    EXPECT_EQ(changed.readsByReport, 2 * count);
}

TEST(SummariesAhead, AConfigurationChangedSinceGatheringIsTheOneReported) {
    test::TempDir dir;
    const auto inner = readAheadLog(dir);
    const std::string withoutLocations =
        reportOf(std::make_shared<CountingReader>(inner), kDataOffWithoutLocations, 0, false, false);
    ASSERT_EQ(withoutLocations.find("GPS: 600 records"), std::string::npos) << withoutLocations;

    auto log = std::make_shared<CountingReader>(inner);
    EXPECT_EQ(reportOf(log, kDataOff, 0, true, true, kDataOffWithoutLocations), withoutLocations);
    // The statistics gathered under the first configuration were left: the summaries read every session again.
    EXPECT_EQ(log->onReportThread.load() + log->elsewhere.load(), 3 * static_cast<int>(log->sessions().size()));
}

TEST(SummariesAhead, NothingIsGatheredWhenDataLinesWillReadTheStatistics) {
    test::TempDir dir;
    const auto inner = readAheadLog(dir);
    auto log = std::make_shared<CountingReader>(inner);
    // Data lines on standard output (captured): a logger writing nowhere
    // would want no data lines, and the gathering would rightly begin.
    auto output = std::make_shared<OutputLogger>();
    test::StdoutCapture capture;
    {
        TelemetryRenderer renderer(log, output, nullptr);
        renderer.gatherSummariesAhead();
        EXPECT_FALSE(renderer.isGatheringAhead());
        renderer.printSessionDetails(0);
    }
    std::fflush(stdout);
    EXPECT_NE(capture.finish().find("=== Session Summaries ==="), std::string::npos);
    EXPECT_EQ(log->elsewhere.load(), 0);
}

namespace {

// Reads, at the summaries' heading, how many statistics kept for the
// summaries hold an instance of their own rather than the shared empty one.
class SharedEmptyProbe final : public OutputLogger {
public:
    long apartAtSummaries = -1;

protected:
    void printLine(std::string_view line) override {
        if (line.find("=== Session Summaries ===") == std::string_view::npos) return;
        apartAtSummaries = static_cast<long>(SessionStatistics::keptApart());
    }
};

}  // namespace

TEST(SummariesAhead, HeaderOnlySessionsShareOneEmptyStatistics) {
    // A crafted log of thousands of header-only sessions before one with
    // records: what the report keeps per empty session until its summary
    // line is a pointer, not a whole set of counts and extremes.
    constexpr int kEmpty = 5000;
    std::vector<synth::SynthSession> sessions(kEmpty);
    sessions.push_back(aheadSessions().back());
    test::TempDir dir;
    const std::string path = dir.file("runs_20240517.tlm");
    synth::writeTLM(path, sessions);
    auto quiet = std::make_shared<OutputLogger>();
    quiet->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(quiet);
    parser->parseFile(path);
    const auto inner = std::make_shared<TLMParserWrapper>(parser);
    ASSERT_EQ(inner->sessions().size(), static_cast<std::size_t>(kEmpty + 1));

    const std::string alone = reportOf(std::make_shared<CountingReader>(inner), kDataOff, 0, false, false);
    EXPECT_NE(alone.find("\n[SUMMARY] Session 5000: \n"), std::string::npos);
    EXPECT_NE(alone.find("\n[SUMMARY] Session 5001: ESC: 600 records"), std::string::npos);
    for (unsigned workers : {0u, 4u}) {
        EXPECT_EQ(reportOf(std::make_shared<CountingReader>(inner), kDataOff, workers, true, true), alone)
            << "workers " << workers;
    }

    auto log = std::make_shared<CountingReader>(inner);
    auto probe = std::make_shared<SharedEmptyProbe>();
    auto manager = managerOf(kDataOff);
    probe->setConfigurationManager(manager);
    {
        TelemetryRenderer renderer(log, probe, manager);
        renderer.gatherSummariesAhead();
        awaitGathering(*log, kEmpty + 1);
        renderer.printSessionDetails(0);
    }
    // Only the session with records holds statistics of its own.
    EXPECT_EQ(probe->apartAtSummaries, 1);
}
