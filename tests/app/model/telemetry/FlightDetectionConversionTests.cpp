#include <gtest/gtest.h>

#include <thread>

#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <optional>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Configuration/SessionControl.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/ExportReport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "synth/SyntheticFlight.hpp"
#include "model/telemetry/SessionTimeText.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

const QByteArray kDetectionRunTcf = R"({
  "version": "1.0",
  "keepMe": {"a": 1},
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "undefined"},
    "2": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "undefined"}
  }
})";

std::shared_ptr<OutputLogger> quietDetectionRunLogger()
{
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    return logger;
}

// A synthetic log of a three-minute flight (session 1) and two minutes on
// the ground (session 2), opened in the view model as reading would leave
// it: reader, sessions, folder and per-log file "flight.json".
struct DetectionRunFixture {
    QTemporaryDir dir;
    TelemetryViewModel model;
    std::vector<synth::SessionTruth> truth;
    QString logPath;
    QString tcf;

    explicit DetectionRunFixture(const QByteArray& tcfText = kDetectionRunTcf)
    {
        logPath = dir.filePath(QStringLiteral("flight.TLM"));
        synth::SyntheticFlightOptions options;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0},
                            synth::FlightSpec{synth::SessionProfile::ground, 2.0}};
        truth = synth::writeFlightLog(logPath.toStdString(), options);
        tcf = dir.filePath(QStringLiteral("flight.json"));
        writeViewModelTestFile(tcf, tcfText);
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
        open();
    }
    void open()
    {
        auto tlm = std::make_shared<TLMParser>(quietDetectionRunLogger());
        tlm->parseFile(logPath.toStdString());
        auto parser = std::make_shared<TLMParserWrapper>(tlm);
        model.log().setParser(parser);
        model.log().setSessions(parser->sessions());
        model.log().setSelectedFileURL(logPath);
        model.log().setWorkingDirectory(dir.path());
        model.log().setOutputDirectoryURL(std::nullopt);  // files go beside the log
        model.levels().setTcfFileURL(tcf);
        model.configManager()->loadConfiguration(tcf.toStdString());
        model.log().setIsParsed(true);
    }
    OrderedJson entry(const char* session) const { return readViewModelTestJson(tcf).value()["sessionControl"][session]; }
    QString console() const { return model.consoleLogger()->output(); }
    // Done, with its edits written into the per-log file.
    bool waitIdle()
    {
        return spinEventLoopUntil([this] { return !model.isProcessing() && !model.levels().isWritingPerLogFiles(); }, 60000);
    }
};

}  // namespace

TEST(FlightDetectionRun, DisablesTheGroundSessionAndTrimsTheFlightToItsTakeoffAndLanding)
{
    DetectionRunFixture fixture;
    std::vector<double> progress;
    QObject::connect(&fixture.model, &TelemetryViewModel::processingProgressChanged, &fixture.model,
                     [&] { progress.push_back(fixture.model.processingProgress()); });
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
    const QString console = fixture.console();
    EXPECT_TRUE(console.contains(QStringLiteral("=== Flight Detection Analysis ===")));
    EXPECT_TRUE(console.contains(QStringLiteral("Flight detection not started: another operation is still running.")));
    EXPECT_TRUE(console.contains(QStringLiteral("Analyzing session 2 (")));
    EXPECT_TRUE(console.contains(QStringLiteral("Flight detection complete.")));
}

namespace {

const QByteArray kFourSessionTcf = R"({
  "version": "1.0",
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"},
    "2": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "false"},
    "3": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"},
    "4": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"}
  }
})";

