#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/SessionControl.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/FlightDetectionRunTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "synth/SyntheticFlight.hpp"
#include "model/telemetry/SessionTimeText.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Position of each text in the console, in the order given; -1 when missing.
std::vector<qsizetype> consolePositions(const QString& console, const std::vector<QString>& texts)
{
    std::vector<qsizetype> positions;
    qsizetype from = 0;
    for (const QString& text : texts) {
        const qsizetype at = console.indexOf(text, from);
        positions.push_back(at);
        if (at >= 0) from = at + text.size();
    }
    return positions;
}

}  // namespace

TEST(FlightDetectionRun, DisablesTheGroundSessionAndTrimsTheFlightToItsTakeoffAndLanding)
{
    DetectionRunFixture fixture;
    std::vector<double> progress;
    // The worker's progress and verdicts reach the model on its own thread.
    std::vector<QThread*> changedOn;
    QObject::connect(&fixture.model, &TelemetryViewModel::processingProgressChanged, &fixture.model, [&] {
        progress.push_back(fixture.model.processingProgress());
        changedOn.push_back(QThread::currentThread());
    });
    QObject::connect(&fixture.model, &TelemetryViewModel::processingStatusChanged, &fixture.model,
                     [&] { changedOn.push_back(QThread::currentThread()); });
    fixture.model.detection().detectFlights();
    EXPECT_TRUE(fixture.model.isProcessing());
    fixture.model.detection().detectFlights();  // refused while the first runs
    ASSERT_TRUE(fixture.waitIdle());

    const OrderedJson flown = fixture.entry("1");
    EXPECT_EQ(flown["flightDetection"], "true");
    EXPECT_EQ(flown["sessionEnable"], true);
    ASSERT_TRUE(flown["startTime"].is_string());
    ASSERT_TRUE(flown["endTime"].is_string());
    const auto start = parseSessionTimeText(QString::fromStdString(flown["startTime"].get<std::string>()));
    const auto end = parseSessionTimeText(QString::fromStdString(flown["endTime"].get<std::string>()));
    ASSERT_TRUE(start && end);
    // No padding by default: the trim is the detected flight, which lies
    // between the take-off run and the touchdown (± a few seconds of
    // smoothing), and is stored beside it; times are on the record clock.
    const synth::SessionTruth& truth = fixture.truth[0];
    const double sessionStart = truth.startTimestamp / 100.0;
    EXPECT_NEAR(*start / 100.0, sessionStart + *truth.takeoffRunStart, 10.0);
    EXPECT_NEAR(*end / 100.0, sessionStart + *truth.touchdown, 10.0);
    ASSERT_EQ(flown["flights"].size(), 1u);
    EXPECT_EQ(flown["flights"][0]["takeoff"], flown["startTime"]);
    EXPECT_EQ(flown["flights"][0]["landing"], flown["endTime"]);

    const OrderedJson ground = fixture.entry("2");
    EXPECT_EQ(ground["flightDetection"], "false");
    EXPECT_EQ(ground["sessionEnable"], false);
    EXPECT_TRUE(ground["startTime"].is_null());
    EXPECT_TRUE(ground["endTime"].is_null());
    EXPECT_EQ(readViewModelTestJson(fixture.tcf).value()["keepMe"]["a"], 1);

    EXPECT_FALSE(fixture.model.configManager()->isSessionEnabled(2));
    EXPECT_GT(fixture.model.levels().tcfVersion(), 0);
    EXPECT_TRUE(fixture.model.detection().batteryHealthResults().count(1));
    EXPECT_EQ(fixture.model.processingProgress(), 1.0);
    EXPECT_TRUE(fixture.model.processingStatus().isEmpty());
    ASSERT_FALSE(progress.empty());
    for (double value : progress) EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
    for (QThread* thread : changedOn) EXPECT_EQ(thread, QThread::currentThread());
    const QString console = fixture.console();
    EXPECT_TRUE(console.contains(QStringLiteral("=== Flight Detection Analysis ===")));
    EXPECT_TRUE(console.contains(QStringLiteral("Flight detection not started: another operation is still running.")));
    EXPECT_TRUE(console.contains(QStringLiteral("Analyzing session 2 (")));
    EXPECT_TRUE(console.contains(QStringLiteral("Flight detection complete.")));
}

