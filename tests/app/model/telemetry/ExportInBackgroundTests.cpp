#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/support/BackgroundPool.hpp"
#include "model/support/ThreadHandOff.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Generators/Common/SessionExport.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "TelemetryViewModelTestSupport.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/ExportReport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "support/BackgroundWorkSettling.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

std::filesystem::path backgroundExportSharedDir()
{
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

// Every line an engine export writes, with its category.
class BackgroundExportLines final : public OutputLogger {
public:
    BackgroundExportLines() { suppressStdout = true; }
    void log(std::string_view message, LogCategory category) override { lines.emplace_back(std::string(message), category); }
    bool wants(LogCategory) const override { return true; }
    std::vector<std::pair<std::string, LogCategory>> lines;
};

// A real log opened in a view model beside a copy of itself in a folder of
// its own, every console line and export report kept.
struct BackgroundExportLog {
    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;
    std::shared_ptr<TLMParserWrapper> parser;
    QString log;
    QStringList consoleLines;
    std::vector<ExportReport> reports;

    // The open log copied into a library model's telemetry folder, as the
    // library lists it; an empty URL when the copy fails.
    LibraryFile libraryCopy() const
    {
        const QString telemetry = dir.filePath(QStringLiteral("library/Trainer/Telemetry"));
        QDir().mkpath(telemetry);
        LibraryFile file;
        file.fileName = QFileInfo(log).fileName();
        const QString copy = telemetry + u'/' + file.fileName;
        if (QFile::copy(log, copy)) file.url = copy;
        return file;
    }

    bool open(const std::string& name)
    {
        const auto source = backgroundExportSharedDir() / "realdata" / "tlm" / name;
        if (!std::filesystem::exists(source)) return false;
        QDir().mkpath(dir.filePath(QStringLiteral("window")));
        log = dir.filePath(QStringLiteral("window/") + QString::fromStdString(name));
        QFile::copy(QString::fromStdString(source.string()), log);
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        auto tlm = std::make_shared<TLMParser>(logger);
        tlm->parseFile(log.toStdString());
        parser = std::make_shared<TLMParserWrapper>(tlm);
        model.setApplicationServices(&services);
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
        QObject::connect(model.consoleLogger().get(), &ConsoleLogger::lineAppended,
                         [this](const QString& line) { consoleLines << line; });
        QObject::connect(&model.exports(), &TelemetryExports::exportReported,
                         [this](quint64, const ExportReport& report) { reports.push_back(report); });
        model.log().setParser(parser);
        model.log().setSessions(parser->sessions());
        model.log().setSelectedFileURL(log);
        model.log().setOutputDirectoryURL(std::nullopt);
        model.log().setIsParsed(true);
        return true;
    }
    bool waitForReports(std::size_t count)
    {
        return spinEventLoopUntil([&] { return reports.size() >= count && !model.isProcessing(); }, 60000);
    }
    QStringList writtenFiles() const
    {
        QStringList names = QDir(QFileInfo(log).absolutePath()).entryList({QStringLiteral("*_session*")}, QDir::Files);
        names.sort();
        return names;
    }
};

QByteArray backgroundExportBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds every thread of the background pool until released, so that work
// started meanwhile waits in its queue. Each task shares the gate: on a
// busy machine a task may reach it only after the test has ended, and a
// gate gone by then would keep that pool thread waiting for good (and
// with it every later wait for the pool to be done).
//
// The gate is a standard mutex and condition, and the tasks are the
// application's own hand-offs: a QSemaphore and the pool's task wrapper
// order the hand-over by locks inside the system's Qt library, which
// ThreadSanitizer cannot see, so it reported the tasks' reads of what the
// test built for them as races.
class BackgroundExportHeldPool {
public:
    BackgroundExportHeldPool()
    {
        for (int i = 0; i < backgroundPool().maxThreadCount(); ++i)
            startHandedOff(backgroundPool(), [gate = gate_] { gate->pass(); });
    }
    void release() { gate_->open(); }
    ~BackgroundExportHeldPool() { release(); }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool isOpen = false;
        void pass()
        {
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return isOpen; });
        }
        void open()
        {
            {
                const std::lock_guard lock(mutex);
                isOpen = true;
            }
            opened.notify_all();
        }
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace

// The window's export writes, on the thread pool, the very files and lines
// the engine's export writes for the same log, and its console says so in
// the same order.
TEST(ExportInBackground, FilesAndConsoleLinesAreThoseOfTheEngineExport)
{
    for (const auto& [format, extension] : {std::pair{OutputFormat::gpx, "gpx"}, std::pair{OutputFormat::kml, "kml"}}) {
        BackgroundExportLog window;
        if (!window.open("POST_429.TLM")) GTEST_SKIP() << "real logs absent";
        window.model.exports().setOutputFormat(format);
        window.model.exports().processFile();
        EXPECT_TRUE(window.model.isProcessing());
        ASSERT_TRUE(window.waitForReports(1));

        // The engine's own export of the same log, into a folder of its own.
        const QString engineFolder = window.dir.filePath(QStringLiteral("engine"));
        QDir().mkpath(engineFolder);
        BackgroundExportLines engineLines;
        SessionExportRequest request;
        request.logPath = window.log.toStdString();
        request.folder = engineFolder.toStdString();
        request.formats = {format == OutputFormat::gpx ? SessionFileFormat::gpx : SessionFileFormat::kml};
        exportSessions(*window.parser, request, engineLines);

        QStringList engineFiles = QDir(engineFolder).entryList(QDir::Files);
        engineFiles.sort();
        ASSERT_GE(engineFiles.size(), 2) << extension;
        EXPECT_EQ(window.writtenFiles(), engineFiles);
        for (const QString& name : engineFiles)
            EXPECT_EQ(backgroundExportBytes(QFileInfo(window.log).dir().filePath(name)), backgroundExportBytes(QDir(engineFolder).filePath(name)))
                << name.toStdString();

        QStringList expected;
        expected << ConsoleLogger::consolePrefix(LogCategory::info) + QStringLiteral("Generating ") +
                        QString::fromLatin1(extension).toUpper() + QStringLiteral(" files...\n");
        for (const auto& [line, category] : engineLines.lines)
            expected << ConsoleLogger::consolePrefix(category) + QString::fromStdString(line) + QLatin1Char('\n');
        expected << ConsoleLogger::consolePrefix(LogCategory::success) + QStringLiteral("Export complete!\n");
        EXPECT_EQ(window.consoleLines, expected);
        ASSERT_EQ(window.reports.size(), 1u);
        EXPECT_EQ(window.reports[0].writtenPaths.size(), engineFiles.size());
    }
}

// A second export asked while one is being written is refused with a
// request to wait, and the first one's files and report are whole.
TEST(ExportInBackground, ASecondExportWhileOneRunsIsRefused)
{
    BackgroundExportLog window;
    if (!window.open("POST_124.TLM")) GTEST_SKIP() << "real logs absent";
    window.model.exports().setOutputFormat(OutputFormat::tlmx);
    window.model.exports().processFile();
    window.model.exports().processFile();
    window.model.exports().exportSession(1, TelemetryExports::SessionExportFormat::gpx);
    ASSERT_TRUE(window.waitForReports(3));
    const QString wait = ConsoleLogger::consolePrefix(LogCategory::warning) +
                         QStringLiteral("Please wait until the current work has finished.\n");
    EXPECT_EQ(window.consoleLines.count(wait), 2);
    EXPECT_EQ(window.consoleLines.filter(QStringLiteral("Generating TLMX files...")).size(), 1);
    EXPECT_EQ(window.writtenFiles(), (QStringList{"POST_124_session1.tlmx", "POST_124_session2.tlmx"}));
    ASSERT_EQ(window.reports.size(), 3u);
    EXPECT_TRUE(window.reports[0].writtenPaths.isEmpty());  // the refusals report at once
    EXPECT_TRUE(window.reports[1].writtenPaths.isEmpty());
    EXPECT_EQ(window.reports[2].writtenPaths.size(), 2);
}