// Results of four sessions, applied with a padding of 15 s:
// 1 flown (start 25 s, end 115 s), 2 not flown (disabled), 3 flown with a
// landing that pads to its own start (the end is refused), 4 flown with a
// takeoff that is no number and a landing beyond the file's clock.
std::vector<std::pair<int, FlightDetectionResult>> fourSessionResults()
{
    const auto flown = [](double takeoff, double landing) {
        FlightDetectionResult result;
        result.flightDetected = true;
        result.barometricFirstTakeoffTime = takeoff;
        result.barometricLastLandingTime = landing;
        // The trims follow the verdict's own takeoff and landing.
        result.firstTakeoffTime = takeoff;
        result.lastLandingTime = landing;
        return result;
    };
    return {{1, flown(40.0, 100.005)}, {2, FlightDetectionResult{}}, {3, flown(40.0, 10.0)}, {4, flown(NAN, 5e7)}};
}

// The four sessions' results are applied with a padding the pilot chose.
void padByFifteenSeconds(TelemetryViewModel& model)
{
    ResolvedFlightDetection padded;
    padded.autoTimePaddingSeconds = 15.0;
    model.levels().setResolvedFlightDetection(padded);
}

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

TEST(SessionConversion, WritesOneFilePerEnabledSessionNamedAfterTheLog)
{
    DetectionRunFixture fixture(R"({
  "version": "1.0",
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"},
    "2": {"sessionEnable": true, "outputEnable": false, "startTime": null, "endTime": null, "flightDetection": "false"}
  }
})");
    struct Case {
        OutputFormat format;
        const char* extension;
    };
    for (const Case& c : {Case{OutputFormat::gpx, "gpx"}, Case{OutputFormat::kml, "kml"},
                          Case{OutputFormat::tlmx, "tlmx"}}) {
        fixture.model.consoleLogger()->clear();
        fixture.model.exports().setOutputFormat(c.format);
        fixture.model.exports().processFile();
        EXPECT_TRUE(fixture.model.isProcessing());
        ASSERT_TRUE(fixture.waitIdle());
        const QString written = fixture.dir.filePath(QStringLiteral("flight_session1.") + QLatin1String(c.extension));
        EXPECT_TRUE(QFile::exists(written)) << c.extension;
        EXPECT_FALSE(QFile::exists(fixture.dir.filePath(QStringLiteral("flight_session2.") + QLatin1String(c.extension))));
        const QString console = fixture.console();
        EXPECT_TRUE(console.contains(QStringLiteral("  Saved to: flight_session1.") + QLatin1String(c.extension)));
        EXPECT_TRUE(console.contains(QStringLiteral("Skipping session 2 (outputEnable is false)")));
        EXPECT_TRUE(console.contains(QStringLiteral("Export complete!")));
    }
    // The TLMX file holds session 1 only and names the open log as its source.
    QFile tlmx(fixture.dir.filePath(QStringLiteral("flight_session1.tlmx")));
    ASSERT_TRUE(tlmx.open(QIODevice::ReadOnly));
    const QByteArray xml = tlmx.readAll();
    EXPECT_TRUE(xml.contains("flight.TLM"));
    EXPECT_EQ(xml.count("<session id="), 1);

    // An output folder takes the files; the format None writes nothing.
    const QString out = fixture.dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    fixture.model.log().setOutputDirectoryURL(out);
    EXPECT_EQ(fixture.model.exports().conversionOutputPath(QStringLiteral("/logs/a.b.TLM"), 3),
              out + QStringLiteral("/a.b_session3.tlmx"));
    fixture.model.exports().setOutputFormat(OutputFormat::none);
    fixture.model.consoleLogger()->clear();
    fixture.model.exports().processFile();
    ASSERT_TRUE(fixture.waitIdle());
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Generating None files...")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("View-only mode: No output files generated")));

    // A folder that cannot hold files fails the session's file, and the
    // export still ends.
    const QString notAFolder = fixture.dir.filePath(QStringLiteral("plain-file"));
    writeViewModelTestFile(notAFolder, "x");
    fixture.model.log().setOutputDirectoryURL(notAFolder);
    fixture.model.exports().setOutputFormat(OutputFormat::kml);
    fixture.model.consoleLogger()->clear();
    fixture.model.exports().processFile();
    ASSERT_TRUE(fixture.waitIdle());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("  Export failed: ")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("Saved to")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Export complete!")));
}

