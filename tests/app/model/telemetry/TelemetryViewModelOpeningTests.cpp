/*
 * Takes a TelemetryViewModel through opening a log, from the start of the read to the published
 * sessions and the per-log JSON file, by way of a path set directly, the file panel, a named path
 * and a library call. A read advances while events are processed: parseFile starts it and returns,
 * and waitForRead runs the event loop until it has ended, so results are checked only after that.
 * The fixture gathers the status texts as they change, and the tests compare them with the console
 * lines, the model's state and the working folder. That folder must be set before a read if a
 * per-log file is to be made. Exports run in the background too, and are awaited through
 * isProcessing.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/OutputLogger.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelOpeningTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

TEST(TelemetryViewModelOpening, TLMReadLogsEveryStepInOrderAndCreatesThePerLogFile)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight_0412.TLM")));
    f.read(log);

    // The record counts are one higher than the data records the helper asks for: 30 become 31 in
    // the first session and 12 become 13 in the second.
    expectOpeningLinesInOrder(
        f.consoleLines(),
        {QStringLiteral("Parsing Flight_0412.TLM..."), QStringLiteral("Parsing TLM file..."),
         QStringLiteral("\u2713 Successfully parsed 2 session(s)"), QStringLiteral("Session 1: Cub"),
         QStringLiteral("  Records: 31"), QStringLiteral("Session 2: Cub"), QStringLiteral("  Records: 13"),
         QStringLiteral("Creating default TCF: Flight_0412.json"),
         QStringLiteral("  Directory URL: ") + f.workingFolder(),
         QStringLiteral("  TCF URL: ") + f.workingFolder() + QStringLiteral("/Flight_0412.json"),
         QStringLiteral("\u2713 Created default TLM configuration: Flight_0412.json"),
         QStringLiteral("\u2713 File parsed and ready for export")});
    // The whole list is compared, so a repeated, missing or reordered status fails the test. The
    // empty string at the end is the status being cleared when the read is over.
    const std::vector<QString> expectedStatuses{
        QStringLiteral("Parsing telemetry file..."), QStringLiteral("Loading configuration..."),
        QStringLiteral("Detecting file format..."),  QStringLiteral("Parsing TLM data..."),
        QStringLiteral("Processing sessions..."),    QStringLiteral("Building session index..."),
        QStringLiteral("Creating configuration..."), QStringLiteral("Finalizing..."),
        QString()};
    EXPECT_EQ(f.statuses, expectedStatuses);
    EXPECT_FALSE(f.model.isProcessing());
    // Progress returns to zero after the read instead of staying at its final value.
    EXPECT_EQ(f.model.processingProgress(), 0.0);
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_EQ(f.model.log().sessions().size(), 2u);
    EXPECT_EQ(f.model.log().sessionDataIndex().size(), 2u);
    EXPECT_EQ(f.model.log().cachedSessionInfo().size(), 2u);

    // The new per-log file takes every level section from the levels above.
    const QString tcf = f.workingFolder() + QStringLiteral("/Flight_0412.json");
    ASSERT_EQ(f.model.levels().tcfFileURL(), std::optional<QString>(tcf));
    const nlohmann::json written = readOpeningJson(tcf);
    ASSERT_TRUE(written.is_object());
    // The default passed to value is a null JSON, so a missing section shows up as a failed
    // comparison under its own name instead of passing unnoticed.
    for (const char* key : {"gridDisplay", "userNames", "graphConfig", "mapSettings", "outputSettings",
                            "flightDetection", "modelParameters"}) {
        EXPECT_EQ(written.value(key, nlohmann::json()), nlohmann::json({{"_inherit", true}})) << key;
    }
    // There is one session entry for each of the two sessions in the log.
    EXPECT_EQ(written.value("sessionControl", nlohmann::json()).size(), 2u);
    // This has to stop the test when it fails, because the next line dereferences the optional.
    ASSERT_TRUE(f.model.levels().hierarchicalConfig().mcfURL().has_value());
    EXPECT_TRUE(QFileInfo::exists(*f.model.levels().hierarchicalConfig().mcfURL()));
    EXPECT_TRUE(QFileInfo::exists(f.model.levels().hierarchicalConfig().ucfURL()));
    EXPECT_TRUE(f.model.levels().resolvedOutputSettings().has_value());

    // Opening it again finds and loads that file and creates nothing.
    f.model.consoleLogger()->clear();
    // The console was cleared beforehand, so lines from the first read can neither satisfy nor
    // spoil the checks on this one.
    f.model.log().reloadFile();
    f.waitForRead();
    const QStringList again = f.consoleLines();
    expectOpeningLinesInOrder(again, {QStringLiteral("\u2713 Loaded configuration: Flight_0412.json"),
                                      QStringLiteral("TCF already exists: Flight_0412.json")});
    EXPECT_FALSE(again.contains(QStringLiteral("Creating default TCF: Flight_0412.json")));
    // Closing a log forgets the working folder, but a reload has to keep it, or the per-log file
    // could not be found again.
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(f.workingFolder()));
}

// A TLM log keeps the decoded payloads of the shown session only: choosing
// another session lets the one left go, and what the pages read is the same
// whichever session is kept.
TEST(TelemetryViewModelOpening, TLMLogKeepsOnlyTheShownSessionsPayloads)
{
    OpeningFixture f;
    f.useWorkingFolder();
    synth::SyntheticFlightOptions options;
    options.seed = 3;
    // Two flights are needed so that there is a session to switch to and one to let go.
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0, false, "Cub"},
                        synth::FlightSpec{synth::SessionProfile::flight, 1.0, false, "Cub"}};
    const QString log = f.dir.filePath(QStringLiteral("Pair_0412.TLM"));
    synth::writeFlightLog(log.toStdString(), options);
    f.read(log);

    // The model hands out its parser through a general type; the cache figures are available only
    // on the TLM wrapper, so a failed cast must end the test before the pointer is used.
    const auto* wrapper = dynamic_cast<const TLMParserWrapper*>(f.model.log().parser().get());
    ASSERT_NE(wrapper, nullptr);
    const TLMParser& reader = *wrapper->unwrapParser();
    const int shown = f.model.gridSelectedSession();
    const int other = shown == 1 ? 2 : 1;
    // This is a copy taken while the opening's own results are in place, and it serves as the
    // reference after the shown session has changed.
    const TelemetryViewModel::SessionSummaryMap opened = f.model.log().cachedSessionSummaries();
    ASSERT_EQ(opened.size(), 2u);
    // Samples 24 points of a session, at ticks 0, 250 and so on up to 5750, through the same call
    // for the kept session and the other one.
    auto details = [&](int session) {
        std::vector<TrackPointDetail> found;
        for (std::uint32_t ticks = 0; ticks < 6000; ticks += 250) found.push_back(f.model.log().fetchPointDetail(session, ticks));
        return found;
    };
    const std::vector<TrackPointDetail> shownDetails = details(shown);
    const std::vector<TrackPointDetail> otherDetails = details(other);
    // Guards the comparisons further down: if no point carried a motor speed, lists of empty
    // details could be equal without any payload having been decoded.
    ASSERT_TRUE(std::any_of(shownDetails.begin(), shownDetails.end(),
                            [](const TrackPointDetail& d) { return d.escRPM.has_value(); }));

    TLMParserWrapper::CacheStatistics stats = wrapper->cacheStatistics();
    // Details of both sessions have been fetched by now, yet only the shown one is kept, with a
    // slot for each of its records. Reading another session must not make the cache hold it.
    EXPECT_EQ(stats.keptSessions, std::vector<int>{shown});
    EXPECT_EQ(stats.allocatedSlots, reader.getRecords(shown).size());
    EXPECT_GT(stats.cachedPayloads, 0u);

    f.model.setGridSelectedSession(other);
    stats = wrapper->cacheStatistics();
    EXPECT_EQ(stats.keptSessions, std::vector<int>{other});
    // Switching lets the old payloads go at once but prepares nothing for the new session; its
    // slots appear only when it is first read, as the last check of this test shows.
    EXPECT_EQ(stats.allocatedSlots, 0u);
    EXPECT_EQ(stats.cachedPayloads, 0u);

    // The order goes from the kept session to the other and back, so that summaries computed with
    // and without the cache are both held against those made at opening.
    for (int session : {other, shown, other}) EXPECT_EQ(f.model.log().computeSessionSummary(session), opened.at(session));
    EXPECT_EQ(details(other), otherDetails);
    EXPECT_EQ(details(shown), shownDetails);
    stats = wrapper->cacheStatistics();
    // The shown session was read last, but it is no longer the selected one. The selection alone
    // decides what is kept.
    EXPECT_EQ(stats.keptSessions, std::vector<int>{other});
    EXPECT_EQ(stats.allocatedSlots, reader.getRecords(other).size());
}

TEST(TelemetryViewModelOpening, ExtensionDecidesTheReaderWhateverTheInputSource)
{
    // A TLMX file with its extension in capitals, written from a TLM log.
    OpeningFixture f;
    f.useWorkingFolder();
    const QString tlm = writeOpeningTLM(f.dir.filePath(QStringLiteral("source.TLM")));
    // This logger and parser only prepare the input file and are separate from the model under
    // test; its messages are kept off standard output.
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto tlmParser = std::make_shared<TLMParser>(logger);
    tlmParser->parseFile(tlm.toStdString());
    const QString tlmx = f.dir.filePath(QStringLiteral("Flight.TLMX"));
    TLMXGenerator::generateTLMX(TLMParserWrapper(tlmParser), "source.TLM", std::nullopt, std::nullopt,
                                tlmx.toStdString());

    // The source is set to one that does not match the file, so a read that went by the setting
    // would choose the wrong reader.
    f.model.log().setInputSource(InputSource::frSky);
    f.read(tlmx);
    expectOpeningLinesInOrder(f.consoleLines(),
                              {QStringLiteral("Parsing Flight.TLMX..."), QStringLiteral("Parsing TLMX file..."),
                               QStringLiteral("\u2713 Successfully parsed 2 session(s)"),
                               QStringLiteral("Session 1: Cub"), QStringLiteral("Session 2: Cub"),
                               QStringLiteral("\u2713 File parsed and ready for export")});
    // This status belongs to the TLMX reader, so it confirms the choice independently of the
    // console lines.
    EXPECT_TRUE(std::find(f.statuses.begin(), f.statuses.end(), QStringLiteral("Parsing TLMX data...")) !=
                f.statuses.end());
    EXPECT_TRUE(f.model.log().isParsed());

    // Any other extension is read as TLM.
    OpeningFixture g;
    // A second fixture keeps the console lines of the two reads apart.
    g.useWorkingFolder();
    const QString other = writeOpeningTLM(g.dir.filePath(QStringLiteral("flight.bin")));
    g.model.log().setInputSource(InputSource::veltrana);
    // The direct route through setSelectedFileURL and parseFile accepts the .bin file, whereas
    // openFileFromLibrary turns that extension away before any read.
    g.read(other);
    expectOpeningLinesInOrder(g.consoleLines(), {QStringLiteral("Parsing TLM file..."),
                                                 QStringLiteral("\u2713 Successfully parsed 2 session(s)")});
}

TEST(TelemetryViewModelOpening, FrSkyReadUsesTheMappingAndWritesColumnMappings)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString csv = f.dir.filePath(QStringLiteral("Glider-2025-05-01-101500.CSV"));
    {
        // The file lives in a block of its own so that it is closed, and its rows are on disk,
        // before the read begins.
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Date,Time,RSSI(dB),RxBt(V),Curr(A),Alt(m),Mystery\n");
        // Writes 40 rows one second apart with a climbing altitude: for i = 5 the time is
        // 10:15:05.000 and the altitude 15. The padding to two digits keeps the time valid below
        // ten.
        for (int i = 0; i < 40; ++i) {
            file.write(QStringLiteral("2025-05-01,10:15:%1.000,90,5.0,1.5,%2,7\n")
                           .arg(i, 2, 10, QLatin1Char('0'))
                           .arg(10 + i)
                           .toUtf8());
        }
    }
    f.read(csv);
    const QStringList lines = f.consoleLines();
    ASSERT_TRUE(f.model.log().isParsed()) << lines.join(QLatin1Char('\n')).toStdString();
    expectOpeningLinesInOrder(lines, {QStringLiteral("Parsing Glider-2025-05-01-101500.CSV..."),
                                      QStringLiteral("Parsing CSV file..."),
                                      QStringLiteral("\u2713 Successfully parsed 1 session(s)"),
                                      QStringLiteral("\u2713 File parsed and ready for export")});
    // The log folder has no mapping file, so the application's own is used.
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^Using FrSky mapping: FrSkyMapping\\.json from "))).size() == 1);
    // Only the total of seven columns is checked; how many of them matched depends on the mapping
    // file and is left open.
    const QStringList added = lines.filter(QStringLiteral("Added FrSky column mappings to TCF: "));
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.front().endsWith(QStringLiteral(" of 7 columns matched"))) << added.front().toStdString();
    EXPECT_TRUE(std::find(f.statuses.begin(), f.statuses.end(), QStringLiteral("Processing CSV columns...")) !=
                f.statuses.end());
    EXPECT_EQ(f.model.pageSettings().frSkyAllColumns().size(), 7);

    const nlohmann::json written = readOpeningJson(f.workingFolder() + QStringLiteral("/Glider-2025-05-01-101500.json"));
    ASSERT_TRUE(written.contains("frSkyColumnMappings"));
    // One entry is written for each of the seven header columns, whatever the number that matched.
    EXPECT_EQ(written["frSkyColumnMappings"].size(), 7u);
}

TEST(TelemetryViewModelOpening, RealLogsReadWithTheirSessionLines)
{
    const QString tlm = openingSharedFile("tlm/POST_610.TLM");
    const QString csv = openingSharedFile("frsky/Seawind-2024-11-12-144301.csv");
    // The logs come from a shared folder that may not be present. If either one is missing the
    // whole test is skipped, so a skip says nothing about the other log.
    if (!QFileInfo::exists(tlm) || !QFileInfo::exists(csv)) GTEST_SKIP() << "real logs not available";

    for (const QString& log : {tlm, csv}) {
        OpeningFixture f;
        f.useWorkingFolder();
        f.read(log);
        const QStringList lines = f.consoleLines();
        ASSERT_TRUE(f.model.log().isParsed()) << lines.join(QLatin1Char('\n')).toStdString();
        // The expected lines are built from the model's own sessions and not from fixed counts, so
        // the console must agree with what was published, whatever the logs contain.
        QStringList expected{QStringLiteral("Parsing ") + QFileInfo(log).fileName() + QStringLiteral("..."),
                             QStringLiteral("\u2713 Successfully parsed %1 session(s)").arg(f.model.log().sessions().size())};
        for (const TelemetrySessionProtocol* session : f.model.log().sessions()) {
            expected << QStringLiteral("Session %1: ").arg(session->sessionNumber()) +
                            QString::fromStdString(session->modelName())
                     << QStringLiteral("  Records: %1")
                            .arg(f.model.log().parser()->getSessionRecords(session->sessionNumber()).size());
        }
        expected << QStringLiteral("\u2713 File parsed and ready for export");
        expectOpeningLinesInOrder(lines, expected);
        // An empty session list would add no session lines to the expectation, so the order check
        // alone could not notice it.
        EXPECT_GT(f.model.log().sessions().size(), 0u) << log.toStdString();
        EXPECT_TRUE(f.model.levels().tcfFileURL().has_value());
    }
}

TEST(TelemetryViewModelOpening, FailedReadReportsClosesAndForgetsTheWorkingFolder)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString broken = f.dir.filePath(QStringLiteral("broken.TLM"));
    {
        QFile file(broken);
        // Opening for writing creates the file, and nothing is written to it, so the reader meets
        // a length of zero.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // an empty log
    }
    f.read(broken);

    // The alert names the file; the console line has the name above it.
    ASSERT_EQ(f.model.errorMessage(),
              std::optional<QString>(QStringLiteral("\u201Cbroken.TLM\u201D could not be read: File is empty")));
    const QStringList lines = f.consoleLines();
    // The failure has to be reported before the close, so that the reason stands under the name of
    // the file it concerns.
    expectOpeningLinesInOrder(lines, {QStringLiteral("Parsing broken.TLM..."), QStringLiteral("Parsing TLM file..."),
                                      QStringLiteral("\u2717 Parsing failed: File is empty"),
                                      QStringLiteral("Telemetry file closed")});
    EXPECT_FALSE(f.model.log().isParsed());
    // A failed read ends as a close does: the folder set at the start of the test is gone and must
    // be set again before another read that should leave a per-log file.
    EXPECT_FALSE(f.model.log().workingDirectory().has_value());
    EXPECT_FALSE(f.model.log().selectedFileURL().has_value());
    EXPECT_FALSE(f.model.isProcessing());
    EXPECT_TRUE(f.model.processingStatus().isEmpty());
    // Buffering has to end on the failure path as well as after success, or later console lines
    // could be held back.
    EXPECT_FALSE(f.model.consoleLogger()->isBuffering());
}

TEST(TelemetryViewModelOpening, WithoutWorkingFolderTheReadCompletesWithoutPerLogFile)
{
    OpeningFixture f;
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("loose.TLM")));
    // The fixture's working folder is deliberately left unset, as that is the case being tested.
    f.read(log);
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_FALSE(f.model.levels().tcfFileURL().has_value());
    // The per-log file is not placed beside the log as a substitute when there is no working
    // folder.
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath(QStringLiteral("loose.json"))));
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("\u26A0 No working directory set - cannot auto-create TCF")));
}

TEST(TelemetryViewModelOpening, SecondReadIsRefusedWhileOneRuns)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("first.TLM")));
    f.model.log().setSelectedFileURL(log);
    f.model.log().parseFile();
    // parseFile has returned with the read still under way, and no events are processed until
    // waitForRead, so the three calls below meet a running read.
    ASSERT_TRUE(f.model.log().isReadRunning());
    int publishedSessions = 0;
    // Adds one when the log becomes parsed and nothing when the flag is reset, so the sum counts
    // finished readings and not signals.
    QObject::connect(&f.model.log(), &TelemetryLog::isParsedChanged, [&] { publishedSessions += f.model.log().isParsed(); });
    f.model.log().parseFile();
    f.model.log().reloadFile();
    f.model.log().openFileFromLibrary(log, QStringLiteral("Cub"));
    f.waitForRead();

    EXPECT_EQ(publishedSessions, 1);
    EXPECT_TRUE(f.model.log().isParsed());
    // Had the library call gone through, it would have replaced this with the output folder of its
    // model.
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(f.workingFolder()));
    // One line is expected for each refused call: parseFile, reloadFile and openFileFromLibrary.
    EXPECT_EQ(f.consoleLines()
                  .filter(QStringLiteral("A telemetry file is still being read; please wait until it is open."))
                  .size(),
              3);
}

TEST(TelemetryViewModelOpening, ClosingDuringAReadEndsIt)
{
    OpeningFixture f;
    f.useWorkingFolder();
    f.model.log().setSelectedFileURL(writeOpeningTLM(f.dir.filePath(QStringLiteral("closed.TLM"))));
    f.model.log().parseFile();
    QCoreApplication::processEvents();  // the first step or two
    f.model.log().closeFile();
    // The wait is still needed after closing, because a step already under way has to wind down
    // first; what it brings must then not be published.
    f.waitForRead();
    EXPECT_FALSE(f.model.log().isParsed());
    EXPECT_FALSE(f.model.isProcessing());
    EXPECT_TRUE(f.model.log().sessions().empty());
}

TEST(TelemetryViewModelOpening, FilePanelAdmitsEveryLogKindAndReadsByTheChosenExtension)
{
    OpeningFixture f;
    f.useWorkingFolder();
    f.model.log().setInputSource(InputSource::frSky);
    // No answer is queued, which the recording services treat as a cancelled panel. The call is
    // still recorded, hence the two panels counted below.
    f.model.log().selectFile();  // cancelled
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("chosen.TLM")));
    f.services.openPanelAnswers.push_back({log});
    f.model.log().selectFile();
    f.waitForRead();

    const auto panels = f.services.callsOf(OpeningCallKind::openPanel);
    ASSERT_EQ(panels.size(), 2u);
    // Both spellings of each extension are offered, and all three kinds appear although the input
    // source was set to FrSky beforehand.
    EXPECT_EQ(panels[0].openPanel.allowedExtensions,
              (QStringList{QStringLiteral("tlm"), QStringLiteral("TLM"), QStringLiteral("csv"), QStringLiteral("CSV"),
                           QStringLiteral("tlmx"), QStringLiteral("TLMX")}));
    EXPECT_EQ(panels[0].openPanel.message, QStringLiteral("Choose a telemetry log (.tlm, .csv or .tlmx)"));
    EXPECT_EQ(panels[1].openPanel.title, QStringLiteral("Select Telemetry File"));
    EXPECT_EQ(f.model.log().inputSource(), InputSource::spektrum) << "the extension decides the reader";
    // With a working folder set, the panel opens there and not in the folder of the log that gets
    // chosen.
    EXPECT_EQ(panels[1].openPanel.startFolder, f.workingFolder());
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Selected file: chosen.TLM")));
    EXPECT_TRUE(f.model.log().isParsed());
}

TEST(TelemetryViewModelOpening, AFileWithoutSessionsSaysSoWithoutSuccessOrPerLogFile)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString path = f.dir.filePath(QStringLiteral("noise.TLM"));
    std::vector<std::uint8_t> noise(3000);
    std::uint32_t state = 55;
    // Fills the buffer from a 32-bit congruential generator with a fixed start, so the bytes are
    // the same in every run. Unsigned arithmetic wraps by definition, and the top byte of the
    // state is used: the first state is 1105453098, which gives 65.
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    synth::writeBytes(path.toStdString(), noise);
    f.read(path);

    // Unlike the empty file, which fails, a file with bytes but no session ends as parsed with an
    // empty list. Code that needs a session must therefore check the list and not only this flag.
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_TRUE(f.model.log().sessions().empty());
    const QString sentence = QStringLiteral("noise.TLM holds no telemetry session this program can read");
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("\u26A0 ") + sentence));
    // The whole output is searched for a fragment, so the success line is ruled out whatever count
    // it might carry.
    EXPECT_FALSE(f.model.consoleLogger()->output().contains(QStringLiteral("Successfully parsed")));
    EXPECT_FALSE(f.model.consoleLogger()->output().contains(QStringLiteral("ready for export")));
    EXPECT_FALSE(QFileInfo::exists(QDir(f.workingFolder()).filePath(QStringLiteral("noise.json"))));
}

TEST(TelemetryViewModelOpening, OpeningAPathReadsItWithTheReaderOfItsExtension)
{
    OpeningFixture f;
    f.useWorkingFolder();
    f.model.log().setInputSource(InputSource::frSky);
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("named.TLM")));
    // The return value tells only that the path was accepted and its read started; the outcome is
    // known after waitForRead.
    ASSERT_TRUE(f.model.log().openFile(log));
    f.waitForRead();
    // The .TLM extension has replaced the FrSky source set above, so the setting follows the file
    // and not the other way round.
    EXPECT_EQ(f.model.log().inputSource(), InputSource::spektrum);
    EXPECT_EQ(f.model.log().selectedFileURL(), std::optional<QString>(log));
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Selected file: named.TLM")));
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_EQ(f.model.errorMessage(), std::nullopt);
    // A path given by name must be opened without asking the user for one.
    EXPECT_TRUE(f.services.callsOf(OpeningCallKind::openPanel).empty());
}

TEST(TelemetryViewModelOpening, APathThatCannotBeOpenedBecomesAnErrorNamingIt)
{
    OpeningFixture f;
    f.useWorkingFolder();
    // A folder with a log's extension gets past a check of the name alone, so it shows that the
    // path must also be an openable file.
    const QString folder = f.dir.filePath(QStringLiteral("folder.tlm"));
    QDir().mkpath(folder);
    const QString notALog = f.dir.filePath(QStringLiteral("notes.txt"));
    QFile text(notALog);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    struct Case {
        QString path;
        QString says;
    };
    // The wording separates two reasons: a path with a log's extension that cannot be opened, and
    // an existing file whose extension is not that of a log.
    const std::vector<Case> cases{
        {f.dir.filePath(QStringLiteral("missing.TLM")), QStringLiteral("cannot be opened")},
        {folder, QStringLiteral("cannot be opened")},
        {notALog, QStringLiteral("is not a telemetry log")},
    };
    for (const Case& c : cases) {
        // Without this, a case that set no message could pass on the one left by the case before
        // it.
        f.model.setErrorMessage(std::nullopt);
        EXPECT_FALSE(f.model.log().openFile(c.path)) << c.path.toStdString();
        ASSERT_TRUE(f.model.errorMessage().has_value()) << c.path.toStdString();
        EXPECT_TRUE(f.model.errorMessage()->contains(c.path)) << f.model.errorMessage()->toStdString();
        EXPECT_TRUE(f.model.errorMessage()->contains(c.says)) << f.model.errorMessage()->toStdString();
        // A refused path must leave nothing behind: no read has been started and no file is
        // selected.
        EXPECT_FALSE(f.model.log().isReadRunning());
        EXPECT_EQ(f.model.log().selectedFileURL(), std::nullopt);
    }
}

TEST(TelemetryViewModelOpening, ASingleSessionIsExportedUnderTheConsolesName)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("export.TLM")));
    f.read(log);
    ASSERT_TRUE(f.model.log().isParsed());
    // Exports finish while events are processed, so this runs the loop until the model is idle.
    // The deadline turns an export that never ends into a failed expectation instead of a hang.
    const auto waitForExport = [&f] {
        QDeadlineTimer deadline(60000);
        while (f.model.isProcessing() && !deadline.hasExpired()) QCoreApplication::processEvents();
        EXPECT_FALSE(f.model.isProcessing()) << "the export took over a minute";
    };
    // The console's name for the same session in the same format.
    f.model.exports().setOutputFormat(OutputFormat::tlmx);
    // The path depends on the output format, so it is asked for while the format is TLMX. Setting
    // the format back to none afterwards makes exportSession rely on its own argument.
    const QString expected = f.model.exports().conversionOutputPath(log, 2);
    f.model.exports().setOutputFormat(OutputFormat::none);
    // Creates the target folder before the export that has to write into it.
    QDir().mkpath(QFileInfo(expected).path());

    f.model.exports().exportSession(2, TelemetryExports::SessionExportFormat::tlmx);
    waitForExport();
    EXPECT_EQ(QFileInfo(expected).fileName(), QStringLiteral("export_session2.tlmx"));
    EXPECT_TRUE(QFileInfo(expected).isFile()) << expected.toStdString();
    // The log has two sessions; a file for the first would mean that the session number had been
    // ignored.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(expected).dir().filePath(QStringLiteral("export_session1.tlmx"))))
        << "only the chosen session";
    EXPECT_TRUE(f.model.consoleLogger()->output().contains(QStringLiteral("  Saved to: export_session2.tlmx")));

    // The bundled configuration has no CSV summary: the session's own
    // sensors are written.
    f.model.exports().exportSession(1, TelemetryExports::SessionExportFormat::csv);
    waitForExport();
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(expected).dir().filePath(QStringLiteral("export_session1.csv"))));
    EXPECT_FALSE(f.model.consoleLogger()->output().contains(QStringLiteral("CSV export needs a csvSummary section")));

    // The log holds sessions 1 and 2 only. Asking for a seventh must end in a console line, with
    // the model idle again, as waitForExport checks.
    f.model.exports().exportSession(7, TelemetryExports::SessionExportFormat::gpx);
    waitForExport();
    EXPECT_TRUE(f.model.consoleLogger()->output().contains(QStringLiteral("the log has no session 7")));
}
