/*
 * Checks how telemetry logs and setups are pulled from a transmitter and setups pushed to it, with
 * a fake adb tool in place of a real device. A typical test lays files in the fake's device
 * folder, builds the sync object with makeSyncUnderTest, runs one pull or push to its end, and
 * compares the returned result, the files and manifest on disk, and the calls the tool received.
 * The fake keeps its state in files: markers such as fail/B.tlm change how later calls behave, and
 * calls.log grows until a test removes it. The clock is fixed, so stamps and dates can be compared
 * with constants.
 */
#include "ADBFileSync.hpp"

#include "FakeAdbHarness.hpp"
#include "PulledFiles.hpp"
#include "../../support/HeldElsewhere.hpp"
#include "model/library/ModelLibraryManager.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace veltrana::app {
namespace {

using apptest::FakeAdbState;
using apptest::txaccessFailure;
using apptest::txaccessOutcome;

// This serial also names folders on both sides: the fake keeps the device's files under
// device/TX42, and the sync object stores its copies under TX42 in the storage root.
const QString syncTxSerial = QStringLiteral("TX42");

// 14:03:07 on 1 May 2024, local time (the tests run in UTC).
QDateTime syncTestClockTime() { return QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7)); }

// The two folders at the end are the ones the pulls list: logs are taken from /tele and setups
// from /setups. A file a test puts elsewhere on the device is not seen, which
// AFailedListingWritesNoManifest relies on.
TransmitterProfile syncTestProfile()
{
    return {QStringLiteral("test"), QStringLiteral("Test TX"), QStringLiteral("Maker"), TransmitterAccessMethod::adb,
            QStringLiteral("/tele"), QStringLiteral("/setups")};
}

// The tests that use this create their FakeAdbState first and keep it until they end. The service
// and the sync object both get options made for the tests, so the tool, the clock and the digest
// cache are under the test's control. Call it twice to get two independent sync objects over the
// same storage.
std::unique_ptr<ADBFileSync> makeSyncUnderTest(bool cacheDigests = true)
{
    FakeAdbState::rememberAsTool();
    ADBFileSync::Options options;
    // A clock that stands still does two jobs: manifest dates and file stamps can be compared with
    // constants, and a second run falls in the same second as the first, which provokes name
    // collisions.
    options.now = syncTestClockTime;
    options.cacheSetupDigests = cacheDigests;
    return std::make_unique<ADBFileSync>(std::make_unique<ADBService>(apptest::txaccessIsolatedOptions()), options);
}

// A file that cannot be opened reads as empty bytes, so this cannot tell an absent file from an
// empty one. Where absence matters, the tests ask QFileInfo::exists or list the folder instead.
QByteArray syncReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The remote paths of the pulls the fake was asked for, in call order.
QStringList syncPulledRemotePaths(const FakeAdbState& fake)
{
    QStringList paths;
    for (const QStringList& call : fake.startedArguments()) {
        // The remote path stands two places after the word "pull", with one argument between them.
        // In "-s TX42 pull <argument> /tele/A.tlm ..." the word is at 2 and the path at 4. Calls
        // without the word, such as listings, are passed over, and the size check keeps the index
        // in range.
        const qsizetype at = call.indexOf(QStringLiteral("pull"));
        if (at >= 0 && call.size() > at + 2) paths.append(call[at + 2]);
    }
    return paths;
}

QStringList syncCommandsOf(const FakeAdbState& fake)
{
    QStringList commands;
    // QList::value gives an empty string for a call with fewer than three arguments, so an odd
    // call shows up as a failed comparison instead of stopping the program.
    for (const QStringList& call : fake.startedArguments()) commands.append(call.value(2));  // after "-s <serial>"
    return commands;
}

// The manifest lies in the transmitter's own folder, beside Telemetry and not inside it. An absent
// or unreadable manifest gives an empty object, whose "files" array then has size 0. The path is
// tied to syncTxSerial, so a test with another serial cannot use this.
QJsonObject syncManifestJson(const ADBFileSync& sync)
{
    return QJsonDocument::fromJson(
               syncReadAll(sync.storageRoot() + u'/' + syncTxSerial + QStringLiteral("/.sync-manifest.json")))
        .object();
}

// QDir::Hidden is needed because both patterns begin with a full stop, and QDir::Dirs because a
// .vt-pull-* entry is a folder. Without either flag the list could be empty while leftovers are
// still there.
QStringList syncHiddenLeftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".pull_temp_*"), QStringLiteral(".vt-pull-*")},
                                  QDir::Files | QDir::Dirs | QDir::Hidden);
}