TEST(SessionConversion, RefusesWithoutAnOpenLog)
{
    TelemetryViewModel model;
    model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    model.exports().processFile();
    model.detection().detectFlights();
    model.detection().clearFlightDetection();
    const QString console = model.consoleLogger()->output();
    EXPECT_EQ(console.count(QStringLiteral("No file parsed. Please select a file first.")), 2);
    EXPECT_EQ(console.count(QStringLiteral("No file parsed.")), 3);  // the clearing's own line besides
    EXPECT_FALSE(model.isProcessing());
}

namespace {

// The library's conversion, waited for: how many files it wrote.
qsizetype convertedIntoLibrary(TelemetryViewModel& model, const LibraryFile& file, bool multiSession,
                               ExportReport* kept = nullptr)
{
    std::optional<ExportReport> report;
    model.exports().generateTLMXToLibrary(file, multiSession, [&](const ExportReport& done) { report = done; });
    EXPECT_TRUE(spinEventLoopUntil([&] { return report.has_value() && !model.isProcessing(); }, 60000));
    if (kept && report) *kept = *report;
    return report ? report->writtenPaths.size() : -1;
}

}  // namespace

TEST(TLMXIntoLibrary, WritesIntoTheModelsTLMXFolderPerSessionOrAllInOne)
{
    DetectionRunFixture opened;  // the open log, whose session 2 gets disabled below
    QTemporaryDir library;
    const QString telemetry = library.filePath(QStringLiteral("Trainer/Telemetry"));
    QDir().mkpath(telemetry);
    const QString source = telemetry + QStringLiteral("/b.TLM");
    ASSERT_TRUE(QFile::copy(opened.logPath, source));
    LibraryFile file;
    file.url = source;
    file.fileName = QStringLiteral("b.TLM");

    EXPECT_EQ(convertedIntoLibrary(opened.model, file, false), 2);
    const QString tlmxFolder = library.filePath(QStringLiteral("Trainer/TLMX"));
    EXPECT_TRUE(QFile::exists(tlmxFolder + QStringLiteral("/b_session1.tlmx")));
    EXPECT_TRUE(QFile::exists(tlmxFolder + QStringLiteral("/b_session2.tlmx")));
    EXPECT_EQ(convertedIntoLibrary(opened.model, file, true), 1);
    EXPECT_TRUE(QFile::exists(tlmxFolder + QStringLiteral("/b.tlmx")));
    EXPECT_TRUE(opened.console().contains(QStringLiteral("Generated multi-session: b.tlmx")));
    EXPECT_TRUE(opened.console().contains(QStringLiteral("TLMX generation complete: 2 file(s)")));

    // The open log itself: its disabled session is skipped.
    opened.model.detection().updateSessionEnable(2, false);
    opened.model.levels().finishPerLogFileWrites();
    LibraryFile openLog;
    openLog.url = opened.logPath;
    ExportReport report;
    EXPECT_EQ(convertedIntoLibrary(opened.model, openLog, false, &report), 1);
    EXPECT_TRUE(opened.console().contains(QStringLiteral("Skipping session 2 (disabled)")));
    EXPECT_EQ(report.failure, QStringLiteral("session 2 left out (disabled)"));  // as its console line says
    EXPECT_TRUE(QFile::exists(opened.dir.filePath(QStringLiteral("TLMX/flight_session1.tlmx"))));

    LibraryFile setup;
    setup.url = library.filePath(QStringLiteral("Trainer/x.ispm"));
    EXPECT_EQ(convertedIntoLibrary(opened.model, setup, true), 0);
    EXPECT_TRUE(opened.console().contains(QStringLiteral("TLMX generation only supported for .tlm and .csv files")));
}