// Every session's enable and times go into the per-log file in one edit; the
// file, the lines and the version counter end as edit-by-edit changes would
// leave them.
TEST(FlightDetectionRun, AllSessionsChangesAreWrittenInOneEdit)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    padByFifteenSeconds(fixture.model);
    int versionChanges = 0;
    QObject::connect(&fixture.model.levels(), &TelemetrySettingsLevels::tcfVersionChanged, [&] { ++versionChanges; });
    TelemetryViewModelTestAccess::applyFlightDetectionResults(fixture.model, fourSessionResults(), fixture.tcf);

    EXPECT_EQ(fixture.entry("1")["startTime"], sessionTimeText(2500).toStdString());
    EXPECT_EQ(fixture.entry("1")["endTime"], sessionTimeText(11500).toStdString());
    EXPECT_EQ(fixture.entry("1")["sessionEnable"], true);
    EXPECT_EQ(fixture.entry("2")["sessionEnable"], false);
    EXPECT_TRUE(fixture.entry("2")["startTime"].is_null());
    EXPECT_EQ(fixture.entry("3")["startTime"], sessionTimeText(2500).toStdString());
    EXPECT_TRUE(fixture.entry("3")["endTime"].is_null());
    EXPECT_TRUE(fixture.entry("4")["startTime"].is_null());
    EXPECT_EQ(fixture.entry("4")["endTime"], sessionTimeText(4294967295u).toStdString());
    // The manager reads what was written.
    EXPECT_FALSE(fixture.model.configManager()->isSessionEnabled(2));
    const auto range = fixture.model.configManager()->getSessionTimeRange(1);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, sessionTimeText(2500).toStdString());

    // One for the detector's verdicts, one per change written (five), in two signals.
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 6);
    EXPECT_EQ(versionChanges, 2);
    const std::vector<qsizetype> positions = consolePositions(
        fixture.console(), {QStringLiteral("Cannot set endTime: would equal startTime (") + sessionTimeText(2500),
                            QStringLiteral("Session 4: startTime is not a number; not written"),
                            QStringLiteral("Session 4: endTime lies outside the log's clock; limited to 4294967295")});
    for (qsizetype position : positions) EXPECT_GE(position, 0);
}

// A run's battery figures reach the pages in one change, already at each
// session's C-rate, and its verdicts without the figures; every change of
// the figures has the pages go over every session again.
TEST(FlightDetectionRun, BatteryFiguresArePublishedOnceWithTheVerdicts)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    std::vector<std::pair<int, FlightDetectionResult>> results = fourSessionResults();
    BatteryHealthResult figures;
    figures.totalChargeConsumedMAh = 850.0;
    results[0].second.batteryHealth = figures;
    int batteryChanges = 0;
    QObject::connect(&fixture.model.detection(), &TelemetryDetection::batteryHealthResultsChanged,
                     [&] { ++batteryChanges; });
    TelemetryViewModelTestAccess::applyFlightDetectionResults(fixture.model, results, fixture.tcf);
    ASSERT_TRUE(spinEventLoopUntil([&] { return batteryChanges > 0; }));

    EXPECT_EQ(batteryChanges, 1);
    const TelemetryDetection::BatteryHealthMap& battery = fixture.model.detection().batteryHealthResults();
    ASSERT_EQ(battery.size(), 1u);
    EXPECT_EQ(battery.begin()->first, results[0].first);
    const auto parameters = fixture.model.levels().sessionModelParameters(results[0].first);
    const std::optional<std::int64_t> capacity =
        parameters && parameters->batteryCapacityMAh ? std::optional<std::int64_t>(*parameters->batteryCapacityMAh)
                                                     : std::nullopt;
    EXPECT_EQ(battery.begin()->second, figures.withRecalculatedCRate(capacity));
    const TelemetryDetection::FlightVerdictMap& verdicts = fixture.model.detection().flightVerdicts();
    ASSERT_EQ(verdicts.size(), results.size());
    for (const auto& [number, verdict] : verdicts) EXPECT_FALSE(verdict.batteryHealth) << number;
}