// A session's CSV with nothing to write is reported so, even where an
// earlier export left a file of that name: that file is not this export's.
TEST(ExportInBackground, ACSVWithNothingToWriteIsNotReportedWritten)
{
    BackgroundExportLog window;
    if (!window.open("POST_124.TLM")) GTEST_SKIP() << "real logs absent";
    const auto rangeOfSessionOne = [&](const char* start) {
        window.model.configManager()->loadConfigurationDocument(
            OrderedJson::parse(std::string(R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true,
                "outputEnable": true, "startTime": ")") + start + R"("}}})"),
            std::nullopt);
    };
    const QString path = QFileInfo(window.log).dir().filePath(QStringLiteral("POST_124_session1.csv"));
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export\n");
    earlier.close();

    rangeOfSessionOne("500:00");  // a start after the session's end: no table
    window.model.exports().exportSession(1, TelemetryExports::SessionExportFormat::csv);
    ASSERT_TRUE(window.waitForReports(1));
    EXPECT_TRUE(window.reports[0].writtenPaths.isEmpty());
    EXPECT_TRUE(window.reports[0].failure.contains(QStringLiteral("must be before end time")))
        << window.reports[0].failure.toStdString();
    EXPECT_TRUE(window.consoleLines.filter(QStringLiteral("Saved to")).isEmpty());
    EXPECT_EQ(backgroundExportBytes(path), QByteArray("an earlier export\n"));

    rangeOfSessionOne("0:00");
    window.model.exports().exportSession(1, TelemetryExports::SessionExportFormat::csv);
    ASSERT_TRUE(window.waitForReports(2));
    EXPECT_EQ(window.reports[1].writtenPaths, QStringList{path});
    EXPECT_TRUE(window.reports[1].failure.isEmpty()) << window.reports[1].failure.toStdString();
    EXPECT_TRUE(window.consoleLines.contains(ConsoleLogger::consolePrefix(LogCategory::success) +
                                             QStringLiteral("  Saved to: POST_124_session1.csv\n")))
        << window.consoleLines.join(QString()).toStdString();
    EXPECT_TRUE(backgroundExportBytes(path).startsWith("Time,"));
}

// A log closed (as opening another closes it) after its export was asked
// for but before it was written: nothing of it is written, and the console
// says why.
TEST(ExportInBackground, ALogClosedBeforeItsExportRunsWritesNothing)
{
    struct Case {
        const char* name;
        std::function<void(TelemetryViewModel&)> start;
        QString line;
    };
    const std::vector<Case> cases = {
        {"conversion",
         [](TelemetryViewModel& model) {
             model.exports().setOutputFormat(OutputFormat::tlmx);
             model.exports().processFile();
         },
         QStringLiteral("Export failed: the log was closed before its files were written")},
        {"one session",
         [](TelemetryViewModel& model) { model.exports().exportSession(2, TelemetryExports::SessionExportFormat::kml); },
         QStringLiteral("Export failed: the log was closed before its files were written")},
        {"grid CSV",
         [](TelemetryViewModel& model) { model.exports().exportGridCSV(1, 100, false); },
         QStringLiteral("CSV export failed: the log was closed before its file was written")},
    };
    for (const Case& k : cases) {
        BackgroundExportLog window;
        if (!window.open("POST_124.TLM")) GTEST_SKIP() << "real logs absent";
        ConsoleLogger console;
        window.model.log().setSessionDataIndex(buildSessionDataIndex(*window.parser, console));
        window.model.pageSettings().setGridDisplayColumns(
            {GridColumnSpec{"GPS_LOC.altitude", "altitude", "GPS_LOC", "altitude", "GPS Altitude (m)", true}});
        const QString chosen = window.dir.filePath(QStringLiteral("window/grid.csv"));
        window.services.savePanelAnswers.push_back(chosen);
        {
            BackgroundExportHeldPool held;
            k.start(window.model);
            ASSERT_TRUE(window.model.isProcessing()) << k.name;
            TelemetryViewModelTestAccess::clearParsedData(window.model);
            held.release();
            ASSERT_TRUE(spinEventLoopUntil([&] { return !window.model.isProcessing(); }, 60000)) << k.name;
        }
        ASSERT_TRUE(apptest::settleBackgroundWork()) << k.name;
        EXPECT_TRUE(window.writtenFiles().isEmpty()) << k.name;
        EXPECT_FALSE(QFile::exists(chosen)) << k.name;
        EXPECT_EQ(window.consoleLines.filter(k.line).size(), 1) << k.name;
        EXPECT_TRUE(window.consoleLines.filter(QStringLiteral("Export complete!")).isEmpty()) << k.name;
    }
}

