/*
 * Drives the transmitter page and its settings view against a fake adb, from a missing tool to
 * transfers that outlast the page that began them. The fake is steered through files: a test
 * writes its device list, device files, delays or failures, then waits on a condition while the
 * commands run. The fixture owns the managers, navigation and services that views take by
 * reference, so views are made inside the tests and go first. Settings and the static transfer
 * state outlast a view, and tests that build a second view rely on that.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>

#include "FileListTable.hpp"
#include "MainView.hpp"
#include "MainWindow.hpp"
#include "SettingsPageView.hpp"
#include "StatusBarControls.hpp"
#include "TXAccessPageView.hpp"
#include "TXAccessSettingsView.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "tx-access/FakeAdbHarness.hpp"

namespace veltrana::app {
namespace {

using apptest::FakeAdbState;
using apptest::txaccessWaitUntil;
using Recorded = apptest::RecordingApplicationServices;
using namespace std::chrono_literals;

// The serial has to match the one in devices.txt: it names the device's folder in the fake and the
// local folder of its pulled logs, as in IX20SERIAL/Telemetry/a.TLM.
const QString txPageSerial = QStringLiteral("IX20SERIAL");
const QString txPageTelemetry = QStringLiteral("/storage/emulated/0/Download/AutoLog");
const QString txPageSetups = QStringLiteral("/storage/emulated/0/Download/AirWare");

QStringList txPageLabelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) texts.append(label->text());
    return texts;
}

// Only calls whose whole argument list is devices -l are counted; each comparison adds 1 or 0.
int txPageDevicePolls(const FakeAdbState& fake)
{
    int count = 0;
    for (const QStringList& call : fake.startedArguments()) count += call == QStringList{"devices", "-l"};
    return count;
}

void txPageScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    widget.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name);
}

class TXAccessPagesTest : public ::testing::Test {
protected:
    // Returns the page hidden, so a test can connect to its signals or queue answers before show()
    // starts the monitoring. The parse hook only counts: opening a log through this page reads
    // nothing.
    std::unique_ptr<TXAccessPageView> makePage(std::chrono::milliseconds pollInterval = 3000ms,
                                               ADBSchedule pollSchedule = {})
    {
        TXAccessPageHooks hooks;
        hooks.parseFile = [this] { ++parseCalls_; };
        // Asked through the captured fixture at call time, so the answer follows the list as it
        // stands then.
        hooks.applicationInstalled = [this](const QString& id) {
            return services_.installedApplications.contains(id);
        };
        hooks.serviceOptions = apptest::txaccessIsolatedOptions();
        hooks.pollInterval = pollInterval;
        hooks.pollSchedule = std::move(pollSchedule);
        auto page = std::make_unique<TXAccessPageView>(viewModel_, library_, ispm_, navigation_, services_,
                                                       std::move(hooks));
        page->resize(1100, 560);
        return page;
    }

    // The fake tool as the one in use, with an iX20 attached.
    void attachFakeIX20()
    {
        FakeAdbState::rememberAsTool();
        fake_.write(QStringLiteral("devices.txt"),
                    "List of devices attached\nIX20SERIAL device product:spm model:iX20 transport_id:1\n");
    }

    // The logs are in place before the page is shown, so its first listing can find both. Their
    // sizes differ, 25 and 6 bytes, and the sort and CSV checks depend on that.
    std::unique_ptr<TXAccessPageView> showConnectedIX20()
    {
        attachFakeIX20();
        fake_.deviceFile(txPageSerial, txPageTelemetry + QStringLiteral("/a.TLM"), "first log, the longer one");
        fake_.deviceFile(txPageSerial, txPageTelemetry + QStringLiteral("/b.TLM"), "second");
        auto page = makePage();
        page->show();
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which this
        // function cannot do. A test goes on with the page even when the connection never came.
        EXPECT_TRUE(txaccessWaitUntil([&] {
            return page->deviceManager().connectionState() == ADBDeviceManager::ConnectionState::connected();
        }));
        return page;
    }

    // The button turning enabled again is the sign that the run has ended. A failed ASSERT in here
    // leaves only this helper; the calling test carries on.
    void pullAllAndWait(TXAccessPageView& page)
    {
        ASSERT_TRUE(page.pullAllButton()->isEnabled());
        page.pullAllButton()->click();
        // One transfer at a time: every transfer button waits for the run.
        EXPECT_FALSE(page.pullAllButton()->isEnabled());
        EXPECT_FALSE(page.pullNewButton()->isEnabled());
        ASSERT_TRUE(txaccessWaitUntil([&] { return page.pullAllButton()->isEnabled(); }));
    }

    FakeAdbState fake_;
    Recorded services_;
    ConsoleLogger logger_;
    TelemetryViewModel viewModel_;
    ModelLibraryManager library_;
    // Takes the addresses of logger_ and services_, so both have to be declared above it: members
    // are built in that order and destroyed in reverse.
    ISPMManager ispm_{&logger_, &services_};
    NavigationState navigation_;
    int parseCalls_ = 0;
};

TEST_F(TXAccessPagesTest, WithoutTheToolThePageGuidesToTheSettings)
{
    auto page = makePage();
    page->show();
    // Waiting for both means the view below is judged once monitoring runs, not in the state the
    // page was built with.
    ASSERT_TRUE(txaccessWaitUntil([&] { return page->deviceManager().isMonitoring(); }));
    ASSERT_TRUE(txaccessWaitUntil([&] { return page->connectionLabel()->text() == u"Scanning..."; }));

    EXPECT_EQ(page->content()->currentWidget(), page->adbNotFoundView());
    const QStringList texts = txPageLabelTexts(page->adbNotFoundView());
    EXPECT_TRUE(texts.contains(QStringLiteral("ADB Not Found")));
    // What a Linux user can do about it.
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Android Debug Bridge (ADB) is required to communicate with iX14/iX20 transmitters.\n"
                       "Install the adb package (for example sudo apt install adb) or set its path in "
                       "Settings \u2192 TX Access.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Install on Debian or Ubuntu:")));
    EXPECT_TRUE(texts.contains(QStringLiteral("sudo apt install adb")));
    EXPECT_FALSE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("brew")));
    EXPECT_EQ(page->configureButton()->text(), QStringLiteral("Configure ADB Path..."));
    EXPECT_EQ(page->gearButton()->toolTip(), QStringLiteral("Open TX Access settings"));
    EXPECT_EQ(page->exportButton()->toolTip(), QStringLiteral("Export file list"));
    EXPECT_FALSE(page->pullAllButton()->isEnabled());
    txPageScreenshot(*page, QStringLiteral("tx-access-no-adb.png"));

    navigation_.navigate({NavigationPage::fileTransfer});
    std::vector<NavigationSelection> seen;
    // Connected after the navigation above, so the list holds just what the button causes. A size
    // of 1 also says that page, settings page and return page change in a single step; in two
    // steps a listener would see a half-made selection.
    QObject::connect(&navigation_, &NavigationState::selectionChanged,
                     [&](const NavigationSelection&, const NavigationSelection& now) { seen.push_back(now); });
    page->configureButton()->click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].settingsReturnPage, NavigationPage::fileTransfer);
    EXPECT_EQ(seen[0].settingsPage, SettingsPage::txAccess);
    EXPECT_EQ(seen[0].page, NavigationPage::settings);
}

TEST_F(TXAccessPagesTest, WithTheToolThePageNeverShowsADBNotFoundWhileItIsChecked)
{
    FakeAdbState::rememberAsTool();
    auto page = makePage();
    bool sawNotFound = false;
    // Watches every switch of the stack, as a view shown for a moment would be gone before the
    // final check. A view set before this connection raises no signal here, hence the separate
    // check right after show().
    QObject::connect(page->content(), &QStackedWidget::currentChanged, page.get(),
                     [&] { sawNotFound = sawNotFound || page->content()->currentWidget() == page->adbNotFoundView(); });
    page->show();
    EXPECT_NE(page->content()->currentWidget(), page->adbNotFoundView());
    ASSERT_TRUE(txaccessWaitUntil([&] { return page->deviceManager().isMonitoring(); }));
    EXPECT_TRUE(page->deviceManager().adbAvailable());
    EXPECT_FALSE(sawNotFound);
    EXPECT_NE(page->content()->currentWidget(), page->adbNotFoundView());
}

// The transmitter asks the pilot to allow the computer: that request must
// be readable whole, and the long message must not push the buttons out of
// a page the width the default window gives it.
TEST_F(TXAccessPagesTest, AnUnauthorizedDeviceIsExplainedInFullWhileTheButtonsStayInView)
{
    FakeAdbState::rememberAsTool();
    fake_.write(QStringLiteral("devices.txt"), "List of devices attached\nIX20SERIAL unauthorized usb:1-1 transport_id:1\n");
    auto page = makePage();
    page->resize(730, 560);  // the page area of a 900-px window
    page->show();
    ASSERT_TRUE(txaccessWaitUntil([&] {
        return page->deviceManager().connectionState().kind == ADBDeviceManager::ConnectionState::Kind::error;
    }));
    // The label's text has changed but its new height comes with the next layout, so heights and
    // positions are read only after the pending events ran.
    QApplication::processEvents();
    const QString message = page->deviceManager().connectionState().message;
    EXPECT_TRUE(message.contains(QStringLiteral("Please accept the USB debugging prompt on the transmitter")));
    EXPECT_EQ(page->content()->currentWidget(), page->noDeviceView());
    ASSERT_TRUE(page->connectionDetailLabel()->isVisible());
    EXPECT_EQ(page->connectionDetailLabel()->text(), message);
    // heightForWidth gives the height the wrapped text needs at the label's present width; less
    // than that would cut off lines.
    EXPECT_GE(page->connectionDetailLabel()->height(),
              page->connectionDetailLabel()->heightForWidth(page->connectionDetailLabel()->width()))
        << "every wrapped line shown";
    EXPECT_EQ(page->connectionLabel()->toolTip(), message);
    for (QPushButton* button : {page->pullNewButton(), page->pullAllButton()}) {
        // Position in page coordinates, whatever the button's parent is. contains() demands the
        // full rectangle, so a button cut at the right edge fails.
        const QRect inPage(button->mapTo(page.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(page->rect().contains(inPage)) << button->text().toStdString() << " at x " << inPage.x();
    }
}

TEST_F(TXAccessPagesTest, PullAllListsTheLogsAndOpenHandsOneToTheViewModel)
{
    // The applicationInstalled hook looks here; with this id listed, the export menu offers its
    // second entry as well.
    services_.installedApplications = {QStringLiteral("com.microsoft.Excel")};
    auto page = showConnectedIX20();
    EXPECT_EQ(page->connectionLabel()->text(), QStringLiteral("iX20"));
    EXPECT_EQ(page->content()->currentWidget(), page->telemetryListView());
    EXPECT_EQ(page->exportMenuTitles(),
              (std::vector<QString>{QStringLiteral("Save as CSV File"), QStringLiteral("Open in Excel")}));

    pullAllAndWait(*page);
    EXPECT_EQ(page->resultTexts(), QStringList{QStringLiteral("2 pulled")});
    EXPECT_EQ(page->localCountLabel()->text(), QStringLiteral("2 local"));
    QTableView* table = page->telemetryTable();
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), QStringLiteral("a.TLM"));
    EXPECT_EQ(table->model()->index(0, 2).data(FileListTableModel::symbolNameRole).toString(), QStringLiteral("doc.text"));
    EXPECT_FALSE(table->model()->index(0, 2).data(Qt::DecorationRole).value<QIcon>().isNull());
    txPageScreenshot(*page, QStringLiteral("tx-access-connected.png"));

    // The Open button is a widget placed on column 4 of the row rather than model data, so it is
    // fetched through indexWidget.
    auto* open = qobject_cast<QPushButton*>(table->indexWidget(table->model()->index(0, 4)));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Open"));
    open->click();
    // Opening selects the local copy in the transmitter's telemetry folder, not the remote path,
    // and runs the parse hook exactly once.
    ASSERT_TRUE(viewModel_.log().selectedFileURL().has_value());
    EXPECT_EQ(*viewModel_.log().selectedFileURL(),
              page->fileSync().telemetryDirectory(txPageSerial) + QStringLiteral("/a.TLM"));
    EXPECT_EQ(parseCalls_, 1);
}

TEST_F(TXAccessPagesTest, HeadersSortByTheirKeyAndTheCsvKeepsTheListingOrder)
{
    auto page = showConnectedIX20();
    pullAllAndWait(*page);
    QTableView* table = page->telemetryTable();
    QHeaderView* header = table->horizontalHeader();
    const auto firstName = [&] { return table->model()->index(0, 2).data().toString(); };

    // Sends what a header click sends. a.TLM has 25 bytes and b.TLM 6, so ascending size puts b
    // first and the second click reverses it.
    emit header->sectionClicked(3);  // Size, smallest first
    EXPECT_EQ(firstName(), QStringLiteral("b.TLM"));
    emit header->sectionClicked(3);  // again: reversed
    EXPECT_EQ(firstName(), QStringLiteral("a.TLM"));
    emit header->sectionClicked(1);  // Modified: newest first
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Size was left descending, yet coming back from another column starts ascending again: a
    // column's direction is not remembered.
    emit header->sectionClicked(3);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    const QString target = apptest::testHome() + QStringLiteral("/list.csv");
    // The scripted dialog takes its answer from this queue, so the answer goes in before the
    // export asks.
    services_.savePanelAnswers.push_back(target);
    page->exportFileListCSV();
    const auto panels = services_.callsOf(Recorded::CallKind::savePanel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].savePanel.title, QStringLiteral("Export File List"));
    EXPECT_EQ(panels[0].savePanel.suggestedName, QStringLiteral("telemetry_files.csv"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Header, two rows and the empty piece that split() yields after the last newline. The table
    // is sorted by size now, b first, while the file has a first.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Filename,Size (bytes),Modified");
    EXPECT_TRUE(lines[1].startsWith("a.TLM,25,"));
    EXPECT_TRUE(lines[2].startsWith("b.TLM,6,"));

    // A write that fails is reported and nothing is handed on.
    services_.savePanelAnswers.push_back(apptest::testHome() + QStringLiteral("/missing/folder/list.csv"));
    page->exportFileListCSV();
    // One alert in all, so the earlier export raised none.
    EXPECT_EQ(services_.callsOf(Recorded::CallKind::alert).size(), 1u);
    EXPECT_TRUE(services_.callsOf(Recorded::CallKind::openWithApplication).empty());
}

TEST_F(TXAccessPagesTest, AnOpenSetupIsPushedByNameAndAFailedPushStaysInView)
{
    apptest::ISPMFixtureFolder folder;
    // Loaded before the page exists, so the button has to take its name from the open document and
    // not from a change signal.
    ispm_.loadFile(folder.write(apptest::ISPMFixture::full, QStringLiteral("Model_v20240501-140307.ispm")));
    ASSERT_NE(ispm_.document(), nullptr);
    auto page = showConnectedIX20();
    // Makes the setups folder inside the fake's device tree, where the pushed file is looked for
    // below.
    QDir().mkpath(fake_.path(QStringLiteral("device/") + txPageSerial + txPageSetups));
    page->modeButton(TXFileListMode::setup)->click();
    EXPECT_EQ(page->content()->currentWidget(), page->setupListView());
    EXPECT_FALSE(page->pullAllButton()->isVisible());
    EXPECT_EQ(page->pushButton()->text(), QStringLiteral("Push Model_v20240501-140307.ispm"));

    page->pushButton()->click();
    ASSERT_TRUE(txaccessWaitUntil([&] { return page->pushButton()->isEnabled(); }));
    const QString remote = txPageSetups + QStringLiteral("/Model_v20240501-140307.ispm");
    bool pushed = false;
    // The remote path is the last argument of a push, and it keeps the file name unchanged,
    // version stamp included.
    for (const QStringList& call : fake_.startedArguments()) {
        pushed = pushed || (call.contains(QStringLiteral("push")) && call.last() == remote);
    }
    EXPECT_TRUE(pushed);
    EXPECT_TRUE(QFile::exists(fake_.path(QStringLiteral("device/") + txPageSerial + remote)));
    EXPECT_FALSE(page->pushErrorLabel()->isVisibleTo(page.get())) << page->pushErrorLabel()->toolTip().toStdString();

    // A file under fail/ bearing the setup's name makes the fake fail on it. The same push is
    // repeated, so the only difference is the outcome.
    fake_.write(QStringLiteral("fail/Model_v20240501-140307.ispm"), "");
    page->pushButton()->click();
    ASSERT_TRUE(txaccessWaitUntil([&] { return page->pushButton()->isEnabled(); }));
    EXPECT_TRUE(page->pushErrorLabel()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->pushErrorLabel()->toolTip().startsWith(QStringLiteral("ADB command failed: ")))
        << page->pushErrorLabel()->toolTip().toStdString();
    // A failed push still returns the sync to idle with no current file; otherwise it would look
    // as if a transfer were under way.
    EXPECT_EQ(page->fileSync().syncState(), ADBFileSync::SyncState::idle());
    EXPECT_TRUE(page->fileSync().currentFile().isEmpty());

    ispm_.closeFile();
    EXPECT_EQ(page->pushButton()->text(), QStringLiteral("Push Setup..."));
    // Without a document the button asks for a file; cancelling changes nothing.
    const int callsBefore = static_cast<int>(fake_.calls().size());
    // No answer is queued for the open panel, which counts as cancelling.
    page->pushButton()->click();
    const auto panels = services_.callsOf(Recorded::CallKind::openPanel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_TRUE(panels[0].openPanel.chooseFiles);
    EXPECT_FALSE(panels[0].openPanel.allowsMultipleSelection);
    // It asks for a model setup by name, never for any file under "Open".
    EXPECT_EQ(panels[0].openPanel.title, QStringLiteral("Push Setup"));
    EXPECT_EQ(panels[0].openPanel.allowedExtensions, QStringList{QStringLiteral("ispm")});
    EXPECT_EQ(panels[0].openPanel.fileTypes, QStringList{QStringLiteral("Model setups (*.ispm *.ISPM)")});
    EXPECT_EQ(page->fileSync().syncState(), ADBFileSync::SyncState::idle());
    EXPECT_TRUE(page->pushButton()->isEnabled());
    // Only calls after callsBefore are looked at, because the two pushes made earlier are in the
    // same list.
    for (const QStringList& call : fake_.calls().mid(callsBefore)) EXPECT_FALSE(call.contains(QStringLiteral("push")));
}

TEST_F(TXAccessPagesTest, OnlyTheUsersProfileChoiceIsStored)
{
    auto page = makePage();
    page->show();
    // Showing the page selects a profile but must not store it; a key written here would pass for
    // a user's choice.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("selectedTransmitterProfileID")));
    const QList<TransmitterProfile> profiles = TransmitterProfileManager::shared().allProfiles();
    ASSERT_EQ(page->profilePicker()->count(), profiles.size());
    EXPECT_EQ(page->profilePicker()->itemData(0).toString(), profiles[0].id);
    emit page->profilePicker()->activated(1);
    EXPECT_EQ(page->selectedProfile(), profiles[1]);
    EXPECT_EQ(QSettings().value(QStringLiteral("selectedTransmitterProfileID")).toString(), profiles[1].id);
    // With the first page gone, the next can learn the choice only from state kept outside the
    // page.
    page.reset();
    auto next = makePage();
    EXPECT_EQ(next->profilePicker()->currentText(), profiles[1].displayName);
}

TEST(TXAccessFileListIcons, SetupsAndBackupsShowTheirOwnSymbol)
{
    FileListTableModel setups(false);
    FileListEntry current;
    current.filename = QStringLiteral("Plane.ispm");
    current.category = QStringLiteral("Current");
    // Same name, different category, so the name cannot be what tells the two symbols apart.
    FileListEntry backup = current;
    backup.category = QStringLiteral("Backup");
    setups.setEntries({current, backup});
    const auto symbol = [&](int row) {
        return setups.index(row, FileListTableModel::filenameColumn).data(FileListTableModel::symbolNameRole).toString();
    };
    EXPECT_EQ(symbol(0), QStringLiteral("doc.badge.gearshape"));
    EXPECT_EQ(symbol(1), QStringLiteral("clock.arrow.circlepath"));
    EXPECT_FALSE(setups.index(0, FileListTableModel::modelColumn).data(Qt::DecorationRole).isValid());
}

TEST(TXAccessFileListSort, NamesCompareAsAFileBrowserDoes)
{
    const struct {
        const char* first;
        const char* second;
    } cases[] = {{"log2.TLM", "log10.TLM"}, {"alpha.TLM", "Beta.TLM"}, {"Model 9", "model 10"}};
    // first should sort before second. The pair goes in reversed, so a sort that does nothing
    // fails. Comparing by character code would put log10 before log2, since 1 comes before 2, and
    // Beta before alpha, since capitals come first; Model 9 and model 10 need both rules.
    for (const auto& c : cases) {
        FileListEntry a;
        a.filename = QString::fromLatin1(c.second);
        FileListEntry b;
        b.filename = QString::fromLatin1(c.first);
        FileListTableModel model(true);
        model.setEntries({a, b});
        FileListSortProxy proxy;
        proxy.setSourceModel(&model);
        proxy.headerClicked(FileListTableModel::filenameColumn);
        EXPECT_EQ(proxy.index(0, FileListTableModel::filenameColumn).data().toString(), QString::fromLatin1(c.first))
            << c.first;
        // The second click on the same header turns the order round.
        proxy.headerClicked(FileListTableModel::filenameColumn);
        EXPECT_EQ(proxy.index(0, FileListTableModel::filenameColumn).data().toString(), QString::fromLatin1(c.second))
            << c.second;
    }
}

TEST_F(TXAccessPagesTest, DevicesArePolledOnlyWhileThePageIsShown)
{
    FakeAdbState::rememberAsTool();
    // The polls' timers fire when the test says so.
    apptest::TxAccessManualClock clock;
    // With the manual clock the 50 ms never pass by themselves; a poll's timer fires only in
    // fireAll().
    auto page = makePage(50ms, clock.schedule());
    QApplication::processEvents();
    EXPECT_EQ(txPageDevicePolls(fake_), 0);
    page->show();
    // The first poll starts on show(); when it ends, one timer is pending. Firing after polls 1
    // and 2 starts 2 and 3, while the timer after poll 3 stays pending, so that hide() meets a
    // poll that is due.
    for (int poll = 1; poll <= 3; ++poll) {
        ASSERT_TRUE(txaccessWaitUntil([&] { return clock.pendingCount() == 1; })) << "poll " << poll << " never ended";
        if (poll < 3) clock.fireAll();
    }
    EXPECT_EQ(txPageDevicePolls(fake_), 3);
    page->hide();
    EXPECT_FALSE(page->deviceManager().isMonitoring());
    // The poll that was due starts nothing once the page is hidden: a poll
    // starts its child at once, and the children of the page's other
    // commands have ended.
    ASSERT_TRUE(txaccessWaitUntil([] { return apptest::txaccessChildProcessCount() == 0; }));
    clock.fireAll();
    EXPECT_EQ(apptest::txaccessChildProcessCount(), 0);
    EXPECT_EQ(txPageDevicePolls(fake_), 3);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(TXAccessPagesTest, ATransferOutlivesThePageThatStartedIt)
{
    auto page = showConnectedIX20();
    // Slows the fake, so the pull is still running when the page is destroyed.
    fake_.write(QStringLiteral("sleep"), "0.3");
    page->pullAllButton()->click();
    // A QPointer turns null when its object is destroyed. It shows that the sync lives on after
    // the page and that it goes away by itself once the run is over.
    QPointer<ADBFileSync> sync(&page->fileSync());
    page.reset();
    ASSERT_FALSE(sync.isNull());
    EXPECT_TRUE(ADBFileSync::isAnyTransferRunning());

    // The next visit offers no transfer until the run has ended.
    fake_.write(QStringLiteral("sleep"), "0");
    auto next = makePage();
    next->show();
    ASSERT_TRUE(txaccessWaitUntil([&] {
        return next->deviceManager().connectionState() == ADBDeviceManager::ConnectionState::connected();
    }));
    // The run may have ended while the new page was connecting, so the disabled button is required
    // only if a transfer is still running.
    if (ADBFileSync::isAnyTransferRunning()) {
        EXPECT_FALSE(next->pullAllButton()->isEnabled());
    }
    ASSERT_TRUE(txaccessWaitUntil([&] { return sync.isNull(); }));
    ASSERT_TRUE(txaccessWaitUntil([&] { return next->pullAllButton()->isEnabled(); }));
    EXPECT_EQ(QDir(next->fileSync().telemetryDirectory(txPageSerial)).entryList(QDir::Files).size(), 2);
}

TEST_F(TXAccessPagesTest, TheWindowShowsThePageAndItsGearOpensItsSettings)
{
    FakeAdbState::rememberAsTool();
    fake_.write(QStringLiteral("devices.txt"),
                "List of devices attached\nIX20SERIAL device product:spm model:iX20 transport_id:1\n");
    fake_.deviceFile(txPageSerial, txPageTelemetry + QStringLiteral("/Sbach 342_2024-05-01.TLM"), "a flight log");
    fake_.deviceFile(txPageSerial, txPageTelemetry + QStringLiteral("/Edge 540_2024-04-28.TLM"), "another one");
    TelemetryOperations operations;
    operations.parseFile = [this] { ++parseCalls_; };
    // The window gets the counting hook, but its page is built by the window itself, so makePage
    // and the options it sets play no part here.
    MainWindow window(services_, operations);
    window.resize(1180, 640);
    window.show();
    MainView& view = window.mainView();
    view.navigation().navigate({.page = NavigationPage::fileTransfer});
    auto* page = qobject_cast<TXAccessPageView*>(view.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(txaccessWaitUntil([&] {
        return page->deviceManager().connectionState() == ADBDeviceManager::ConnectionState::connected();
    }));
    pullAllAndWait(*page);
    QTableView* table = page->telemetryTable();
    ASSERT_EQ(table->model()->rowCount(), 2);
    txPageScreenshot(window, QStringLiteral("tx-access-window.png"));
    qobject_cast<QPushButton*>(table->indexWidget(table->model()->index(1, 4)))->click();
    EXPECT_EQ(parseCalls_, 1) << "Open runs the window's parse operation";
    // A log opened from anywhere shows its Telemetry Home.
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::telemetry);
    EXPECT_EQ(view.navigation().selection().telemetryPage, TelemetryPage::home);
    view.navigation().navigate({.page = NavigationPage::fileTransfer});
    QApplication::processEvents();
    // Looked up again, as the pointer from the first visit is not known to be valid after
    // navigating away.
    page = qobject_cast<TXAccessPageView*>(view.currentPage());
    ASSERT_NE(page, nullptr);

    page->gearButton()->click();
    QApplication::processEvents();
    auto* host = qobject_cast<SettingsPageView*>(view.currentPage());
    ASSERT_NE(host, nullptr);
    auto* settings = qobject_cast<TXAccessSettingsView*>(host->page());
    ASSERT_NE(settings, nullptr);
    // The settings view has a device manager of its own, which has to find the tool for itself
    // before the picture is taken.
    ASSERT_TRUE(txaccessWaitUntil([&] { return settings->deviceManager().adbAvailable(); }));
    txPageScreenshot(window, QStringLiteral("tx-access-settings-window.png"));
    // Back has to return to the page the gear was pressed on.
    view.backButton()->click();
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::fileTransfer);
}

// A VELTRANA_SHARED_DIR variable that is set wins over the path built in at compile time, so the
// logs can be moved without a rebuild.
std::filesystem::path txPageSharedDir()
{
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

TEST_F(TXAccessPagesTest, OpenFromTheLocalCopyPutsThePerLogFileInItsOwnModel)
{
    const std::filesystem::path logs = txPageSharedDir() / "realdata" / "tlm";
    const QStringList names{QStringLiteral("POST_24.TLM"), QStringLiteral("POST_339.TLM")};
    for (const QString& name : names) {
        // The skip comes before anything is put on the fake device, and one missing log is enough,
        // as the test compares two.
        if (!std::filesystem::exists(logs / name.toStdString())) GTEST_SKIP() << "real logs not available";
    }
    // The helper that also connects is not used because it adds a.TLM and b.TLM, which would make
    // four rows instead of two.
    attachFakeIX20();
    for (const QString& name : names) {
        QFile log(QString::fromStdString((logs / name.toStdString()).string()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        fake_.deviceFile(txPageSerial, txPageTelemetry + u'/' + name, log.readAll());
    }
    auto page = makePage();
    page->show();
    ASSERT_TRUE(txaccessWaitUntil([&] {
        return page->deviceManager().connectionState() == ADBDeviceManager::ConnectionState::connected();
    }));
    pullAllAndWait(*page);
    QTableView* table = page->telemetryTable();
    ASSERT_EQ(table->model()->rowCount(), 2);

    // Each log in turn, the second after the first was read: each per-log
    // file lands in its own model's output folder, never in the one before.
    QStringList models;
    for (int row = 0; row < 2; ++row) {
        const QString name = table->model()->index(row, 2).data().toString();
        // completeBaseName drops only the last suffix: POST_24.TLM gives POST_24, and the read is
        // to write POST_24.json.
        const QString logBase = QFileInfo(name).completeBaseName();
        // The model the log's header names (the list's Model column).
        const QString model = table->model()->index(row, FileListTableModel::modelColumn).data().toString();
        EXPECT_NE(model, logBase) << "real logs name their model in the header";
        SCOPED_TRACE(name.toStdString());
        qobject_cast<QPushButton*>(table->indexWidget(table->model()->index(row, 4)))->click();
        EXPECT_EQ(parseCalls_, row + 1);
        const QString folder = QDir(ModelLibraryManager::outputRoot()).filePath(model);
        EXPECT_EQ(viewModel_.log().workingDirectory(), folder);
        EXPECT_EQ(viewModel_.log().outputDirectoryURL(), folder);
        viewModel_.log().parseFile();  // what the window's parse operation does
        // The read has to finish before the next row is opened, since both rows go through the
        // same view model.
        ASSERT_TRUE(txaccessWaitUntil([&] { return !viewModel_.log().isReadRunning(); }, std::chrono::seconds(120)));
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + logBase + QStringLiteral(".json")));
        models << model;
    }
    ASSERT_EQ(models.size(), 2);
    // With equal names both files would land in one folder, and the count of one file per folder
    // below would fail for another reason than the one tested.
    ASSERT_NE(models[0], models[1]);
    const QDir output(ModelLibraryManager::outputRoot());
    // Neither per-log file is in the other log's model folder.
    for (const QString& model : models)
        EXPECT_EQ(QDir(output.filePath(model)).entryList({QStringLiteral("*.json")}).size(), 1) << model.toStdString();
}

TEST_F(TXAccessPagesTest, ProgressAndTheLastResultShowAgainOnTheNextVisit)
{
    attachFakeIX20();
    fake_.deviceFile(txPageSerial, txPageTelemetry + QStringLiteral("/a.TLM"), "first log");
    fake_.deviceFile(txPageSerial, txPageTelemetry + QStringLiteral("/b.TLM"), "second log");
    // Plays the part of a sync owned by the window: it is declared before the pages and outlives
    // each of them, so counts and results carry over from visit to visit.
    ADBFileSync windowSync(std::make_unique<ADBService>(apptest::txaccessIsolatedOptions()));
    const auto visit = [&] {
        TXAccessPageHooks hooks;
        hooks.serviceOptions = apptest::txaccessIsolatedOptions();
        hooks.fileSync = &windowSync;
        auto page = std::make_unique<TXAccessPageView>(viewModel_, library_, ispm_, navigation_, services_,
                                                       std::move(hooks));
        page->resize(1100, 560);
        page->show();
        EXPECT_TRUE(txaccessWaitUntil([&] {
            return page->deviceManager().connectionState() == ADBDeviceManager::ConnectionState::connected();
        }));
        return page;
    };

    auto page = visit();
    fake_.write(QStringLiteral("sleep"), "0.4");
    page->pullAllButton()->click();
    page.reset();  // the pilot looks at another page meanwhile

    page = visit();
    EXPECT_EQ(&page->fileSync(), &windowSync);
    // totalFiles becomes 2 once the run knows what to pull; before that the progress text has no
    // total to check.
    ASSERT_TRUE(txaccessWaitUntil([&] { return windowSync.totalFiles() == 2; }));
    // Each pull of the fake takes 0.4 s: the run is still going here.
    ASSERT_TRUE(ADBFileSync::isAnyTransferRunning());
    EXPECT_FALSE(page->pullAllButton()->isEnabled());
    EXPECT_TRUE(page->progressLabel()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->progressLabel()->text().endsWith(QStringLiteral("/2"))) << page->progressLabel()->text().toStdString();
    page.reset();

    // The run ends with no page alive, so the result shown on the next visit must come from
    // windowSync.
    ASSERT_TRUE(txaccessWaitUntil([&] { return !ADBFileSync::isAnyTransferRunning(); }));
    fake_.write(QStringLiteral("sleep"), "0");
    page = visit();
    EXPECT_EQ(page->resultTexts(), QStringList{QStringLiteral("2 pulled")});
    ASSERT_TRUE(txaccessWaitUntil([&] { return page->pullAllButton()->isEnabled(); }));
    EXPECT_FALSE(page->progressLabel()->isVisibleTo(page.get()));
}

// Back on the page before its first poll has answered: the running transfer
// is what it shows, never "Idle" and the plug-in prompt.
TEST_F(TXAccessPagesTest, ARunningTransferIsShownBeforeTheNewPagesFirstPoll)
{
    attachFakeIX20();
    fake_.deviceFile(txPageSerial, txPageTelemetry + QStringLiteral("/a.TLM"), "first log");
    fake_.deviceFile(txPageSerial, txPageTelemetry + QStringLiteral("/b.TLM"), "second log");
    ADBFileSync windowSync(std::make_unique<ADBService>(apptest::txaccessIsolatedOptions()));
    // Hides the fixture's makePage inside this test. Unlike visit in the test above it does not
    // wait for a connection, as the moment before it is what is tested.
    const auto makePage = [&] {
        TXAccessPageHooks hooks;
        hooks.serviceOptions = apptest::txaccessIsolatedOptions();
        hooks.fileSync = &windowSync;
        return std::make_unique<TXAccessPageView>(viewModel_, library_, ispm_, navigation_, services_, std::move(hooks));
    };
    auto first = makePage();
    first->show();
    ASSERT_TRUE(txaccessWaitUntil([&] {
        return first->deviceManager().connectionState() == ADBDeviceManager::ConnectionState::connected();
    }));
    // A second per pull leaves time to build and check the next page while the run goes on.
    fake_.write(QStringLiteral("sleep"), "1.0");
    first->pullAllButton()->click();
    first.reset();
    ASSERT_TRUE(txaccessWaitUntil([&] { return windowSync.totalFiles() == 2; }));

    auto early = makePage();
    early->resize(700, 500);
    early->show();
    // No event loop turn lies between show() and these checks, so the new page's poll cannot have
    // been answered yet. A processEvents() or wait added here would weaken the test.
    ASSERT_TRUE(ADBFileSync::isAnyTransferRunning());
    EXPECT_NE(early->deviceManager().connectionState(), ADBDeviceManager::ConnectionState::connected());
    // The label may shorten its text at this width, so the full text is compared.
    EXPECT_EQ(static_cast<ElidedLabel*>(early->connectionLabel())->fullText(), QStringLiteral("Transfer in progress"));
    EXPECT_EQ(early->noDeviceTitleLabel()->text(), QStringLiteral("A transfer is in progress"));
    EXPECT_TRUE(early->progressLabel()->isVisibleTo(early.get()));
    EXPECT_TRUE(early->progressLabel()->text().endsWith(QStringLiteral("/2")));
    EXPECT_FALSE(early->noDeviceStepsLabel()->isVisibleTo(early.get()));
    // Later pulls run without delay, and the wait keeps windowSync alive until the run is over.
    fake_.write(QStringLiteral("sleep"), "0");
    ASSERT_TRUE(txaccessWaitUntil([&] { return !ADBFileSync::isAnyTransferRunning(); }));
}

// Without a transmitter the page says what to do about it on Linux.
TEST(TXNoDeviceSteps, NameUSBDebuggingItsPromptPermissionsAndAdbDevices)
{
    const QString steps = txNoDeviceSteps();
    for (const char* part : {"USB debugging", "Allow USB debugging?", "udev", "plugdev", "adb devices", "unauthorized"})
        EXPECT_TRUE(steps.contains(QString::fromUtf8(part))) << part;
}

// Builds on the page fixture so that a test can set something in the settings view and then check
// it on a real page with the same services and fake.
class TXAccessSettingsTest : public TXAccessPagesTest {
protected:
    std::unique_ptr<TXAccessSettingsView> makeSettings()
    {
        auto view = std::make_unique<TXAccessSettingsView>(viewModel_, services_, apptest::txaccessIsolatedOptions());
        view->resize(820, 620);
        return view;
    }
};

TEST_F(TXAccessSettingsTest, ShowsTheToolsVersionAndTakesAnotherOrNone)
{
    FakeAdbState::rememberAsTool();
    auto view = makeSettings();
    view->show();
    ASSERT_TRUE(txaccessWaitUntil([&] { return view->deviceManager().adbAvailable(); }));
    EXPECT_EQ(view->adbPathLabel()->fullText(), QStringLiteral("Android Debug Bridge version 1.0.41"));
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("ADB is available"));
    EXPECT_NE(view->adbPathLabel()->palette().color(QPalette::WindowText), errorColor());
    txPageScreenshot(*view, QStringLiteral("tx-access-settings.png"));

    // /bin/true runs and succeeds but prints nothing, so an executable that merely starts is not
    // taken for adb. The path is stored all the same, and auto-detect later removes the key.
    services_.openPanelAnswers.push_back({QStringLiteral("/bin/true")});
    view->browseButton()->click();
    const auto panels = services_.callsOf(Recorded::CallKind::openPanel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].openPanel.title, QStringLiteral("Select ADB Executable"));
    EXPECT_TRUE(panels[0].openPanel.chooseFiles);
    EXPECT_FALSE(panels[0].openPanel.chooseFolders);
    EXPECT_TRUE(panels[0].openPanel.startFolder == u"/usr/local/bin" || panels[0].openPanel.startFolder == u"/usr/bin");
    ASSERT_TRUE(txaccessWaitUntil([&] { return view->adbPathLabel()->fullText() == u"Not found"; }));
    EXPECT_EQ(view->adbPathLabel()->palette().color(QPalette::WindowText), errorColor());
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("ADB not found"));
    EXPECT_EQ(QSettings().value(QStringLiteral("adbExecutablePath")).toString(), QStringLiteral("/bin/true"));

    view->autoDetectButton()->click();
    // Waited for, because the key is not necessarily gone when click() returns.
    ASSERT_TRUE(txaccessWaitUntil([] { return !QSettings().contains(QStringLiteral("adbExecutablePath")); }));
    // In the whole test the settings view listed no devices: it looks at the tool alone.
    EXPECT_EQ(txPageDevicePolls(fake_), 0);
}

TEST_F(TXAccessSettingsTest, AChosenStorageFolderReceivesTheNextPull)
{
    auto view = makeSettings();
    view->show();
    const QString defaultRoot = ADBFileSync::defaultStorageRoot();
    EXPECT_EQ(view->storageLabel()->toolTip(), defaultRoot);
    const QString chosen = apptest::testHome() + QStringLiteral("/TX Store");
    services_.openPanelAnswers.push_back({chosen});
    view->chooseStorageButton()->click();
    EXPECT_EQ(services_.callsOf(Recorded::CallKind::openPanel).at(0).openPanel.title,
              QStringLiteral("Select TX File Storage Folder"));
    EXPECT_EQ(view->storageLabel()->toolTip(), chosen);
    // With the view gone, the new folder can reach the page only through stored state.
    view.reset();

    auto page = showConnectedIX20();
    pullAllAndWait(*page);
    EXPECT_TRUE(QFile::exists(chosen + u'/' + txPageSerial + QStringLiteral("/Telemetry/a.TLM")));

    auto again = makeSettings();
    again->show();
    again->resetStorageButton()->click();
    EXPECT_EQ(again->storageLabel()->toolTip(), defaultRoot);
    // Reset removes the key instead of storing the default path.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("txAccessStorageRoot")));
}

TEST_F(TXAccessSettingsTest, EditedPathsAreSavedAndReset)
{
    auto view = makeSettings();
    view->show();
    const TransmitterProfile original = view->selectedProfile();
    EXPECT_EQ(view->profilePicker()->currentText(), original.displayName);

    view->telemetryPathField()->setText(QStringLiteral("/sdcard/Logs"));
    // setText does not emit textEdited, which is for typing only, so it is sent by hand.
    emit view->telemetryPathField()->textEdited(QStringLiteral("/sdcard/Logs"));
    EXPECT_EQ(view->selectedProfile().telemetryPath, QStringLiteral("/sdcard/Logs"));
    // The edited paths match no listed profile, hence no current item, while the stored id is
    // still that of the profile being edited.
    EXPECT_EQ(view->profilePicker()->currentIndex(), -1);
    EXPECT_EQ(QSettings().value(QStringLiteral("selectedTransmitterProfileID")).toString(), original.id);

    view->savePathsButton()->click();
    // Saving keeps the profile's identity and changes its path, so the picker names the original
    // again; reset then brings back the whole original profile, in the view and in the shared
    // manager.
    EXPECT_EQ(TransmitterProfileManager::shared().selectedProfile().telemetryPath, QStringLiteral("/sdcard/Logs"));
    EXPECT_EQ(view->profilePicker()->currentText(), original.displayName);

    view->resetPathsButton()->click();
    EXPECT_EQ(view->selectedProfile(), original);
    EXPECT_EQ(view->telemetryPathField()->text(), original.telemetryPath);
    EXPECT_EQ(TransmitterProfileManager::shared().selectedProfile(), original);
}

}  // namespace
}  // namespace veltrana::app