namespace {

// The per-log file after a detection run and after the four sessions'
// results, byte for byte as the edits made on the window's thread left it.
const QByteArray kDetectedRunTcf = R"({
  "keepMe": {
    "a": 1
  },
  "modelParameters": {
    "defaultModel": {
      "ESCMaxCurrent": 50.0,
      "motorPoles": 14
    },
    "models": {}
  },
  "sessionControl": {
    "1": {
      "endTime": "21:24.57",
      "flightDetection": "true",
      "flights": [
        {
          "landing": "21:24.57",
          "takeoff": "18:52.77"
        }
      ],
      "outputEnable": true,
      "sessionEnable": true,
      "startTime": "18:52.77"
    },
    "2": {
      "endTime": null,
      "flightDetection": "false",
      "outputEnable": true,
      "sessionEnable": false,
      "startTime": null
    }
  },
  "version": "1.0"
})";
const QByteArray kFourSessionsAppliedTcf = R"({
  "sessionControl": {
    "1": {
      "endTime": "1:55.00",
      "flightDetection": "true",
      "outputEnable": true,
      "sessionEnable": true,
      "startTime": "0:25.00"
    },
    "2": {
      "endTime": null,
      "flightDetection": "false",
      "outputEnable": true,
      "sessionEnable": false,
      "startTime": null
    },
    "3": {
      "endTime": null,
      "flightDetection": "true",
      "outputEnable": true,
      "sessionEnable": true,
      "startTime": "0:25.00"
    },
    "4": {
      "endTime": "715827:52.95",
      "flightDetection": "true",
      "outputEnable": true,
      "sessionEnable": true,
      "startTime": null
    }
  },
  "version": "1.0"
})";

// The lines the four sessions' results bring, as they always came.
const QString kFourSessionsAppliedLines = QStringLiteral(R"(⚠ Cannot set endTime: would equal startTime (0:25.00)
⚠ Session 4: startTime is not a number; not written
⚠ Session 4: endTime lies outside the log's clock; limited to 4294967295
)");

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A writer for the per-log file's edits that notes where each ran and can
// hold the first one until released.
struct HeldPerLogWrites {
    std::atomic<bool> holdFirst{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<int> writes{0};
    std::atomic<bool> onMainThread{false};

    void install(TelemetryViewModel& model)
    {
        QThread* const mainThread = QThread::currentThread();
        model.levels().setConfigurationFileWriter([this, mainThread](const QString& location, const std::string& text, bool) {
            if (QThread::currentThread() == mainThread) onMainThread = true;
            if (writes++ == 0 && holdFirst) {
                entered = true;
                while (!release) QThread::msleep(1);
            }
            AtomicFileWriter::write(QFile::encodeName(location).toStdString(), text,
                                    AtomicFileWriter::Links::writeThrough);
        });
    }
};

}  // namespace

TEST(FlightDetectionWrites, RunAndResultsLeaveTheSameFileAndLinesWrittenOffTheWindowThread)
{
    DetectionRunFixture run;
    HeldPerLogWrites runWrites;
    runWrites.install(run.model);
    run.model.detection().detectFlights();
    ASSERT_TRUE(run.waitIdle());
    EXPECT_FALSE(runWrites.onMainThread);
    EXPECT_EQ(runWrites.writes, 2);  // the settings before the run, the results after it
    EXPECT_EQ(fileBytes(run.tcf).toStdString(), kDetectedRunTcf.toStdString());
    QStringList lines = run.console().split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.contains(QStringLiteral("PROFILE")); });
    ASSERT_EQ(lines.size(), 96);
    EXPECT_EQ(lines[1], QStringLiteral("=== Flight Detection Analysis ==="));
    EXPECT_EQ(lines[94], QStringLiteral("\u2713 Flight detection complete."));

    DetectionRunFixture four(kFourSessionTcf);
    padByFifteenSeconds(four.model);
    HeldPerLogWrites fourWrites;
    fourWrites.install(four.model);
    TelemetryViewModelTestAccess::startApplyingFlightDetectionResults(four.model, fourSessionResults(), four.tcf);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !four.model.levels().isWritingPerLogFiles(); }));
    EXPECT_FALSE(fourWrites.onMainThread);
    EXPECT_EQ(fileBytes(four.tcf), kFourSessionsAppliedTcf);
    EXPECT_EQ(four.console().toStdString(), kFourSessionsAppliedLines.toStdString());
}

