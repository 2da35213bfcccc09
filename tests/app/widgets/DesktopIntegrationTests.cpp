// The window as a Linux desktop program: the command line, opening files
// given to it (arguments, drops, Open Recent), the remembered window, Help
// and About.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <fstream>
#include <string_view>

#include "CommandLine.hpp"
#include "MainView.hpp"
#include "MainWindow.hpp"
#include "WidgetApplicationServices.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/RecentDocuments.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticLog.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "support/ModalAnswer.hpp"

namespace veltrana::app {
namespace {

using apptest::RecordingApplicationServices;
using DesktopCallKind = RecordingApplicationServices::CallKind;

// Runs what is queued, then the deferred deletes on their own, because processEvents() does not
// handle those when no event loop is running. The null receiver stands for all objects.
void desktopSettle()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Keeps the event loop turning until the log's read ends or a minute has passed. A read that has
// not begun looks the same as one that has ended, so call this only after the read was started.
// Running out of time is a non-fatal failure, and the caller goes on to its own checks.
void waitForDesktopRead(TelemetryViewModel& model)
{
    QDeadlineTimer deadline(60000);
    while (model.log().isReadRunning() && !deadline.hasExpired()) QApplication::processEvents();
    EXPECT_FALSE(model.log().isReadRunning()) << "the read took over a minute";
    desktopSettle();
}

// Writes a log with one synthetic session and hands the path back, so that a call can stand
// wherever the path is needed.
QString writeDesktopLog(const QString& path)
{
    synth::writeTLM(path.toStdString(), {synth::simpleSession("Cub", 1000, 30)});
    return path;
}

QString writeDesktopSetup(const QString& path)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned.
    std::ofstream(path.toStdString()) << apptest::ispmFixtureText(apptest::ispmFixtureJson(apptest::ISPMFixture::full));
    return path;
}

// Finds a menu by title, first among those of the menu bar, then one level down for submenus such
// as Open Recent. Mnemonic marks are stripped from a copy of the text in the first pass only, so a
// submenu's title must match exactly as it stands. The first match wins, and null means there is
// none.
QMenu* desktopMenu(QMainWindow& window, const QString& title)
{
    for (QAction* action : window.menuBar()->actions()) {
        if (action->menu() && action->text().remove(QLatin1Char('&')) == title) return action->menu();
    }
    for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (action->menu() && action->text() == title) return action->menu();
        }
    }
    return nullptr;
}

// Separators are left out, so a position in this list can differ from the position in the menu's
// actions().
QStringList desktopMenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    return texts;
}

// ---- The command line ----

struct ProgramRun {
    // Stays -1 when the program could not be started, ran out of time or crashed, so 0 can only
    // mean that it ended normally.
    int exitCode = -1;
    QString output;
    QString errorOutput;
    QStringList homeEntries;
};

// Runs the program with an empty HOME of its own, no display and no
// settings folders named, as a first start on a new account would.
ProgramRun runDesktopProgram(const QStringList& arguments)
{
    QTemporaryDir home;
    // Starts out empty and replaces the environment the program would inherit, so the variables
    // inserted here are all it gets from the test.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELTRANA_APP_PATH), arguments);
    ProgramRun run;
    // A program that opens a window instead of ending would run on, so it is stopped after half a
    // minute. The result then keeps its defaults: -1, no output and no entries.
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone before its QProcess and its home folder are
        // destroyed.
        process.waitForFinished();
        return run;
    }
    // The exit code of a crashed process means nothing, so it is replaced by -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    // Hidden entries and subfolders are included because settings usually land in dot folders. The
    // list has to be taken here, since the temporary home is deleted on return.
    QDirIterator entries(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) run.homeEntries << entries.next();
    return run;
}

TEST(DesktopCommandLine, HelpAndVersionPrintAndEndBeforeAnythingIsMade)
{
    struct Case {
        QStringList arguments;
        QString printed;
    };
    // The printed text is a part to look for, not the whole output. The last two cases are about
    // precedence: --help is answered although a file is named, and --version is answered with
    // status 0 although --bogus alone would be a usage error.
    const std::vector<Case> cases{
        {{QStringLiteral("--help")}, QStringLiteral("Usage: veltrana [options] [files...]")},
        {{QStringLiteral("--help-all")}, QStringLiteral("Usage: veltrana")},
        {{QStringLiteral("-h")}, QStringLiteral("[files...]")},
        {{QStringLiteral("--version")}, QStringLiteral("Veltrana " VELTRANA_VERSION "\n")},
        {{QStringLiteral("some.TLM"), QStringLiteral("--help")}, QStringLiteral("Logs (.tlm, .csv, .tlmx)")},
        {{QStringLiteral("--bogus"), QStringLiteral("--version")}, QStringLiteral("Veltrana " VELTRANA_VERSION)},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runDesktopProgram(c.arguments);
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.errorOutput.toStdString();
        EXPECT_TRUE(run.output.contains(c.printed)) << what << "\n" << run.output.toStdString();
        // A folder that was made and left empty would be listed too.
        EXPECT_EQ(run.homeEntries, QStringList()) << what << ": the home folder was touched";
    }
}