// Runs the same pull three times: first with nothing stored, then again for new logs only, then
// for all logs. The expected counts are 2 pulled, then 2 skipped, then 2 pulled again, and the
// manifest holds two entries after the last run as after the first.
TEST(ADBFileSyncTelemetry, PullsEachLogOnceAndRecordsItInTheManifest)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), "log a");
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/B.TLM"), "log bb");
    // Only two of the four names count as logs. B.TLM shows that letter case is ignored, C.tlmx
    // that the ending must match in full, and D.tlm that a folder with a log's name is passed
    // over.
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/C.tlmx"), "xml");
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/D.tlm/inner"), "in a folder");
    auto sync = makeSyncUnderTest();

    // The last argument chooses the mode: true pulls only what is new or changed according to the
    // manifest and the local copies, false pulls every log again.
    const auto first = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(first.value) << first.error.toStdString();
    EXPECT_EQ(first.value->filesPulled, 2);
    EXPECT_EQ(first.value->filesSkipped, 0);
    EXPECT_TRUE(first.value->errors.isEmpty()) << first.value->errors.join(u'\n').toStdString();
    EXPECT_EQ(sync->syncState(), ADBFileSync::SyncState::complete());
    EXPECT_EQ(sync->totalFiles(), 2);
    EXPECT_EQ(sync->filesProcessed(), 2);
    EXPECT_EQ(sync->lastSyncResult(), first.value);

    // One listing, then one pull per log in the listing's order.
    QStringList listedLogs;
    // The expected order is taken from a separate listing of the same folder, because the order in
    // which the tool lists files is not fixed by the test. The filter in the loop repeats the rule
    // the pull follows: no folders, and the ending compared in lower case.
    ADBService lister(apptest::txaccessIsolatedOptions());
    const auto listing = txaccessOutcome(lister.listFiles(syncTxSerial, QStringLiteral("/tele")));
    ASSERT_TRUE(listing.value);
    for (const ADBFileEntry& entry : *listing.value) {
        if (!entry.isDirectory && entry.name.toLower().endsWith(QStringLiteral(".tlm"))) {
            listedLogs.append(QStringLiteral("/tele/") + entry.name);
        }
    }
    const QStringList commands = syncCommandsOf(fake);
    // Only the first three calls are compared, since the lister above also goes through the tool
    // and can add its own shell call after them.
    EXPECT_EQ(commands.mid(0, 3), (QStringList{QStringLiteral("shell"), QStringLiteral("pull"), QStringLiteral("pull")}));
    EXPECT_EQ(syncPulledRemotePaths(fake), listedLogs);
    EXPECT_EQ(fake.startedArguments().first().mid(0, 2), (QStringList{QStringLiteral("-s"), syncTxSerial}));

    const QString folder = sync->telemetryDirectory(syncTxSerial);
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/A.tlm")), "log a");
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/B.TLM")), "log bb");
    EXPECT_TRUE(syncHiddenLeftovers(folder).isEmpty());

    const QJsonObject manifest = syncManifestJson(*sync);
    EXPECT_EQ(manifest.value(QStringLiteral("deviceSerial")).toString(), syncTxSerial);
    // 2024-05-01T14:03:07Z is 736264987 s after 2001-01-01T00:00:00Z.
    EXPECT_DOUBLE_EQ(manifest.value(QStringLiteral("lastSyncDate")).toDouble(), 736264987.0);
    const QJsonArray files = manifest.value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 2);
    for (const QJsonValue& value : files) {
        const QJsonObject file = value.toObject();
        // QJsonObject::keys returns the names in sorted order, so the expected list is
        // alphabetical. Comparing the whole list catches an extra key as well as an absent one.
        EXPECT_EQ(file.keys(), (QStringList{QStringLiteral("localFileName"), QStringLiteral("remoteDateModified"),
                                            QStringLiteral("remotePath"), QStringLiteral("remoteSize"),
                                            QStringLiteral("syncDate")}));
        // Despite its name, remotePath holds the bare file name, for example A.tlm and not
        // /tele/A.tlm, which is why it equals localFileName.
        EXPECT_EQ(file.value(QStringLiteral("localFileName")), file.value(QStringLiteral("remotePath")));
        EXPECT_DOUBLE_EQ(file.value(QStringLiteral("syncDate")).toDouble(), 736264987.0);
    }
    EXPECT_FALSE(syncReadAll(sync->storageRoot() + u'/' + syncTxSerial + QStringLiteral("/.sync-manifest.json"))
                     .contains('\n'))
        << "the manifest is written compact";

    // Clearing the log makes the check for pulls below see only the repeat run. Without this the
    // two pulls of the first run would still be found.
    QFile::remove(fake.path(QStringLiteral("calls.log")));
    const auto repeat = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(repeat.value);
    EXPECT_EQ(repeat.value->filesPulled, 0);
    EXPECT_EQ(repeat.value->filesSkipped, 2);
    // A skipped log counts as processed, so progress reaches the total of 2 even though nothing
    // was copied.
    EXPECT_EQ(sync->filesProcessed(), 2);
    EXPECT_TRUE(syncPulledRemotePaths(fake).isEmpty());

    const auto full = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), false));
    ASSERT_TRUE(full.value);
    EXPECT_EQ(full.value->filesPulled, 2);
    // The full pull replaces the entries of A.tlm and B.TLM instead of adding to them. With plain
    // appending the array would hold 4.
    EXPECT_EQ(syncManifestJson(*sync).value(QStringLiteral("files")).toArray().size(), 2);
}

// Follows one log through three kinds of change: other bytes, the same bytes again, and bytes
// added at the end. Only the first of them loses earlier content, so only that one makes a History
// file and a "replaced" entry.
TEST(ADBFileSyncTelemetry, AChangedLogIsPulledAgainAndItsOldBytesGoToHistory)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), "first");
    auto sync = makeSyncUnderTest();
    ASSERT_TRUE(txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true)).value);

    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), "second, longer");
    const QString folder = sync->telemetryDirectory(syncTxSerial);
    // This date has to be read before the second pull, because afterwards A.tlm is a different
    // file. It is compared below with the date of the History copy, to which the old bytes and
    // their date should have moved.
    const QDateTime firstFlown = QFileInfo(folder + QStringLiteral("/A.tlm")).lastModified();
    const auto again = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(again.value);
    EXPECT_EQ(again.value->filesPulled, 1);
    // The result names the replaced log and where the earlier flight went,
    // which keeps that flight's date.
    const QList<ADBFileSync::ReplacedLog> replaced{{QStringLiteral("A.tlm"), QStringLiteral("Telemetry/History/A_1.tlm")}};
    // The second path is relative to the transmitter's folder: Telemetry/History/A_1.tlm is the
    // file A_1.tlm inside telemetryDirectory()/History. The number goes between the base name and
    // the ending.
    EXPECT_EQ(again.value->replaced, replaced);
    EXPECT_EQ(sync->lastSyncResult()->replaced, replaced);
    EXPECT_EQ(ADBFileSync::replacedLogText(replaced[0]),
              QStringLiteral("A.tlm now holds another flight: the earlier one is kept as Telemetry/History/A_1.tlm "
                             "and stays in the library under its model"));

    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/A.tlm")), "second, longer");
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/History/A_1.tlm")), "first");
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/History/A_1.tlm")).lastModified(), firstFlown);
    const QJsonArray files = syncManifestJson(*sync).value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 1);
    // "second, longer" is 14 bytes long, so the single entry now describes the new log and not the
    // 5 bytes of "first".
    EXPECT_EQ(files[0].toObject().value(QStringLiteral("remoteSize")).toInteger(), 14);

    // The same bytes pulled again replace the copy without a History entry.
    ASSERT_TRUE(txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), false)).value);
    EXPECT_EQ(QDir(folder + QStringLiteral("/History")).entryList(QDir::Files).size(), 1);
    // The listed date (minute precision) becomes the copy's date.
    const QDateTime remoteTime = QFileInfo(fake.path(QStringLiteral("device/TX42/tele/A.tlm"))).lastModified();
    const QDateTime localTime = QFileInfo(folder + QStringLiteral("/A.tlm")).lastModified();
    // Integer division cuts the device's time down to the full minute. For example, 1714572187 /
    // 60 * 60 gives 1714572180, which turns 14:03:07 into 14:03:00. The listing carries no
    // seconds, so the copy can be no more exact than that.
    EXPECT_EQ(localTime.toSecsSinceEpoch(), remoteTime.toSecsSinceEpoch() / 60 * 60);

    // A log the transmitter only appended to holds every earlier flight:
    // nothing goes to History and nothing is said replaced.
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), "second, longer, and a third");
    // The new content begins with the 14 bytes already stored, so overwriting A.tlm loses nothing.
    // That prefix is what sets this case apart from the change from "first" to "second, longer"
    // above.
    const auto grown = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(grown.value);
    EXPECT_EQ(grown.value->filesPulled, 1);
    EXPECT_TRUE(grown.value->replaced.isEmpty());
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/A.tlm")), "second, longer, and a third");
    EXPECT_EQ(QDir(folder + QStringLiteral("/History")).entryList(QDir::Files).size(), 1);
}

