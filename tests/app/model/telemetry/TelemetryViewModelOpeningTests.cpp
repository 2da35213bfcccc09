#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/ApplicationPaths.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/graph/GraphSetEditor.hpp"
#include "model/grid/GridController.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/telemetry/GridCSVWriter.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/WorkingFolder.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

using OpeningCallKind = RecordingApplicationServices::CallKind;

// A model with the recording desktop and a working folder of its own.
struct OpeningFixture {
    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;
    std::vector<QString> statuses;

    OpeningFixture()
    {
        model.setApplicationServices(&services);
        QObject::connect(&model, &TelemetryViewModel::processingStatusChanged,
                         [this] { statuses.push_back(model.processingStatus()); });
    }
    QString workingFolder() const { return dir.filePath(QStringLiteral("work")); }
    void useWorkingFolder()
    {
        QDir().mkpath(workingFolder());
        model.log().setWorkingDirectory(workingFolder());
        model.log().setWorkingDirectoryAccessOK(true);
    }
    // Reads the file to the end of its last step.
    void read(const QString& path)
    {
        model.log().setSelectedFileURL(path);
        model.log().parseFile();
        waitForRead();
    }
    void waitForRead()
    {
        QDeadlineTimer deadline(60000);
        while (model.log().isReadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_FALSE(model.log().isReadRunning());
    }
    QStringList consoleLines() const { return model.consoleLogger()->output().split(QLatin1Char('\n')); }
};

// Each expected line appears, in this order (other lines may come between).
void expectOpeningLinesInOrder(const QStringList& lines, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = lines.indexOf(line, at);
        ASSERT_GE(found, 0) << "missing after line " << at << ": " << line.toStdString() << "\n---\n"
                            << lines.join(QLatin1Char('\n')).toStdString();
        at = found + 1;
    }
}

// Two small sessions of the fixed-wing "Cub": 30 and 12 data records.
QString writeOpeningTLM(const QString& path)
{
    synth::writeTLM(path.toStdString(), {synth::simpleSession("Cub", 1000, 30), synth::simpleSession("Cub", 9000, 12)});
    return path;
}

QString openingSharedFile(const char* relative)
{
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    return QDir(QString::fromLocal8Bit(shared ? shared : VELTRANA_SHARED_DIR) + QStringLiteral("/realdata"))
        .filePath(QString::fromLatin1(relative));
}

nlohmann::json readOpeningJson(const QString& path)
{
    std::ifstream in(path.toStdString());
    return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace

TEST(TelemetryViewModelOpening, TLMReadLogsEveryStepInOrderAndCreatesThePerLogFile)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight_0412.TLM")));
    f.read(log);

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
    const std::vector<QString> expectedStatuses{
        QStringLiteral("Parsing telemetry file..."), QStringLiteral("Loading configuration..."),
        QStringLiteral("Detecting file format..."),  QStringLiteral("Parsing TLM data..."),
        QStringLiteral("Processing sessions..."),    QStringLiteral("Building session index..."),
        QStringLiteral("Creating configuration..."), QStringLiteral("Finalizing..."),
        QString()};
    EXPECT_EQ(f.statuses, expectedStatuses);
    EXPECT_FALSE(f.model.isProcessing());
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
    for (const char* key : {"gridDisplay", "userNames", "graphConfig", "mapSettings", "outputSettings",
                            "flightDetection", "modelParameters"}) {
        EXPECT_EQ(written.value(key, nlohmann::json()), nlohmann::json({{"_inherit", true}})) << key;
    }
    EXPECT_EQ(written.value("sessionControl", nlohmann::json()).size(), 2u);
    ASSERT_TRUE(f.model.levels().hierarchicalConfig().mcfURL().has_value());
    EXPECT_TRUE(QFileInfo::exists(*f.model.levels().hierarchicalConfig().mcfURL()));
    EXPECT_TRUE(QFileInfo::exists(f.model.levels().hierarchicalConfig().ucfURL()));
    EXPECT_TRUE(f.model.levels().resolvedOutputSettings().has_value());

    // Opening it again finds and loads that file and creates nothing.
    f.model.consoleLogger()->clear();
    f.model.log().reloadFile();
    f.waitForRead();
    const QStringList again = f.consoleLines();
    expectOpeningLinesInOrder(again, {QStringLiteral("\u2713 Loaded configuration: Flight_0412.json"),
                                      QStringLiteral("TCF already exists: Flight_0412.json")});
    EXPECT_FALSE(again.contains(QStringLiteral("Creating default TCF: Flight_0412.json")));
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(f.workingFolder()));
}

// A per-log file of the older "columnNames" layout is brought up to date
// when its log is opened; one of the current layout is left as it is.
TEST(TelemetryViewModelOpening, OpeningMigratesAPerLogFileOfTheOlderLayoutOnly)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight_0412.TLM")));
    f.read(log);
    const QString tcf = f.workingFolder() + QStringLiteral("/Flight_0412.json");
    nlohmann::json older = readOpeningJson(tcf);
    ASSERT_TRUE(older.is_object());
    older.erase("userNames");
    older["columnNames"] = {{"ESC.RPM", "Revs"}};
    std::ofstream(tcf.toStdString()) << older.dump(2);

    f.model.consoleLogger()->clear();
    f.model.log().reloadFile();
    f.waitForRead();
    const nlohmann::json migrated = readOpeningJson(tcf);
    EXPECT_FALSE(migrated.contains("columnNames"));
    EXPECT_TRUE(migrated.contains("userNames"));
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Migrated TCF to new userNames format")));

    QFile file(tcf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray current = file.readAll();
    file.close();
    f.model.consoleLogger()->clear();
    f.model.log().reloadFile();
    f.waitForRead();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), current);
    EXPECT_FALSE(f.consoleLines().contains(QStringLiteral("Migrated TCF to new userNames format")));
}

