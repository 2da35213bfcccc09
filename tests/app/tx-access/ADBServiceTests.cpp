/*
 * Runs ADBService against a fake adb program and checks the results, the error texts and the exact
 * arguments the program received. Most tests create a FakeAdbState, write files into it that steer
 * the fake, start commands through the service and turn the returned futures into a value or an
 * error text with txaccessOutcome or txaccessFailure. The fake's call log then shows what was
 * started. The chosen tool path is shared through QSettings under adbExecutablePath, so it must be
 * stored before a service can pick it up. The last tests cover time limits and destruction while
 * children still run.
 */
#include "ADBService.hpp"

#include "FakeAdbHarness.hpp"

#include <QDateTime>
#include <QFile>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

namespace veltrana::app {
namespace {

using apptest::FakeAdbState;
using apptest::txaccessFailure;
using apptest::txaccessOutcome;
using namespace std::chrono_literals;

// The fake keeps this device's files under device/TX42, a path some tests spell out themselves, so
// the serial and those paths have to change together.
const QString serialOfTx = QStringLiteral("TX42");

// Stores the fake as the remembered tool before building the service, because the isolated options
// alone lead to no tool. The service is returned by pointer so that a test can destroy it at a
// chosen moment.
std::unique_ptr<ADBService> txaccessFakeRunner(ADBServiceOptions options = apptest::txaccessIsolatedOptions())
{
    FakeAdbState::rememberAsTool();
    return std::make_unique<ADBService>(std::move(options));
}

TEST(ADBServiceDiscovery, RemembersAChosenToolAndIgnoresOneThatIsNotExecutable)
{
    FakeAdbState fake;
    ADBService fresh(apptest::txaccessIsolatedOptions());
    // Holds only while no path is stored, so a choice left over from another test would break it.
    EXPECT_EQ(fresh.adbPath(), std::nullopt);

    fresh.setADBPath(FakeAdbState::executable());
    EXPECT_EQ(QSettings().value(QStringLiteral("adbExecutablePath")).toString(), FakeAdbState::executable());
    // A second service finds the tool although nobody told it, which shows that the choice travels
    // through the settings and not through the first object.
    EXPECT_EQ(ADBService(apptest::txaccessIsolatedOptions()).adbPath(), FakeAdbState::executable());

    QSettings().setValue(QStringLiteral("adbExecutablePath"), fake.path(QStringLiteral("missing-adb")));
    ADBServiceOptions options = apptest::txaccessIsolatedOptions();
    // The stored path and the first candidate both lead nowhere, so the search has to go on to the
    // second candidate.
    options.discoveryPaths = {fake.path(QStringLiteral("missing")), FakeAdbState::executable()};
    EXPECT_EQ(ADBService(options).adbPath(), FakeAdbState::executable());
    EXPECT_EQ(QSettings().value(QStringLiteral("adbExecutablePath")).toString(), fake.path(QStringLiteral("missing-adb")))
        << "a stored path that does not work stays stored";
}

TEST(ADBServiceDiscovery, AsksWhichLastAndTrimsItsAnswer)
{
    FakeAdbState fake;
    // The answer has blanks on both sides and an extra empty line. Without trimming, the path
    // would name no existing file. The candidate list passed below is empty, so only this script
    // can supply the answer.
    fake.write(QStringLiteral("which"), "#!/bin/sh\nprintf '  " VELTRANA_FAKE_ADB_PATH " \\n\\n'\n");
    QFile::setPermissions(fake.path(QStringLiteral("which")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ADBService::autoDetectADB({}, fake.path(QStringLiteral("which"))), FakeAdbState::executable());

    // Prints a usable path but exits with 1; the exit status must outweigh the output.
    fake.write(QStringLiteral("which-fails"), "#!/bin/sh\necho " VELTRANA_FAKE_ADB_PATH "\nexit 1\n");
    QFile::setPermissions(fake.path(QStringLiteral("which-fails")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ADBService::autoDetectADB({}, fake.path(QStringLiteral("which-fails"))), std::nullopt);
}

TEST(ADBServiceDiscovery, ResetForgetsTheChoiceAndDetectsAgain)
{
    FakeAdbState fake;
    auto runner = txaccessFakeRunner();
    ASSERT_EQ(runner->adbPath(), FakeAdbState::executable());
    EXPECT_FALSE(txaccessFailure(runner->resetADBPath()));
    // Detection runs again but finds nothing under the isolated options, so the result is no tool
    // at all. That is not a failure of the reset itself.
    EXPECT_EQ(runner->adbPath(), std::nullopt);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("adbExecutablePath")));
}

TEST(ADBServiceWithoutTool, EveryCommandFailsAndNoProcessStarts)
{
    FakeAdbState fake;
    // Built directly and not through txaccessFakeRunner, which would store a tool path. Each
    // command must then report the missing tool through its future.
    ADBService runner(apptest::txaccessIsolatedOptions());
    const QString notFound = ADBError::adbNotFound().description();
    EXPECT_EQ(txaccessOutcome(runner.verifyADB()).error, notFound);
    EXPECT_EQ(txaccessOutcome(runner.listDevices()).error, notFound);
    EXPECT_EQ(txaccessOutcome(runner.listFiles(serialOfTx, QStringLiteral("/sdcard"))).error, notFound);
    EXPECT_EQ(txaccessOutcome(runner.fileInfo(serialOfTx, QStringLiteral("/sdcard/a"))).error, notFound);
    EXPECT_EQ(txaccessFailure(runner.pull(serialOfTx, QStringLiteral("/a"), QStringLiteral("/tmp/a"))), notFound);
    EXPECT_EQ(txaccessFailure(runner.push(serialOfTx, QStringLiteral("/tmp/a"), QStringLiteral("/a"))), notFound);
    EXPECT_TRUE(fake.calls().isEmpty());
}

TEST(ADBServiceCommands, GiveTheToolExactlyTheDocumentedArguments)
{
    FakeAdbState fake;
    fake.deviceFile(serialOfTx, QStringLiteral("/sdcard/AutoLog/a.TLM"), "0123456789");
    fake.write(QStringLiteral("devices.txt"), "List of devices attached\nTX42 device model:iX20\n");
    const QString local = apptest::testHome() + QStringLiteral("/a.TLM");
    auto runner = txaccessFakeRunner();

    EXPECT_EQ(txaccessOutcome(runner->verifyADB()).value, QStringLiteral("Android Debug Bridge version 1.0.41"));
    EXPECT_EQ(txaccessOutcome(runner->listDevices()).value->size(), 1);
    EXPECT_EQ(txaccessOutcome(runner->listFiles(serialOfTx, QStringLiteral("/sdcard/AutoLog"))).value->size(), 1);
    // Without a serial the command carries no -s option, which leaves the choice of device to adb.
    EXPECT_TRUE(txaccessOutcome(runner->fileInfo(std::nullopt, QStringLiteral("/sdcard/AutoLog/a.TLM"))).value->has_value());
    EXPECT_FALSE(txaccessFailure(runner->pull(serialOfTx, QStringLiteral("/sdcard/AutoLog/a.TLM"), local)));
    // Sends the file that the pull just before has written, so these two steps cannot change
    // places.
    EXPECT_FALSE(txaccessFailure(runner->push(serialOfTx, local, QStringLiteral("/sdcard/b.TLM"))));

    // The arguments are compared in the order of the calls above, which works because each result
    // is awaited before the next command starts. The plain remote paths appear without quotes, and
    // -a asks adb to keep the file's time.
    const QList<QStringList> expected{
        {"version"},
        {"devices", "-l"},
        {"-s", "TX42", "shell", "ls", "-la", "/sdcard/AutoLog"},
        {"shell", "ls", "-la", "/sdcard/AutoLog/a.TLM"},
        {"-s", "TX42", "pull", "-a", "/sdcard/AutoLog/a.TLM", local},
        {"-s", "TX42", "push", local, "/sdcard/b.TLM"},
    };
    EXPECT_EQ(fake.startedArguments(), expected);
}

// adb shell joins its arguments into one line for the shell on the device, so passing the path as
// a separate argument is not enough. Unquoted, the semicolon would end the ls command and start
// rm.
TEST(ADBServiceCommands, AHostilePathReachesTheDeviceShellAsOneQuotedWord)
{
    FakeAdbState fake;
    fake.deviceFile(serialOfTx, QStringLiteral("/sdcard/keep.TLM"), "x");
    auto runner = txaccessFakeRunner();
    const QString hostile = QStringLiteral("/sdcard/x; rm -rf /sdcard");

    const auto listing = txaccessOutcome(runner->listFiles(serialOfTx, hostile));
    // The message shows the path whole and without quotes: the device shell removed them and
    // handed ls a single word.
    EXPECT_EQ(listing.error,
              QStringLiteral("ADB command failed: ls: /sdcard/x; rm -rf /sdcard: No such file or directory"));
    // The outer optional says that the command succeeded, the inner empty one that there is no
    // such file. For the same missing path listFiles reports an error instead.
    EXPECT_EQ(txaccessOutcome(runner->fileInfo(serialOfTx, hostile)).value, std::make_optional(std::optional<ADBFileEntry>()));

    const QStringList quoted{"-s", "TX42", "shell", "ls", "-la", "'/sdcard/x; rm -rf /sdcard'"};
    EXPECT_EQ(fake.startedArguments(), (QList<QStringList>{quoted, quoted}));
    for (const QStringList& line : fake.calls()) EXPECT_NE(line.first(), QStringLiteral("INJECTION"));
}

TEST(ADBServiceCommands, ListingAFolderReadsNamesSizesDatesAndOddBytes)
{
    FakeAdbState fake;
    fake.deviceFile(serialOfTx, QStringLiteral("/AutoLog/two words.TLM"), QByteArray(20480, 'x'));
    // The time is set in UTC and expected below as "2024-05-01 14:03", so the check relies on the
    // listing showing UTC.
    apptest::txaccessSetModified(fake.path(QStringLiteral("device/TX42/AutoLog/two words.TLM")), QDateTime(QDate(2024, 5, 1), QTime(14, 3), Qt::UTC));
    QDir().mkpath(fake.path(QStringLiteral("device/TX42/AutoLog/Sub")));
    // A name that is not UTF-8 (Latin-1 "é") must not wipe out the listing.
    const QByteArray oddName = fake.path(QStringLiteral("device/TX42/AutoLog/")).toLocal8Bit() + "caf\xe9.TLM";
    // The system call takes the name as raw bytes. A path held in a QString would be encoded again
    // on its way to the disk, and the single byte 0xE9 would be lost. The folder must exist
    // already, since open does not create it.
    const int fd = ::open(oddName.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    auto runner = txaccessFakeRunner();

    const auto listing = txaccessOutcome(runner->listFiles(serialOfTx, QStringLiteral("/AutoLog")));
    ASSERT_TRUE(listing.value) << listing.error.toStdString();
    // Entries are looked up by name because their order in the listing is not what this test is
    // about.
    QMap<QString, ADBFileEntry> byName;
    for (const ADBFileEntry& entry : *listing.value) byName.insert(entry.name, entry);
    ASSERT_EQ(byName.size(), 3);
    EXPECT_EQ(byName.value(QStringLiteral("two words.TLM")),
              (ADBFileEntry{QStringLiteral("two words.TLM"), 20480, QStringLiteral("2024-05-01 14:03"), false}));
    EXPECT_TRUE(byName.value(QStringLiteral("Sub")).isDirectory);
    // The byte that cannot be decoded becomes one U+FFFD. The entry stays visible, but its name no
    // longer equals the bytes on the device.
    EXPECT_TRUE(byName.contains(QStringLiteral("caf\uFFFD.TLM")));
    ::unlink(oddName.constData());  // Qt could not remove it with the test's home
}

TEST(ADBServiceCommands, AMissingFolderFailsPerTheToolsWayOfSayingIt)
{
    FakeAdbState fake;
    fake.deviceFile(serialOfTx, QStringLiteral("/sdcard/a"), "x");
    auto runner = txaccessFakeRunner();
    EXPECT_EQ(txaccessOutcome(runner->listFiles(serialOfTx, QStringLiteral("/nope"))).error,
              QStringLiteral("ADB command failed: ls: /nope: No such file or directory"));
    EXPECT_EQ(txaccessOutcome(runner->fileInfo(serialOfTx, QStringLiteral("/nope"))).value,
              std::make_optional(std::optional<ADBFileEntry>()));

    // Only the presence of this empty file matters. Older adb shells pass on neither the exit
    // status nor a separate error stream, so the failure has to be read from the text. The error
    // is then the one listingFromOutput makes from such an ls line, and fileInfo still answers
    // that there is no file.
    fake.write(QStringLiteral("shell-v1"), "");
    EXPECT_EQ(txaccessOutcome(runner->listFiles(serialOfTx, QStringLiteral("/nope"))).error,
              QStringLiteral("File not found on device: /nope"));
    EXPECT_EQ(txaccessOutcome(runner->fileInfo(serialOfTx, QStringLiteral("/nope"))).value,
              std::make_optional(std::optional<ADBFileEntry>()));
}

TEST(ADBServiceCommands, AnUnknownDeviceReportsTheToolsMessage)
{
    FakeAdbState fake;
    auto runner = txaccessFakeRunner();
    EXPECT_EQ(txaccessOutcome(runner->listFiles(QStringLiteral("GONE"), QStringLiteral("/"))).error,
              QStringLiteral("ADB command failed: adb: device 'GONE' not found"));
    // The words "not found" concern the device here. Reading them as a missing file would hide a
    // lost connection behind an empty answer.
    EXPECT_EQ(txaccessOutcome(runner->fileInfo(QStringLiteral("GONE"), QStringLiteral("/a"))).error,
              QStringLiteral("ADB command failed: adb: device 'GONE' not found"));
}

TEST(ADBServiceCommands, AFailingCommandWithoutStandardErrorReportsItsOutput)
{
    FakeAdbState fake;
    // Exit status 3 marks the failure. As the error stream is empty, the message comes from
    // standard output, with the surrounding blanks and the line break removed.
    fake.write(QStringLiteral("tool.sh"), "#!/bin/sh\nprintf '  only on stdout \\n'\nexit 3\n");
    QFile::setPermissions(fake.path(QStringLiteral("tool.sh")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ADBService runner(apptest::txaccessIsolatedOptions());
    runner.setADBPath(fake.path(QStringLiteral("tool.sh")));
    EXPECT_EQ(txaccessOutcome(runner.listDevices()).error, QStringLiteral("ADB command failed: only on stdout"));
}

TEST(ADBServiceCommands, VersionOutputOfAnotherProgramMeansNoTool)
{
    FakeAdbState fake;
    fake.write(QStringLiteral("version.txt"), "Some Other Tool 2.0\n");
    auto runner = txaccessFakeRunner();
    EXPECT_EQ(txaccessOutcome(runner->verifyADB()).error, ADBError::adbNotFound().description());

    // The same service is asked again and now succeeds, so the earlier refusal was not remembered.
    fake.write(QStringLiteral("version.txt"), "Android Debug Bridge version 1.0.41");
    EXPECT_EQ(txaccessOutcome(runner->verifyADB()).value, QStringLiteral("Android Debug Bridge version 1.0.41"));
}

TEST(ADBServiceCommands, ATrueAdbAnswersItsVersion)
{
    const QString real = QStringLiteral("/usr/bin/adb");
    // Machines without adb at this path skip the test, so the suite does not depend on an
    // installed copy.
    if (!QFileInfo(real).isExecutable()) GTEST_SKIP() << "no adb installed";
    ADBService runner(apptest::txaccessIsolatedOptions());
    runner.setADBPath(real);
    const auto version = txaccessOutcome(runner.verifyADB());
    ASSERT_TRUE(version.value) << version.error.toStdString();
    EXPECT_TRUE(version.value->startsWith(QStringLiteral("Android Debug Bridge version")));
    // The real tool prints several lines for its version; verifyADB passes on the first one alone.
    EXPECT_FALSE(version.value->contains(u'\n'));
}

TEST(ADBServiceCommands, AToolThatCannotStartPassesOnThePlatformsError)
{
    FakeAdbState fake;
    ADBService runner(apptest::txaccessIsolatedOptions());
    runner.setADBPath(fake.path(QStringLiteral("removed-after-discovery")));
    const auto outcome = txaccessOutcome(runner.listDevices());
    EXPECT_FALSE(outcome.value);
    EXPECT_FALSE(outcome.error.isEmpty());
    // The wording of the start error belongs to the platform, so it is not compared. It must only
    // differ from the message for a command that ran and failed.
    EXPECT_FALSE(outcome.error.startsWith(QStringLiteral("ADB command failed")));
}

TEST(ADBServiceTransfers, PullKeepsTheFileTimeAndAnErrorInTheNameIsNoError)
{
    FakeAdbState fake;
    fake.deviceFile(serialOfTx, QStringLiteral("/AutoLog/Error 3D.TLM"), "telemetry");
    // A date long past cannot be mistaken for the moment of copying, so finding it on the local
    // file proves that the time was carried over.
    const QDateTime written(QDate(2023, 7, 9), QTime(8, 15), Qt::UTC);
    apptest::txaccessSetModified(fake.path(QStringLiteral("device/TX42/AutoLog/Error 3D.TLM")), written);
    auto runner = txaccessFakeRunner();
    const QString local = apptest::testHome() + QStringLiteral("/Error 3D.TLM");

    EXPECT_EQ(txaccessFailure(runner->pull(serialOfTx, QStringLiteral("/AutoLog/Error 3D.TLM"), local)),
              std::nullopt);
    QFile copy(local);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("telemetry"));
    EXPECT_EQ(QFileInfo(local).lastModified().toUTC(), written);
}

TEST(ADBServiceTransfers, FailuresCarryTheToolsMessage)
{
    FakeAdbState fake;
    fake.deviceFile(serialOfTx, QStringLiteral("/AutoLog/bad.TLM"), "abcdefgh");
    fake.deviceFile(serialOfTx, QStringLiteral("/AutoLog/half.TLM"), "abcdefgh");
    // Files under fail and partial select by file name which transfers go wrong and how. The entry
    // for bad.TLM also applies to the push further down.
    fake.write(QStringLiteral("fail/bad.TLM"), "");
    fake.write(QStringLiteral("partial/half.TLM"), "");
    auto runner = txaccessFakeRunner();
    const QString folder = apptest::testHome();

    EXPECT_EQ(txaccessFailure(runner->pull(serialOfTx, QStringLiteral("/AutoLog/none.TLM"), folder)),
              QStringLiteral("ADB command failed: adb: error: failed to stat remote object '/AutoLog/none.TLM': No "
                             "such file or directory"));
    const auto failed = txaccessFailure(runner->pull(serialOfTx, QStringLiteral("/AutoLog/bad.TLM"), folder));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->startsWith(QStringLiteral("ADB command failed: adb: error: failed to copy"))) << failed->toStdString();
    EXPECT_TRUE(txaccessFailure(runner->pull(serialOfTx, QStringLiteral("/AutoLog/half.TLM"), folder)));
    // Of the 8 bytes on the device 4 have arrived, and the service leaves them in place. Whoever
    // calls pull has to deal with such a remainder after a failure.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/half.TLM")).size(), 4);

    const QString setup = folder + QStringLiteral("/bad.TLM");
    // Creates an empty local file, so that the push fails because of the fake's setting for
    // bad.TLM. The line after that covers a local file that does not exist.
    QFile(setup).open(QIODevice::WriteOnly);
    EXPECT_TRUE(txaccessFailure(runner->push(serialOfTx, setup, QStringLiteral("/AutoLog"))));
    EXPECT_TRUE(txaccessFailure(runner->push(serialOfTx, folder + QStringLiteral("/absent"), QStringLiteral("/"))));
}

TEST(ADBServiceLimits, ASlowToolIsKilledAndTheCommandTimesOut)
{
    FakeAdbState fake;
    fake.write(QStringLiteral("sleep"), "30");
    ADBServiceOptions options = apptest::txaccessIsolatedOptions();
    // The limit is reached when the test says so: once the tool has started.
    apptest::TxAccessManualClock limits;
    // Timers now go to the manual clock, so the test never waits for a real limit. The clock is
    // declared before the service and therefore outlives it.
    options.schedule = limits.schedule();
    auto runner = txaccessFakeRunner(options);

    QFuture<QList<ADBDevice>> listing = runner->listDevices();
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return fake.calls().size() == 1; })) << "the tool never started";
    // The requested delay must be the limit for queries. It is checked before fireAll, while the
    // command is still waiting.
    EXPECT_EQ(limits.lastDelay(), options.queryTimeout);
    limits.fireAll();
    EXPECT_EQ(txaccessOutcome(listing).error, QStringLiteral("ADB command timed out."));
    // Checked without waiting: once the future reports the timeout, the child must already be
    // gone.
    EXPECT_EQ(apptest::txaccessChildProcessCount(), 0);
    ASSERT_EQ(fake.calls().size(), 1) << "the child was killed before it could log its end";
}

TEST(ADBServiceLimits, DestroyingTheRunnerKillsItsChildren)
{
    FakeAdbState fake;
    fake.write(QStringLiteral("sleep"), "30");
    auto runner = txaccessFakeRunner();
    QFuture<QList<ADBDevice>> first = runner->listDevices();
    QFuture<QString> second = runner->verifyADB();
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return fake.calls().size() == 2; }));
    // Two children at once show that commands run side by side and do not queue behind each other.
    EXPECT_EQ(apptest::txaccessChildProcessCount(), 2);

    runner.reset();
    // No events are awaited after the reset, so the destructor itself has to see both children
    // ended.
    EXPECT_EQ(apptest::txaccessChildProcessCount(), 0);
    // Both futures end as cancelled. If they stayed open, code waiting for a result would hang
    // after the service is gone.
    EXPECT_TRUE(first.isCanceled());
    EXPECT_TRUE(second.isCanceled());
}

}  // namespace
}  // namespace veltrana::app