// A manifest entry alone must not be reason enough to skip a log: the local copy has to exist too.
TEST(ADBFileSyncTelemetry, PullNewBringsBackALogDeletedHere)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), "log a");
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/B.tlm"), "log b");
    auto sync = makeSyncUnderTest();
    ASSERT_TRUE(txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true)).value);
    const QString folder = sync->telemetryDirectory(syncTxSerial);
    // Only the local file goes. The manifest still lists A.tlm with the size and date the device
    // shows, so a decision based on the manifest alone would skip it.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/A.tlm")));

    QFile::remove(fake.path(QStringLiteral("calls.log")));
    const auto again = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(again.value);
    EXPECT_EQ(again.value->filesPulled, 1);
    EXPECT_EQ(again.value->filesSkipped, 1);
    // B.tlm is still in place and unchanged, so it is counted as skipped without a pull call. Just
    // the deleted log crosses the connection again.
    EXPECT_EQ(syncPulledRemotePaths(fake), QStringList{QStringLiteral("/tele/A.tlm")});
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/A.tlm")), "log a");
    // Still one manifest entry per log.
    EXPECT_EQ(syncManifestJson(*sync).value(QStringLiteral("files")).toArray().size(), 2);
}

// Both ways a pull can fail with an error from the tool are tried over logs that already have a
// good copy. The run still delivers a value, with one error text per file, and the old copies, the
// old manifest entries and a folder free of temporaries must remain.
TEST(ADBFileSyncTelemetry, FailedAndCutCopiesAreCountedAndLeaveTheOldCopyAlone)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), "old a");
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/B.tlm"), "old b");
    auto sync = makeSyncUnderTest();
    ASSERT_TRUE(txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true)).value);

    // The device's logs must differ from the stored ones, otherwise a pull for new logs would skip
    // both and neither failure marker would come into play.
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), "new a, cut halfway");
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/B.tlm"), "new b, refused");
    fake.write(QStringLiteral("partial/A.tlm"), "");
    fake.write(QStringLiteral("fail/B.tlm"), "");
    const auto run = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->filesPulled, 0);
    ASSERT_EQ(run.value->errors.size(), 2);
    // The errors come in the order in which the logs were handled, which this test does not fix,
    // so each text may belong to either file.
    for (const QString& error : run.value->errors) {
        EXPECT_TRUE(error.startsWith(QStringLiteral("A.tlm: ADB command failed: ")) ||
                    error.startsWith(QStringLiteral("B.tlm: ADB command failed: ")))
            << error.toStdString();
    }
    // The state carries the number of failed files, not their texts. Those are found in the
    // result's errors list.
    EXPECT_EQ(sync->syncState(), ADBFileSync::SyncState::error(QStringLiteral("2 error(s) during sync")));

    const QString folder = sync->telemetryDirectory(syncTxSerial);
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/A.tlm")), "old a");
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/B.tlm")), "old b");
    EXPECT_TRUE(syncHiddenLeftovers(folder).isEmpty());
    const QJsonArray files = syncManifestJson(*sync).value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 2);
    // "old a" and "old b" are 5 bytes each. Because the old size stays recorded, the device's
    // longer logs still count as changed and the next pull for new logs tries them again.
    EXPECT_EQ(files[0].toObject().value(QStringLiteral("remoteSize")).toInteger(), 5) << "the old entry stays";
}

// A copy the tool reports as done that holds only part of the device's file
// (a transfer cut short without an error) is an error for that file: the
// log keeps no half copy, the manifest gets no entry and the next Pull New
// tries again. A setup cut the same way is not stored either.
TEST(ADBFileSyncTelemetry, ACopyShorterThanListedIsAnErrorAndNotRecorded)
{
    FakeAdbState fake;
    // The round length makes the expected text easy to check: the fake delivers half the file and
    // reports success, so 500 of 1000 bytes arrive. Only comparing the copy with the listed size
    // can reveal this.
    const QByteArray log(1000, 'x');
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), log);
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/B.tlm"), "whole");
    fake.deviceFile(syncTxSerial, QStringLiteral("/setups/Glider.ispm"), "{\"Name\": \"Glider\"}");
    fake.write(QStringLiteral("short/A.tlm"), "");
    fake.write(QStringLiteral("short/Glider.ispm"), "");
    auto sync = makeSyncUnderTest();
    const auto run = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(run.value) << run.error.toStdString();
    EXPECT_EQ(run.value->filesPulled, 1);
    ASSERT_EQ(run.value->errors.size(), 1);
    EXPECT_EQ(run.value->errors[0], QStringLiteral("A.tlm: Incomplete copy: 500 of 1000 bytes arrived"));
    const QString folder = sync->telemetryDirectory(syncTxSerial);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/A.tlm")));
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/B.tlm")), "whole");
    EXPECT_TRUE(syncHiddenLeftovers(folder).isEmpty());
    QJsonArray files = syncManifestJson(*sync).value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject().value(QStringLiteral("remotePath")).toString(), QStringLiteral("B.tlm"));

    // Once the transfer works, the next Pull New brings the log in whole.
    QFile::remove(fake.path(QStringLiteral("short/A.tlm")));
    // A.tlm got no manifest entry in the failed run, so it counts as new here, while B.tlm is
    // already recorded and is skipped. That gives 1 pulled now and 2 entries in all.
    const auto again = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(again.value);
    EXPECT_EQ(again.value->filesPulled, 1);
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/A.tlm")), log);
    files = syncManifestJson(*sync).value(QStringLiteral("files")).toArray();
    EXPECT_EQ(files.size(), 2);

    // Only the marker for A.tlm was removed, so Glider.ispm is still cut short here. The setup
    // folder must end up without any file, stamped or temporary.
    const auto setups = txaccessOutcome(sync->pullSetupFiles(syncTxSerial, syncTestProfile()));
    ASSERT_TRUE(setups.value);
    EXPECT_EQ(setups.value->filesPulled, 0);
    ASSERT_EQ(setups.value->errors.size(), 1);
    EXPECT_TRUE(setups.value->errors[0].startsWith(QStringLiteral("Glider.ispm: Incomplete copy: ")))
        << setups.value->errors[0].toStdString();
    EXPECT_TRUE(QDir(sync->setupDirectory(syncTxSerial)).entryList(QDir::Files).isEmpty());
}