// A session chosen just before a reload is still waiting to be written: the
// reload queues it rather than waiting for the disk, and reads the per-log
// file only once it has landed, so the log opens again on that session.
TEST(TelemetryViewModelOpening, AReloadReadsTheSelectionQueuedAsItStarted)
{
    OpeningFixture f;
    f.useWorkingFolder();
    f.model.log().setSessionSaveDelay(std::chrono::milliseconds(60000));
    f.read(writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight_0412.TLM"))));
    const QString tcf = f.workingFolder() + QStringLiteral("/Flight_0412.json");
    ASSERT_EQ(f.model.gridSelectedSession(), 1);
    f.model.setGridSelectedSession(2);
    ASSERT_TRUE(f.model.log().hasPendingSessionSave());

    f.model.log().reloadFile();
    EXPECT_TRUE(f.model.levels().isWritingPerLogFiles());
    f.waitForRead();
    EXPECT_EQ(readOpeningJson(tcf).value("lastSelectedSession", 0), 2);
    EXPECT_EQ(f.model.configManager()->getLastSelectedSession(), std::optional<std::int64_t>(2));
    EXPECT_EQ(f.model.gridSelectedSession(), 2);
}

// The configuration files a first open creates are written away from the
// window's thread, each once, and what became of them is said in the order
// the read always said it: a failed write where its success would stand.
TEST(TelemetryViewModelOpening, FirstOpenWritesItsConfigurationFilesOnAWorkerAndReportsThemInOrder)
{
    struct Case {
        const char* failing;  // the file name whose write fails, or ""
        QStringList lines;    // expected in this order, besides the read's own
        bool perLogCreated;
    };
    const QString failure = QStringLiteral("no space left on the disk");
    const std::vector<Case> cases{
        {"",
         {QStringLiteral("Creating default TCF: Flight_0412.json"),
          QStringLiteral("\u2713 Created default TLM configuration: Flight_0412.json"),
          QStringLiteral("\u2713 File parsed and ready for export")},
         true},
        {"WorkerCub.mcf.json",
         {QStringLiteral("\u2717 [Hierarchy]   ERROR: Could not write WorkerCub.mcf.json: ") + failure,
          QStringLiteral("Creating default TCF: Flight_0412.json"),
          QStringLiteral("\u2713 Created default TLM configuration: Flight_0412.json"),
          QStringLiteral("\u2713 File parsed and ready for export")},
         true},
        {"Flight_0412.json",
         {QStringLiteral("Creating default TCF: Flight_0412.json"),
          QStringLiteral("\u2717 Write failed: ") + failure, QStringLiteral("\u2713 File parsed and ready for export")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        OpeningFixture f;
        f.useWorkingFolder();
        const QString failing = QString::fromLatin1(c.failing);
        const Qt::HANDLE mainThread = QThread::currentThreadId();
        std::mutex mutex;
        std::vector<QString> written;
        bool onMainThread = false;
        f.model.levels().setConfigurationFileWriter(
            [&](const QString& location, const std::string& text, bool perLogFile) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    written.push_back(QFileInfo(location).fileName());
                    onMainThread = onMainThread || QThread::currentThreadId() == mainThread;
                }
                if (QFileInfo(location).fileName() == failing) throw std::runtime_error(failure.toStdString());
                AtomicFileWriter::write(location.toStdString(), text,
                                        perLogFile ? AtomicFileWriter::Links::writeThrough
                                                   : AtomicFileWriter::Links::replace);
            });
        // A model of its own, whose file this read creates.
        QFile::remove(applicationSupportDirectory() + QStringLiteral("/Models/WorkerCub.mcf.json"));
        const QString log = f.dir.filePath(QStringLiteral("Flight_0412.TLM"));
        synth::writeTLM(log.toStdString(), {synth::simpleSession("WorkerCub", 1000, 30)});
        f.read(log);

        expectOpeningLinesInOrder(f.consoleLines(), c.lines);
        EXPECT_FALSE(onMainThread);
        // The model file is new for each fixture; the per-log file is written
        // once, already marked, after it.
        const auto model = std::find(written.begin(), written.end(), QStringLiteral("WorkerCub.mcf.json"));
        ASSERT_NE(model, written.end()) << QStringList(written.begin(), written.end()).join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(std::count(written.begin(), written.end(), QStringLiteral("Flight_0412.json")), 1);
        EXPECT_EQ(written.back(), QStringLiteral("Flight_0412.json"));
        const QString tcf = f.workingFolder() + QStringLiteral("/Flight_0412.json");
        if (c.perLogCreated) {
            EXPECT_EQ(f.model.levels().tcfFileURL(), std::optional<QString>(tcf));
            const nlohmann::json perLog = readOpeningJson(tcf);
            EXPECT_EQ(perLog.value("flightDetection", nlohmann::json()), nlohmann::json({{"_inherit", true}}));
        } else {
            EXPECT_FALSE(f.model.levels().tcfFileURL().has_value());
            EXPECT_FALSE(QFileInfo::exists(tcf));
        }
        EXPECT_TRUE(f.model.log().isParsed());
        EXPECT_TRUE(f.model.levels().resolvedOutputSettings().has_value());
    }
}

// Closing the log while its configuration files are being written lets the
// writes finish (nothing half done is left), but what they report no longer
// touches the model; the next read finds the file and uses it.
TEST(TelemetryViewModelOpening, ClosingWhileTheConfigurationIsWrittenLetsTheWriteFinishWithoutApplyingIt)
{
    OpeningFixture f;
    f.useWorkingFolder();
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    f.model.levels().setConfigurationFileWriter([&](const QString& location, const std::string& text, bool perLogFile) {
        if (perLogFile) {
            entered = true;
            while (!release) std::this_thread::yield();
        }
        AtomicFileWriter::write(location.toStdString(), text,
                                perLogFile ? AtomicFileWriter::Links::writeThrough : AtomicFileWriter::Links::replace);
    });
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight_0412.TLM")));
    f.model.log().setSelectedFileURL(log);
    f.model.log().parseFile();
    QDeadlineTimer deadline(60000);
    while (!entered && !deadline.hasExpired()) QCoreApplication::processEvents();
    ASSERT_TRUE(entered);

    f.model.log().closeFile();
    release = true;
    f.waitForRead();
    EXPECT_FALSE(f.model.log().isParsed());
    EXPECT_FALSE(f.model.levels().tcfFileURL().has_value());
    EXPECT_FALSE(f.consoleLines().contains(QStringLiteral("\u2713 Created default TLM configuration: Flight_0412.json")));
    const QString tcf = f.workingFolder() + QStringLiteral("/Flight_0412.json");
    EXPECT_EQ(readOpeningJson(tcf).value("flightDetection", nlohmann::json()), nlohmann::json({{"_inherit", true}}));

    f.model.consoleLogger()->clear();
    f.useWorkingFolder();  // closing forgets it
    f.read(log);
    expectOpeningLinesInOrder(f.consoleLines(), {QStringLiteral("\u2713 Loaded configuration: Flight_0412.json"),
                                                 QStringLiteral("TCF already exists: Flight_0412.json")});
    EXPECT_EQ(f.model.levels().tcfFileURL(), std::optional<QString>(tcf));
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
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0, false, "Cub"},
                        synth::FlightSpec{synth::SessionProfile::flight, 1.0, false, "Cub"}};
    const QString log = f.dir.filePath(QStringLiteral("Pair_0412.TLM"));
    synth::writeFlightLog(log.toStdString(), options);
    f.read(log);

    const auto* wrapper = dynamic_cast<const TLMParserWrapper*>(f.model.log().parser().get());
    ASSERT_NE(wrapper, nullptr);
    const TLMParser& reader = *wrapper->unwrapParser();
    const int shown = f.model.gridSelectedSession();
    const int other = shown == 1 ? 2 : 1;
    const TelemetryViewModel::SessionSummaryMap opened = f.model.log().cachedSessionSummaries();
    ASSERT_EQ(opened.size(), 2u);
    auto details = [&](int session) {
        std::vector<TrackPointDetail> found;
        for (std::uint32_t ticks = 0; ticks < 6000; ticks += 250) found.push_back(f.model.log().fetchPointDetail(session, ticks));
        return found;
    };
    const std::vector<TrackPointDetail> shownDetails = details(shown);
    const std::vector<TrackPointDetail> otherDetails = details(other);
    ASSERT_TRUE(std::any_of(shownDetails.begin(), shownDetails.end(),
                            [](const TrackPointDetail& d) { return d.escRPM.has_value(); }));

    TLMParserWrapper::CacheStatistics stats = wrapper->cacheStatistics();
    EXPECT_EQ(stats.keptSessions, std::vector<int>{shown});
    EXPECT_EQ(stats.allocatedSlots, reader.getRecords(shown).size());
    EXPECT_GT(stats.cachedPayloads, 0u);

    f.model.setGridSelectedSession(other);
    stats = wrapper->cacheStatistics();
    EXPECT_EQ(stats.keptSessions, std::vector<int>{other});
    EXPECT_EQ(stats.allocatedSlots, 0u);
    EXPECT_EQ(stats.cachedPayloads, 0u);

    for (int session : {other, shown, other}) EXPECT_EQ(f.model.log().computeSessionSummary(session), opened.at(session));
    EXPECT_EQ(details(other), otherDetails);
    EXPECT_EQ(details(shown), shownDetails);
    stats = wrapper->cacheStatistics();
    EXPECT_EQ(stats.keptSessions, std::vector<int>{other});
    EXPECT_EQ(stats.allocatedSlots, reader.getRecords(other).size());
}