TEST(DesktopCommandLine, FilesAreKeptAndQtsOwnOptionsLeftForTheApplication)
{
    const QStringList program{QStringLiteral("veltrana")};
    // The second argument says whether the toolkit's options have already been taken out of the
    // line. Files come back in the order and spelling they were given.
    CommandLineRequest request = parseCommandLine(program + QStringList{QStringLiteral("a.TLM"), QStringLiteral("b.ispm")},
                                                  true);
    EXPECT_FALSE(request.exitNow);
    EXPECT_EQ(request.files, (QStringList{QStringLiteral("a.TLM"), QStringLiteral("b.ispm")}));

    // Before the application object has taken out -platform, the line is not judged.
    request = parseCommandLine(program + QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")}, false);
    EXPECT_FALSE(request.exitNow);

    // With the toolkit's options gone, an unknown option can only be a mistake, so the same kind
    // of input that passed above now ends the program with status 2.
    request = parseCommandLine(program + QStringList{QStringLiteral("--bogus")}, true);
    EXPECT_TRUE(request.exitNow);
    EXPECT_EQ(request.exitCode, 2);
    EXPECT_TRUE(request.errorOutput.contains(QStringLiteral("bogus"))) << request.errorOutput.toStdString();
}

// The toolkit's own options are let through to it, with their values; all
// else is the program's to judge.
TEST(DesktopCommandLine, ToolkitOptionsAreTakenOutBeforeTheLineIsJudged)
{
    const QString p = QStringLiteral("veltrana");
    struct Case {
        QStringList arguments;
        QStringList left;
    };
    // A separate value goes with its option: "-platform offscreen a.TLM" leaves a.TLM.
    // "-style=fusion" carries its value inside, and "-reverse" takes none, so b.ispm after it is
    // kept. "-reverse=1" gives a value to an option that has none and is therefore left for the
    // program to judge, as is --bogus. After "--" nothing counts as an option, so "-platform"
    // stays there as a plain argument.
    const std::vector<Case> cases{
        {{p, "-platform", "offscreen", "a.TLM"}, {p, "a.TLM"}},
        {{p, "--platform", "xcb"}, {p}},
        {{p, "-style=fusion", "-reverse", "b.ispm"}, {p, "b.ispm"}},
        {{p, "-geometry", "800x600+0+0", "--bogus"}, {p, "--bogus"}},
        {{p, "-reverse=1"}, {p, "-reverse=1"}},
        {{p, "--", "-platform"}, {p, "--", "-platform"}},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutToolkitOptions(c.arguments), c.left) << c.arguments.join(' ').toStdString();
}

// Any option but --help and --version that the program does not know ends
// it with the usage error and status 2 before a window or display is asked
// for: without a display as well as with one.
TEST(DesktopCommandLine, AnUnknownOptionIsAUsageErrorWithOrWithoutADisplay)
{
    for (const bool display : {false, true}) {
        QTemporaryDir home;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        // The offscreen platform needs no display server, so this pass works on a machine without
        // a screen.
        if (display) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // In the second list -platform and its value belong to the toolkit, so -x is the option
        // refused, and naming a file as well does not change that.
        for (const QStringList& arguments : {QStringList{QStringLiteral("--bogus")},
                                             QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                         QStringLiteral("-x"), QStringLiteral("a.TLM")}}) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(VELTRANA_APP_PATH), arguments);
            ASSERT_TRUE(process.waitForFinished(30000));
            const std::string what = arguments.join(' ').toStdString() + (display ? " (display)" : " (no display)");
            // How the process ended is checked apart from its code, because a crash could leave
            // any number there.
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what;
            EXPECT_EQ(process.exitCode(), 2) << what;
            const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
            EXPECT_TRUE(errors.contains(QStringLiteral("Unknown option"))) << what << "\n" << errors.toStdString();
            EXPECT_TRUE(errors.contains(QStringLiteral("veltrana --help"))) << what;
        }
        // Checked after both argument lists, which share this home folder. Hidden entries are
        // counted, since a settings folder would be one.
        EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << "nothing made in the home folder";
    }
}