// A per-log file that cannot be read: each change reports its failure, in
// order, with the lines due before it.
TEST(FlightDetectionRun, AnUnreadableFileReportsEveryChangeInOrder)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    padByFifteenSeconds(fixture.model);
    writeViewModelTestFile(fixture.tcf, "{ not json");
    TelemetryViewModelTestAccess::applyFlightDetectionResults(fixture.model, fourSessionResults(), fixture.tcf);

    const QString failed = QStringLiteral("Failed to update ");
    const std::vector<qsizetype> positions = consolePositions(
        fixture.console(),
        {failed + QStringLiteral("startTime in TCF: "), failed + QStringLiteral("endTime in TCF: "),
         failed + QStringLiteral("sessionEnable in TCF: "), failed + QStringLiteral("startTime in TCF: "),
         failed + QStringLiteral("endTime in TCF: "), QStringLiteral("Session 4: startTime is not a number"),
         QStringLiteral("Session 4: endTime lies outside the log's clock"), failed + QStringLiteral("endTime in TCF: ")});
    for (qsizetype position : positions) EXPECT_GE(position, 0);
    EXPECT_EQ(fixture.console().count(failed), 6);
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);  // only the detector's verdicts
    QFile unchanged(fixture.tcf);
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), QByteArray("{ not json"));
}

TEST(FlightDetectionRun, DetectedTimesAreTruncatedAndLimitedToTheFilesRange)
{
    struct Case {
        double seconds;
        std::optional<std::uint32_t> hundredths;
        bool limited;
    };
    const Case cases[] = {{115.005, 11500u, false},  {0.0, 0u, false},          {-3.0, 0u, true},
                          {5e7, 4294967295u, true},  {INFINITY, 4294967295u, true}, {NAN, std::nullopt, false}};
    for (const Case& c : cases) {
        const SessionHundredths converted = sessionHundredthsFromSeconds(c.seconds);
        EXPECT_EQ(converted.value, c.hundredths) << c.seconds;
        EXPECT_EQ(converted.limited, c.limited) << c.seconds;
    }
}

TEST(FlightDetectionRun, ResultsOfAnEarlierLogAreNotApplied)
{
    DetectionRunFixture fixture;
    fixture.model.detection().detectFlights();
    // The log is closed and (the same file) opened again before the run ends.
    TelemetryViewModelTestAccess::clearParsedData(fixture.model);
    fixture.model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    fixture.open();
    ASSERT_TRUE(fixture.waitIdle());

    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Flight detection results were not applied")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("Flight detection complete.")));
    // Only the main-thread half writes times and battery results.
    EXPECT_TRUE(fixture.entry("1")["startTime"].is_null());
    EXPECT_TRUE(fixture.model.detection().batteryHealthResults().empty());
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 0);
}

// Closing the log stops a run after the session it is in: the verdicts it
// reached are stored, in one whole write, and the rest stay as they were.
TEST(FlightDetectionRun, AStoppedRunStoresTheVerdictsItReached)
{
    DetectionRunFixture fixture;
    fixture.model.detection().detectFlights();
    // Progress moves past nought once the first session's verdict is in.
    ASSERT_TRUE(spinEventLoopUntil([&] { return fixture.model.processingProgress() > 0; }, 60000));
    TelemetryViewModelTestAccess::clearParsedData(fixture.model);
    // The run ends (its verdicts stored) before its end reaches this thread.
    // Waiting here for the whole background pool instead would wait for work of
    // other tests too, with this thread's events held meanwhile.
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.isProcessing(); }, 60000));

    const std::optional<OrderedJson> file = readViewModelTestJson(fixture.tcf);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ((*file)["keepMe"], OrderedJson::parse(R"({"a": 1})"));
    EXPECT_EQ((*file)["sessionControl"]["1"]["flightDetection"], "true");
    // The ground session was either judged before the stop or left untouched.
    const OrderedJson ground = (*file)["sessionControl"]["2"];
    if (ground["flightDetection"] == "false") {
        EXPECT_EQ(ground["sessionEnable"], false);
    } else {
        EXPECT_EQ(ground["flightDetection"], "undefined");
        EXPECT_EQ(ground["sessionEnable"], true);
    }
}