TEST(TelemetryViewModelOpening, ExtensionDecidesTheReaderWhateverTheInputSource)
{
    // A TLMX file with its extension in capitals, written from a TLM log.
    OpeningFixture f;
    f.useWorkingFolder();
    const QString tlm = writeOpeningTLM(f.dir.filePath(QStringLiteral("source.TLM")));
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto tlmParser = std::make_shared<TLMParser>(logger);
    tlmParser->parseFile(tlm.toStdString());
    const QString tlmx = f.dir.filePath(QStringLiteral("Flight.TLMX"));
    TLMXGenerator::generateTLMX(TLMParserWrapper(tlmParser), "source.TLM", std::nullopt, std::nullopt,
                                tlmx.toStdString());

    f.model.log().setInputSource(InputSource::frSky);
    f.read(tlmx);
    expectOpeningLinesInOrder(f.consoleLines(),
                              {QStringLiteral("Parsing Flight.TLMX..."), QStringLiteral("Parsing TLMX file..."),
                               QStringLiteral("\u2713 Successfully parsed 2 session(s)"),
                               QStringLiteral("Session 1: Cub"), QStringLiteral("Session 2: Cub"),
                               QStringLiteral("\u2713 File parsed and ready for export")});
    EXPECT_TRUE(std::find(f.statuses.begin(), f.statuses.end(), QStringLiteral("Parsing TLMX data...")) !=
                f.statuses.end());
    EXPECT_TRUE(f.model.log().isParsed());

    // Any other extension is read as TLM.
    OpeningFixture g;
    g.useWorkingFolder();
    const QString other = writeOpeningTLM(g.dir.filePath(QStringLiteral("flight.bin")));
    g.model.log().setInputSource(InputSource::veltrana);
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
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Date,Time,RSSI(dB),RxBt(V),Curr(A),Alt(m),Mystery\n");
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
    const QStringList added = lines.filter(QStringLiteral("Added FrSky column mappings to TCF: "));
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.front().endsWith(QStringLiteral(" of 7 columns matched"))) << added.front().toStdString();
    EXPECT_TRUE(std::find(f.statuses.begin(), f.statuses.end(), QStringLiteral("Processing CSV columns...")) !=
                f.statuses.end());
    EXPECT_EQ(f.model.pageSettings().frSkyAllColumns().size(), 7);

    const nlohmann::json written = readOpeningJson(f.workingFolder() + QStringLiteral("/Glider-2025-05-01-101500.json"));
    ASSERT_TRUE(written.contains("frSkyColumnMappings"));
    EXPECT_EQ(written["frSkyColumnMappings"].size(), 7u);
}

TEST(TelemetryViewModelOpening, RealLogsReadWithTheirSessionLines)
{
    const QString tlm = openingSharedFile("tlm/POST_610.TLM");
    const QString csv = openingSharedFile("frsky/Seawind-2024-11-12-144301.csv");
    if (!QFileInfo::exists(tlm) || !QFileInfo::exists(csv)) GTEST_SKIP() << "real logs not available";

    for (const QString& log : {tlm, csv}) {
        OpeningFixture f;
        f.useWorkingFolder();
        f.read(log);
        const QStringList lines = f.consoleLines();
        ASSERT_TRUE(f.model.log().isParsed()) << lines.join(QLatin1Char('\n')).toStdString();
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
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // an empty log
    }
    f.read(broken);

    // The alert names the file; the console line has the name above it.
    ASSERT_EQ(f.model.errorMessage(),
              std::optional<QString>(QStringLiteral("\u201Cbroken.TLM\u201D could not be read: File is empty")));
    const QStringList lines = f.consoleLines();
    expectOpeningLinesInOrder(lines, {QStringLiteral("Parsing broken.TLM..."), QStringLiteral("Parsing TLM file..."),
                                      QStringLiteral("\u2717 Parsing failed: File is empty"),
                                      QStringLiteral("Telemetry file closed")});
    EXPECT_FALSE(f.model.log().isParsed());
    EXPECT_FALSE(f.model.log().workingDirectory().has_value());
    EXPECT_FALSE(f.model.log().selectedFileURL().has_value());
    EXPECT_FALSE(f.model.isProcessing());
    EXPECT_TRUE(f.model.processingStatus().isEmpty());
    EXPECT_FALSE(f.model.consoleLogger()->isBuffering());
}

TEST(TelemetryViewModelOpening, WithoutWorkingFolderTheReadCompletesWithoutPerLogFile)
{
    OpeningFixture f;
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("loose.TLM")));
    f.read(log);
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_FALSE(f.model.levels().tcfFileURL().has_value());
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
    ASSERT_TRUE(f.model.log().isReadRunning());
    int publishedSessions = 0;
    QObject::connect(&f.model.log(), &TelemetryLog::isParsedChanged, [&] { publishedSessions += f.model.log().isParsed(); });
    f.model.log().parseFile();
    f.model.log().reloadFile();
    f.model.log().openFileFromLibrary(log, QStringLiteral("Cub"));
    f.waitForRead();

    EXPECT_EQ(publishedSessions, 1);
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(f.workingFolder()));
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
    f.model.log().selectFile();  // cancelled
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("chosen.TLM")));
    f.services.openPanelAnswers.push_back({log});
    f.model.log().selectFile();
    f.waitForRead();

    const auto panels = f.services.callsOf(OpeningCallKind::openPanel);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].openPanel.allowedExtensions,
              (QStringList{QStringLiteral("tlm"), QStringLiteral("TLM"), QStringLiteral("csv"), QStringLiteral("CSV"),
                           QStringLiteral("tlmx"), QStringLiteral("TLMX")}));
    EXPECT_EQ(panels[0].openPanel.message, QStringLiteral("Choose a telemetry log (.tlm, .csv or .tlmx)"));
    EXPECT_EQ(panels[1].openPanel.title, QStringLiteral("Select Telemetry File"));
    EXPECT_EQ(f.model.log().inputSource(), InputSource::spektrum) << "the extension decides the reader";
    EXPECT_EQ(panels[1].openPanel.startFolder, f.workingFolder());
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Selected file: chosen.TLM")));
    EXPECT_TRUE(f.model.log().isParsed());
}