// ---- Opening files given to the window ----

class DesktopWindowTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so each one starts with an empty folder
    // that is deleted with it.
    QTemporaryDir dir;
    // Records alerts and files to open instead of showing them, so that no test waits for an
    // answer; callsOf() gives them back by kind. It outlives the windows, which are locals of the
    // test bodies. The tests that need real message boxes use WidgetApplicationServices instead.
    RecordingApplicationServices services;

    // Only builds the path and creates nothing, so it also serves to name files that are meant to
    // be missing.
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(DesktopWindowTest, ALogNamedAtStartOpensOnTelemetryHomeAndJoinsOpenRecent)
{
    const QString log = writeDesktopLog(file(QStringLiteral("POST_429.TLM")));
    MainWindow window(services);
    MainView& view = window.mainView();
    window.show();
    desktopSettle();
    window.openDocuments({log});
    // Checked before the wait below, so the move to Telemetry must not depend on the read having
    // ended.
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::telemetry);
    EXPECT_EQ(view.navigation().selection().telemetryPage, TelemetryPage::home);
    waitForDesktopRead(view.viewModel());
    EXPECT_TRUE(view.viewModel().log().isParsed());
    EXPECT_EQ(view.viewModel().log().selectedFileURL(), std::optional<QString>(log));
    // An exact match, so the stored list has to be empty when the test starts; older paths would
    // show up here.
    EXPECT_EQ(view.recentDocuments().paths(), QStringList{log});
    EXPECT_TRUE(services.callsOf(DesktopCallKind::alert).empty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Veltrana \u2014 Telemetry"));

    QMenu* exportMenu = desktopMenu(window, QStringLiteral("Export Selected Session"));
    ASSERT_NE(exportMenu, nullptr);
    // Looked at after the read, when there is a parsed session to export.
    EXPECT_TRUE(exportMenu->isEnabled());
    EXPECT_EQ(desktopMenuTexts(exportMenu), (QStringList{QStringLiteral("GPX"), QStringLiteral("KML"),
                                                         QStringLiteral("TLMX"), QStringLiteral("CSV"),
                                                         QStringLiteral("Grid CSV...")}));
}

TEST_F(DesktopWindowTest, ASetupOpensOnRadioSetupHomeAndAnUnreadablePathIsNamedInAnAlert)
{
    const QString setup = writeDesktopSetup(file(QStringLiteral("Cub.ispm")));
    const QString missing = file(QStringLiteral("gone.TLM"));
    const QString missingSetup = file(QStringLiteral("gone.ispm"));
    MainWindow window(services);
    MainView& view = window.mainView();
    window.show();
    desktopSettle();

    // The two missing files are of different kinds, a log and a setup, and each has to raise an
    // alert of its own that names the full path.
    window.openDocuments({missing});
    desktopSettle();
    window.openDocuments({missingSetup});
    desktopSettle();
    const auto alerts = services.callsOf(DesktopCallKind::alert);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_TRUE(alerts[0].alert.informativeText.contains(missing)) << alerts[0].alert.informativeText.toStdString();
    EXPECT_TRUE(alerts[1].alert.informativeText.contains(missingSetup));
    // A failed open leaves the window on the page it was showing.
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::home);

    window.openDocuments({setup});
    desktopSettle();
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::radioSetup);
    EXPECT_EQ(view.navigation().selection().radioSetupPage, RadioSetupPage::home);
    ASSERT_NE(view.ispmManager().document(), nullptr);
    EXPECT_EQ(view.ispmManager().document()->sourceURL(), QUrl::fromLocalFile(setup));
    // Neither missing file may join the list; only a file that did open does.
    EXPECT_EQ(view.recentDocuments().paths(), QStringList{setup});
}

