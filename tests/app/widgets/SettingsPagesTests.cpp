/*
 * Builds the settings pages as real widgets and checks them through what a user would see: the
 * shown page, the sidebar rows, labels, combo boxes and tables. Host tests send navigation
 * requests and then look at the page the host holds, while the library tests put files under the
 * library root, scan them and read the resulting tables. Page deletion and layout go through the
 * event loop, so the tests let it run before checking deleted pages or column widths. Several
 * tests also save screenshots below the build folder for viewing by eye; no test compares them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QMouseEvent>
#include <QTimer>

#include <functional>

#include "FlightDetectionSettingsView.hpp"
#include "FrSkySettingsView.hpp"
#include "GraphSettingsView.hpp"
#include "GridSettingsView.hpp"
#include "LoggingSettingsView.hpp"
#include "MainView.hpp"
#include "MainWindow.hpp"
#include "MapSettingsView.hpp"
#include "ModelParametersSettingsView.hpp"
#include "ProgramSettingsView.hpp"
#include "SaveToLevelPicker.hpp"
#include "ServoSettingsPage.hpp"
#include "TXAccessSettingsView.hpp"
#include "SessionSettingsView.hpp"
#include "SettingsPageLeaveHook.hpp"
#include "SettingsPageView.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "support/AppTestEnvironment.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// Runs the pending work that a navigation, show or resize leaves behind. Call it before testing
// that a page is gone or measuring a layout.
void settingsPagesSettle()
{
    QApplication::processEvents();
    // processEvents() does not carry out a deleteLater() made outside a running event loop, and a
    // test body has none. Sending the DeferredDelete events explicitly is what destroys the pages
    // left; without it their QPointers would stay set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void settingsPagesScreenshot(QWidget& widget, const QString& name)
{
    // QPixmap::save() creates no folders, so the target folder has to exist first. mkpath() also
    // succeeds when it is already there.
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    widget.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name);
}

// Every file below the test's HOME with its bytes, to show that nothing
// was written.
std::map<QString, QByteArray> settingsPagesFilesUnderHome()
{
    std::map<QString, QByteArray> files;
    const QDir home(apptest::testHome());
    // A std::function rather than an auto lambda, because the lambda has to call itself by name
    // for subfolders.
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        const QDir dir(folder);
        // Hidden entries count too, since settings often live in dot folders such as .config.
        // NoDotAndDotDot keeps the walk from descending into the folder itself or climbing to its
        // parent, which would never end.
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (info.isDir()) {
                walk(info.absoluteFilePath());
            } else {
                QFile file(info.absoluteFilePath());
                if (file.open(QIODevice::ReadOnly)) files[info.absoluteFilePath()] = file.readAll();
            }
        }
    };
    walk(home.absolutePath());
    return files;
}

// A page that records its leave hook.
class SettingsPagesHookedPage : public QWidget, public SettingsPageLeaveHook {
public:
    // The callback must not be empty, as the hook calls it unchecked and an empty std::function
    // throws. Whatever it captures by reference has to outlive the page.
    explicit SettingsPagesHookedPage(std::function<void()> onLeave) : onLeave_(std::move(onLeave)) {}
    void settingsPageWillLeave() override { onLeave_(); }

private:
    std::function<void()> onLeave_;
};

// Fetches the host once and walks through the settings entries, checking the type of page() after
// each step. The later requests name just the settings page, so they also show that the section
// stays on settings when the request leaves it out.
TEST(SettingsHostTest, ShowsThePageTheEntryNamesAndABuiltPageForLibraryAndSession)
{
    apptest::RecordingApplicationServices services;
    MainView view(services, TelemetryOperations{});
    view.navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::logging});
    auto* host = qobject_cast<SettingsPageView*>(view.currentPage());
    // ASSERT rather than EXPECT, because the rest of the test dereferences host and must stop here
    // if the cast failed.
    ASSERT_NE(host, nullptr);

    // Every entry has its page now: the host stays and swaps only its page.
    view.navigation().navigate({.settingsPage = SettingsPage::txAccess});
    // Lets the replaced page be destroyed first, so that the search for placeholder labels below
    // sees the page now shown and not remains of the old one.
    settingsPagesSettle();
    EXPECT_EQ(view.currentPage(), host) << "the host stays; only its page changes";
    EXPECT_EQ(host->shownEntry(), SettingsPage::txAccess);
    EXPECT_NE(host->page(), nullptr);
    EXPECT_TRUE(host->findChildren<QLabel*>(QStringLiteral("placeholderTitle")).isEmpty())
        << "the TX Access settings page, from the transmitter folder";
    // Establishes the state the sidebar depends on: with no FrSky columns there is no FrSky row,
    // yet navigating to that entry directly still has to build its page.
    EXPECT_EQ(view.viewModel().pageSettings().frSkyAllColumns().size(), 0);
    view.navigation().navigate({.settingsPage = SettingsPage::frSky});
    EXPECT_NE(qobject_cast<FrSkySettingsView*>(host->page()), nullptr)
        << "the FrSky page is shown though the sidebar does not offer it";
    view.navigation().navigate({.settingsPage = SettingsPage::grid});
    EXPECT_NE(qobject_cast<GridSettingsView*>(host->page()), nullptr);
    view.navigation().navigate({.settingsPage = SettingsPage::graph});
    EXPECT_NE(qobject_cast<GraphSettingsView*>(host->page()), nullptr) << "the graph-set editor, from the graph folder";
    view.navigation().navigate({.settingsPage = SettingsPage::map});
    EXPECT_NE(qobject_cast<MapSettingsView*>(host->page()), nullptr);
    view.navigation().navigate({.settingsPage = SettingsPage::modelParams});
    EXPECT_NE(qobject_cast<ModelParametersSettingsView*>(host->page()), nullptr);
    view.navigation().navigate({.settingsPage = SettingsPage::flightDetection});
    EXPECT_NE(qobject_cast<FlightDetectionSettingsView*>(host->page()), nullptr);
    EXPECT_FALSE(view.sidebarList()->findItems(QStringLiteral("FrSky"), Qt::MatchExactly).size());

    view.navigation().navigate({.settingsPage = SettingsPage::program});
    EXPECT_NE(qobject_cast<ProgramSettingsView*>(host->page()), nullptr);
    view.navigation().navigate({.settingsPage = SettingsPage::session});
    EXPECT_NE(qobject_cast<SessionSettingsView*>(host->page()), nullptr);
    view.navigation().navigate({.settingsPage = SettingsPage::logging});
    EXPECT_NE(qobject_cast<LoggingSettingsView*>(host->page()), nullptr);
    view.navigation().navigate({.settingsPage = SettingsPage::channels});
    EXPECT_NE(qobject_cast<ServoSettingsPage*>(host->page()), nullptr) << "the shell's Channels settings page";
    view.navigation().navigate({.settingsPage = SettingsPage::txAccess});
    EXPECT_NE(qobject_cast<TXAccessSettingsView*>(host->page()), nullptr) << "the shell's TX Access settings page";
}

// The list starts with ten rows. Setting two FrSky columns makes it eleven, with FrSky between Map
// and Logging and the other rows in the same order.
TEST(SettingsHostTest, SidebarListsEntriesInOrderWithFrSkyOnlyWhileColumnsExist)
{
    apptest::RecordingApplicationServices services;
    MainView view(services, TelemetryOperations{});
    view.navigation().navigate({.page = NavigationPage::settings});
    // Reads the list afresh on each call, so the same lambda serves before and after the columns
    // change. No events are processed in between, so the sidebar has to update within the setter
    // call.
    auto rows = [&] {
        QStringList texts;
        for (int i = 0; i < view.sidebarList()->count(); ++i) texts << view.sidebarList()->item(i)->text();
        return texts;
    };
    EXPECT_EQ(rows(), (QStringList{"Grid", "Graph", "Map", "Logging", "Flight Detection", "Model", "TX Access",
                                   "Library", "Session", "Channels"}));
    view.viewModel().pageSettings().setFrSkyAllColumns({QStringLiteral("Date"), QStringLiteral("RSSI(dB)")});
    EXPECT_EQ(rows(), (QStringList{"Grid", "Graph", "Map", "FrSky", "Logging", "Flight Detection", "Model",
                                   "TX Access", "Library", "Session", "Channels"}));
}

TEST(SettingsHostTest, ALeftPageIsDeletedAfterItsLeaveHookAndANewOneIsBuiltOnReturn)
{
    apptest::RecordingApplicationServices services;
    MainView view(services, TelemetryOperations{});
    view.navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::program});
    auto* host = qobject_cast<SettingsPageView*>(view.currentPage());
    ASSERT_NE(host, nullptr);

    // QPointer turns null when the widget is destroyed, which is how the deletion is seen. The
    // plain program pointer would just dangle.
    QPointer<QWidget> library = host->page();
    auto* program = qobject_cast<ProgramSettingsView*>(host->page());
    ASSERT_NE(program, nullptr);
    // Moves off the tab a new page opens on. Otherwise finding Models selected after the return
    // could not tell a fresh page from the old one kept alive.
    program->selectTab(LibrarySettingsTab::telemetryFiles);

    view.navigation().navigate({.settingsPage = SettingsPage::session});
    settingsPagesSettle();
    EXPECT_TRUE(library.isNull()) << "the page left is deleted";
    view.navigation().navigate({.settingsPage = SettingsPage::program});
    // The earlier pointer refers to a deleted widget by now, so it has to be fetched again from
    // the host before use.
    program = qobject_cast<ProgramSettingsView*>(host->page());
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->selectedTab(), LibrarySettingsTab::models) << "a page built anew opens on Models";
}

// Follows the leave hook through a fixed path: Session, Grid, Map, Home, back to settings, then
// quit. The hooks run for Grid once and for Map twice, the second time for the page rebuilt on
// return, giving three calls in all.
TEST(SettingsHostTest, LeaveHookRunsOnAnotherEntryOnLeavingTheSectionAndOnceOnQuit)
{
    TelemetryViewModel viewModel;
    ModelLibraryManager library;
    NavigationState navigation;
    navigation.navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::session});

    // Declared outside the inner block because the hooks write to it and it is read again after
    // the host is destroyed. That last check catches a hook run from the host's destructor.
    std::vector<QString> calls;
    {
        // Declared before the host, so it is still alive while the host is torn down. It ends up
        // holding Grid at 0, the first Map at 1 and the second Map at 2.
        std::vector<QPointer<QWidget>> built;
        // Every page but the Session page is one with leave work.
        SettingsPageView host(viewModel, library, navigation, [&](SettingsPage entry) -> QWidget* {
            // A null result from the factory makes the host supply its own page for the entry, as
            // the check after construction shows.
            if (entry == SettingsPage::session) return nullptr;
            auto* page = new SettingsPagesHookedPage([&calls, entry] { calls.push_back(pageText(entry)); });
            built.emplace_back(page);
            return page;
        });
        EXPECT_NE(qobject_cast<SessionSettingsView*>(host.page()), nullptr) << "the host's own page";
        navigation.navigate({.settingsPage = SettingsPage::grid});
        EXPECT_TRUE(calls.empty()) << "the Session page has no leave work";
        navigation.navigate({.settingsPage = SettingsPage::map});
        EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("Grid")});
        settingsPagesSettle();
        EXPECT_TRUE(built[0].isNull()) << "the page left is deleted after its hook";

        navigation.navigate({.page = NavigationPage::home});
        EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("Grid"), QStringLiteral("Map")}));
        // Names no entry, so the host returns to the one last shown. The third hook call below
        // carries the text Map, which confirms it.
        navigation.navigate({.page = NavigationPage::settings});
        // Has to stop the test on failure, since the next line reads built[2].
        ASSERT_EQ(built.size(), 3U) << "coming back builds the page anew";
        EXPECT_EQ(host.page(), built[2].data());
        EXPECT_EQ(calls.size(), 2U);

        navigation.quit();
        EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("Grid"), QStringLiteral("Map"), QStringLiteral("Map")}))
            << "quitting leaves the page shown";
        // The page was already left by the first quit, so a repeated quit must not run its hook
        // again and the count stays at three.
        navigation.quit();
        EXPECT_EQ(calls.size(), 3U) << "a page is left once";
    }
    EXPECT_EQ(calls.size(), 3U) << "deleting the host is no second leave";
}

TEST(SaveToLevelPickerTest, ShowsThreeItemsFollowsTheLevelAndWritesOnlyTheProperty)
{
    TelemetryViewModel viewModel;
    // The picker is tied to one level through three member pointers: the getter it shows, the
    // setter a choice calls and the signal that tells it to refresh. Here that is the output
    // settings level; the next test binds the map settings level in the same way.
    SaveToLevelPicker picker(viewModel.levels(), viewModel.saves(), &TelemetrySettingsLevels::outputSettingsSourceLevel,
                             &TelemetrySettingsLevels::setOutputSettingsSourceLevel,
                             &TelemetrySettingsLevels::outputSettingsSourceLevelChanged);
    EXPECT_EQ(picker.caption()->text(), QStringLiteral("Save To:"));
    ASSERT_EQ(picker.comboBox()->count(), 3);
    EXPECT_EQ(picker.comboBox()->itemText(0), QStringLiteral("Current File"));
    EXPECT_EQ(picker.comboBox()->itemText(1), QStringLiteral("Current Model"));
    EXPECT_EQ(picker.comboBox()->itemText(2), QStringLiteral("User Preferences"));
    EXPECT_EQ(picker.comboBox()->width(), 170);
    EXPECT_EQ(picker.comboBox()->currentIndex(), 0);

    int levelChanges = 0;
    // Counts each change of the bound level. Two setter calls must give exactly two signals: if
    // the picker answered the default level, shown as index 2, by storing User Preferences, the
    // count would be higher.
    QObject::connect(&viewModel.levels(), &TelemetrySettingsLevels::outputSettingsSourceLevelChanged, [&] { ++levelChanges; });
    viewModel.levels().setOutputSettingsSourceLevel(ConfigLevel::defaultConfig);
    EXPECT_EQ(picker.comboBox()->currentIndex(), 2) << "a section from Defaults is written at User Preferences";
    viewModel.levels().setOutputSettingsSourceLevel(ConfigLevel::mcf);
    EXPECT_EQ(picker.comboBox()->currentIndex(), 1);
    EXPECT_EQ(levelChanges, 2) << "following the level writes nothing back";

    // Puts the level back to the default, so the box already shows index 2 before the user's
    // choice. Choosing the item already shown must still turn the default level into ucf, which a
    // handler on currentIndexChanged would miss.
    viewModel.levels().setOutputSettingsSourceLevel(ConfigLevel::defaultConfig);
    const auto before = settingsPagesFilesUnderHome();
    // Emits the signal Qt sends when a user picks an item. Setting the index from code does not
    // emit it, and that is what separates a choice from following the level.
    picker.comboBox()->activated(2);
    EXPECT_EQ(viewModel.levels().outputSettingsSourceLevel(), ConfigLevel::ucf);
    EXPECT_EQ(viewModel.levels().gridDisplaySourceLevel(), ConfigLevel::tcf) << "only the bound level changes";
    EXPECT_EQ(settingsPagesFilesUnderHome(), before) << "choosing a level writes no file";
    EXPECT_TRUE(viewModel.consoleLogger()->output().isEmpty());
}

TEST(SaveToLevelPickerTest, CurrentModelNeedsAModelAndAFailedSaveIsShown)
{
    TelemetryViewModel viewModel;
    SaveToLevelPicker picker(viewModel.levels(), viewModel.saves(), &TelemetrySettingsLevels::mapSettingsSourceLevel,
                             &TelemetrySettingsLevels::setMapSettingsSourceLevel,
                             &TelemetrySettingsLevels::mapSettingsSourceLevelChanged);
    // isVisible() is false for a child whose window was never shown, so the checks on the problem
    // label mean nothing without this.
    picker.show();
    // Whether a single item can be chosen is held by the combo box's item model, not by the box,
    // so the test reads it from there. Items 0, 1 and 2 are file, model and user level.
    auto* items = qobject_cast<QStandardItemModel*>(picker.comboBox()->model());
    ASSERT_NE(items, nullptr);
    // No log, so no model: the item says why it cannot be chosen.
    EXPECT_FALSE(items->item(1)->isEnabled());
    EXPECT_TRUE(items->item(0)->isEnabled());
    EXPECT_TRUE(items->item(2)->isEnabled());
    EXPECT_TRUE(picker.comboBox()->itemData(1, Qt::ToolTipRole).toString().contains(QStringLiteral("no model name")));
    EXPECT_FALSE(picker.problem()->isVisible());

    viewModel.levels().hierarchicalConfig().ensureMCFExists(QStringLiteral("Cub"));
    // The config object was changed directly, so the test sends the signal itself. The picker must
    // then enable the model item and drop its tooltip altogether: the role holds an invalid value,
    // not an empty text.
    emit viewModel.levels().modelLevelChanged();
    EXPECT_TRUE(items->item(1)->isEnabled());
    EXPECT_FALSE(picker.comboBox()->itemData(1, Qt::ToolTipRole).isValid());

    // A save that wrote nothing says so beside the picker until one succeeds.
    viewModel.levels().hierarchicalConfig().setModelName(QString());
    viewModel.levels().setMapSettingsSourceLevel(ConfigLevel::mcf);
    viewModel.pageSettings().saveMapSettings();
    EXPECT_TRUE(picker.problem()->isVisible());
    EXPECT_TRUE(picker.problem()->text().contains(QStringLiteral("no model name"))) << picker.problem()->text().toStdString();
    // A save at user level needs no model name, so it succeeds and must take the message away
    // again.
    viewModel.levels().setMapSettingsSourceLevel(ConfigLevel::ucf);
    viewModel.pageSettings().saveMapSettings();
    EXPECT_FALSE(picker.problem()->isVisible());
}

TEST(SessionSettingsViewTest, ShowsItsTitleAndComingSoon)
{
    TelemetryViewModel viewModel;
    SessionSettingsView page(viewModel);
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts.count(QStringLiteral("Session Settings")), 2) << "the status bar and the body";
    EXPECT_TRUE(texts.contains(QStringLiteral("Coming soon")));
}

// ---- Library ----

void settingsPagesClick(QWidget* target, const QPoint& at)
{
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // buttons() gives the state after the event, so the release carries NoButton while the press
    // carries LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Creates a file below the library root along with its parent folders and returns its full path.
// The QFile closes on return, so the bytes are on disk before a scan starts. EXPECT is used
// because ASSERT cannot appear in a function that returns a value.
QString settingsLibraryPut(const QString& relativePath, const QByteArray& bytes = "x")
{
    const QString path = ModelLibraryManager::libraryRoot() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

// Blocks until the manager reports the end of its scan. The signal is connected before the scan
// starts so that it cannot be missed, and a timer ends the wait after 120000 ms, or two minutes.
// Both ways out return alike, so callers check the counts they expect.
void settingsLibraryScan(ModelLibraryManager& manager)
{
    QEventLoop loop;
    QObject::connect(&manager, &ModelLibraryManager::scanFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    // Keeps what the scan prints out of the test output. GoogleTest allows one stdout capture at a
    // time, so each must be ended before the next begins.
    testing::internal::CaptureStdout();
    manager.scanLibrary();
    loop.exec();
    testing::internal::GetCapturedStdout();
}

TEST(ProgramSettingsViewTest, EmptyLibraryShowsNoCountsAndEveryTabsEmptyState)
{
    TelemetryViewModel viewModel;
    ModelLibraryManager library;
    ProgramSettingsView page(viewModel, library);
    page.resize(800, 500);
    page.show();
    EXPECT_TRUE(page.countsLabel()->isHidden());
    EXPECT_EQ(page.selectedTab(), LibrarySettingsTab::models);
    const std::vector<std::pair<LibrarySettingsTab, const char*>> titles{
        {LibrarySettingsTab::models, "Model Library is empty"},
        {LibrarySettingsTab::modelFiles, "No model files in library"},
        {LibrarySettingsTab::telemetryFiles, "No telemetry files in library"},
    };
    for (const auto& [tab, title] : titles) {
        page.tabButton(tab)->click();
        EXPECT_EQ(page.selectedTab(), tab);
        EXPECT_TRUE(page.emptyState(tab)->isVisible());
        EXPECT_FALSE(page.table(tab)->isVisible());
        EXPECT_EQ(page.emptyState(tab)->findChild<QLabel*>(QStringLiteral("emptyStateTitle"))->text(),
                  QString::fromLatin1(title));
    }
    // findChild() gives null when there is no such label: the telemetry tab's empty state has a
    // title but no explanation.
    EXPECT_EQ(page.emptyState(LibrarySettingsTab::telemetryFiles)
                  ->findChild<QLabel*>(QStringLiteral("emptyStateExplanation")),
              nullptr);
}

// A transmitter's serial is as long as its maker makes it: the Source badge
// shows it whole rather than "TX:R58N1…".
TEST(ProgramSettingsViewTest, TheSourceBadgeShowsAWholeTransmitterSerial)
{
    // Sixteen characters, so the badge with its "TX:" prefix is nineteen long. The serial is taken
    // from the folder name below Transmitters.
    const QString serial = QStringLiteral("R58N12ABCDEF9876");
    settingsLibraryPut("Transmitters/" + serial + "/Telemetry/Extra 300 2024-05-01 14-03-22.tlm");
    ModelLibraryManager library;
    settingsLibraryScan(library);
    TelemetryViewModel viewModel;
    ProgramSettingsView page(viewModel, library);
    page.resize(730, 420);  // the page area of a 900-px window
    page.show();
    settingsPagesSettle();
    page.tabButton(LibrarySettingsTab::telemetryFiles)->click();
    settingsPagesSettle();
    QTableView* logs = page.table(LibrarySettingsTab::telemetryFiles);
    ASSERT_EQ(logs->model()->rowCount(), 1);
    const QString badge = logs->model()->index(0, 5).data().toString();
    ASSERT_EQ(badge, "TX:" + serial);
    // Measures the badge in a font at 85 percent of the table's size. The column must be at least
    // that text width plus 24 pixels.
    QFont caption = logs->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    // The page areas of a 900-px and of a 700-px window.
    for (const int width : {730, 540}) {
        page.resize(width, 420);
        settingsPagesSettle();
        EXPECT_GE(logs->horizontalHeader()->sectionSize(5), QFontMetrics(caption).horizontalAdvance(badge) + 24)
            << width;
        // The sum of all column widths must fit the viewport. Together with the check above, this
        // means room for the badge has to come from other columns and not from scrolling sideways.
        EXPECT_LE(logs->horizontalHeader()->length(), logs->viewport()->width())
            << width << ": no column pushed out of view";
    }
}

// Seven files make three models: Extra 300 has two logs and a setup, Cub a log and a setup, Zlin
// two logs. Names come from the file names, so 002_Cub.ispm and the Cub log count as one model.
TEST(ProgramSettingsViewTest, CountsStarsRescanAndFileTabs)
{
    settingsLibraryPut("Transmitters/AB12/Telemetry/Extra 300 2024-05-01 14-03-22.tlm", QByteArray(2500, 'x'));
    settingsLibraryPut("Transmitters/AB12/Telemetry/Extra 300 2024-05-02 10-00-00.tlm");
    settingsLibraryPut("Transmitters/AB12/Setups/001_Extra 300_v20240501-140322.ispm");
    settingsLibraryPut("UserImports/Setups/002_Cub.ispm");
    settingsLibraryPut("UserImports/Telemetry/Cub 2024-06-01 09-00-00.tlm");
    settingsLibraryPut("UserImports/Telemetry/Zlin 2024-04-01 09-00-00.tlm");
    settingsLibraryPut("UserImports/Telemetry/Zlin 2024-04-02 09-00-00.tlm");
    ModelLibraryManager library;
    library.loadFavorites();
    settingsLibraryScan(library);
    ASSERT_EQ(library.models().size(), 3);
    // Starred before the page is built, so its first counts line must already show one favourite.
    library.toggleFavorite(QStringLiteral("Zlin"));

    TelemetryViewModel viewModel;
    ProgramSettingsView page(viewModel, library);
    page.resize(900, 420);
    page.show();
    settingsPagesSettle();
    EXPECT_EQ(page.countsLabel()->text(), QStringLiteral("3 model(s), 7 file(s), 1 favorite(s)"));
    EXPECT_TRUE(page.countsLabel()->isVisible());
    settingsPagesScreenshot(page, QStringLiteral("settings-library-models.png"));

    // A star toggles the favourite, stored as a sorted list.
    QTableView* models = page.table(LibrarySettingsTab::models);
    // The row is looked up by name, so the test does not depend on how the models are sorted. The
    // -1 makes the assertion below stop the test if Cub is absent.
    int cubRow = -1;
    for (int row = 0; row < models->model()->rowCount(); ++row) {
        if (models->model()->index(row, 1).data().toString() == QStringLiteral("Cub")) cubRow = row;
    }
    ASSERT_GE(cubRow, 0);
    // visualRect() answers in viewport coordinates, which is why the click goes to the viewport
    // and not to the table.
    const QRect star = models->visualRect(models->model()->index(cubRow, LibraryModelsTableModel::favorite));
    settingsPagesClick(models->viewport(), star.center());
    EXPECT_EQ(QSettings().value(QStringLiteral("modelLibraryFavorites")).toStringList(),
              (QStringList{"Cub", "Zlin"}));
    EXPECT_EQ(models->model()->index(cubRow, 0).data(librarySymbolRole).toString(), QStringLiteral("star.fill"));
    EXPECT_EQ(page.countsLabel()->text(), QStringLiteral("3 model(s), 7 file(s), 2 favorite(s)"));
    // Uses the same spot again, which works because starring leaves Cub in its row. The second
    // click takes the favourite back, and Zlin is left alone in the stored list.
    settingsPagesClick(models->viewport(), star.center());
    EXPECT_EQ(QSettings().value(QStringLiteral("modelLibraryFavorites")).toStringList(), QStringList{"Zlin"});

    // Rescan is disabled while a scan runs.
    EXPECT_TRUE(page.rescanButton()->isEnabled());
    QEventLoop loop;
    // Connected before the click, as the scan reports its end through the event loop. The disabled
    // state is checked between the click and exec(), while the scan is still marked as running.
    QObject::connect(&library, &ModelLibraryManager::scanFinished, &loop, &QEventLoop::quit);
    testing::internal::CaptureStdout();
    page.rescanButton()->click();
    EXPECT_TRUE(library.isScanning());
    EXPECT_FALSE(page.rescanButton()->isEnabled());
    loop.exec();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(page.rescanButton()->isEnabled());

    page.tabButton(LibrarySettingsTab::telemetryFiles)->click();
    QTableView* logs = page.table(LibrarySettingsTab::telemetryFiles);
    ASSERT_TRUE(logs->isVisible());
    ASSERT_EQ(logs->model()->rowCount(), 5);
    // The logs were created in another order, so the sorting follows the dates in their names: Cub
    // of June first, the Extra 300 logs of May next and Zlin of 1 April last, in row 4.
    EXPECT_EQ(logs->model()->index(0, 2).data().toString(), QStringLiteral("Cub 2024-06-01 09-00-00.tlm"))
        << "newest first";
    EXPECT_EQ(logs->model()->index(4, 2).data().toString(), QStringLiteral("Zlin 2024-04-01 09-00-00.tlm"));
    EXPECT_EQ(logs->model()->index(0, 5).data().toString(), QStringLiteral("Imported"));
    settingsPagesScreenshot(page, QStringLiteral("settings-library-telemetry.png"));

    page.tabButton(LibrarySettingsTab::modelFiles)->click();
    QTableView* setups = page.table(LibrarySettingsTab::modelFiles);
    ASSERT_EQ(setups->model()->rowCount(), 2);
    QStringList badges;
    for (int row = 0; row < 2; ++row) badges << setups->model()->index(row, 5).data().toString();
    // Sorted because the test makes no claim about the row order of setups. Files below
    // UserImports show "Imported", those below Transmitters show "TX:" and the folder name.
    badges.sort();
    EXPECT_EQ(badges, (QStringList{"Imported", "TX:AB12"}));
    settingsPagesScreenshot(page, QStringLiteral("settings-library-setups.png"));
}

}  // namespace
}  // namespace veltrana::app

namespace veltrana::app {
namespace {

// Shows the pages inside the whole window instead of alone, mainly for the two screenshots. This
// block reopens the same unnamed namespace, so the helpers above are in reach. Events are run
// after each step so that the page is laid out before it is grabbed.
TEST(SettingsHostTest, LibraryAndLoggingInTheWindowScreenshots)
{
    apptest::RecordingApplicationServices services;
    MainWindow window(services, TelemetryOperations{});
    window.show();
    settingsPagesSettle();
    window.mainView().navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::program});
    settingsPagesSettle();
    EXPECT_NE(qobject_cast<ProgramSettingsView*>(
                  qobject_cast<SettingsPageView*>(window.mainView().currentPage())->page()),
              nullptr);
    settingsPagesScreenshot(window, QStringLiteral("main-window-settings-library.png"));
    window.mainView().navigation().navigate({.settingsPage = SettingsPage::logging});
    settingsPagesSettle();
    settingsPagesScreenshot(window, QStringLiteral("main-window-settings-logging.png"));
}

}  // namespace
}  // namespace veltrana::app