TEST(TelemetryViewModelOpening, WorkingFolderChoiceTestsRemembersAndRefusesTheLibrary)
{
    OpeningFixture f;
    // The library itself and a folder below it are refused; a sibling that
    // only shares the text prefix is not.
    const QString library = ModelLibraryManager::libraryRoot();
    QDir().mkpath(library + QStringLiteral("/Models"));
    for (const QString& refused : {library, library + QStringLiteral("/Models")}) {
        f.services.openPanelAnswers.push_back({refused});
        f.model.log().selectWorkingDirectory();
        EXPECT_EQ(f.model.errorMessage(), std::optional<QString>(QStringLiteral(
                                              "The Model Library folder is reserved for input files. Please choose a "
                                              "different folder for output.")));
        EXPECT_FALSE(f.model.log().workingDirectory().has_value());
        f.model.setErrorMessage(std::nullopt);
    }
    const QString sibling = library + QStringLiteral("-exports");
    QDir().mkpath(sibling);
    QFile stale(sibling + QStringLiteral("/.veltra_test"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    f.services.openPanelAnswers.push_back({sibling});
    f.model.log().selectWorkingDirectory();
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(sibling));
    EXPECT_EQ(f.model.log().workingDirectoryAccessOK(), std::optional<bool>(true));
    EXPECT_EQ(f.model.log().outputDirectoryURL(), std::optional<QString>(sibling));
    EXPECT_FALSE(QFileInfo::exists(sibling + QStringLiteral("/.veltra_test")));
    expectOpeningLinesInOrder(f.consoleLines(),
                              {QStringLiteral("Telemetry file closed"), QStringLiteral("Working folder: ") + sibling,
                               QStringLiteral("Output files will be written to this folder. The input file may be in "
                                              "any location.")});
    BookmarkManager::finishSaves();
    QSettings settings;
    EXPECT_EQ(settings.value(BookmarkManager::kLastWorkingFolderKey).toString(), sibling);
    EXPECT_EQ(settings.value(BookmarkManager::directoryBookmarkKey(sibling)).toString(), sibling);
    EXPECT_TRUE(BookmarkManager::directoryBookmarkKey(QStringLiteral("/Users/pilot/Flights")) ==
                QStringLiteral("directoryBookmark__Users_pilot_Flights"));

    // An output folder of its own leaves the working folder alone.
    const QString exports = f.dir.filePath(QStringLiteral("exports"));
    f.services.openPanelAnswers.push_back({exports});
    f.model.log().selectOutputDirectory();
    const auto panels = f.services.callsOf(OpeningCallKind::openPanel);
    EXPECT_EQ(panels.back().openPanel.title, QStringLiteral("Select Output Directory"));
    EXPECT_EQ(panels.back().openPanel.startFolder, sibling);
    EXPECT_TRUE(panels.back().openPanel.canCreateFolders);
    EXPECT_EQ(f.model.log().outputDirectoryURL(), std::optional<QString>(exports));
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(sibling));
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Output directory: ") + exports));

    // The next run restores it.
    TelemetryViewModel next;
    next.log().restoreWorkingDirectory();
    EXPECT_EQ(next.log().workingDirectory(), std::optional<QString>(sibling));
    EXPECT_TRUE(next.consoleLogger()->output().contains(QStringLiteral("Restored working folder: ") + sibling));
}

TEST(TelemetryViewModelOpening, UnusableWorkingFolderIsNotRemembered)
{
    OpeningFixture f;
    const QString gone = f.dir.filePath(QStringLiteral("gone"));
    f.services.openPanelAnswers.push_back({gone});
    f.model.log().selectWorkingDirectory();
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(gone));
    EXPECT_EQ(f.model.log().workingDirectoryAccessOK(), std::optional<bool>(false));
    const QStringList lines = f.consoleLines();
    EXPECT_EQ(lines.filter(QStringLiteral("\u2717 Working folder access test failed: ")).size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("\u2717 Working folder selected but read/write access could not be "
                                              "verified: ") +
                               gone));
    BookmarkManager::finishSaves();
    EXPECT_FALSE(QSettings().contains(BookmarkManager::kLastWorkingFolderKey));

    // A remembered folder that has gone is forgotten silently.
    QSettings().setValue(BookmarkManager::kLastWorkingFolderKey, gone);
    TelemetryViewModel next;
    next.log().restoreWorkingDirectory();
    EXPECT_FALSE(next.log().workingDirectory().has_value());
}

TEST(TelemetryViewModelOpening, LibraryLogsGetAnOutputFolderOfTheirModel)
{
    const std::pair<QString, QString> names[] = {
        {QStringLiteral("A/B:C"), QStringLiteral("A-B-C")},
        {QStringLiteral("a\\b"), QStringLiteral("a-b")},
        {QStringLiteral("Cub") + QChar(0) + QStringLiteral("\n"), QStringLiteral("Cub--")},
        {QStringLiteral(".."), QStringLiteral("Unknown")},
        {QStringLiteral("."), QStringLiteral("Unknown")},
        {QString(), QStringLiteral("Unknown")},
        {QStringLiteral("Extra 330"), QStringLiteral("Extra 330")},
    };
    for (const auto& [name, folder] : names) {
        EXPECT_EQ(TelemetryLog::libraryOutputFolderName(name), folder) << name.toStdString();
    }

    OpeningFixture f;
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("lib.TLM")));
    f.model.log().openFileFromLibrary(log, QStringLiteral("A/B:C"));
    f.waitForRead();
    const QString expected = QDir(ModelLibraryManager::outputRoot()).filePath(QStringLiteral("A-B-C"));
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(expected));
    EXPECT_EQ(f.model.log().workingDirectoryAccessOK(), std::optional<bool>(true));
    EXPECT_TRUE(QFileInfo::exists(expected + QStringLiteral("/lib.json")));
    expectOpeningLinesInOrder(f.consoleLines(), {QStringLiteral("Telemetry file closed"),
                                                 QStringLiteral("Opened from library: lib.TLM"),
                                                 QStringLiteral("Output directory: ") + expected});

    f.model.log().openFileFromLibrary(f.dir.filePath(QStringLiteral("x.bin")), QStringLiteral("Cub"));
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("\u2717 Unsupported file type: .bin")));
    EXPECT_FALSE(f.model.log().workingDirectory().has_value());
}

TEST(TelemetryViewModelOpening, SideFilesOpenFromTheWorkingFolder)
{
    OpeningFixture f;
    f.model.log().openTCFFile();
    f.useWorkingFolder();
    f.model.log().openTCFFile();
    f.model.log().setSelectedFileURL(f.dir.filePath(QStringLiteral("elsewhere/flight.TLM")));
    f.model.log().openTCFFile();
    QFile tcf(f.workingFolder() + QStringLiteral("/flight.json"));
    ASSERT_TRUE(tcf.open(QIODevice::WriteOnly));
    tcf.close();
    f.model.log().openTCFFile();
    f.model.log().openLogFile();
    f.model.log().openMCFFile();

    expectOpeningLinesInOrder(
        f.consoleLines(),
        {QStringLiteral("\u2717 No working directory set"), QStringLiteral("\u2717 No input file selected"),
         QStringLiteral("\u26A0 TCF file not found: flight.json"),
         QStringLiteral("The TCF file will be created when you parse the telemetry file."),
         QStringLiteral("Opened TCF file: flight.json"), QStringLiteral("\u26A0 Log file not found: flight_log.txt"),
         QStringLiteral("\u26A0 No MCF file available (no model name set)")});
    const auto opened = f.services.callsOf(OpeningCallKind::openExternally);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url.toLocalFile(), f.workingFolder() + QStringLiteral("/flight.json"));
}

TEST(TelemetryViewModelOpening, UnusedLogFileIsArchivedIntoHistory)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight.TLM")));
    const auto writeTCF = [&](const std::string& logFile) {
        std::ofstream(f.workingFolder().toStdString() + "/Flight.json")
            << R"({"version": "1.0", "outputSettings": {"format": "text", "logFile": ")" << logFile
            << R"(", "messageTypes": {"INFO": {"destination": "console", "enabled": true}}}})";
    };
    writeTCF("Flight_log.txt");
    std::ofstream(f.workingFolder().toStdString() + "/Flight_log.txt") << "old lines\n";
    std::ofstream(f.dir.filePath(QStringLiteral("outside.txt")).toStdString()) << "not ours\n";
    f.read(log);

    const QStringList archived = QDir(f.workingFolder() + QStringLiteral("/History")).entryList(QDir::Files);
    ASSERT_EQ(archived.size(), 1) << f.consoleLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Flight_log_\\d{1,2}-\\d{1,2}-\\d{2},_\\d{1,2}-\\d{2}-\\d{2}_[AP]M\\.txt$"))
                    .match(archived.front())
                    .hasMatch())
        << archived.front().toStdString();
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Archived unused file to History: ") + archived.front()));
    EXPECT_FALSE(QFileInfo::exists(f.workingFolder() + QStringLiteral("/Flight_log.txt")));

    // The file looked after is the one the logger writes for the log: a
    // configured name leading out of the working folder is never touched.
    writeTCF("../outside.txt");
    f.model.log().reloadFile();
    f.waitForRead();
    EXPECT_TRUE(QFileInfo::exists(f.dir.filePath(QStringLiteral("outside.txt"))));
    QLocale::setDefault(previous);
}