// A pull folder a killed run left beside the logs goes at the next pull (and
// when the next sync object starts) once nothing in it changed for ten
// minutes: no running process holds it. A younger one stays (a pull on
// another machine, whose hold this one cannot see), and so does one that a
// pull still works in, of this process or another (a second window).
TEST(ADBFileSyncTelemetry, LeftoverPullFoldersAreRemovedAndHeldOnesKept)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/A.tlm"), "a");
    auto sync = makeSyncUnderTest();
    const QString folder = sync->telemetryDirectory(syncTxSerial);
    const QString setups = sync->setupDirectory(syncTxSerial);
    // Builds a pull folder with one file in it and sets both their dates back. The order matters:
    // creating the file renews the folder's own time, so the folder's date is set last. The ASSERT
    // lines only leave the lambda, not the test, and they need it to return void.
    auto leave = [](const QString& parent, const QString& name, qint64 ageSeconds) {
        const QString path = parent + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(path));
        QFile file(path + QStringLiteral("/pull"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial log");
        file.close();
        const QDateTime when = QDateTime::currentDateTime().addSecs(-ageSeconds);
        apptest::txaccessSetModified(path + QStringLiteral("/pull"), when);
        // The folder's own time, as the kill left it.
        const struct timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    // An age of 2 * 3600 = 7200 seconds is well beyond the ten minutes (600 seconds) after which
    // an unheld folder may go.
    leave(folder, QStringLiteral(".vt-pull-old111"), 2 * 3600);
    leave(folder, QStringLiteral(".vt-pull-new222"), 0);
    // An old folder whose file a pull on another machine still writes.
    leave(folder, QStringLiteral(".vt-pull-live66"), 2 * 3600);
    // Renewing the file's date leaves the folder's own date two hours old. The sweep therefore has
    // to look at what is inside the folder, since the folder's time alone would condemn it.
    apptest::txaccessSetModified(folder + QStringLiteral("/.vt-pull-live66/pull"), QDateTime::currentDateTime());
    leave(setups, QStringLiteral(".vt-pull-old333"), 2 * 3600);
    leave(folder, QStringLiteral(".vt-pull-child4"), 0);
    // Another process's pull, and one of this process's.
    const veltrana::test::HeldElsewhere child(QFile::encodeName(folder + QStringLiteral("/.vt-pull-child4")).toStdString());
    ASSERT_TRUE(child.holding());
    QString error;
    // The pointer has to live until the end of the test. It keeps this process's pull folder in
    // use during both sweeps, the one at the pull and the one when the next sync object is built.
    const std::shared_ptr<pulled_files::PullTemporary> ours = pulled_files::makePullTemporary(folder, error);
    ASSERT_TRUE(ours) << error.toStdString();
    // makePullTemporary picks the folder's name, so the test reads it back to be able to expect it
    // among the survivors.
    const QString ourName = QFileInfo(ours->folder.path()).fileName();

    ASSERT_TRUE(txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true)).value);
    QStringList held{QStringLiteral(".vt-pull-child4"), QStringLiteral(".vt-pull-live66"),
                     QStringLiteral(".vt-pull-new222"), ourName};
    // Both sides are sorted the same way because the place of ourName in the list is not known in
    // advance, and QDir may order names differently from QStringList::sort.
    held.sort();
    const auto sortedLeftovers = [](const QString& parent) {
        QStringList names = syncHiddenLeftovers(parent);
        names.sort();
        return names;
    };
    EXPECT_EQ(sortedLeftovers(folder), held);
    // A telemetry pull sweeps only the telemetry folder, so the equally old folder beside the
    // setups is still there. It goes when the next sync object is built.
    EXPECT_EQ(syncHiddenLeftovers(setups), QStringList{QStringLiteral(".vt-pull-old333")});

    // A new start sweeps every transmitter's folders.
    auto started = makeSyncUnderTest();
    // Nothing is pulled through the new object: building it is enough to remove the old folder
    // beside the setups. The folders that survived the first sweep must survive this one too.
    EXPECT_TRUE(syncHiddenLeftovers(setups).isEmpty());
    EXPECT_EQ(sortedLeftovers(folder), held);
}

// The device exists but has no /tele folder, so the listing itself fails. The future still gives a
// value, and the failure is counted in it as one error like that of a single file.
TEST(ADBFileSyncTelemetry, AFailedListingWritesNoManifest)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/other/A.tlm"), "a");
    fake.write(QStringLiteral("shell-v1"), "");  // the missing folder is reported on stdout
    auto sync = makeSyncUnderTest();
    const auto run = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->errors, QStringList{QStringLiteral("File not found on device: /tele")});
    EXPECT_EQ(sync->syncState(), ADBFileSync::SyncState::error(QStringLiteral("1 error(s) during sync")));
    // With no listing there is nothing to record, and a manifest written here would carry a date
    // for a sync that never took place.
    EXPECT_FALSE(QFileInfo::exists(sync->storageRoot() + u'/' + syncTxSerial + QStringLiteral("/.sync-manifest.json")));
    // This is a static question about all sync objects of the process, so a run that ends early
    // must give up its mark just as a complete one does.
    EXPECT_FALSE(ADBFileSync::isAnyTransferRunning());
}