TEST_F(DesktopWindowTest, ALogDroppedOnTheWindowOpensAndOtherDropsAreRefused)
{
    const QString log = writeDesktopLog(file(QStringLiteral("dropped.TLM")));
    const QString other = file(QStringLiteral("notes.txt"));
    // Creates the file, so the refusal below is due to its kind and not to its being missing.
    QFile(other).open(QIODevice::WriteOnly);
    MainWindow window(services);
    window.show();
    desktopSettle();

    // Builds the drag that enters the window and tells whether it was accepted. The event only
    // points to the mime data, which therefore has to live until sendEvent() returns.
    const auto dragEnter = [&window](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        return enter.isAccepted();
    };
    // Each refusal has a single cause: the wrong kind of file, then two files although either
    // alone would be accepted, then an address that is not a local file although its name ends in
    // .TLM.
    EXPECT_FALSE(dragEnter({QUrl::fromLocalFile(other)}));
    EXPECT_FALSE(dragEnter({QUrl::fromLocalFile(log), QUrl::fromLocalFile(log)})) << "one file at a time";
    EXPECT_FALSE(dragEnter({QUrl(QStringLiteral("https://example.org/a.TLM"))}));
    EXPECT_TRUE(dragEnter({QUrl::fromLocalFile(log)}));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(log)});
    // The drop is an event of its own with its own data, so the window has to accept it again and
    // not rely on the earlier drag.
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    desktopSettle();
    MainView& view = window.mainView();
    EXPECT_EQ(view.navigation().selection().page, NavigationPage::telemetry);
    waitForDesktopRead(view.viewModel());
    EXPECT_EQ(view.viewModel().log().selectedFileURL(), std::optional<QString>(log));
    EXPECT_TRUE(view.viewModel().log().isParsed());
}

TEST_F(DesktopWindowTest, OpenRecentListsNewestFirstDropsAMissingFileWhenChosenAndClears)
{
    const QString first = writeDesktopLog(file(QStringLiteral("first.TLM")));
    const QString second = writeDesktopSetup(file(QStringLiteral("second.ispm")));
    const QString gone = file(QStringLiteral("gone.TLM"));
    {
        // Written through an object that is gone before the window is made, so the window can know
        // the list only from what was stored. The newest comes first, so the files are added in
        // the reverse of the menu's order. No file is ever written for gone.TLM.
        RecentDocuments recent;
        recent.add(gone);
        recent.add(first);
        recent.add(second);
    }
    MainWindow window(services);
    MainView& view = window.mainView();
    window.show();
    desktopSettle();
    QMenu* recentMenu = desktopMenu(window, QStringLiteral("Open Recent"));
    ASSERT_NE(recentMenu, nullptr);
    // The missing file is still listed, as the menu does not drop it before it is chosen.
    EXPECT_EQ(desktopMenuTexts(recentMenu), (QStringList{QStringLiteral("second.ispm"), QStringLiteral("first.TLM"),
                                                         QStringLiteral("gone.TLM"), QStringLiteral("Clear Menu")}));

    // Positions here count separators too. The index holds because no separator stands before the
    // files.
    recentMenu->actions()[2]->trigger();  // gone.TLM
    desktopSettle();
    const auto alerts = services.callsOf(DesktopCallKind::alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].alert.informativeText.contains(gone));
    EXPECT_EQ(desktopMenuTexts(recentMenu), (QStringList{QStringLiteral("second.ispm"), QStringLiteral("first.TLM"),
                                                         QStringLiteral("Clear Menu")}));

    // Still at index 1, since the entry removed stood after it.
    recentMenu->actions()[1]->trigger();  // first.TLM
    waitForDesktopRead(view.viewModel());
    EXPECT_EQ(view.viewModel().log().selectedFileURL(), std::optional<QString>(first));
    // It was second and is now first, so opening a file that is already listed moves it.
    EXPECT_EQ(desktopMenuTexts(recentMenu).front(), QStringLiteral("first.TLM")) << "an opened file moves up";

    recentMenu->actions().back()->trigger();  // Clear Menu
    EXPECT_EQ(desktopMenuTexts(recentMenu), QStringList{QStringLiteral("Clear Menu")});
    EXPECT_FALSE(recentMenu->actions().back()->isEnabled());
    // A fresh object reads the stored list, which shows that clearing reached the settings and not
    // just the menu.
    EXPECT_TRUE(RecentDocuments().paths().isEmpty());
}

// ---- The remembered window ----

