/*
 * Drives ADBDeviceManager against a fake adb program whose replies are files the tests write, with
 * a hand-fired clock in place of the poll timer in all but the last test. A poll runs a child
 * process, publishes its result and only then schedules the next one, so one pending timer on the
 * clock is the sign that a poll is over. Tests change the fake's files between polls, fire the
 * clock, wait for that sign and then compare the published state.
 */
#include "ADBDeviceManager.hpp"

#include "FakeAdbHarness.hpp"

#include <QPointer>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace veltrana::app {
namespace {

using apptest::FakeAdbState;
using apptest::TxAccessManualClock;
using State = ADBDeviceManager::ConnectionState;
using namespace std::chrono_literals;

const QString unauthorizedText =
    QStringLiteral("Device connected but unauthorized. Please accept the USB debugging prompt on the transmitter.");

// The manager is declared last so that it is destroyed first, while the clock it schedules on and
// the fake's files still exist.
struct TxAccessManagerRig {
    FakeAdbState fake;
    TxAccessManualClock clock;
    std::unique_ptr<ADBDeviceManager> manager;

    explicit TxAccessManagerRig(ADBServiceOptions runnerOptions = apptest::txaccessIsolatedOptions())
    {
        // Has to happen before initialize, which otherwise finds no adb under the isolated
        // options, as the test without a tool shows.
        FakeAdbState::rememberAsTool();
        manager = std::make_unique<ADBDeviceManager>(std::make_unique<ADBService>(std::move(runnerOptions)),
                                                     ADBDeviceManager::Options{3000ms, clock.schedule()});
    }

    void devices(const char* listing) { fake.write(QStringLiteral("devices.txt"), listing); }

    int pollsStarted() const
    {
        // Counts only the device listings, each comparison adding 0 or 1, so that other adb
        // commands such as those of initialize do not pass for polls.
        int count = 0;
        for (const QStringList& call : fake.startedArguments()) count += call == QStringList{"devices", "-l"};
        return count;
    }

    // Starts monitoring and waits for the first poll to publish.
    void startAndWaitForPoll()
    {
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_FALSE(apptest::txaccessFailure(manager->initialize()));
        manager->startMonitoring();
        ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return clock.pendingCount() == 1; }));
    }

    void nextPoll()
    {
        // Firing uses up the pending timer, so the count drops to 0 and returns to 1 only when the
        // new poll has finished. Needs a poll already waiting, as startAndWaitForPoll leaves it.
        clock.fireAll();
        ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return clock.pendingCount() == 1; }));
    }
};

TEST(ADBDeviceManagerSetup, StartsIdleAndInitializeReportsTheTool)
{
    TxAccessManagerRig rig;
    EXPECT_EQ(rig.manager->connectionState(), State::idle());
    EXPECT_FALSE(rig.manager->adbAvailable());
    EXPECT_TRUE(rig.fake.calls().isEmpty()) << "construction runs nothing";

    EXPECT_FALSE(apptest::txaccessFailure(rig.manager->initialize()));
    EXPECT_TRUE(rig.manager->adbAvailable());
    EXPECT_EQ(rig.manager->adbVersion(), QStringLiteral("Android Debug Bridge version 1.0.41"));
    EXPECT_EQ(rig.manager->connectionState(), State::idle());
    EXPECT_EQ(rig.manager->currentADBPath(), FakeAdbState::executable());
}

// A wrong tool is not a failure of initialize itself: the call still reports success, and the
// problem shows only in the availability, the version and the connection state. The first, good
// initialize proves that the earlier version is cleared as well.
TEST(ADBDeviceManagerSetup, AToolThatIsNotAdbLeavesItUnavailable)
{
    TxAccessManagerRig rig;
    ASSERT_FALSE(apptest::txaccessFailure(rig.manager->initialize()));
    rig.fake.write(QStringLiteral("version.txt"), "Something else 1.0\n");
    EXPECT_FALSE(apptest::txaccessFailure(rig.manager->initialize()));
    EXPECT_FALSE(rig.manager->adbAvailable());
    EXPECT_EQ(rig.manager->adbVersion(), std::nullopt);
    EXPECT_EQ(rig.manager->connectionState(), State::error(ADBError::adbNotFound().description()));
}