// An opening in the same second as an earlier archive of the same file (two
// windows, or a quick reload) finds its stamped name taken in History: it
// takes the next number instead of leaving the file where it was.
TEST(TelemetryViewModelOpening, AnUnusedLogFileArchivedTwiceInOneSecondTakesTheNextName)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight.TLM")));
    std::ofstream(f.workingFolder().toStdString() + "/Flight.json")
        << R"({"version": "1.0", "outputSettings": {"format": "text", "logFile": "Flight_log.txt", )"
        << R"("messageTypes": {"INFO": {"destination": "console", "enabled": true}}}})";
    std::ofstream(f.workingFolder().toStdString() + "/Flight_log.txt") << "old lines\n";
    // Every second the opening may fall in already has its archive.
    const QString history = f.workingFolder() + QStringLiteral("/History");
    QDir().mkpath(history);
    const QDateTime start = QDateTime::currentDateTime();
    QSet<QString> stems;
    for (int second = 0; second <= 10; ++second) {
        const QString stem = QStringLiteral("Flight_log_") +
                             QLocale(QStringLiteral("en_US")).toString(start.addSecs(second), QStringLiteral("M-d-yy,_h-mm-ss_AP"));
        stems.insert(stem);
        std::ofstream((history + u'/' + stem + QStringLiteral(".txt")).toStdString()) << "archived before\n";
    }
    f.read(log);

    QStringList added;
    for (const QString& name : QDir(history).entryList(QDir::Files)) {
        if (!stems.contains(QFileInfo(name).completeBaseName())) added.append(name);
    }
    ASSERT_EQ(added.size(), 1) << f.consoleLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(added.front().endsWith(QStringLiteral("_2.txt"))) << added.front().toStdString();
    EXPECT_TRUE(stems.contains(added.front().chopped(int(std::strlen("_2.txt")))));
    QFile archived(history + u'/' + added.front());
    ASSERT_TRUE(archived.open(QIODevice::ReadOnly));
    EXPECT_EQ(archived.readAll(), "old lines\n");
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Archived unused file to History: ") + added.front()));
    EXPECT_FALSE(QFileInfo::exists(f.workingFolder() + QStringLiteral("/Flight_log.txt")));
    QLocale::setDefault(previous);
}

TEST(TelemetryViewModelOpening, AFileWithoutSessionsSaysSoWithoutSuccessOrPerLogFile)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString path = f.dir.filePath(QStringLiteral("noise.TLM"));
    std::vector<std::uint8_t> noise(3000);
    std::uint32_t state = 55;
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    synth::writeBytes(path.toStdString(), noise);
    f.read(path);

    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_TRUE(f.model.log().sessions().empty());
    const QString sentence = QStringLiteral("noise.TLM holds no telemetry session this program can read");
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("\u26A0 ") + sentence));
    EXPECT_FALSE(f.model.consoleLogger()->output().contains(QStringLiteral("Successfully parsed")));
    EXPECT_FALSE(f.model.consoleLogger()->output().contains(QStringLiteral("ready for export")));
    EXPECT_FALSE(QFileInfo::exists(QDir(f.workingFolder()).filePath(QStringLiteral("noise.json"))));
}

namespace {

// A log of one short session of the given model ("" for a log without one).
QString writeOpeningSessionTLM(const QString& path, const std::string& modelName)
{
    synth::writeTLM(path.toStdString(), {synth::simpleSession(modelName, 1000, 30)});
    return path;
}

std::optional<GridColumnSpec> openingColumn(const TelemetryViewModel& model, const QString& id)
{
    for (const GridColumnSpec& column : model.pageSettings().gridDisplayColumns())
        if (column.id == id) return column;
    return std::nullopt;
}

QByteArray openingFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// A pilot's first minute with an empty home: pages that show a real log
// without set-up, settings that survive a reload at every level, the log
// file that gets its lines, and opening a log without choosing a folder.
TEST(FirstRun, RealLogShowsItsSensorsInTheGridAndTheBundledGraphSets)
{
    const QString log = openingSharedFile("tlm/GPS-Sample.TLM");
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "no shared logs";
    OpeningFixture f;
    f.useWorkingFolder();
    f.read(log);
    ASSERT_TRUE(f.model.log().isParsed());

    // Nothing configured above the defaults: the fields the log fills, the
    // GPS altitude among them, listed as enabled where the settings show them.
    EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), ConfigLevel::defaultConfig);
    QStringList titles;
    for (const GridColumn& column : gridColumnsFor(gridInputsFrom(f.model))) titles << column.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("GPS Latitude"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("GPS Longitude")));
    EXPECT_TRUE(titles.contains(QStringLiteral("GPS Altitude (ft)")));
    EXPECT_GE(titles.size(), 4);
    QStringList enabledInSettings;
    for (const GridColumnSpec& column : f.model.pageSettings().gridDisplayColumns())
        if (column.enabled) enabledInSettings << column.displayName;
    EXPECT_EQ(enabledInSettings.size(), titles.size());

    // The graph starts on the bundled sets, and the default one has data here.
    QStringList names;
    for (const auto& set : f.model.pageSettings().resolvedGraphSets()) names << QString::fromStdString(set.name);
    EXPECT_EQ(names, (QStringList{"Altitude & Speed", "Power", "Link"}));
    EXPECT_EQ(f.model.pageSettings().resolvedDefaultGraphSetId(), std::optional<QString>(QStringLiteral("altitude-speed")));
    GraphSetEditor editor(f.model);
    const std::set<QString> withData = editor.systemNamesWithData();
    EXPECT_TRUE(withData.contains(QStringLiteral("gps_altitude")) || withData.contains(QStringLiteral("gps_speed")));

    // Leaving the grid settings page without choosing keeps the grid as it is.
    f.model.pageSettings().setGridColumnDisplayName(QStringLiteral("ESC.RPM"), QStringLiteral("Motor"));
    f.model.pageSettings().saveGridSettings();
    f.model.log().reloadFile();
    f.waitForRead();
    EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), ConfigLevel::defaultConfig);
    EXPECT_EQ(gridColumnsFor(gridInputsFrom(f.model)).size(), static_cast<std::size_t>(titles.size()));
    ASSERT_TRUE(openingColumn(f.model, QStringLiteral("ESC.RPM")));
    EXPECT_EQ(openingColumn(f.model, QStringLiteral("ESC.RPM"))->displayName, QStringLiteral("Motor")) << "the name is kept";

    // A chosen column replaces the per-sensor set, and leaving the page
    // keeps it at User Preferences (the next log shows it too).
    // Ticking one more column changes only that column.
    f.model.pageSettings().setGridColumnEnabled(QStringLiteral("ESC.RPM"), true);
    EXPECT_EQ(gridColumnsFor(gridInputsFrom(f.model)).size(), static_cast<std::size_t>(titles.size()) + 1);
    f.model.pageSettings().saveGridSettings();
    EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), ConfigLevel::ucf);
    f.model.log().reloadFile();
    f.waitForRead();
    ASSERT_TRUE(openingColumn(f.model, QStringLiteral("ESC.RPM")));
    EXPECT_TRUE(openingColumn(f.model, QStringLiteral("ESC.RPM"))->enabled);
    EXPECT_TRUE(openingColumn(f.model, QStringLiteral("GPS_LOC.latitude"))->enabled);
}

