// Reloading a log whose file changed on disk: a log the radio appended
// sessions to keeps its per-log file (verdicts, trims, exclusions) and only
// its new sessions are new; a replaced log starts afresh, its earlier file
// kept in History, and the Home page says so in one line. The flights a
// log gained are converted like the earlier ones, and the banner names any
// session a conversion leaves out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/Sha256.hpp"
#include "Parsers/LogIdentity.hpp"
#include "model/telemetry/ExportReport.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

const QString kChangedLine = QStringLiteral("The log changed: its earlier settings were kept in History");

// A file that can't be opened gives an empty array, the same as an empty file would.
QByteArray identityFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds an encoded session behind the existing bytes and leaves those untouched, which is what
// makes the log a grown one and not a replaced one. The QFile closes as it goes out of scope, so
// the bytes are on disk before the reload.
void appendSession(const QString& log)
{
    const std::vector<std::uint8_t> more = synth::encodeTLM({synth::simpleSession("Cub", 20000, 8)});
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(reinterpret_cast<const char*>(more.data()), static_cast<qint64>(more.size()));
}

// Three sessions, as many as the grown log has, so the session count alone can't tell a replaced
// log from a grown one. It also serves to create a log where none exists yet.
void replaceLog(const QString& log)
{
    synth::writeTLM(log.toStdString(), {synth::simpleSession("Zlin", 500, 40), synth::simpleSession("Zlin", 4000, 9),
                                        synth::simpleSession("Zlin", 8000, 10)});
}

// XOR with a non-zero value is sure to change the byte (0x00 becomes 0x5A) while the size stays
// the same, so a comparison of sizes would miss it. The file must not be empty, since the middle
// byte is indexed directly.
void rewriteOneByte(const QString& log)
{
    QByteArray bytes = identityFileBytes(log);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    writeViewModelTestFile(log, bytes);
}

// One way for a log to differ at reload: `change` is applied to the file on disk, `sameLog` says
// whether the settings must survive it, and `sessions` is the count expected afterwards.
struct ReloadCase {
    const char* name;
    bool olderRecord;  // the per-log file as the program wrote it before logs were compared byte for byte
    std::function<void(const QString&)> change;
    bool sameLog;
    std::size_t sessions;
};