TEST(FlightDetectionRun, ClearingResetsEverySessionAndKeepsTheRest)
{
    DetectionRunFixture fixture(R"({
  "version": "1.0",
  "keepMe": true,
  "sessionControl": {
    "1": {"sessionEnable": false, "outputEnable": true, "startTime": "0:10.00", "endTime": "2:00.00", "flightDetection": "true",
          "flights": [{"takeoff": "0:10.00", "landing": "2:00.00"}]}
  }
})");
    fixture.model.detection().setBatteryHealthResults({{1, BatteryHealthResult{}}});
    fixture.model.detection().clearFlightDetection();
    ASSERT_TRUE(fixture.waitIdle());
    EXPECT_EQ(fixture.entry("1"), (OrderedJson{{"endTime", nullptr}, {"flightDetection", "undefined"},
                                               {"outputEnable", true}, {"sessionEnable", true}, {"startTime", nullptr}}));
    // Created afresh, as the template does (the file's members are sorted).
    EXPECT_EQ(nlohmann::json(fixture.entry("2")), nlohmann::json(config::SessionControl::newEntry()));
    EXPECT_EQ(fixture.entry("2")["sessionEnable"], true);
    EXPECT_EQ(readViewModelTestJson(fixture.tcf).value()["keepMe"], true);
    EXPECT_TRUE(fixture.model.detection().batteryHealthResults().empty());
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Flight detection cleared for all sessions")));

    writeViewModelTestFile(fixture.tcf, R"({"version": "1.0"})");
    fixture.model.detection().clearFlightDetection();
    ASSERT_TRUE(fixture.waitIdle());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Failed to read TCF file")));
    EXPECT_EQ(readViewModelTestJson(fixture.tcf).value(), (OrderedJson{{"version", "1.0"}}));

    writeViewModelTestFile(fixture.tcf, "{ not json");
    fixture.model.detection().clearFlightDetection();
    ASSERT_TRUE(fixture.waitIdle());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Failed to clear flight detection: ")));
}

// Closing and reopening a log after detection brings its battery figures
// back with its verdicts, without another detection run.
TEST(FlightDetectionRun, BatteryFiguresSurviveACloseAndReopen)
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("flight.TLM"));
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 2.0}};
    synth::writeFlightLog(logPath.toStdString(), options);
    auto read = [&](TelemetryViewModel& model) {
        model.log().setWorkingDirectory(dir.path());
        model.log().setWorkingDirectoryAccessOK(true);
        model.log().setSelectedFileURL(logPath);
        model.log().parseFile();
        return spinEventLoopUntil([&] { return !model.log().isReadRunning(); }, 60000);
    };

    BatteryHealthResult before;
    {
        TelemetryViewModel first;
        ASSERT_TRUE(read(first));
        first.detection().detectFlights();
        ASSERT_TRUE(spinEventLoopUntil([&] { return !first.isProcessing() && !first.levels().isWritingPerLogFiles(); }, 60000));
        ASSERT_TRUE(first.detection().batteryHealthResults().count(1));
        before = first.detection().batteryHealthResults().at(1);
    }

    TelemetryViewModel reopened;
    ASSERT_TRUE(read(reopened));
    EXPECT_EQ(reopened.configManager()->getFlightDetectionStatus(1), "true");
    ASSERT_TRUE(spinEventLoopUntil([&] { return reopened.detection().batteryHealthResults().count(1) != 0; }, 60000));
    const BatteryHealthResult& after = reopened.detection().batteryHealthResults().at(1);
    EXPECT_GT(before.totalEnergyConsumedWh, 0.0);
    EXPECT_NEAR(after.totalEnergyConsumedWh, before.totalEnergyConsumedWh, 0.05 * before.totalEnergyConsumedWh);
    EXPECT_NEAR(after.totalChargeConsumedMAh, before.totalChargeConsumedMAh, 0.05 * before.totalChargeConsumedMAh);
    EXPECT_EQ(after.cellCount, before.cellCount);
    EXPECT_FALSE(reopened.detection().batteryHealthResults().count(2));  // no flight, no figures
}