TEST(FirstRun, RenamedGridColumnReadsBackAfterReloadAtEveryLevel)
{
    for (const ConfigLevel level : {ConfigLevel::tcf, ConfigLevel::mcf, ConfigLevel::ucf}) {
        SCOPED_TRACE(configLevelName(level).toStdString());
        OpeningFixture f;
        f.useWorkingFolder();
        f.read(writeOpeningSessionTLM(f.dir.filePath(QStringLiteral("Flight.TLM")), "Cub"));
        ASSERT_TRUE(f.model.log().isParsed());
        const QString id = QStringLiteral("ESC.RPM");
        const QString name = QStringLiteral("Motor ") + configLevelName(level);
        f.model.pageSettings().setGridColumnEnabled(id, true);
        f.model.pageSettings().setGridColumnDisplayName(id, name);
        f.model.levels().setGridDisplaySourceLevel(level);
        f.model.pageSettings().saveGridSettings();

        f.model.log().reloadFile();
        f.waitForRead();
        const std::optional<GridColumnSpec> column = openingColumn(f.model, id);
        ASSERT_TRUE(column);
        EXPECT_TRUE(column->enabled);
        EXPECT_EQ(column->displayName, name);
        EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), level);
        // What the user saved carries no marker sending the next load elsewhere.
        const OrderedJson perLog = readViewModelTestJson(f.workingFolder() + QStringLiteral("/Flight.json")).value();
        if (level == ConfigLevel::tcf) {
            EXPECT_FALSE(perLog["userNames"].contains("_inherit"));
            EXPECT_FALSE(perLog["gridDisplay"].contains("_inherit"));
        }
    }
}

TEST(FirstRun, WithoutAModelNameCurrentModelIsNotOfferedAndAFailedWriteIsShown)
{
    OpeningFixture f;
    f.useWorkingFolder();
    f.read(writeOpeningSessionTLM(f.dir.filePath(QStringLiteral("Nameless.TLM")), ""));
    ASSERT_TRUE(f.model.log().isParsed());
    EXPECT_FALSE(f.model.levels().hasModelLevel());
    // The model parameters go to the log's own file instead.
    EXPECT_EQ(f.model.levels().modelParametersSourceLevel(), ConfigLevel::tcf);
    ResolvedModelParameters parameters;
    parameters.escMaxCurrent = 70;
    f.model.saves().updateModelParametersSettings(parameters);
    EXPECT_TRUE(f.model.saves().settingsSaveProblem().isEmpty());
    EXPECT_EQ(readViewModelTestJson(f.workingFolder() + QStringLiteral("/Nameless.json"))
                  .value()["modelParameters"]["defaultModel"]["ESCMaxCurrent"],
              70.0);

    // A save that still names Current Model says on the page why nothing was kept.
    f.model.levels().setMapSettingsSourceLevel(ConfigLevel::mcf);
    f.model.pageSettings().saveMapSettings();
    EXPECT_TRUE(f.model.saves().settingsSaveProblem().contains(QStringLiteral("no model name")))
        << f.model.saves().settingsSaveProblem().toStdString();
    f.model.levels().setMapSettingsSourceLevel(ConfigLevel::ucf);
    f.model.pageSettings().saveMapSettings();
    EXPECT_TRUE(f.model.saves().settingsSaveProblem().isEmpty());

    // A log with a model name offers the model level again.
    f.read(writeOpeningSessionTLM(f.dir.filePath(QStringLiteral("Named.TLM")), "Cub"));
    EXPECT_TRUE(f.model.levels().hasModelLevel());
    EXPECT_EQ(f.model.levels().modelParametersSourceLevel(), ConfigLevel::mcf);
}

TEST(FirstRun, InfoRoutedToTheLogFileReachesItAndAnUnusedOneIsArchived)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningSessionTLM(f.dir.filePath(QStringLiteral("Flight.TLM")), "Cub");
    f.read(log);
    ASSERT_TRUE(f.model.levels().resolvedOutputSettings());
    EXPECT_NE(f.model.levels().outputSettingsSourceLevel(), ConfigLevel::tcf) << "the per-log file inherits its routing";

    f.model.saves().updateMessageTypeDestinations(QStringLiteral("INFO"), true, true);
    f.model.consoleLogger()->log(QStringLiteral("a routed line"), LogCategory::info);
    f.model.log().reloadFile();
    f.waitForRead();
    const QString logFile = f.workingFolder() + QStringLiteral("/Flight_log.txt");
    const QByteArray text = openingFileBytes(logFile);
    EXPECT_TRUE(text.contains("a routed line")) << text.toStdString();
    EXPECT_TRUE(text.contains("Reloading Flight.TLM")) << "the reload's own lines follow";
    EXPECT_FALSE(QDir(f.workingFolder() + QStringLiteral("/History")).exists());

    // Routed nowhere any more: the next opening moves the file into History.
    f.model.saves().updateMessageTypeDestinations(QStringLiteral("INFO"), true, false);
    f.model.log().reloadFile();
    f.waitForRead();
    EXPECT_FALSE(QFileInfo::exists(logFile));
    const QStringList archived = QDir(f.workingFolder() + QStringLiteral("/History")).entryList(QDir::Files);
    ASSERT_EQ(archived.size(), 1);
    EXPECT_TRUE(archived.front().startsWith(QStringLiteral("Flight_log_")));
    EXPECT_TRUE(f.model.consoleLogger()->output().contains(QStringLiteral("Archived unused file to History: ") + archived.front()));
}

TEST(FirstRun, OpeningWithoutAWorkingFolderTakesTheLogsFolderOnce)
{
    OpeningFixture f;
    const QString folder = f.dir.filePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    const QString log = writeOpeningSessionTLM(folder + QStringLiteral("/First.TLM"), "Cub");
    f.services.openPanelAnswers.push_back({log});
    f.model.log().selectFile();
    f.waitForRead();

    const auto panels = f.services.callsOf(OpeningCallKind::openPanel);
    ASSERT_EQ(panels.size(), 1u) << "no question about a folder first";
    EXPECT_TRUE(f.services.callsOf(OpeningCallKind::alert).empty());
    EXPECT_EQ(panels[0].openPanel.fileTypes,
              (QStringList{QStringLiteral("Telemetry logs (*.tlm *.TLM *.csv *.CSV *.tlmx *.TLMX)"),
                           QStringLiteral("TLM binary logs (*.tlm *.TLM)"), QStringLiteral("FrSky CSV logs (*.csv *.CSV)"),
                           QStringLiteral("TLMX logs (*.tlmx *.TLMX)")}));
    EXPECT_TRUE(panels[0].openPanel.allowedExtensions.contains(QStringLiteral("tlmx")));
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(folder));
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/First.json")));

    // After a close the same folder serves again, without a question.
    f.model.log().closeFile();
    const QString other = f.dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(other);
    const QString csvLike = writeOpeningSessionTLM(other + QStringLiteral("/Second.TLM"), "Cub");
    f.services.openPanelAnswers.push_back({csvLike});
    f.model.log().selectFile();
    f.waitForRead();
    const auto again = f.services.callsOf(OpeningCallKind::openPanel);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].openPanel.startFolder, folder);
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(folder));
    EXPECT_TRUE(f.services.callsOf(OpeningCallKind::alert).empty());
}

TEST(FirstRun, ALogFromTheLibraryWritesUnderTheApplicationsData)
{
    OpeningFixture f;
    const QString library = ModelLibraryManager::libraryRoot() + QStringLiteral("/Models/Cub");
    QDir().mkpath(library);
    const QString log = writeOpeningSessionTLM(library + QStringLiteral("/Lib.TLM"), "Cub");
    f.services.openPanelAnswers.push_back({log});
    f.model.log().selectFile();
    f.waitForRead();
    const QString own = applicationSupportDirectory() + QStringLiteral("/Outputs");
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(own));
    EXPECT_TRUE(f.model.consoleLogger()->output().contains(QStringLiteral("Output files will be written to: ") + own));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/Lib.json")));
    EXPECT_FALSE(BookmarkManager::resolveWorkingFolderBookmark()) << "a folder the user never chose is not remembered";
}