// The fake is not remembered as the tool here, so initialize ends in an error state, which
// startMonitoring replaces with scanning. Two fired rounds show that waiting for a tool runs no
// command.
TEST(ADBDeviceManagerSetup, WithoutAToolMonitoringStaysScanningAndRunsNothing)
{
    FakeAdbState fake;
    TxAccessManualClock clock;
    ADBDeviceManager manager(std::make_unique<ADBService>(apptest::txaccessIsolatedOptions()),
                             ADBDeviceManager::Options{3000ms, clock.schedule()});
    EXPECT_FALSE(apptest::txaccessFailure(manager.initialize()));
    EXPECT_EQ(manager.connectionState(), State::error(ADBError::adbNotFound().description()));
    manager.startMonitoring();
    clock.fireAll();
    clock.fireAll();
    EXPECT_EQ(manager.connectionState(), State::scanning());
    EXPECT_TRUE(fake.calls().isEmpty());

    // Setting the path makes adb available at once and stores it in the settings. Monitoring is
    // not started again: firing the clock is enough for the loop already going to poll with the
    // new tool.
    EXPECT_FALSE(apptest::txaccessFailure(manager.updateADBPath(FakeAdbState::executable())));
    EXPECT_TRUE(manager.adbAvailable());
    EXPECT_EQ(QSettings().value(QStringLiteral("adbExecutablePath")).toString(), FakeAdbState::executable());
    clock.fireAll();
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return manager.connectionState() == State::noDevice(); }));

    EXPECT_FALSE(apptest::txaccessFailure(manager.resetADBPath()));
    EXPECT_FALSE(manager.adbAvailable());
    EXPECT_EQ(manager.currentADBPath(), std::nullopt);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("adbExecutablePath")));
}

struct PollCase {
    const char* label;
    const char* listing;
    State expected;
    std::optional<QString> selected;
};

class ADBDeviceManagerPolls : public ::testing::TestWithParam<PollCase> {};

TEST_P(ADBDeviceManagerPolls, PublishTheStateTheDevicesCallFor)
{
    const PollCase& c = GetParam();
    TxAccessManagerRig rig;
    rig.devices(c.listing);
    rig.startAndWaitForPoll();
    EXPECT_EQ(rig.manager->connectionState(), c.expected) << c.label;
    EXPECT_EQ(rig.manager->selectedDeviceSerial(), c.selected) << c.label;
    // An unauthorized device puts its message in the connection state only; lastError stays empty
    // because the adb command itself succeeded.
    EXPECT_EQ(rig.manager->lastError(), std::nullopt);
    EXPECT_EQ(rig.clock.lastDelay(), 3000ms);
}

// In the first case U1 is listed first but is passed over, so R1 is selected and the state is
// connected. The unauthorized message appears only when no device is ready, and an offline device
// counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ADBDeviceManagerPolls,
    ::testing::Values(
        PollCase{"unauthorized and ready", "List of devices attached\nU1 unauthorized\nR1 device model:iX14\n",
                 State::connected(), QStringLiteral("R1")},
        PollCase{"only unauthorized", "List of devices attached\nU1 unauthorized usb:1\n",
                 State::error(unauthorizedText), std::nullopt},
        PollCase{"none", "List of devices attached\n\n", State::noDevice(), std::nullopt},
        PollCase{"only offline", "List of devices attached\nO1 offline\n", State::noDevice(), std::nullopt}));

// The first poll selects R1, the first ready device. From then on the serial stays R1 even while
// only R2 is ready: the state is still connected, but selectedDevice is empty until R1 is back and
// ready. Being listed as unauthorized is not enough.
TEST(ADBDeviceManagerSelection, APollNeverMovesTheSelection)
{
    TxAccessManagerRig rig;
    rig.devices("List of devices attached\nR1 device\nR2 device\n");
    rig.startAndWaitForPoll();
    ASSERT_EQ(rig.manager->selectedDevice()->serial, QStringLiteral("R1"));

    rig.devices("List of devices attached\nR2 device\n");
    rig.nextPoll();
    EXPECT_EQ(rig.manager->connectionState(), State::connected());
    EXPECT_EQ(rig.manager->selectedDeviceSerial(), QStringLiteral("R1"));
    EXPECT_EQ(rig.manager->selectedDevice(), std::nullopt);

    rig.devices("List of devices attached\nR1 unauthorized\nR2 device\n");
    rig.nextPoll();
    EXPECT_EQ(rig.manager->selectedDevice(), std::nullopt);

    rig.devices("List of devices attached\nR1 device\n");
    rig.nextPoll();
    EXPECT_EQ(rig.manager->selectedDevice(), (ADBDevice{QStringLiteral("R1"), QStringLiteral("device"), std::nullopt}));
}