TEST_F(DesktopWindowTest, PlaceSizeAndSectionComeBackFittedToASmallerScreen)
{
    {
        MainWindow window(services);
        window.show();
        desktopSettle();
        // QWIDGETSIZE_MAX is Qt's own default, meaning no limit was set.
        EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "no fixed largest size";
        window.setGeometry(40, 60, 780, 560);
        window.mainView().navigation().navigate({.page = NavigationPage::radioSetup,
                                                 .radioSetupPage = RadioSetupPage::mixes});
        desktopSettle();
        // Closed as a user would close it and then destroyed, so the next window can learn of the
        // place and page only from what was stored.
        window.close();
    }
    MainWindow again(services);
    EXPECT_EQ(again.mainView().navigation().selection().page, NavigationPage::radioSetup);
    EXPECT_EQ(again.mainView().navigation().selection().radioSetupPage, RadioSetupPage::mixes);
    EXPECT_EQ(again.size(), QSize(780, 560));

    // The same place on a screen of 640 × 480.
    again.fitToScreen(QRect(0, 0, 640, 480));
    // At 780 × 560 the window exceeds this screen both ways, so moving it is not enough and it has
    // to shrink as well.
    EXPECT_TRUE(QRect(0, 0, 640, 480).contains(again.geometry())) << again.geometry().x() << ","
                                                                   << again.geometry().y() << " "
                                                                   << again.width() << "x" << again.height();
    // Qt never makes a widget smaller than its minimum size, so the minimum itself has to fit the
    // screen or the fitting could not work.
    EXPECT_LE(again.minimumWidth(), 640);
    EXPECT_LE(again.minimumHeight(), 480);
}

TEST_F(DesktopWindowTest, SettingsAndTelemetryComeBackAsTheirWayIn)
{
    {
        MainWindow window(services);
        window.show();
        desktopSettle();
        window.mainView().navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::map});
        desktopSettle();
        window.close();
    }
    // Settings was the page on closing, yet the next start shows Home. The window is a temporary
    // that is gone at the end of this statement, before the setting below is written.
    EXPECT_EQ(MainWindow(services).mainView().navigation().selection().page, NavigationPage::home);
    // Written directly under the window's own key, so the next window meets a stored section
    // without another one having been closed on it.
    QSettings().setValue(QLatin1String(MainWindow::kPageKey), QStringLiteral("Telemetry"));
    const MainWindow telemetry(services);
    EXPECT_EQ(telemetry.mainView().navigation().selection().page, NavigationPage::telemetry);
    // Only the section is stored here, so the window has to choose the page within it, which is
    // Telemetry's home.
    EXPECT_EQ(telemetry.mainView().navigation().selection().telemetryPage, TelemetryPage::home);
}

// ---- Help ----

TEST_F(DesktopWindowTest, HelpOpensTheReadmeAndAboutNamesVersionQtAndLicence)
{
    MainWindow window(services);
    window.show();
    desktopSettle();
    QMenu* help = desktopMenu(window, QStringLiteral("Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(desktopMenuTexts(help), (QStringList{QStringLiteral("Veltrana Help"),
                                                   QStringLiteral("Supported File Formats..."),
                                                   QStringLiteral("About Veltrana")}));
    // The recording services only note the request, so no viewer is started.
    help->actions().front()->trigger();
    const auto opened = services.callsOf(DesktopCallKind::openExternally);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].url.isLocalFile());
    EXPECT_TRUE(opened[0].url.toLocalFile().endsWith(QStringLiteral("/README.md")));
    // The address must lead to a file that is really there, not just to one with the right name.
    EXPECT_TRUE(QFileInfo::exists(opened[0].url.toLocalFile()));

    help->actions().back()->trigger();
    const auto alerts = services.callsOf(DesktopCallKind::alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.message, QStringLiteral("About Veltrana"));
    const QString about = alerts[0].alert.informativeText;
    EXPECT_TRUE(about.startsWith(QStringLiteral("Veltrana " VELTRANA_VERSION "\n"))) << about.toStdString();
    // qVersion() gives the Qt in use at run time, which can differ from the one compiled against.
    EXPECT_TRUE(about.contains(QString::fromLatin1(qVersion())));
    EXPECT_EQ(about, MainWindow::aboutText());
}

