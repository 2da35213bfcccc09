#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/ApplicationPaths.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelOpeningTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "synth/SyntheticLog.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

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