TEST(ADBDeviceManagerPolling, AFailedPollKeepsTheDevicesAndReportsTheError)
{
    ADBServiceOptions options = apptest::txaccessIsolatedOptions();
    // The commands' limits are reached when the test says so: the first poll
    // answers however slow the machine, the hanging one is cut once it runs.
    TxAccessManualClock limits;
    // Two clocks are in play: `limits` ends commands that take too long, `rig.clock` starts polls.
    // `limits` is declared before the rig, so it outlives the service that schedules on it.
    options.schedule = limits.schedule();
    TxAccessManagerRig rig(options);
    rig.devices("List of devices attached\nR1 device\n");
    rig.startAndWaitForPoll();

    rig.fake.write(QStringLiteral("sleep"), "30");
    rig.clock.fireAll();
    // The limit can be fired only once the second command is running. Fired earlier, it would miss
    // that command, which would then sleep for its 30 seconds.
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return rig.pollsStarted() == 2; })) << "the second poll never ran";
    limits.fireAll();
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return rig.clock.pendingCount() == 1; }));
    const QString timedOut = QStringLiteral("ADB command timed out.");
    EXPECT_EQ(rig.manager->connectionState(), State::error(timedOut));
    EXPECT_EQ(rig.manager->lastError(), timedOut);
    EXPECT_EQ(rig.manager->devices().size(), 1);
    // The command that was cut must also be gone as a process, not just given up on.
    EXPECT_EQ(apptest::txaccessChildProcessCount(), 0);

    // Without the sleep file the fake answers promptly again, and one good poll clears the error.
    QFile::remove(rig.fake.path(QStringLiteral("sleep")));
    rig.nextPoll();
    EXPECT_EQ(rig.manager->connectionState(), State::connected());
    EXPECT_EQ(rig.manager->lastError(), std::nullopt);
}

TEST(ADBDeviceManagerPolling, OneLoopAtATimeAndNothingAfterStop)
{
    TxAccessManagerRig rig;
    rig.devices("List of devices attached\nR1 device\n");
    rig.startAndWaitForPoll();
    rig.manager->startMonitoring();
    EXPECT_EQ(rig.pollsStarted(), 1);
    EXPECT_EQ(rig.manager->connectionState(), State::connected()) << "a second start changes nothing";

    rig.manager->stopMonitoring();
    EXPECT_EQ(rig.manager->connectionState(), State::idle());
    // Fires whatever was still scheduled when monitoring stopped; it must neither poll nor
    // schedule anything.
    rig.clock.fireAll();
    // A poll starts its child at once: none runs, none ran since.
    EXPECT_EQ(apptest::txaccessChildProcessCount(), 0);
    EXPECT_EQ(rig.pollsStarted(), 1);
    EXPECT_EQ(rig.clock.pendingCount(), 0);

    rig.manager->startMonitoring();
    EXPECT_EQ(rig.manager->connectionState(), State::scanning());
    // The clock is not fired here: a restart polls straight away, which brings the count from 1 to
    // 2.
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return rig.clock.pendingCount() == 1; }));
    EXPECT_EQ(rig.pollsStarted(), 2);
}

// Stopping does not cancel a running command. Its result still arrives and moves the state from
// idle to connected, so idle after a stop is not final while a poll is under way.
TEST(ADBDeviceManagerPolling, APollInFlightAtStopPublishesButStartsNoOther)
{
    TxAccessManagerRig rig;
    rig.devices("List of devices attached\nR1 device\n");
    rig.fake.write(QStringLiteral("sleep"), "0.3");
    ASSERT_FALSE(apptest::txaccessFailure(rig.manager->initialize()));
    rig.manager->startMonitoring();
    rig.manager->stopMonitoring();
    // Waits for the device list, since no timer will be scheduled to mark the end of this poll.
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return rig.manager->devices().size() == 1; }));
    EXPECT_EQ(rig.manager->connectionState(), State::connected());
    EXPECT_EQ(rig.clock.pendingCount(), 0);
}

TEST(ADBDeviceManagerPolling, PollsOnARealTimerNeverOverlap)
{
    FakeAdbState fake;
    fake.write(QStringLiteral("devices.txt"), "List of devices attached\nR1 device\n");
    fake.write(QStringLiteral("sleep"), "0.05");
    FakeAdbState::rememberAsTool();
    // The empty schedule leaves the manager on its real timer. Its 10 ms interval is shorter than
    // the 50 ms each command takes, so polls started at a fixed rate would overlap.
    ADBDeviceManager manager(std::make_unique<ADBService>(apptest::txaccessIsolatedOptions()),
                             ADBDeviceManager::Options{10ms, {}});
    ASSERT_FALSE(apptest::txaccessFailure(manager.initialize()));
    manager.startMonitoring();
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return fake.calls().size() >= 12; }));
    manager.stopMonitoring();

    // Every call of the log ends before the next one starts.
    const QList<QStringList> calls = fake.calls();
    // Commands that run one after another log start, end, start, end. Two overlapping ones would
    // log start, start, and fail at index 1.
    for (qsizetype i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first(), i % 2 == 0 ? QStringLiteral("start") : QStringLiteral("end")) << i;
    }
}

}  // namespace
}  // namespace veltrana::app