namespace {

// A TLMX file without the moment it was written, which is all two exports
// of the same log may differ in.
QByteArray backgroundExportTLMXWithoutCreation(const QString& path)
{
    QByteArray bytes = backgroundExportBytes(path);
    const qsizetype start = bytes.indexOf("created=\"");
    if (start < 0) return bytes;
    const qsizetype end = bytes.indexOf('"', start + 9);
    return bytes.remove(start, end - start + 1);
}

}  // namespace

// The library's "TLMX into library" reads and writes on the thread pool:
// nothing is written before the caller has returned, a second one (or any
// other export) asked meanwhile is refused with a request to wait, a log
// closed meanwhile leaves its own reader alone, and its files are the
// engine export's of the same log, with the action's own console lines.
TEST(ExportInBackground, LibraryConversionWritesTheEngineExportsFilesOnThePool)
{
    BackgroundExportLog window;
    if (!window.open("POST_429.TLM")) GTEST_SKIP() << "real logs absent";
    const LibraryFile file = window.libraryCopy();
    ASSERT_FALSE(file.url.isEmpty());
    const QString source = file.url;
    const QString tlmxFolder = window.dir.filePath(QStringLiteral("library/Trainer/TLMX"));

    std::vector<ExportReport> libraryReports;
    const auto convert = [&] {
        window.model.exports().generateTLMXToLibrary(
            file, false, [&](const ExportReport& report) { libraryReports.push_back(report); });
    };
    {
        BackgroundExportHeldPool held;
        convert();
        EXPECT_TRUE(window.model.isProcessing());
        EXPECT_FALSE(QFileInfo::exists(tlmxFolder));  // not even its folder on the caller's thread
        convert();
        window.model.exports().setOutputFormat(OutputFormat::gpx);
        window.model.exports().processFile();
        ASSERT_EQ(libraryReports.size(), 1u);  // the refusal reports at once
        EXPECT_TRUE(libraryReports[0].writtenPaths.isEmpty());
        TelemetryViewModelTestAccess::clearParsedData(window.model);
        held.release();
        ASSERT_TRUE(spinEventLoopUntil([&] { return libraryReports.size() == 2 && !window.model.isProcessing(); },
                                       60000));
    }
    const QString wait = ConsoleLogger::consolePrefix(LogCategory::warning) +
                         QStringLiteral("Please wait until the current work has finished.\n");
    EXPECT_EQ(window.consoleLines.count(wait), 2);
    EXPECT_TRUE(window.writtenFiles().isEmpty());  // the refused GPX export

    const QString engineFolder = window.dir.filePath(QStringLiteral("engine"));
    QDir().mkpath(engineFolder);
    BackgroundExportLines engineLines;
    SessionExportRequest request;
    request.logPath = source.toStdString();
    request.folder = engineFolder.toStdString();
    request.formats = {SessionFileFormat::tlmx};
    exportSessions(*window.parser, request, engineLines);
    QStringList engineFiles = QDir(engineFolder).entryList(QDir::Files);
    engineFiles.sort();
    ASSERT_EQ(engineFiles.size(), 5);
    QStringList libraryFiles = QDir(tlmxFolder).entryList(QDir::Files);
    libraryFiles.sort();
    EXPECT_EQ(libraryFiles, engineFiles);
    for (const QString& name : engineFiles) {
        const QByteArray written = backgroundExportTLMXWithoutCreation(QDir(tlmxFolder).filePath(name));
        EXPECT_FALSE(written.isEmpty()) << name.toStdString();
        EXPECT_EQ(written, backgroundExportTLMXWithoutCreation(QDir(engineFolder).filePath(name))) << name.toStdString();
    }
    EXPECT_EQ(libraryReports[1].writtenPaths.size(), 5);
    EXPECT_TRUE(libraryReports[1].failure.isEmpty());

    QStringList expected;
    for (const QString& name : engineFiles)
        expected << ConsoleLogger::consolePrefix(LogCategory::success) + QStringLiteral("Generated: ") + name + QLatin1Char('\n');
    expected << ConsoleLogger::consolePrefix(LogCategory::success) + QStringLiteral("TLMX generation complete: 5 file(s)\n");
    EXPECT_TRUE(window.consoleLines.filter(QStringLiteral("Generating TLMX for session")).isEmpty());
    QStringList actionLines;
    for (const QString& line : window.consoleLines) {
        if (line.contains(QStringLiteral("Generated: ")) || line.contains(QStringLiteral("TLMX generation complete")))
            actionLines << line;
    }
    EXPECT_EQ(actionLines, expected);
}

