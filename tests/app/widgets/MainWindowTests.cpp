/*
 * Drives a whole MainWindow through navigation, sidebar, menus, alerts, start-up and closing, and
 * checks what the user would see. The window gets its services and telemetry operations from the
 * fixture, which records what is asked of them. A test then changes the navigation or the view
 * model, or works a widget, and reads the result back from the widgets, the navigation selection
 * or the records. Some effects, the deletion of left pages among them, wait for the event loop, so
 * shellSettle() stands between such a change and the checks that rely on it.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "ConsolePage.hpp"
#include "ExportReportBar.hpp"
#include "GridPageView.hpp"
#include "MainPageView.hpp"
#include "MainView.hpp"
#include "SessionsTableView.hpp"
#include "SettingsPageView.hpp"
#include "MainWindow.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "OrderedRowsList.hpp"
#include "RatesExpoPage.hpp"
#include "ServoSettingsPage.hpp"
#include "ServosPage.hpp"
#include "SettingsPageView.hpp"
#include "ToolbarButtons.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/radio-setup/ServoRowConfig.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

using apptest::RecordingApplicationServices;

// Reads the texts from the list widget in row order, so comparing the result checks the entries,
// their order and the absence of extra rows in one go.
QStringList shellSidebarRows(const MainView& view)
{
    QStringList rows;
    for (int i = 0; i < view.sidebarList()->count(); ++i) rows << view.sidebarList()->item(i)->text();
    return rows;
}

// Searches one level deep, in the menus hung on the menu bar, and returns the first action whose
// whole text matches, trailing dots included. Each entry of the menu bar has to carry a menu, as
// its actions are read straight away. Null means no such action, so callers assert on the result
// before using it.
QAction* shellMenuAction(QMainWindow& window, const QString& text)
{
    for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text) return action;
        }
    }
    return nullptr;
}

// Yields an empty string when the page has neither label, so a comparison with an expected name
// fails instead of crashing.
QString shellPageName(const MainView& view)
{
    // A page not built yet names itself in the middle; a built one in its
    // status strip.
    const auto* title = view.currentPage()->findChild<QLabel*>(QStringLiteral("placeholderTitle"));
    if (!title) title = view.currentPage()->findChild<QLabel*>(QStringLiteral("pageTitle"));
    return title ? title->text() : QString();
}

// Brings the window to rest after a change. processEvents() does not delete objects waiting on
// deleteLater() when no event loop is running, as in a test body, so those deletions are delivered
// by hand. They come second, so that a deleteLater() called by a handler in the first step is
// carried out in the same call.
void shellSettle()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each test gets a fresh fixture, so the records start empty. The fixture also outlives the
// windows, which are local to the test bodies; that matters because the recording operations keep
// a pointer to it.
class MainWindowTest : public ::testing::Test {
protected:
    RecordingApplicationServices services;
    // Names of the recording operations that have run, oldest first. Tests clear it just before
    // the step they examine, so that earlier calls do not count.
    std::vector<QString> calls;

    // Replaces five operations with recorders and leaves the others as TelemetryOperations creates
    // them. A test may still overwrite one of the five before it builds its window, as the
    // start-up test does with the restore step.
    TelemetryOperations recordingOperations()
    {
        TelemetryOperations operations;
        // A lambda that makes lambdas: the outer one takes the name, the inner one is stored and
        // appends that name when run. The inner one keeps the bare character pointer, so the name
        // must be a string literal or something else that lives as long.
        auto record = [this](const char* name) { return [this, name] { calls.push_back(QString::fromLatin1(name)); }; };
        operations.restoreWorkingDirectory = record("restoreWorkingDirectory");
        operations.selectFile = record("selectFile");
        operations.saveGridSettings = record("saveGridSettings");
        operations.saveMapSettings = record("saveMapSettings");
        operations.saveOutputSettings = record("saveOutputSettings");
        return operations;
    }
};

TEST_F(MainWindowTest, OpensAt900By700AboveItsMinimumAndSavesAScreenshot)
{
    MainWindow window(services, recordingOperations());
    window.show();
    shellSettle();
    EXPECT_EQ(window.size(), QSize(900, 700));
    EXPECT_EQ(window.minimumSize(), QSize(700, 500));
    // No fixed largest size: a big screen may hold a big window.
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Veltrana \u2014 Home"));

    // A page asking for 800 × 600 (the console) leaves the limits alone and
    // the window can still be made as small as they allow.
    window.mainView().navigation().navigate({.page = NavigationPage::advanced});
    shellSettle();
    ASSERT_NE(window.mainView().currentPage()->findChild<ConsolePageView*>(), nullptr);
    EXPECT_EQ(window.minimumSize(), QSize(700, 500));
    // The hint is checked beside the explicit minimum because it comes from the contents: a page
    // that forced its own size on the layout would raise the hint while minimumSize() still said
    // 700 × 500.
    EXPECT_LE(window.minimumSizeHint().width(), 700);
    EXPECT_LE(window.minimumSizeHint().height(), 500);
    window.resize(700, 500);
    shellSettle();
    EXPECT_EQ(window.size(), QSize(700, 500));
    window.resize(2000, 1500);
    EXPECT_EQ(window.size(), QSize(2000, 1500));

    // Back to the opening size, so that the picture does not depend on the resizing above.
    window.resize(900, 700);
    shellSettle();
    const QString path = QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/main-window-console.png");
    // Saving a pixmap does not create missing folders, so the folder part of the path has to exist
    // first.
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(window.grab().save(path));
}

TEST_F(MainWindowTest, TelemetryGridShowsTheGridPageWhoseGearOpensGridSettings)
{
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    view.viewModel().log().setIsParsed(true);  // the grid is offered only for a parsed log
    view.navigation().navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::grid});
    shellSettle();
    ASSERT_EQ(view.navigation().selection().telemetryPage, TelemetryPage::grid);
    QWidget* page = view.currentPage();
    // findChild() looks below an object and not at the object itself, so both cases are asked for:
    // the page being the grid view, and the page wrapping one.
    ASSERT_TRUE(qobject_cast<GridPageView*>(page) || page->findChild<GridPageView*>());
    auto* gear = view.currentPage()->findChild<QToolButton*>(QStringLiteral("gridSettings"));
    ASSERT_NE(gear, nullptr);
    gear->click();
    shellSettle();
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::settings);
    EXPECT_EQ(view.navigation().selection().settingsPage, SettingsPage::grid);
    // The settings remember the section they were opened from, which is where their Back button
    // leads.
    EXPECT_EQ(view.navigation().selection().settingsReturnPage, NavigationPage::telemetry);
}

TEST_F(MainWindowTest, ALogOpenedFromAnywhereShowsTheTelemetryHomePage)
{
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    // The third starting point already lies in the telemetry section, on Names, so the test also
    // covers a log that has to change the page within a section.
    for (const NavigationChange& from :
         {NavigationChange{.page = NavigationPage::home}, NavigationChange{.page = NavigationPage::radioSetup},
          NavigationChange{.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::names}}) {
        view.navigation().navigate(from);
        shellSettle();
        view.viewModel().log().setSelectedFileURL(QStringLiteral("/logs/flight.TLM"));
        shellSettle();
        EXPECT_EQ(view.navigation().selection().page, NavigationPage::telemetry);
        EXPECT_EQ(view.navigation().selection().telemetryPage, TelemetryPage::home);
        // Takes the file away again, so that the next round once more goes from no log to a log
        // although the path is the same.
        view.viewModel().log().setSelectedFileURL(std::nullopt);
        shellSettle();
    }
    // Closing the log leaves the pilot where they are.
    view.navigation().navigate({.page = NavigationPage::radioSetup});
    view.viewModel().log().setSelectedFileURL(std::nullopt);
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::radioSetup);
}

// The green "Saved …" of one log never stands over the next log's pages.
TEST_F(MainWindowTest, AnExportsReportLeavesWithItsLog)
{
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    // isVisible() is true only for a widget whose parents are shown too, so without this the bar
    // would count as invisible throughout.
    window.show();
    TelemetryLog& log = view.viewModel().log();
    TelemetryExports& exports = view.viewModel().exports();
    log.setSelectedFileURL(QStringLiteral("/logs/day1/POST_429.TLM"));
    shellSettle();
    // The number returned here identifies the export when it reports. It lets a report that
    // arrives late be matched with the export, and so with the log, it belongs to.
    const quint64 first = exports.beginExport();
    exports.reportExport(first, ExportReport::written(QStringLiteral("/logs/day1/POST_429_session2.gpx")));
    shellSettle();
    EXPECT_TRUE(view.exportReportBar()->isVisible());

    // An export of the first log still running when the second opens says
    // nothing over the second's pages either.
    const quint64 running = exports.beginExport();
    // The file name is the same as before and only the folder differs, so a comparison of bare
    // names would miss this change of log.
    log.setSelectedFileURL(QStringLiteral("/logs/day2/POST_429.TLM"));
    shellSettle();
    EXPECT_FALSE(view.exportReportBar()->isVisible());
    exports.reportExport(running, ExportReport::written(QStringLiteral("/logs/day1/POST_429_session3.gpx")));
    shellSettle();
    EXPECT_FALSE(view.exportReportBar()->isVisible());
    // Being hidden is not enough: the late report must not be kept by the bar either.
    EXPECT_EQ(view.exportReportBar()->report(), std::nullopt);

    const quint64 second = exports.beginExport();
    exports.reportExport(second, ExportReport::written(QStringLiteral("/logs/day2/POST_429_session1.gpx")));
    shellSettle();
    EXPECT_TRUE(view.exportReportBar()->isVisible());
    // The bar has to clear when the log is closed with no other log following, not just when one
    // replaces another.
    log.closeFile();
    shellSettle();
    EXPECT_FALSE(view.exportReportBar()->isVisible());
}

TEST_F(MainWindowTest, SidebarListsSectionsThenEachSectionsPages)
{
    // Declared ahead of the window so that they are destroyed after it, since the log is handed
    // plain pointers to them.
    const apptest::SessionDataFakeSession first(1), second(2);
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    EXPECT_EQ(shellSidebarRows(view),
              (QStringList{"Home", "Telemetry", "File Transfer", "Spektrum Setup", "Advanced"}));
    EXPECT_EQ(view.sidebarList()->currentRow(), 0);
    // Asks isHidden() because this window is never shown: isVisible() would be false for each
    // widget in it, hidden on purpose or not.
    EXPECT_TRUE(view.sidebarTitle()->isHidden());

    view.sidebarList()->setCurrentRow(1);  // Telemetry, as a click would
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::telemetry);
    EXPECT_EQ(view.sidebarTitle()->text(), QStringLiteral("Telemetry"));
    EXPECT_EQ(shellSidebarRows(view), (QStringList{"Telemetry", "Data Summary", "Names"}));
    EXPECT_EQ(view.backButton()->text(), QStringLiteral("Home"));

    // A parsed file with GPS in one session brings Grid, Graph and Map.
    view.viewModel().log().setSessions({&first, &second});
    view.viewModel().log().setSessionGPSValidity({{1, false}, {2, true}});
    view.viewModel().log().setIsParsed(true);
    EXPECT_EQ(shellSidebarRows(view), (QStringList{"Telemetry", "Grid", "Graph", "Map", "Data Summary", "Names"}));
    // Row 1 is Grid now. The same row was Data Summary before the file was parsed, so the index
    // has to be read against the rebuilt list.
    view.sidebarList()->setCurrentRow(1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Veltrana \u2014 Telemetry Grid"));
    EXPECT_EQ(view.backButton()->text(), QStringLiteral("Telemetry"));

    view.navigation().navigate({.page = NavigationPage::radioSetup});
    EXPECT_EQ(view.sidebarTitle()->text(), QStringLiteral("Spektrum Setup"));
    EXPECT_EQ(shellSidebarRows(view),
              (QStringList{"Home", "Audio", "Timers", "Channels", "Mixes", "Rates & Expo"}));
    view.navigation().navigate({.page = NavigationPage::fileTransfer});
    EXPECT_EQ(shellSidebarRows(view), QStringList{"TX Access"});
    view.navigation().navigate({.page = NavigationPage::advanced});
    EXPECT_EQ(shellSidebarRows(view), QStringList{"Console"});

    view.navigation().navigate({.page = NavigationPage::settings});
    EXPECT_EQ(view.sidebarTitle()->text(), QStringLiteral("Settings"));
    // Ten rows as long as no FrSky columns are known; the FrSky row is added when they arrive,
    // without any navigation in between.
    EXPECT_EQ(shellSidebarRows(view).size(), 10);
    EXPECT_FALSE(shellSidebarRows(view).contains(QStringLiteral("FrSky")));
    view.viewModel().pageSettings().setFrSkyAllColumns({QStringLiteral("Date"), QStringLiteral("Time")});
    EXPECT_EQ(shellSidebarRows(view).at(3), QStringLiteral("FrSky"));
    EXPECT_EQ(view.backButton()->text(), QStringLiteral("Back"));
    EXPECT_EQ(view.backButton()->toolTip(), QStringLiteral("Back to Back"));
}

TEST_F(MainWindowTest, EveryRouteSwitchBuildsThePageAfresh)
{
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    EXPECT_EQ(view.currentPage()->objectName(), QStringLiteral("mainHomePage"));
    // A QPointer turns null when its object is destroyed, which proves the deletion. Comparing
    // addresses would not, because a new page may be allocated where the old one stood.
    QPointer<QWidget> first = view.currentPage();

    view.navigation().navigate({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::mixes});
    EXPECT_EQ(shellPageName(view), QStringLiteral("Mixes"));
    QPointer<QWidget> mixes = view.currentPage();
    view.navigation().navigate({.page = NavigationPage::home});
    // Names the section but no page within it, so the choice of Mixes made earlier has to come
    // from the navigation state.
    view.navigation().navigate({.page = NavigationPage::radioSetup});
    shellSettle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(mixes.isNull()) << "a page left and entered again is a new page";
    EXPECT_EQ(shellPageName(view), QStringLiteral("Mixes")) << "the section keeps its page selection";

    // Back climbs one level at a time: from Mixes to the section's home page, then from there to
    // the application's home, where the button has nowhere left to lead and hides.
    view.backButton()->click();
    EXPECT_EQ(view.currentPage()->objectName(), QStringLiteral("radioSetupHomePage"));
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::radioSetup);
    view.backButton()->click();
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::home);
    EXPECT_TRUE(view.backButton()->isHidden());
}

// A page left is deleted at the next turn of the loop; a window closed
// before that turn must take it along, since the page reads the window's view
// model. The sessions table of a log longer than one slice of rows still has
// its column fitting queued then, which would read the closed log's sessions.
TEST_F(MainWindowTest, APageLeftJustBeforeTheWindowClosesGoesWithTheWindow)
{
    // Owns the sessions, while `shown` holds the plain pointers the log takes. Both stand outside
    // the block below, so they outlive the window that reads them.
    std::vector<std::unique_ptr<apptest::SessionDataFakeSession>> sessions;
    std::vector<const TelemetrySessionProtocol*> shown;
    for (int number = 1; number <= 60; ++number) {
        sessions.push_back(std::make_unique<apptest::SessionDataFakeSession>(number));
        shown.push_back(sessions.back().get());
    }
    QPointer<QWidget> left;
    QPointer<SessionsTableView> table;
    {
        // Lives in a block of its own so that it is destroyed at the closing brace, with no turn
        // of the event loop in between.
        MainWindow window(services, recordingOperations());
        MainView& view = window.mainView();
        view.viewModel().log().setSessions(shown);
        view.viewModel().log().setIsParsed(true);
        view.navigation().navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::home});
        auto* home = qobject_cast<MainPageView*>(view.currentPage());
        ASSERT_NE(home, nullptr);
        left = home;
        table = home->sessionsTable();
        // Leaves the home page with its deletion still pending. Settling here would delete the
        // page at once and the case under test would never arise.
        view.navigation().navigate({.page = NavigationPage::advanced});
        ASSERT_NE(view.currentPage(), left.data());
        EXPECT_FALSE(left.isNull()) << "a page left goes at the next turn of the loop, not at once";
    }
    // Checked before the loop turns again, so the page can have gone only through the window's own
    // destruction and not through its pending deletion.
    EXPECT_TRUE(left.isNull()) << "the page left outlived the window and its view model";
    EXPECT_TRUE(table.isNull());
    // Nothing of the closed window may run now.
    shellSettle();
}

TEST_F(MainWindowTest, TheChannelsGearLeadsToTheChannelsSettingsOfTheSameRowConfiguration)
{
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    view.navigation().navigate({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::channels});
    auto* channels = qobject_cast<ServosPage*>(view.currentPage());
    ASSERT_NE(channels, nullptr);
    channels->gearButton()->click();
    shellSettle();
    // Settings pages sit inside a host: the current page is the host, and the page to examine is
    // what it holds.
    auto* host = qobject_cast<SettingsPageView*>(view.currentPage());
    ASSERT_NE(host, nullptr);
    auto* settings = qobject_cast<ServoSettingsPage*>(host->page());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(view.sidebarTitle()->text(), QStringLiteral("Settings"));
    QTreeWidgetItem* enabled = settings->rowsList()->enabledSection();
    ASSERT_NE(enabled, nullptr);
    enabled->child(0)->setCheckState(0, Qt::Unchecked);
    QApplication::processEvents();
    // Read from the view's own configuration, so an edit kept in a private copy of the settings
    // page would fail here.
    EXPECT_FALSE(view.servoRowConfig().rows().front().enabled);
    view.backButton()->click();
    shellSettle();
    EXPECT_NE(qobject_cast<ServosPage*>(view.currentPage()), nullptr);
    // Sets the page and not the section. Back has just returned to the radio setup, so the rates
    // page opens there.
    view.navigation().navigate({.radioSetupPage = RadioSetupPage::rates});
    EXPECT_NE(qobject_cast<RatesExpoPage*>(view.currentPage()), nullptr);
}

TEST_F(MainWindowTest, AClickedSidebarRowLeavesTheNewSectionsOwnPageHighlighted)
{
    MainWindow window(services, recordingOperations());
    window.resize(900, 700);
    window.show();
    MainView& view = window.mainView();
    // With GPS and a parsed log the telemetry list has Grid in row 1, the row that is about to be
    // clicked in the home list.
    view.viewModel().log().setSessionGPSValidity({{1, true}});
    view.viewModel().log().setIsParsed(true);
    QListWidget* list = view.sidebarList();
    // Sends a real press and release to the viewport, where an item view takes its mouse input.
    // Unlike setCurrentRow(), a press goes on with the list's own selection handling after the
    // current row has changed. By then the rows may be those of the new section, and the row under
    // the pointer could end up selected.
    auto click = [&](int row) {
        // visualItemRect() already answers in viewport coordinates, so the point fits the events
        // without conversion.
        const QPointF at = list->visualItemRect(list->item(row)).center();
        const QPointF global = list->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {});
        QApplication::sendEvent(list->viewport(), &release);
        shellSettle();
    };
    // Reads the selection and not the current row: Qt keeps the two apart, and it is the selection
    // that is drawn highlighted.
    auto highlighted = [&] {
        QStringList texts;
        for (QListWidgetItem* item : list->selectedItems()) texts << item->text();
        return texts;
    };
    // Home → Telemetry (row 1): the telemetry list's row 1 is Grid, but
    // Telemetry Home is what shows.
    click(1);
    ASSERT_EQ(view.navigation().selection().page, NavigationPage::telemetry);
    EXPECT_EQ(highlighted(), QStringList{"Telemetry"});
    EXPECT_EQ(list->currentRow(), 0);
    // Home → Spektrum Setup (row 3): not Channels.
    view.navigation().navigate({.page = NavigationPage::home});
    shellSettle();
    // Row 3 of the section that opens is Channels, after Home, Audio and Timers, so a highlight
    // left at the clicked index would land there.
    click(3);
    ASSERT_EQ(view.navigation().selection().page, NavigationPage::radioSetup);
    EXPECT_EQ(highlighted(), QStringList{"Home"});
    // Home → File Transfer (row 2): its one row is highlighted.
    view.navigation().navigate({.page = NavigationPage::home});
    shellSettle();
    // The new list has a single row, so the clicked index 2 no longer exists in it.
    click(2);
    ASSERT_EQ(view.navigation().selection().page, NavigationPage::fileTransfer);
    EXPECT_EQ(highlighted(), QStringList{"TX Access"});
}

TEST_F(MainWindowTest, LeavingASettingsPageSavesItWithoutAWordToThePilot)
{
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    view.navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::grid,
                                .settingsReturnPage = NavigationPage::fileTransfer});
    // Drops what opening the window and the grid settings may have recorded, so that the next
    // comparison sees the save on leaving and nothing else.
    calls.clear();
    view.viewModel().consoleLogger()->clear();
    view.sidebarList()->setCurrentRow(2);  // Map
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("saveGridSettings")});
    EXPECT_EQ(shellPageName(view), QStringLiteral("Map Settings"));
    calls.clear();
    view.backButton()->click();
    // Leaving by Back saves twice, while the switch from Grid to Map above saved once. The whole
    // list is compared, so a change in that number shows up here.
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("saveMapSettings"), QStringLiteral("saveMapSettings")}));
    // Back goes to the return page given when the settings were opened, not to the Grid settings
    // visited before Map.
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::fileTransfer);
    // The page's save is a developer's line: under the bundled routing the
    // console hears nothing of it.
    EXPECT_FALSE(view.viewModel().consoleLogger()->output().contains(QStringLiteral("saveSettingsForPage")));
}

TEST_F(MainWindowTest, MenuCommandsPostTheThreeNotifications)
{
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    window.show();
    shellSettle();
    // Showing the window ran the start-up, which calls restoreWorkingDirectory, so that entry is
    // removed first.
    calls.clear();

    QAction* open = shellMenuAction(window, QStringLiteral("Open Telemetry File..."));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    // Moves away from the home page to show that the command does not depend on the page in view.
    view.navigation().navigate({.page = NavigationPage::radioSetup});
    open->trigger();
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("selectFile")});

    QAction* clear = shellMenuAction(window, QStringLiteral("Clear Console"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    view.viewModel().consoleLogger()->log(QStringLiteral("something"), LogCategory::info);
    clear->trigger();  // the console page is not shown
    // A null QString equals an empty one in Qt, so this asks for a console without any text.
    EXPECT_EQ(view.viewModel().consoleLogger()->output(), QString());

    QAction* formats = shellMenuAction(window, QStringLiteral("Supported File Formats..."));
    ASSERT_NE(formats, nullptr);
    formats->trigger();
    formats->trigger();
    const auto alerts = services.callsOf(RecordingApplicationServices::CallKind::alert);
    ASSERT_EQ(alerts.size(), 2u) << "OK dismisses the alert, and the item shows it again";
    EXPECT_EQ(alerts[0].alert.message, QStringLiteral("Supported File Formats"));
    EXPECT_EQ(alerts[0].alert.informativeText, supportedFormatsMessage());
    EXPECT_TRUE(supportedFormatsMessage().startsWith(
        QStringLiteral("Veltrana supports the following telemetry file formats:\n\n\u2022 TLM")));
    // The flag is down again after both alerts. If it stayed up, asking a second time would change
    // nothing and could show nothing.
    EXPECT_FALSE(view.showAboutFormatsAlert());
}

TEST_F(MainWindowTest, ErrorAlertClearsTheMessageAndTheModelChoiceWithoutAFile)
{
    MainWindow window(services, recordingOperations());
    MainView& view = window.mainView();
    view.navigation().setSelectedModelName(QStringLiteral("Extra 300"));
    view.viewModel().setErrorMessage(QStringLiteral("The file could not be read"));
    shellSettle();
    auto alerts = services.callsOf(RecordingApplicationServices::CallKind::alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.message, QStringLiteral("Error"));
    EXPECT_EQ(alerts[0].alert.informativeText, QStringLiteral("The file could not be read"));
    EXPECT_FALSE(view.viewModel().errorMessage());
    // No file is open, so the choice of model goes together with the message.
    EXPECT_FALSE(view.navigation().selectedModelName());

    view.navigation().setSelectedModelName(QStringLiteral("Extra 300"));
    // This time a log is open before the error arrives, so the failure must leave the chosen model
    // alone.
    view.viewModel().log().setSelectedFileURL(QStringLiteral("/logs/extra.TLM"));
    view.viewModel().setErrorMessage(QStringLiteral("Export failed"));
    shellSettle();
    EXPECT_EQ(view.navigation().selectedModelName(), QStringLiteral("Extra 300"));
}

TEST_F(MainWindowTest, StartUpRestoresMigratesLoadsFavouritesThenScans)
{
    // Stored before the window exists, so that start-up finds a favourite to load.
    QSettings().setValue(QStringLiteral("modelLibraryFavorites"), QStringList{QStringLiteral("Extra 300")});
    auto operations = recordingOperations();
    // The restore step needs the window, but has to be passed to its constructor. It reads this
    // pointer instead, which is filled in right after construction and before show() sets off the
    // start-up.
    MainWindow* windowPointer = nullptr;
    std::vector<QString> order;
    // What each step finds tells which steps ran before it.
    operations.restoreWorkingDirectory = [&] {
        MainView& view = windowPointer->mainView();
        order.push_back(QStringLiteral("restore"));
        EXPECT_TRUE(view.libraryManager().favorites().isEmpty());
        EXPECT_FALSE(QSettings().contains(QStringLiteral("libraryMigrationV2Done")));
    };
    MainWindow window(services, operations);
    windowPointer = &window;
    MainView& view = window.mainView();
    QObject::connect(&view.libraryManager(), &ModelLibraryManager::favoritesChanged, [&] {
        order.push_back(QStringLiteral("favourites"));
        EXPECT_TRUE(QSettings().value(QStringLiteral("libraryMigrationV2Done")).toBool())
            << "migration runs before the favourites load";
    });
    bool scanned = false;
    QObject::connect(&view.libraryManager(), &ModelLibraryManager::isScanningChanged, [&] {
        // The signal reports both the start and the end of a scan; only the start is noted, so one
        // scan gives one entry.
        if (view.libraryManager().isScanning()) order.push_back(QStringLiteral("scan"));
    });
    QObject::connect(&view.libraryManager(), &ModelLibraryManager::scanFinished, [&] { scanned = true; });

    window.show();  // start-up runs when the view is first shown
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("restore"), QStringLiteral("favourites")}))
        << "the scan waits for the start-up steps to return";
    EXPECT_TRUE(view.libraryManager().favorites().contains(QStringLiteral("Extra 300")));
    // The scan runs on the thread pool: wait by the clock, not by rounds of
    // the event loop, which return at once on a busy machine.
    QElapsedTimer waited;
    waited.start();
    // Gives up after two minutes, so a scan that never finishes fails the test instead of hanging
    // it. processEvents() returns at once when nothing is waiting, and the short sleep keeps the
    // loop from using a whole core meanwhile.
    while (!scanned && waited.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    EXPECT_TRUE(scanned);
    EXPECT_EQ(order.back(), QStringLiteral("scan"));

    // Shown again: nothing runs twice.
    window.hide();
    window.show();
    EXPECT_EQ(std::count(order.begin(), order.end(), QStringLiteral("restore")), 1);
}

}  // namespace
}  // namespace veltrana::app