TEST(TelemetryViewModelOpening, OpeningAPathReadsItWithTheReaderOfItsExtension)
{
    OpeningFixture f;
    f.useWorkingFolder();
    f.model.log().setInputSource(InputSource::frSky);
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("named.TLM")));
    ASSERT_TRUE(f.model.log().openFile(log));
    f.waitForRead();
    EXPECT_EQ(f.model.log().inputSource(), InputSource::spektrum);
    EXPECT_EQ(f.model.log().selectedFileURL(), std::optional<QString>(log));
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Selected file: named.TLM")));
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_EQ(f.model.errorMessage(), std::nullopt);
    EXPECT_TRUE(f.services.callsOf(OpeningCallKind::openPanel).empty());
}

TEST(TelemetryViewModelOpening, APathThatCannotBeOpenedBecomesAnErrorNamingIt)
{
    OpeningFixture f;
    f.useWorkingFolder();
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
    const std::vector<Case> cases{
        {f.dir.filePath(QStringLiteral("missing.TLM")), QStringLiteral("cannot be opened")},
        {folder, QStringLiteral("cannot be opened")},
        {notALog, QStringLiteral("is not a telemetry log")},
    };
    for (const Case& c : cases) {
        f.model.setErrorMessage(std::nullopt);
        EXPECT_FALSE(f.model.log().openFile(c.path)) << c.path.toStdString();
        ASSERT_TRUE(f.model.errorMessage().has_value()) << c.path.toStdString();
        EXPECT_TRUE(f.model.errorMessage()->contains(c.path)) << f.model.errorMessage()->toStdString();
        EXPECT_TRUE(f.model.errorMessage()->contains(c.says)) << f.model.errorMessage()->toStdString();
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
    const auto waitForExport = [&f] {
        QDeadlineTimer deadline(60000);
        while (f.model.isProcessing() && !deadline.hasExpired()) QCoreApplication::processEvents();
    };
    // The console's name for the same session in the same format.
    f.model.exports().setOutputFormat(OutputFormat::tlmx);
    const QString expected = f.model.exports().conversionOutputPath(log, 2);
    f.model.exports().setOutputFormat(OutputFormat::none);
    QDir().mkpath(QFileInfo(expected).path());

    f.model.exports().exportSession(2, TelemetryExports::SessionExportFormat::tlmx);
    waitForExport();
    EXPECT_EQ(QFileInfo(expected).fileName(), QStringLiteral("export_session2.tlmx"));
    EXPECT_TRUE(QFileInfo(expected).isFile()) << expected.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(expected).dir().filePath(QStringLiteral("export_session1.tlmx"))))
        << "only the chosen session";
    EXPECT_TRUE(f.model.consoleLogger()->output().contains(QStringLiteral("  Saved to: export_session2.tlmx")));

    // The bundled configuration has no CSV summary: the session's own
    // sensors are written.
    f.model.exports().exportSession(1, TelemetryExports::SessionExportFormat::csv);
    waitForExport();
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(expected).dir().filePath(QStringLiteral("export_session1.csv"))));
    EXPECT_FALSE(f.model.consoleLogger()->output().contains(QStringLiteral("CSV export needs a csvSummary section")));

    f.model.exports().exportSession(7, TelemetryExports::SessionExportFormat::gpx);
    waitForExport();
    EXPECT_TRUE(f.model.consoleLogger()->output().contains(QStringLiteral("the log has no session 7")));
}

// A column the grid fills for a real log is filled in its CSV export too:
// an export column empty in every row tells the pilot the log has no such
// value while the grid shows one.
TEST(FirstRun, GridCSVOfARealLogFillsEveryColumnTheGridFills)
{
  for (const char* name : {"tlm/GPS-Sample.TLM", "tlm/POST_429.TLM", "frsky/Seawind-2024-11-12-144301.csv"}) {
    SCOPED_TRACE(name);
    const QString log = openingSharedFile(name);
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "no shared logs";
    OpeningFixture f;
    f.useWorkingFolder();
    f.read(log);
    ASSERT_TRUE(f.model.log().isParsed());
    // The pilot ticks every column of the sensors this log has.
    const int session = f.model.gridSelectedSession();
    const auto& index = f.model.log().sessionDataIndex();
    ASSERT_TRUE(index.count(session));
    for (const GridColumnSpec& column : f.model.pageSettings().gridDisplayColumns()) {
        for (std::uint8_t id : gridSensorIDs(column.sensorName))
            if (index.at(session).count(id)) f.model.pageSettings().setGridColumnEnabled(column.id, true);
    }
    std::vector<GridColumnSpec> enabled;
    for (const GridColumnSpec& column : f.model.pageSettings().gridDisplayColumns())
        if (column.enabled) enabled.push_back(column);
    ASSERT_GE(enabled.size(), 10u);

    GridInputs inputs = gridInputsFrom(f.model);
    inputs.trimEnabled = false;
    std::set<QString> filledInGrid;
    const QRegularExpression digit(QStringLiteral("\\d"));
    for (const DataRow& row : buildGridRows(inputs))
        for (const GridColumnSpec& column : enabled)
            // A number, not a marker such as "N/A".
            if (const QString* text = row.sensorValues.find(column.id); text && text->contains(digit))
                filledInGrid.insert(column.id);

    const QString destination = f.dir.filePath(QStringLiteral("grid.csv"));
    f.services.savePanelAnswers.push_back(destination);
    f.model.exports().exportGridCSV(session, 100, false);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !f.model.isProcessing(); }, 60000));
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(rows.size(), 10);
    std::vector<int> filledInCSV(enabled.size() + 1, 0);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char(','));
        for (qsizetype c = 0; c < cells.size() && c < qsizetype(filledInCSV.size()); ++c)
            if (!cells[c].isEmpty()) ++filledInCSV[c];
    }
    for (std::size_t c = 0; c < enabled.size(); ++c) {
        if (!filledInGrid.count(enabled[c].id)) continue;
        EXPECT_GT(filledInCSV[c + 1], 0) << "the grid fills " << enabled[c].id.toStdString()
                                         << " but its CSV column is empty in every row";
    }
  }
}