// The device chooses both the serial and the file names, and both end up in local paths. A serial
// is rewritten into a usable folder name, a bad file name is refused with an error, and a link is
// passed over without one.
TEST(ADBFileSyncTelemetry, NamesThatWouldLeaveTheFolderAndLinksAreNotPulled)
{
    FakeAdbState fake;
    const QString serial = QStringLiteral("..evil");
    fake.deviceFile(serial, QStringLiteral("/tele/ok.tlm"), "fine");
    fake.deviceFile(serial, QStringLiteral("/tele/back\\slash.tlm"), "sneaky");
    // The link is made directly in the fake's device folder, after deviceFile has created that
    // folder. It ends in .tlm, so only its kind, not its name, can keep it out.
    ASSERT_TRUE(QFile::link(QStringLiteral("ok.tlm"), fake.path(QStringLiteral("device/..evil/tele/link.tlm"))));
    auto sync = makeSyncUnderTest();

    const auto run = txaccessOutcome(sync->pullTelemetryFiles(serial, syncTestProfile(), true));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->filesPulled, 1);
    EXPECT_EQ(run.value->errors, QStringList{QStringLiteral("back\\slash.tlm: Unsafe file name, not copied")});
    // The refused name is part of the total because it is a log that could not be copied, while
    // the link never becomes a candidate: ok.tlm and back\slash.tlm make 2.
    EXPECT_EQ(sync->totalFiles(), 2) << "the link is skipped like a folder";
    EXPECT_EQ(syncPulledRemotePaths(fake), QStringList{QStringLiteral("/tele/ok.tlm")});
    EXPECT_EQ(fake.startedArguments().first().mid(0, 2), (QStringList{QStringLiteral("-s"), serial}))
        << "the tool gets the raw serial";
    // Only the leading full stop is replaced, so "..evil" becomes "_.evil". The result can no
    // longer be read as a parent folder, and the folder is not hidden.
    EXPECT_EQ(sync->telemetryDirectory(serial), sync->storageRoot() + QStringLiteral("/_.evil/Telemetry"));
    EXPECT_TRUE(QFileInfo::exists(sync->storageRoot() + QStringLiteral("/_.evil/Telemetry/ok.tlm")));

    struct NameCase {
        QString name;
        bool safe;
    };
    // A leading full stop is allowed in a file name, as in .hidden.tlm, and only the exact names
    // "." and ".." are refused. Both kinds of slash and control characters, here tab and NUL, are
    // refused anywhere in the name.
    for (const NameCase& c : {NameCase{QStringLiteral("a.tlm"), true}, NameCase{QStringLiteral(".hidden.tlm"), true},
                              NameCase{QStringLiteral("."), false}, NameCase{QStringLiteral(".."), false},
                              NameCase{QStringLiteral("a/b.tlm"), false}, NameCase{QStringLiteral("a\\b.tlm"), false},
                              NameCase{QStringLiteral("a\tb.tlm"), false},
                              NameCase{QString(QChar(0)) + QStringLiteral("a.tlm"), false}}) {
        EXPECT_EQ(ADBFileSync::isSafeRemoteFileName(c.name), c.safe) << c.name.toStdString();
    }
    // Four of the eight characters change to an underscore: the leading full stop, the slash, the
    // backslash and the line break. The letters a, b, c and d stay where they are.
    EXPECT_EQ(ADBFileSync::serialFolderName(QStringLiteral(".a/b\\c\nd")), QStringLiteral("_a_b_c_d"));
}

TEST(ADBFileSyncTelemetry, SettingIdleStopsTheRunBeforeItsNextFile)
{
    FakeAdbState fake;
    for (const char* name : {"/tele/A.tlm", "/tele/B.tlm", "/tele/C.tlm"}) {
        fake.deviceFile(syncTxSerial, QString::fromUtf8(name), "log");
    }
    auto sync = makeSyncUnderTest();
    // The handler cancels from within the run, as soon as the first file is counted. The sync
    // object is also the connection's context, so the handler cannot outlive the object it refers
    // to.
    QObject::connect(sync.get(), &ADBFileSync::filesProcessedChanged, sync.get(), [&] {
        if (sync->filesProcessed() == 1) sync->cancelSync();
    });
    const auto run = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), true));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->filesPulled, 1);
    // A cancelled run ends as complete, not as an error, and its result covers what was done so
    // far: one log pulled out of three.
    EXPECT_EQ(sync->syncState(), ADBFileSync::SyncState::complete());
    EXPECT_EQ(syncPulledRemotePaths(fake).size(), 1);
    // The log copied before the stop is recorded in the manifest, so a later pull for new logs
    // need not fetch it again.
    EXPECT_EQ(syncManifestJson(*sync).value(QStringLiteral("files")).toArray().size(), 1);
}

// The parameter switches the digest cache on or off. The cache may only change the speed, so every
// expectation below has to hold for both values.
class ADBFileSyncSetupPull : public testing::TestWithParam<bool> {};

// Setups have no manifest to compare with. Each one is fetched every time, compared by content
// with the stored versions, and kept under a stamped name only if its bytes are new.
TEST_P(ADBFileSyncSetupPull, StoresVersionedCopiesAndLeavesOutDuplicates)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/setups/A.ispm"), R"({"Name":"A"})");
    fake.deviceFile(syncTxSerial, QStringLiteral("/setups/B.ISPM"), R"({"Name":"B"})");
    fake.deviceFile(syncTxSerial, QStringLiteral("/setups/notes.txt"), "x");
    auto sync = makeSyncUnderTest(GetParam());
    const QString folder = sync->setupDirectory(syncTxSerial);
    QDir().mkpath(folder);
    // This older version holds the same bytes as the device's B.ISPM but carries another stamp, so
    // only a comparison by content can recognise it as a duplicate.
    QFile existing(folder + QStringLiteral("/B_v20230101-101010.ISPM"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(R"({"Name":"B"})");
    existing.close();

    testing::internal::CaptureStdout();
    const auto run = txaccessOutcome(sync->pullSetupFiles(syncTxSerial, syncTestProfile()));
    // The capture ends before the first ASSERT. An early return in between would leave standard
    // output captured for the tests that follow.
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.value) << run.error.toStdString();
    // A.ispm is pulled and B.ISPM is skipped. notes.txt is counted in neither number, because the
    // .ispm ending, in any letter case, decides what a setup is.
    EXPECT_EQ(run.value->filesPulled, 1);
    EXPECT_EQ(run.value->filesSkipped, 1);
    EXPECT_EQ(sync->syncState(), ADBFileSync::SyncState::complete());
    EXPECT_NE(output.find("[ADB] Skipped duplicate: B.ISPM\n"), std::string::npos) << output;
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/A_v20240501-140307.ispm")), R"({"Name":"A"})");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/B_v20240501-140307.ISPM")));
    EXPECT_TRUE(syncHiddenLeftovers(folder).isEmpty());

    // A second run in the same second: a taken stamped name is no reason to
    // leave a setup on the device; both are fetched and known by their bytes.
    QFile::remove(fake.path(QStringLiteral("calls.log")));
    const auto repeat = txaccessOutcome(sync->pullSetupFiles(syncTxSerial, syncTestProfile()));
    ASSERT_TRUE(repeat.value);
    EXPECT_EQ(repeat.value->filesSkipped, 2);
    EXPECT_EQ(repeat.value->filesPulled, 0);
    EXPECT_EQ(syncPulledRemotePaths(fake), (QStringList{QStringLiteral("/setups/A.ispm"), QStringLiteral("/setups/B.ISPM")}));

    fake.write(QStringLiteral("fail/A.ispm"), "");
    QFile::remove(folder + QStringLiteral("/A_v20240501-140307.ispm"));
    const auto failing = txaccessOutcome(sync->pullSetupFiles(syncTxSerial, syncTestProfile()));
    ASSERT_TRUE(failing.value);
    ASSERT_EQ(failing.value->errors.size(), 1);
    EXPECT_TRUE(failing.value->errors[0].startsWith(QStringLiteral("A.ispm: ADB command failed: ")));
    EXPECT_TRUE(syncHiddenLeftovers(folder).isEmpty());
}