TEST(LogIdentityOnReload, AGrownLogKeepsItsEditsAndAReplacedOneStartsAfreshSayingSo)
{
    const ReloadCase cases[] = {
        {"unchanged", false, [](const QString&) {}, true, 2},
        {"grown", false, appendSession, true, 3},
        {"replaced", false, replaceLog, false, 3},
        {"same size, other bytes", false, rewriteOneByte, false, 2},
        {"older record, same log", true, [](const QString&) {}, true, 2},
        {"older record, grown", true, appendSession, true, 3},
    };
    for (const ReloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work"));
        const QString log = dir.filePath(QStringLiteral("Flight_0412.TLM"));
        synth::writeTLM(log.toStdString(), {synth::simpleSession("Cub", 1000, 30), synth::simpleSession("Cub", 9000, 12)});
        TelemetryViewModel model;
        ASSERT_TRUE(openLogInWorkingFolder(model, work, log));
        const QString tcf = QDir(work).filePath(QStringLiteral("Flight_0412.json"));
        // Opening the log has already made the per-log file. It is edited as JSON here and written
        // back below, so that the reload meets settings that differ from the defaults.
        std::optional<OrderedJson> edited = readViewModelTestJson(tcf);
        ASSERT_TRUE(edited);
        ASSERT_EQ((*edited)[kLogIdentityKey], logIdentityRecord(log.toStdString())) << "recorded when made";
        // The pilot's verdict, trim and exclusion.
        (*edited)["sessionControl"]["1"]["flightDetection"] = "true";
        (*edited)["sessionControl"]["1"]["startTime"] = "0:10.15";
        (*edited)["sessionControl"]["2"]["sessionEnable"] = false;
        // The older form of the record has just a digest of the first 36 bytes and the size. It is
        // computed before the change is applied, so in the grown case it describes the shorter
        // log, and the reload has to recognise the longer one from it.
        if (c.olderRecord) {
            const QByteArray bytes = identityFileBytes(log);
            (*edited)[kLogIdentityKey] = OrderedJson{
                {"headerDigest", Sha256::hexDigestOf(std::string_view(bytes.constData(), 36))},
                {"size", bytes.size()}};
        }
        writeViewModelTestFile(tcf, QByteArray::fromStdString(AtomicFileWriter::jsonText(*edited)));
        // The change comes after the edited per-log file is written, so that file still records
        // the log as it was before.
        c.change(log);

        model.log().reloadFile();
        // The reload goes on after the call returns; sessions, per-log file and notice are looked
        // at once it has ended.
        ASSERT_TRUE(spinEventLoopUntil([&model] { return !model.log().isReadRunning(); }));
        ASSERT_EQ(model.log().sessions().size(), c.sessions);
        const std::optional<OrderedJson> after = readViewModelTestJson(tcf);
        ASSERT_TRUE(after);
        // Holds in each case: the record is brought up to date even when the settings are kept,
        // and an older record is turned into the present form.
        EXPECT_EQ((*after)[kLogIdentityKey], logIdentityRecord(log.toStdString())) << "the log as it is now";
        const QStringList kept = QDir(QDir(work).filePath(QStringLiteral("History")))
                                     .entryList({QStringLiteral("Flight_0412_*.json")}, QDir::Files);
        if (c.sameLog) {
            // Compares the whole section, so an entry added for session 3 of a grown log would
            // fail here just as a lost edit would.
            EXPECT_EQ((*after)["sessionControl"], (*edited)["sessionControl"]) << "new sessions get no entry";
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_EQ(model.configManager()->getSessionTimeRange(1).value().start, std::optional<std::string>("0:10.15"));
            EXPECT_FALSE(model.configManager()->isSessionEnabled(2));
            if (c.sessions == 3) {
                EXPECT_TRUE(model.configManager()->isSessionEnabled(3)) << "a new session is new";
            }
            EXPECT_EQ(model.levels().logChangedNotice(), QString());
            continue;
        }
        // A replaced log gets a new entry for each of its sessions, with the verdict back at
        // "undefined" and session 2 enabled again.
        EXPECT_EQ((*after)["sessionControl"].size(), c.sessions);
        EXPECT_EQ((*after)["sessionControl"]["1"]["flightDetection"], "undefined");
        EXPECT_TRUE(model.configManager()->isSessionEnabled(2));
        ASSERT_EQ(kept.size(), 1);
        // The copy in History must equal the edited file in full, including the identity record of
        // the log it belonged to.
        EXPECT_EQ(readViewModelTestJson(QDir(work).filePath(QStringLiteral("History/") + kept[0])), edited);
        EXPECT_EQ(model.levels().logChangedNotice(), kChangedLine);

        // The line is about that reload: the next one has nothing to say.
        model.log().reloadFile();
        // By now the per-log file records the new log, so this second reload finds nothing changed
        // and the notice is cleared.
        ASSERT_TRUE(spinEventLoopUntil([&model] { return !model.log().isReadRunning(); }));
        EXPECT_EQ(model.levels().logChangedNotice(), QString());
    }
}

// Closing the log takes the line away with it.
TEST(LogIdentityOnReload, TheLineGoesWithTheLog)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString log = dir.filePath(QStringLiteral("Flight.TLM"));
    synth::writeTLM(log.toStdString(), {synth::simpleSession("Cub", 1000, 30)});
    TelemetryViewModel model;
    ASSERT_TRUE(openLogInWorkingFolder(model, work, log));
    replaceLog(log);
    model.log().reloadFile();
    ASSERT_TRUE(spinEventLoopUntil([&model] { return !model.log().isReadRunning(); }));
    ASSERT_EQ(model.levels().logChangedNotice(), kChangedLine);
    model.log().closeFile();
    EXPECT_EQ(model.levels().logChangedNotice(), QString());
}