// While the results are being written, the user disables a session and
// trims another: nothing waits, and the file ends with both.
TEST(FlightDetectionWrites, EditsAskedWhileTheResultsAreWrittenLandAfterThem)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    padByFifteenSeconds(fixture.model);
    HeldPerLogWrites writes;
    writes.holdFirst = true;
    writes.install(fixture.model);
    TelemetryViewModelTestAccess::startApplyingFlightDetectionResults(fixture.model, fourSessionResults(),
                                                                      fixture.tcf);
    ASSERT_TRUE(spinEventLoopUntil([&] { return writes.entered.load(); }));
    fixture.model.detection().updateSessionEnable(1, false);
    fixture.model.detection().setSessionTime(2, QStringLiteral("endTime"), 9000u);
    EXPECT_EQ(fileBytes(fixture.tcf), kFourSessionTcf);  // still held
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);            // the detector's verdicts only
    EXPECT_TRUE(fixture.model.levels().isWritingPerLogFiles());

    writes.release = true;
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.levels().isWritingPerLogFiles(); }));
    EXPECT_FALSE(writes.onMainThread);
    EXPECT_EQ(writes.writes, 3);
    OrderedJson expected = parseJsonDocument(kFourSessionsAppliedTcf.toStdString());
    expected["sessionControl"]["1"]["sessionEnable"] = false;
    expected["sessionControl"]["2"]["endTime"] = "1:30.00";
    EXPECT_EQ(fileBytes(fixture.tcf).toStdString(), AtomicFileWriter::jsonText(expected));
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 8);  // 1 + the five results + the two edits
    EXPECT_FALSE(fixture.model.configManager()->isSessionEnabled(1));
    // The results' lines come when they are written, before the edits' own.
    EXPECT_EQ(fixture.console().toStdString(), kFourSessionsAppliedLines.toStdString());
}

// Edits still queued when the user clears flight detection land before the
// clearing, which then has the last word on every session.
TEST(FlightDetectionWrites, ClearingComesAfterTheEditsAskedBeforeIt)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    padByFifteenSeconds(fixture.model);
    HeldPerLogWrites writes;
    writes.holdFirst = true;
    writes.install(fixture.model);
    fixture.model.detection().updateSessionEnable(1, false);
    ASSERT_TRUE(spinEventLoopUntil([&] { return writes.entered.load(); }));
    fixture.model.detection().setSessionTime(2, QStringLiteral("endTime"), 9000u);
    std::thread releaser([&] {
        QThread::msleep(100);
        writes.release = true;
    });
    fixture.model.detection().clearFlightDetection();
    ASSERT_TRUE(fixture.waitIdle());
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.levels().isWritingPerLogFiles(); }));
    releaser.join();
    EXPECT_EQ(fixture.entry("1")["sessionEnable"], true);
    EXPECT_TRUE(fixture.entry("2")["endTime"].is_null());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Flight detection cleared for all sessions")));
}

// Another writer (the detector, the command-line program) changes the file
// after an edit was decided but before it is written: the edit is decided
// again over the new contents, so both changes stay.
TEST(FlightDetectionWrites, AChangeByAnotherWriterBeforeTheWriteIsKept)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    {
        const PerLogFileEditLock otherWriter(fixture.tcf.toStdString());
        fixture.model.detection().updateSessionEnable(2, false);
        const JsonFileEditResult other = editJsonFile(fixture.tcf.toStdString(), [](JsonFileContent& content) {
            content.root["sessionControl"]["1"]["flightDetection"] = "false";
            return true;
        });
        ASSERT_TRUE(other.written());
    }
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.levels().isWritingPerLogFiles(); }));
    EXPECT_EQ(fixture.entry("1")["flightDetection"], "false");
    EXPECT_EQ(fixture.entry("2")["sessionEnable"], false);
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);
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