// testing::Bool() yields false and true, so the test above runs once without the cache and once
// with it.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutDigestCache, ADBFileSyncSetupPull, testing::Bool());

// A push overwrites the transmitter's file, so the copy there is saved first. The backup's name is
// already taken in this test, and neither backup may be lost.
TEST(ADBFileSyncPush, BacksUpTheTransmittersCopyThenPushes)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/setups/my model.ispm"), "on the transmitter");
    auto sync = makeSyncUnderTest();
    const QString local = apptest::testHome() + QStringLiteral("/my model.ispm");
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("edited locally");
    }
    const QString backups = sync->setupBackupDirectory(syncTxSerial);
    QDir().mkpath(backups);
    // This is the name the backup would get from the file's base name and the fixed clock, so the
    // push has to move on to the next one, with -1 placed before the ending.
    QFile taken(backups + QStringLiteral("/my model_2024-05-01_140307.ispm"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("an earlier backup");
    taken.close();

    EXPECT_EQ(txaccessFailure(sync->pushSetupFile(syncTxSerial, syncTestProfile(), local)), std::nullopt);
    // The order of the calls is the point: ask whether the transmitter has the file, fetch it for
    // the backup, and only then overwrite it. With the last two swapped, the backup would hold the
    // new bytes.
    EXPECT_EQ(syncCommandsOf(fake), (QStringList{QStringLiteral("shell"), QStringLiteral("pull"), QStringLiteral("push")}));
    // The command given to "adb shell" is interpreted by a shell on the device. Without the quotes
    // the space would split the path into "/setups/my" and "model.ispm".
    EXPECT_EQ(fake.startedArguments().first().last(), QStringLiteral("'/setups/my model.ispm'"));
    EXPECT_EQ(syncReadAll(backups + QStringLiteral("/my model_2024-05-01_140307.ispm")), "an earlier backup");
    EXPECT_EQ(syncReadAll(backups + QStringLiteral("/my model_2024-05-01_140307-1.ispm")), "on the transmitter");
    EXPECT_EQ(syncReadAll(fake.path(QStringLiteral("device/TX42/setups/my model.ispm"))), "edited locally");
    EXPECT_EQ(sync->syncState(), ADBFileSync::SyncState::complete());
    EXPECT_EQ(sync->currentFile(), QStringLiteral("my model.ispm"));
    EXPECT_EQ(sync->backupSetupFiles(syncTxSerial).size(), 2);
    EXPECT_TRUE(syncHiddenLeftovers(backups).isEmpty());
}

// Two windows pushing the same setup in the same second both back up the
// transmitter's copy: the name is claimed when the copy has arrived, and the
// one that comes second takes the next free name instead of failing.
TEST(ADBFileSyncPush, TwoPushesInOneSecondKeepBothBackups)
{
    FakeAdbState fake;
    fake.deviceFile(syncTxSerial, QStringLiteral("/setups/my model.ispm"), "on the transmitter");
    // Both pushes ask and pull before either stores its backup.
    fake.write(QStringLiteral("sleep"), "0.3");
    // Two separate sync objects stand for the two windows. They share no members, so the clash
    // over the name has to be settled in the backup folder itself.
    auto first = makeSyncUnderTest();
    auto second = makeSyncUnderTest();
    const QString local = apptest::testHome() + QStringLiteral("/my model.ispm");
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("edited locally");
    }
    // Both pushes are started before either is waited for. Waiting for the first one here would
    // run them one after the other, and the clash would not come about.
    QFuture<void> one = first->pushSetupFile(syncTxSerial, syncTestProfile(), local);
    QFuture<void> two = second->pushSetupFile(syncTxSerial, syncTestProfile(), local);
    EXPECT_EQ(txaccessFailure(one), std::nullopt);
    EXPECT_EQ(txaccessFailure(two), std::nullopt);

    const QString backups = first->setupBackupDirectory(syncTxSerial);
    // It does not matter which push gets the plain name and which gets -1, since both saved the
    // same bytes.
    EXPECT_EQ(syncReadAll(backups + QStringLiteral("/my model_2024-05-01_140307.ispm")), "on the transmitter");
    EXPECT_EQ(syncReadAll(backups + QStringLiteral("/my model_2024-05-01_140307-1.ispm")), "on the transmitter");
    EXPECT_EQ(first->backupSetupFiles(syncTxSerial).size(), 2);
    EXPECT_TRUE(syncHiddenLeftovers(backups).isEmpty());
}

// Goes through three pushes of one file: the transmitter has no copy, then it has the copy left by
// the first push, and then fetching that copy fails.
TEST(ADBFileSyncPush, WithoutARemoteCopyPushesWithoutBackupAndAFailedBackupPushesNothing)
{
    FakeAdbState fake;
    // This file makes /setups exist on the device, so the listing succeeds and simply holds no
    // "Model". An absent folder would be a different case.
    fake.deviceFile(syncTxSerial, QStringLiteral("/setups/keep.txt"), "");
    auto sync = makeSyncUnderTest();
    const QString local = apptest::testHome() + QStringLiteral("/Model");
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("new");
    }
    EXPECT_EQ(txaccessFailure(sync->pushSetupFile(syncTxSerial, syncTestProfile(), local)), std::nullopt);
    // With no copy to save, the pull is left out and the push follows the listing directly.
    EXPECT_EQ(syncCommandsOf(fake), (QStringList{QStringLiteral("shell"), QStringLiteral("push")}));
    EXPECT_TRUE(sync->backupSetupFiles(syncTxSerial).isEmpty());

    // Now the transmitter has "Model": its backup name ends in a lone full stop.
    QFile::remove(fake.path(QStringLiteral("calls.log")));
    EXPECT_EQ(txaccessFailure(sync->pushSetupFile(syncTxSerial, syncTestProfile(), local)), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(sync->setupBackupDirectory(syncTxSerial) + QStringLiteral("/Model_2024-05-01_140307.")));

    QFile::remove(fake.path(QStringLiteral("calls.log")));
    fake.write(QStringLiteral("fail/Model"), "");
    const std::optional<QString> failure = txaccessFailure(sync->pushSetupFile(syncTxSerial, syncTestProfile(), local));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("ADB command failed: "))) << failure->toStdString();
    // No push follows the failed pull. Going on here would overwrite the transmitter's only copy
    // without a backup.
    EXPECT_EQ(syncCommandsOf(fake), (QStringList{QStringLiteral("shell"), QStringLiteral("pull")}));
    EXPECT_EQ(sync->syncState(), ADBFileSync::SyncState::pushing());
    EXPECT_TRUE(syncHiddenLeftovers(sync->setupBackupDirectory(syncTxSerial)).isEmpty());
    // The running mark is given up although the state above still reads pushing, so the two must
    // not be taken for one another.
    EXPECT_FALSE(ADBFileSync::isAnyTransferRunning());
}