// Gives the bytes of a log with one synthetic flight, by way of a scratch file that is removed
// again. Different seeds tell the flights apart; the caller joins two results to get a log that
// has gained a flight.
QByteArray flightBytes(const QTemporaryDir& dir, unsigned seed)
{
    const QString part = dir.filePath(QStringLiteral("part.TLM"));
    synth::SyntheticFlightOptions options;
    options.seed = seed;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0}};
    synth::writeFlightLog(part.toStdString(), options);
    const QByteArray bytes = identityFileBytes(part);
    QFile::remove(part);
    return bytes;
}

TEST(LogIdentityOnReload, TheFlightsAGrownLogGainedAreConvertedAndOnesLeftOutAreNamed)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString log = dir.filePath(QStringLiteral("Field.TLM"));
    const QByteArray first = flightBytes(dir, 11);
    writeViewModelTestFile(log, first);
    // Declared before the model, which is given its address, so that it outlives the model.
    RecordingApplicationServices services;
    TelemetryViewModel model;
    model.setApplicationServices(&services);
    std::vector<ExportReport> reports;
    QObject::connect(&model.exports(), &TelemetryExports::exportReported,
                     [&reports](quint64, const ExportReport& report) { reports.push_back(report); });
    // Waits for the per-log files as well as the processing, because the checks that follow read
    // those files from disk or depend on what was saved.
    const auto idle = [&model] {
        return spinEventLoopUntil(
            [&model] { return !model.isProcessing() && !model.levels().isWritingPerLogFiles(); }, 120000);
    };
    // Runs one conversion and returns its report. The count taken beforehand keeps an earlier
    // report from being mistaken for this one. If none arrives in time, the result is an empty
    // report, so back() is not called on an empty vector.
    const auto convert = [&] {
        const std::size_t before = reports.size();
        model.exports().processFile();
        EXPECT_TRUE(spinEventLoopUntil([&] { return reports.size() > before && !model.isProcessing(); }));
        return reports.size() > before ? reports.back() : ExportReport{};
    };
    ASSERT_TRUE(openLogInWorkingFolder(model, work, log));
    model.log().setOutputDirectoryURL(dir.path());
    model.exports().setOutputFormat(OutputFormat::tlmx);

    // The radio records another flight into the same log.
    writeViewModelTestFile(log, first + flightBytes(dir, 12));
    model.log().reloadFile();
    ASSERT_TRUE(spinEventLoopUntil([&model] { return !model.log().isReadRunning(); }));
    ASSERT_EQ(model.log().sessions().size(), 2u);
    model.detection().detectFlights();
    ASSERT_TRUE(idle());
    const QString tcf = QDir(work).filePath(QStringLiteral("Field.json"));
    // A reload adds no entry for a gained session, as the first test shows, so this one is there
    // because detection wrote it.
    const OrderedJson added = readViewModelTestJson(tcf).value()["sessionControl"]["2"];
    EXPECT_EQ(added["outputEnable"], true);
    EXPECT_EQ(added["flightDetection"], "true");

    const ExportReport both = convert();
    // One file for each of the two flights, the gained one included.
    EXPECT_EQ(both.writtenPaths.size(), 2) << both.text().toStdString();
    EXPECT_TRUE(both.failure.isEmpty()) << both.text().toStdString();

    model.detection().updateSessionEnable(2, false);
    // The unticked state has to be settled before the next conversion starts.
    ASSERT_TRUE(idle());
    const ExportReport one = convert();
    EXPECT_EQ(one.writtenPaths.size(), 1);
    EXPECT_TRUE(one.text().endsWith(QStringLiteral("; session 2 left out (unticked)")))
        << one.text().toStdString();
}