namespace {

// One line of a CSV file split into its cells, quotes undone.
QStringList openingCSVCells(const QString& line)
{
    QStringList cells{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cells.back() += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            cells << QString();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

}  // namespace

// The Grid CSV of a real log is the grid the pilot sees: its columns under
// its titles, its rows, and in every cell the grid's value, with a unit the
// grid writes after the number moved into the column's title. Both the
// columns a new pilot gets and every column ticked, in both unit systems.
TEST(FirstRun, GridCSVOfARealLogHoldsTheGridsCells)
{
  for (const char* name : {"tlm/GPS-Sample.TLM", "tlm/POST_429.TLM", "frsky/Seawind-2024-11-12-144301.csv"}) {
    const QString log = openingSharedFile(name);
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "no shared logs";
    OpeningFixture f;
    f.useWorkingFolder();
    f.read(log);
    ASSERT_TRUE(f.model.log().isParsed());
    const int session = f.model.gridSelectedSession();
    for (const bool everyColumn : {false, true}) {
      for (const bool metric : {false, true}) {
        SCOPED_TRACE(std::string(name) + (everyColumn ? ", every column" : ", new pilot's columns") +
                     (metric ? ", metric" : ", imperial"));
        f.model.setUseMetricUnits(metric);
        if (everyColumn) {
            for (const GridColumnSpec& column : GridColumnList(f.model.pageSettings().gridDisplayColumns()))
                f.model.pageSettings().setGridColumnEnabled(column.id, true);
        }
        GridInputs inputs = gridInputsFrom(f.model);
        inputs.trimEnabled = false;
        const std::vector<DataRow> rows = buildGridRows(inputs);
        const std::vector<GridColumn> columns = gridColumnsFor(inputs);
        ASSERT_GE(columns.size(), 3u);

        const QString destination = f.dir.filePath(QStringLiteral("grid.csv"));
        f.services.savePanelAnswers.push_back(destination);
        f.model.exports().exportGridCSV(session, inputs.bucketCS, false);
        ASSERT_TRUE(spinEventLoopUntil([&] { return !f.model.isProcessing(); }, 60000));
        QFile file(destination);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        ASSERT_EQ(std::size_t(lines.size()), rows.size() + 1);
        const QStringList titles = openingCSVCells(lines[0]);
        ASSERT_EQ(std::size_t(titles.size()), columns.size() + 1);

        std::size_t filled = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const QString& title = titles[qsizetype(c) + 1];
            ASSERT_TRUE(title.startsWith(columns[c].title)) << title.toStdString();
            // The unit the title ends with, if any.
            QString unit;
            if (const qsizetype open = title.lastIndexOf(QStringLiteral(" (")); open >= 0 && title.endsWith(QLatin1Char(')')))
                unit = title.mid(open + 2, title.size() - open - 3);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const QStringList cells = openingCSVCells(lines[qsizetype(r) + 1]);
                ASSERT_EQ(std::size_t(cells.size()), columns.size() + 1) << lines[qsizetype(r) + 1].toStdString();
                if (c == 0) {
                    EXPECT_EQ(cells[0].toStdString(), gridTimeCell(rows[r].recordTicks()));
                }
                const QString* shown = rows[r].sensorValues.find(columns[c].id);
                const QString& written = cells[qsizetype(c) + 1];
                // No value, or the grid's "N/A" for no reading: an empty cell.
                if (!shown || shown->isEmpty() || *shown == QLatin1String("N/A")) {
                    EXPECT_TRUE(written.isEmpty()) << title.toStdString() << " row " << r;
                    continue;
                }
                ++filled;
                if (written == *shown) continue;
                // Otherwise the grid's number, its unit in the title.
                const std::optional<GridCellParts> parts = gridCellParts(*shown);
                ASSERT_TRUE(parts) << title.toStdString() << ": " << shown->toStdString() << " / "
                                   << written.toStdString();
                EXPECT_EQ(written, parts->number) << title.toStdString() << " row " << r;
                EXPECT_EQ(parts->unit, unit) << title.toStdString() << " row " << r;
            }
        }
        EXPECT_GT(filled, rows.size());

        if (QString::fromLatin1(name).contains(QStringLiteral("GPS-Sample"))) {
            // The altitude the grid shows under GPS Location is in the file,
            // in the grid's unit, on every row that has a fix, and on no other.
            const qsizetype altitude = titles.indexOf(metric ? QStringLiteral("GPS Altitude (m)")
                                                             : QStringLiteral("GPS Altitude (ft)"));
            const qsizetype latitude = titles.indexOf(QStringLiteral("GPS Latitude (\u00B0)"));
            ASSERT_GT(altitude, 0) << titles.join(QLatin1Char('|')).toStdString();
            ASSERT_GT(latitude, 0) << titles.join(QLatin1Char('|')).toStdString();
            std::size_t withAltitude = 0;
            for (qsizetype r = 1; r < lines.size(); ++r) {
                const QStringList cells = openingCSVCells(lines[r]);
                EXPECT_EQ(cells[altitude].isEmpty(), cells[latitude].isEmpty()) << lines[r].toStdString();
                if (!cells[altitude].isEmpty()) ++withAltitude;
            }
            // One location record of the log (at 45:39) has no fix.
            EXPECT_EQ(withAltitude, rows.size() - 1);
            EXPECT_EQ(openingCSVCells(lines[1])[altitude], metric ? QStringLiteral("600.1") : QStringLiteral("1968.8"));
            // A marker the grid shows among the numbers ("OUT_OF_RANGE")
            // stays a marker and keeps the unit in the title.
            EXPECT_TRUE(titles.contains(QStringLiteral("GPS Latitude (\u00B0)")));
            EXPECT_TRUE(titles.contains(metric ? QStringLiteral("GPS Speed (km/h)") : QStringLiteral("GPS Speed (mph)")));
        }
      }
    }
  }
}

// The per-log file records which log it describes. Reloading the same log
// keeps it; another log put under the same name (a card copied over, a
// replaced file) starts with a fresh file, and the old one, with the other
// log's verdicts and times, is kept in History. A file without the record is
// taken as the log's and gets it.
TEST(TelemetryViewModelOpening, APerLogFileOfAnotherLogUnderTheNameIsSetAsideInHistory)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight_0412.TLM")));
    f.read(log);
    const QString tcf = f.workingFolder() + QStringLiteral("/Flight_0412.json");
    nlohmann::json written = readOpeningJson(tcf);
    ASSERT_TRUE(written.contains("logIdentity"));
    EXPECT_EQ(written["logIdentity"].value("size", 0), QFileInfo(log).size());
    const nlohmann::json identity = written["logIdentity"];

    // The first log's own edits, and a reload that keeps them.
    written["marker"] = "first log";
    writeViewModelTestFile(tcf, QByteArray::fromStdString(written.dump(2)));
    f.model.log().reloadFile();
    f.waitForRead();
    EXPECT_EQ(readOpeningJson(tcf).value("marker", ""), "first log");
    EXPECT_TRUE(QDir(f.workingFolder() + QStringLiteral("/History"))
                    .entryList({QStringLiteral("Flight_0412_*.json")}, QDir::Files)
                    .isEmpty());

    // Another log under the same name.
    synth::writeTLM(log.toStdString(), {synth::simpleSession("Zlin", 500, 8), synth::simpleSession("Zlin", 4000, 9),
                                        synth::simpleSession("Zlin", 8000, 10)});
    f.model.consoleLogger()->clear();
    f.model.log().reloadFile();
    f.waitForRead();
    const nlohmann::json fresh = readOpeningJson(tcf);
    ASSERT_TRUE(fresh.is_object());
    EXPECT_FALSE(fresh.contains("marker"));
    EXPECT_EQ(fresh.value("sessionControl", nlohmann::json()).size(), 3u);
    ASSERT_TRUE(fresh.contains("logIdentity"));
    EXPECT_NE(fresh["logIdentity"], identity);
    EXPECT_EQ(fresh["logIdentity"].value("size", 0), QFileInfo(log).size());
    const QStringList kept = QDir(f.workingFolder() + QStringLiteral("/History"))
                                 .entryList({QStringLiteral("Flight_0412_*.json")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const nlohmann::json old = readOpeningJson(f.workingFolder() + QStringLiteral("/History/") + kept[0]);
    EXPECT_EQ(old.value("marker", ""), "first log");
    EXPECT_EQ(old["logIdentity"], identity);
    EXPECT_TRUE(f.consoleLines().contains(
        QStringLiteral("\u26A0 Flight_0412.json described another log of that name; kept as History/") + kept[0] +
        QStringLiteral(", a new one is made")))
        << f.consoleLines().join(u'\n').toStdString();

    // A file without the record is adopted by the log it is opened with.
    nlohmann::json unmarked = fresh;
    unmarked.erase("logIdentity");
    unmarked["marker"] = "hand-made";
    writeViewModelTestFile(tcf, QByteArray::fromStdString(unmarked.dump(2)));
    f.model.log().reloadFile();
    f.waitForRead();
    const nlohmann::json adopted = readOpeningJson(tcf);
    EXPECT_EQ(adopted.value("marker", ""), "hand-made");
    EXPECT_EQ(adopted["logIdentity"], fresh["logIdentity"]);
}