// A question whose confirming button destroys something: that button is
// marked, Return answers the cautious one and Escape steps back.
TEST_F(DesktopWindowTest, AnAlertMarksItsDestructiveButtonAndReturnTakesTheCautiousOne)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    WidgetApplicationServices widgets;
    widgets.setWindow(&window);
    AlertRequest question{QStringLiteral("Delete \"Foo.TLM\"?"), QStringLiteral("This file will be permanently deleted."),
                          {QStringLiteral("Delete"), QStringLiteral("Cancel")}, AlertRequest::Style::warning};
    // The three numbers are positions in the button list above: 0 is Delete and 1 is Cancel.
    // Cancel is both the default and the way out.
    question.cancelButton = 1;
    question.defaultButton = 1;
    question.destructiveButton = 0;
    struct Answer {
        const char* how;
        int chosen;
    };
    // Escape and Return are sent as keys and must give Cancel, 1. "Delete" is not a key here: that
    // round clicks the button and must give 0.
    for (const Answer& answer : {Answer{"Escape", 1}, Answer{"Return", 1}, Answer{"Delete", 0}}) {
        bool seen = false;
        // runAlert() does not return until the box is answered, so the answer is queued beforehand
        // and runs inside the box's own event loop. The captured locals are still alive then,
        // because the call has not returned.
        QTimer::singleShot(0, &window, [&] {
            // Answered whatever it shows, so that a fault never leaves it open.
            auto* box = window.findChild<QMessageBox*>();
            seen = box && box->isVisible();
            if (!box) return;
            QAbstractButton* erase = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("Delete")) erase = button;
            }
            EXPECT_EQ(box->buttons().size(), 2);
            EXPECT_TRUE(erase && box->buttonRole(erase) == QMessageBox::DestructiveRole);
            EXPECT_TRUE(box->defaultButton() && box->defaultButton()->text() == QStringLiteral("Cancel"));
            EXPECT_TRUE(box->escapeButton() && box->escapeButton()->text() == QStringLiteral("Cancel"));
            if (answer.chosen == 0 && erase) {
                // The picture is taken before the click, which closes the box.
                box->grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/delete-confirmation.png"));
                erase->click();
                return;
            }
            // Sent to the box itself, so the result does not depend on which window has the
            // keyboard focus.
            QKeyEvent key(QEvent::KeyPress, std::string_view(answer.how) == "Escape" ? Qt::Key_Escape : Qt::Key_Return,
                          Qt::NoModifier);
            QApplication::sendEvent(box, &key);
        });
        EXPECT_EQ(widgets.runAlert(question), answer.chosen) << answer.how;
        // Without this, a box that never appeared would skip all the checks in the timer
        // unnoticed.
        EXPECT_TRUE(seen) << answer.how;
    }
}

// ---- Screenshots (build/screenshots/desktop-*@<scale>x.png; run with
// QT_SCALE_FACTOR=2 for the doubled set) ----

TEST_F(DesktopWindowTest, ScreenshotsOfTheWindowTheFileMenuAndAbout)
{
    // Real services and not the recording ones, because the About box has to appear to be
    // photographed.
    WidgetApplicationServices widgets;
    MainWindow window(widgets);
    // The window needs the services when it is built and the services need the window for their
    // boxes, so the second link is made afterwards.
    widgets.setWindow(&window);
    window.fitToItsScreen();
    window.show();
    desktopSettle();
    const QString folder = QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/");
    // save() does not create folders and would fail without this one.
    QDir().mkpath(folder);
    // The scale is part of the name, so at a factor of 2 the files end in "@2x.png" and do not
    // overwrite the single-size set.
    const QString scale = QStringLiteral("@%1x.png").arg(window.devicePixelRatio());
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("desktop-start") + scale));

    window.openDocuments({writeDesktopLog(file(QStringLiteral("POST_429.TLM")))});
    waitForDesktopRead(window.mainView().viewModel());
    desktopSettle();
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("desktop-log") + scale));

    QMenu* fileMenu = desktopMenu(window, QStringLiteral("File"));
    ASSERT_NE(fileMenu, nullptr);
    // popup() returns at once, unlike exec(), so the open menu can be grabbed from here.
    fileMenu->popup(window.mapToGlobal(QPoint(0, 0)));
    desktopSettle();
    EXPECT_TRUE(fileMenu->grab().save(folder + QStringLiteral("desktop-file-menu") + scale));
    // Put away before the About box, since an open popup holds on to the mouse and keyboard.
    fileMenu->hide();

    QString aboutShot;
    // Has to be set up before the action is triggered, as triggering it blocks until the box is
    // closed.
    apptest::answerModalWhenShown(&window, [&](QWidget* box) {
        aboutShot = folder + QStringLiteral("desktop-about") + scale;
        box->grab().save(aboutShot);
        box->close();
    });
    desktopMenu(window, QStringLiteral("Help"))->actions().back()->trigger();
    // The path is filled in only by the answer, so an empty one means that no box came up.
    EXPECT_FALSE(aboutShot.isEmpty()) << "the About box was shown and answered";
}

}  // namespace
}  // namespace veltrana::app