// Pilots keep logs per day in folders of their own, and radios reuse names:
// two logs called POST_429.TLM share the one working folder's per-log file
// name. Opening one after the other sets the other's file aside, saying
// that another log of the name used the folder (not that the log changed);
// opening it again gives it its own settings back, and says so, naming the log.
TEST(LogIdentityOnReload, SameNamedLogsFromTwoFoldersEachKeepTheirOwnSettings)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    const QString data = dir.filePath(QStringLiteral("data/POST_429.TLM"));
    const QString other = dir.filePath(QStringLiteral("other/POST_429.TLM"));
    synth::writeTLM(data.toStdString(), {synth::simpleSession("Cub", 1000, 30), synth::simpleSession("Cub", 9000, 12)});
    // The other log has three "Zlin" sessions against two "Cub" ones, so the two files share a
    // name but no content.
    replaceLog(other);
    TelemetryViewModel model;
    // Opens a log without naming a working folder, unlike openLogInWorkingFolder, so the folder
    // set by the first opening stays in use. Returns whether the read ended in time.
    const auto open = [&model](const QString& log) {
        EXPECT_TRUE(model.log().openFile(log));
        return spinEventLoopUntil([&model] { return !model.log().isReadRunning(); });
    };
    ASSERT_TRUE(openLogInWorkingFolder(model, work, data));
    const QString tcf = QDir(work).filePath(QStringLiteral("POST_429.json"));
    std::optional<OrderedJson> edited = readViewModelTestJson(tcf);
    ASSERT_TRUE(edited);
    (*edited)["sessionControl"]["1"]["flightDetection"] = "true";
    (*edited)["sessionControl"]["1"]["startTime"] = "0:10.15";
    (*edited)["sessionControl"]["2"]["sessionEnable"] = false;
    // Written while the first log is still open: what gets set aside later has to be the file as
    // it stands on disk.
    writeViewModelTestFile(tcf, QByteArray::fromStdString(AtomicFileWriter::jsonText(*edited)));

    ASSERT_TRUE(open(other));
    EXPECT_EQ(model.log().workingDirectory(), work) << "one working folder for every log";
    // Nothing changed: the other log starts afresh, and the line says whose
    // file was set aside, and where it is.
    EXPECT_EQ(model.levels().logChangedNotice(),
              QStringLiteral("Another log named POST_429.TLM used this folder: its settings are kept in "
                             "History/POST_429_1.json"));
    // Taken as the reference for the other log's settings, which are checked once in History and
    // once restored.
    const std::optional<OrderedJson> otherFile = readViewModelTestJson(tcf);
    ASSERT_TRUE(otherFile);

    // The two files change places. The other log's file is set aside as POST_429_2.json, as number
    // 1 is still taken, and number 1 then goes back to being the per-log file.
    ASSERT_TRUE(open(data));
    EXPECT_EQ(model.levels().logChangedNotice(),
              QStringLiteral("data/POST_429.TLM: its own settings were restored from History/POST_429_1.json"));
    EXPECT_EQ(readViewModelTestJson(tcf), edited) << "the pilot's verdict, trim and exclusion, as they were";
    EXPECT_EQ(model.configManager()->getSessionTimeRange(1).value().start, std::optional<std::string>("0:10.15"));
    EXPECT_FALSE(model.configManager()->isSessionEnabled(2));
    EXPECT_EQ(readViewModelTestJson(QDir(work).filePath(QStringLiteral("History/POST_429_2.json"))), otherFile)
        << "the other log's file kept whole";

    ASSERT_TRUE(open(other));
    EXPECT_EQ(model.levels().logChangedNotice(),
              QStringLiteral("other/POST_429.TLM: its own settings were restored from History/POST_429_2.json"));
    EXPECT_EQ(readViewModelTestJson(tcf), otherFile);
    // History held number 1 after the first switch and number 2 after the second. The third
    // restores number 2 and sets the first log's file aside under number 1, which had become free,
    // so a single file remains.
    EXPECT_EQ(QDir(QDir(work).filePath(QStringLiteral("History"))).entryList(QDir::Files),
              QStringList{QStringLiteral("POST_429_1.json")})
        << "one file per log, none lost and none doubled";
}

}  // namespace