TEST(ADBFileSyncStorage, TheRootFollowsTheStoredKeyAndLocalListsSortByCodePoint)
{
    FakeAdbState fake;
    auto sync = makeSyncUnderTest();
    EXPECT_EQ(sync->storageRoot(), apptest::testDocuments() + QStringLiteral("/Veltrana Library/Transmitters"));
    sync->setStorageRoot(apptest::testHome() + QStringLiteral("/elsewhere"));
    // A fresh QSettings object reads the value back, which shows that the chosen root was stored
    // and not merely kept in the sync object.
    EXPECT_EQ(QSettings().value(QStringLiteral("txAccessStorageRoot")).toString(),
              apptest::testHome() + QStringLiteral("/elsewhere"));
    EXPECT_EQ(sync->telemetryDirectory(QStringLiteral("S")), apptest::testHome() + QStringLiteral("/elsewhere/S/Telemetry"));
    sync->resetStorageRoot();
    EXPECT_EQ(sync->storageRoot(), ADBFileSync::defaultStorageRoot());

    const QString folder = sync->telemetryDirectory(QStringLiteral("S"));
    // Creates the telemetry folder along with History, without which the files below could not be
    // opened. History itself must not turn up in the list.
    QDir().mkpath(folder + QStringLiteral("/History"));
    // Four of these six names are expected back. The .pull_temp_ file is left out even though it
    // ends in .tlm, and notes.txt because of its ending.
    for (const QString& name : {QStringLiteral("a.TLM"), QStringLiteral("B.tlm"), QStringLiteral(".pull_temp_c.tlm"),
                                QStringLiteral("notes.txt"), QString::fromUtf8("\xef\xbc\xa1.tlm"),
                                QString::fromUtf8("\xf0\x9f\x98\x80.tlm")}) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList names;
    for (const QString& path : sync->localTelemetryFiles(QStringLiteral("S"))) names.append(QFileInfo(path).fileName());
    // U+FF21 sorts before U+1F600 by code point, though its UTF-16 unit is higher.
    EXPECT_EQ(names, (QStringList{QStringLiteral("B.tlm"), QStringLiteral("a.TLM"),
                                  QString::fromUtf8("\xef\xbc\xa1.tlm"), QString::fromUtf8("\xf0\x9f\x98\x80.tlm")}));
    // Asking for a transmitter that has no folder gives an empty list and not an error.
    EXPECT_TRUE(sync->localSetupFiles(QStringLiteral("missing")).isEmpty());
}

TEST(ADBFileSyncNames, StampsAndManifestDatesUseAsciiDigitsAndTheReferenceDate)
{
    const QLocale previous;
    // In this locale numbers are written with other digits than 0 to 9. A stamp formatted through
    // the default locale would then differ from the expected text and could not be compared with
    // names made elsewhere.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(ADBFileSync::backupTimestamp(syncTestClockTime()), QStringLiteral("2024-05-01_140307"));
    EXPECT_EQ(ModelLibraryManager::versionedISPMFilename(QStringLiteral("A.ispm"), syncTestClockTime()),
              QStringLiteral("A_v20240501-140307.ispm"));
    EXPECT_EQ(ADBFileSync::parseRemoteDate(QStringLiteral("2024-05-01 14:03")),
              QDateTime(QDate(2024, 5, 1), QTime(14, 3)));
    // The default locale is shared by the whole process, so it is put back for later tests. The
    // checks above are EXPECTs, which do not return early, so this line is reached even when one
    // of them fails.
    QLocale::setDefault(previous);
    EXPECT_EQ(ADBFileSync::parseRemoteDate(QStringLiteral("May 1 14:03")), std::nullopt);

    // 978307200 is the Unix time of 2001-01-01T00:00:00Z, the zero point of the manifest's dates.
    // For the test clock, 1714572187 - 978307200 gives the 736264987 expected in the first test.
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC)), 0.0);
    // The values are chosen to show losses. 5'000'000'000 does not fit in 32 bits, and 12.5 and
    // 3.25 seconds are exact both as binary fractions and in whole milliseconds, so the round trip
    // must give back equal values.
    const SyncManifest manifest{QStringLiteral("S"), dateFromReferenceSeconds(12.5),
                                {{QStringLiteral("a.tlm"), QStringLiteral("a.tlm"), 5'000'000'000,
                                  QStringLiteral("2024-05-01 14:03"), dateFromReferenceSeconds(3.25)}}};
    EXPECT_EQ(decodeSyncManifest(encodeSyncManifest(manifest)), manifest);
    // An unknown key is ignored and an absent lastSyncDate is allowed, whereas a file entry
    // without its other fields, on the next line, makes the whole manifest unreadable.
    EXPECT_EQ(decodeSyncManifest(R"({"deviceSerial":"S","files":[],"extra":1})")->lastSyncDate, std::nullopt);
    EXPECT_EQ(decodeSyncManifest(R"({"deviceSerial":"S","files":[{"remotePath":"a"}]})"), std::nullopt);
    EXPECT_EQ(decodeSyncManifest("not json"), std::nullopt);
}