// A library conversion onto the log's earlier TLMX files asks first, once.
TEST(ExportInBackground, LibraryConversionAsksBeforeReplacingEarlierFiles)
{
    BackgroundExportLog window;
    if (!window.open("POST_429.TLM")) GTEST_SKIP() << "real logs absent";
    const LibraryFile file = window.libraryCopy();
    ASSERT_FALSE(file.url.isEmpty());
    const QString tlmx = window.dir.filePath(QStringLiteral("library/Trainer/TLMX"));
    std::vector<ExportReport> reports;
    const auto convert = [&](bool multiSession) {
        const std::size_t before = reports.size();
        window.model.exports().generateTLMXToLibrary(file, multiSession,
                                                     [&](const ExportReport& report) { reports.push_back(report); });
        EXPECT_TRUE(spinEventLoopUntil([&] { return reports.size() > before && !window.model.isProcessing(); }, 60000));
        return reports.back();
    };
    const QStringList first = convert(false).writtenPaths;
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(window.services.callsOf(RecordingApplicationServices::CallKind::alert).empty());
    writeViewModelTestFile(first[0], "earlier");

    window.services.alertAnswers.push_back(2);
    EXPECT_EQ(convert(false).failure, QStringLiteral("the export was cancelled"));
    window.services.alertAnswers.push_back(1);
    const QStringList kept = convert(false).writtenPaths;
    ASSERT_EQ(kept.size(), first.size());
    EXPECT_EQ(QFileInfo(kept[0]).fileName(), QFileInfo(first[0]).completeBaseName() + QStringLiteral(" 2.tlmx"));
    QFile earlier(first[0]);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    EXPECT_EQ(window.services.callsOf(RecordingApplicationServices::CallKind::alert).size(), 2u);

    // The file of every session: asked only once it is there.
    EXPECT_EQ(convert(true).writtenPaths, QStringList{tlmx + QStringLiteral("/POST_429.tlmx")});
    EXPECT_EQ(window.services.callsOf(RecordingApplicationServices::CallKind::alert).size(), 2u);
    window.services.alertAnswers.push_back(0);
    EXPECT_EQ(convert(true).writtenPaths, QStringList{tlmx + QStringLiteral("/POST_429.tlmx")});
    EXPECT_EQ(window.services.callsOf(RecordingApplicationServices::CallKind::alert).size(), 3u);
}
