// A long run of polling the fake adb that a person starts by hand:
//   VELTRANA_TXACCESS_SOAK_SECONDS=3600 app_model_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*PollingSoak*'
// (one command line).
// It prints open handles, resident memory and children as it goes.
#include "ADBDeviceManager.hpp"

#include "FakeAdbHarness.hpp"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace veltrana::app {
namespace {

using namespace std::chrono_literals;

int txaccessOpenHandles() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size(); }

long txaccessResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

TEST(ADBDeviceManagerPollingSoak, DISABLED_LongPollingKeepsHandlesMemoryAndChildrenFlat)
{
    const int seconds = qEnvironmentVariableIsSet("VELTRANA_TXACCESS_SOAK_SECONDS")
                            ? qEnvironmentVariableIntValue("VELTRANA_TXACCESS_SOAK_SECONDS")
                            : 120;
    apptest::FakeAdbState fake;
    fake.write(QStringLiteral("devices.txt"), "List of devices attached\nTX42 device usb:1-1 model:iX20\n");
    apptest::FakeAdbState::rememberAsTool();
    ADBDeviceManager manager(std::make_unique<ADBService>(apptest::txaccessIsolatedOptions()),
                             ADBDeviceManager::Options{5ms, {}});
    ASSERT_FALSE(apptest::txaccessFailure(manager.initialize()));

    int polls = 0;
    QObject::connect(&manager, &ADBDeviceManager::devicesChanged, [&] { ++polls; });
    manager.startMonitoring();
    apptest::txaccessWaitUntil([&] { return polls >= 50; });  // let the first allocations settle
    const int handlesAtStart = txaccessOpenHandles();
    const long memoryAtStart = txaccessResidentKiB();
    int mostChildren = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto nextReport = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        apptest::txaccessWaitUntil([] { return false; }, 50ms);
        mostChildren = std::max(mostChildren, apptest::txaccessChildProcessCount());
        // calls.log would grow without end; the runner's own use is what we watch.
        QFile::remove(fake.path(QStringLiteral("calls.log")));
        if (std::chrono::steady_clock::now() >= nextReport) {
            std::printf("polls %d  handles %d  rss %ld KiB  children now %d\n", polls, txaccessOpenHandles(),
                        txaccessResidentKiB(), apptest::txaccessChildProcessCount());
            std::fflush(stdout);
            nextReport += 10s;
        }
    }
    manager.stopMonitoring();
    apptest::txaccessWaitUntil([] { return apptest::txaccessChildProcessCount() == 0; }, 5s);

    std::printf("polls %d; handles %d -> %d; rss %ld -> %ld KiB; most children at once %d; children left %d\n",
                polls, handlesAtStart, txaccessOpenHandles(), memoryAtStart, txaccessResidentKiB(), mostChildren,
                apptest::txaccessChildProcessCount());
    // A poll in flight at stop still publishes, so the state is not checked here.
    EXPECT_FALSE(manager.isMonitoring());
    EXPECT_LE(txaccessOpenHandles(), handlesAtStart);
    EXPECT_LE(mostChildren, 1) << "polls overlapped";
    EXPECT_EQ(apptest::txaccessChildProcessCount(), 0);
}

}  // namespace
}  // namespace veltrana::app