// Device names that once collided with the pull's temporaries, vanished
// from the listing or could not be pulled: each lands as itself or is named
// in the result.
TEST(ADBFileSyncTelemetry, HostileDeviceNamesLandAsThemselvesOrAreNamedInTheResult)
{
    FakeAdbState fake;
    // A prefix the length of .pull_temp_ (11 bytes) would bring this name to 261 bytes, over the
    // limit of 255. Temporaries therefore must not be named by lengthening the log's own name.
    const QString longName = QString(246, u'L') + QStringLiteral(".tlm");  // 250 bytes
    // This is exactly the name that .pull_temp_ put before x.tlm would give. If temporaries were
    // named that way beside the logs, pulling x.tlm would overwrite this log.
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/.pull_temp_x.tlm"), "decoy");
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/x.tlm"), "real x");
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/line\nbreak.tlm"), "two lines");
    fake.deviceFile(syncTxSerial, QStringLiteral("/tele/") + longName, "long");
    auto sync = makeSyncUnderTest();

    const auto result = txaccessOutcome(sync->pullTelemetryFiles(syncTxSerial, syncTestProfile(), false));
    ASSERT_TRUE(result.value) << result.error.toStdString();
    // Three of the four logs arrive. The one with a line break in its name is accounted for by the
    // single error, so no log disappears without being mentioned.
    EXPECT_EQ(result.value->filesPulled, 3);
    ASSERT_EQ(result.value->errors.size(), 1) << result.value->errors.join(u'|').toStdString();
    EXPECT_TRUE(result.value->errors.first().startsWith(QStringLiteral("line\nbreak.tlm: ")))
        << result.value->errors.first().toStdString();

    const QString folder = sync->telemetryDirectory(syncTxSerial);
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/.pull_temp_x.tlm")), "decoy");
    EXPECT_EQ(syncReadAll(folder + QStringLiteral("/x.tlm")), "real x");
    EXPECT_EQ(syncReadAll(folder + u'/' + longName), "long");
    // Only .vt-pull-* is searched for here. syncHiddenLeftovers would also report
    // .pull_temp_x.tlm, which in this test is a real log and has to stay.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".vt-pull-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());

    QStringList recorded;
    for (const QJsonValue& file : syncManifestJson(*sync).value(QStringLiteral("files")).toArray()) {
        recorded.append(file.toObject().value(QStringLiteral("remotePath")).toString());
    }
    recorded.sort();
    EXPECT_EQ(recorded, (QStringList{QStringLiteral(".pull_temp_x.tlm"), longName, QStringLiteral("x.tlm")}));
}

// Setups pull under names as long as logs do: the stamped name the library
// keeps gives way before the stamp to fit the file system's 255 bytes,
// whole characters at a time.
TEST(ADBFileSyncSetups, NamesAsLongAsTheFileSystemAllowsArePulled)
{
    FakeAdbState fake;
    const QString plain = QString(250, u'S') + QStringLiteral(".ispm");                    // 255 bytes
    // The limit counts bytes, not characters. In UTF-8 this letter takes 2 bytes, so 120 * 2 + 5 =
    // 245, and the character in the next name takes 4, so 60 * 4 + 5 = 245.
    const QString accented = QString(120, QChar(0x00E9)) + QStringLiteral(".ispm");       // 245 bytes
    const QString wide = QString::fromUcs4(U"\U0001F6E9").repeated(60) + QStringLiteral(".ispm");  // 245 bytes
    for (const QString& name : {plain, accented, wide}) {
        // Each setup holds its own name as content, so the check at the end can tell which setup
        // ended up under which stored name.
        fake.deviceFile(syncTxSerial, QStringLiteral("/setups/") + name, name.toUtf8());
    }
    auto sync = makeSyncUnderTest();
    const auto result = txaccessOutcome(sync->pullSetupFiles(syncTxSerial, syncTestProfile()));
    ASSERT_TRUE(result.value) << result.error.toStdString();
    EXPECT_TRUE(result.value->errors.isEmpty()) << result.value->errors.join(u'|').toStdString();
    EXPECT_EQ(result.value->filesPulled, 3);
    const QString folder = sync->setupDirectory(syncTxSerial);
    const QStringList stored = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 3);
    for (const QString& name : {plain, accented, wide}) {
        const QString expected = ModelLibraryManager::versionedISPMFilename(name, syncTestClockTime());
        EXPECT_LE(QFile::encodeName(expected).size(), 255);
        EXPECT_TRUE(expected.endsWith(QStringLiteral("_v20240501-140307.ispm"))) << expected.toStdString();
        // The stamp "_v20240501-140307" has 17 characters and ".ispm" has 5, which makes 22, all
        // of them single bytes. At most 255 - 22 = 233 bytes remain for the original name: up to
        // 233 letters S, but only 116 of the two-byte letters, as 117 would need 234.
        EXPECT_TRUE(name.startsWith(expected.left(expected.size() - 22)));
        EXPECT_EQ(syncReadAll(folder + u'/' + expected), name.toUtf8());
    }
}

// Setups whose stamped names coincide within one run (a setup beside an
// older stamped copy of itself, or names that differ only in their stamp)
// are each pulled under the next free second, none counted as skipped.
TEST(ADBFileSyncSetups, SetupsWhoseStampedNamesCoincideAreAllPulled)
{
    FakeAdbState fake;
    // An existing stamp is replaced and not added to, so at the fixed time all three names become
    // full_v20240501-140307.ispm.
    const QStringList names{QStringLiteral("full.ispm"), QStringLiteral("full_v20240101-101010.ispm"),
                            QStringLiteral("full_v20231231-235959.ispm")};
    for (const QString& name : names) fake.deviceFile(syncTxSerial, QStringLiteral("/setups/") + name, name.toUtf8());
    auto sync = makeSyncUnderTest();
    const auto result = txaccessOutcome(sync->pullSetupFiles(syncTxSerial, syncTestProfile()));
    ASSERT_TRUE(result.value) << result.error.toStdString();
    EXPECT_TRUE(result.value->errors.isEmpty()) << result.value->errors.join(u'|').toStdString();
    EXPECT_EQ(result.value->filesPulled, 3);
    EXPECT_EQ(result.value->filesSkipped, 0);
    const QString folder = sync->setupDirectory(syncTxSerial);
    QStringList contents;
    for (const QString& stored : QDir(folder).entryList(QDir::Files)) {
        // The prefix leaves the seconds open, because setups after the first move on to later
        // seconds, such as 140308 and 140309.
        EXPECT_TRUE(stored.startsWith(QStringLiteral("full_v20240501-1403"))) << stored.toStdString();
        contents.append(QString::fromUtf8(syncReadAll(folder + u'/' + stored)));
    }
    contents.sort();
    QStringList expected = names;
    expected.sort();
    // Which setup gets which second is not fixed, so the contents are compared as sorted lists.
    // Since every setup contains its own name, equality proves that each was stored exactly once.
    EXPECT_EQ(contents, expected);
}

}  // namespace
}  // namespace veltrana::app
