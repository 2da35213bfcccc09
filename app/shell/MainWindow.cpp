/*
 * Frames the application's one MainView with a menu bar, shortcuts, drag and drop, and a placement
 * kept between runs. Commands reach the rest of the program by three ways: posted application
 * notifications, calls on the objects MainView owns, and slots invoked by name on the focused
 * widget. The constructor builds the view first, because the menus, the shortcuts and the restored
 * page all read it. Geometry and page are written to QSettings when the window is hidden and read
 * back by the next constructor. Dropped files, recent items and paths passed in all end in
 * MainView's open calls.
 */
#include "MainWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QIcon>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMetaObject>
#include <QMimeData>
#include <QScreen>
#include <QSettings>

#include "MainView.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/ApplicationNotifications.hpp"
#include "model/shell/RecentDocuments.hpp"
#include "model/shell/WindowPlacement.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// The About box's licence line. No licence has been chosen for the program
// yet; this line changes with that decision.
constexpr const char* kLicenceLine = "No licence has been published for this program yet: all rights are reserved "
                                     "by its authors.";

// The edit commands go to the widget with the keyboard focus, whatever it is.
void sendToFocus(const char* slot)
{
    // The slot is looked up by name at run time, so a focused widget without it is left unchanged,
    // and with no focus nothing is sent.
    if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
}

// The one local file a drag carries, when it is a log or a setup.
std::optional<QString> droppedDocument(const QMimeData* data)
{
    // Exactly one URL is required: a drag of two logs is refused whole rather than opening the
    // first.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().front();
    if (!url.isLocalFile() || !documentKindOf(url.toLocalFile())) return std::nullopt;
    return url.toLocalFile();
}

// The README as installed (share/doc/veltrana beside bin/), else the
// source tree's for a program run from its build folder.
QString helpDocumentPath()
{
    // The installed copy is tried first. With the program in /usr/bin the first candidate is
    // /usr/bin/../share/doc/veltrana/README.md, which comes back as
    // /usr/share/doc/veltrana/README.md if no symbolic links are involved.
    const QStringList candidates{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/doc/veltrana/README.md")),
        QStringLiteral(VELTRANA_SOURCE_README),
    };
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile()) return QFileInfo(path).canonicalFilePath();
    }
    // An empty path tells showHelp that neither candidate is a file, as opposed to a file that no
    // application would show.
    return QString();
}

}  // namespace

// Takes the icon from the desktop theme and falls back to the four built-in PNG sizes only when
// the theme has none. Loading icons needs the application object, so call this after it is
// created.
void configureDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("veltrana"));
    QIcon icon = QIcon::fromTheme(QStringLiteral("veltrana"));
    if (icon.isNull()) {
        for (int size : {48, 64, 128, 256}) icon.addFile(QStringLiteral(":/icons/veltrana-%1.png").arg(size));
    }
    QApplication::setWindowIcon(icon);
}

// Keeps a reference to the services, which must therefore outlive the window. The default size is
// set before restoreWindowState, so a saved geometry replaces it and a first run keeps it.
MainWindow::MainWindow(ApplicationServices& services, std::optional<TelemetryOperations> operations,
                       QWidget* parent)
    : QMainWindow(parent), services_(services), mainView_(new MainView(services, std::move(operations), this))
{
    setCentralWidget(mainView_);
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    setAcceptDrops(true);
    // Set once by hand, because the signal connected next reports only later changes, including
    // one made while restoring the page.
    setWindowTitle(mainView_->navigation().windowTitle());
    connect(mainView_, &MainView::windowTitleChanged, this, &QWidget::setWindowTitle);
    buildMenus();
    addSetupShortcuts();
    restoreWindowState();
}

// Ignoring the event keeps the window open, so navigation's quit runs only once the
// unsaved-changes question has let the close go on.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!mainView_->ispmManager().confirmUnsavedChanges()) {
        event->ignore();
        return;
    }
    // Queued behind the per-log file's other edits, which the view model
    // waits for when the window goes.
    mainView_->navigation().quit();
    QMainWindow::closeEvent(event);
}

void MainWindow::addSetupShortcuts()
{
    // Ctrl+S saves the open setup from any page; without one it does nothing.
    auto* saveSetup = new QAction(QStringLiteral("Save Setup"), this);
    saveSetup->setObjectName(QStringLiteral("saveSetupAction"));
    saveSetup->setShortcut(QKeySequence::Save);
    saveSetup->setShortcutContext(Qt::WindowShortcut);
    connect(saveSetup, &QAction::triggered, this, [this] {
        ISPMManager& manager = mainView_->ispmManager();
        if (manager.document()) manager.save();
    });
    // The action is in no menu, so it has to be added to the window itself for its shortcut to
    // work.
    addAction(saveSetup);
}

// Runs once, from the constructor, after mainView_ exists: the actions and connections hold
// pointers into objects the view owns.
void MainWindow::buildMenus()
{
    ApplicationNotifications& center = ApplicationNotifications::defaultCenter();

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("Open Telemetry File..."), &center,
                                    &ApplicationNotifications::postOpenFile);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    recentMenu_ = file->addMenu(QStringLiteral("Open Recent"));
    // The whole path tells apart logs of one name from different cards.
    recentMenu_->setToolTipsVisible(true);
    connect(&mainView_->recentDocuments(), &RecentDocuments::changed, this, &MainWindow::rebuildRecentMenu);
    // The first fill is done here, since the signal only tells of changes after the connection.
    rebuildRecentMenu();

    file->addSeparator();
    exportMenu_ = file->addMenu(QStringLiteral("Export Selected Session"));
    TelemetryViewModel* model = &mainView_->viewModel();
    using Format = TelemetryExports::SessionExportFormat;
    for (const auto& [text, format] : {std::pair{"GPX", Format::gpx}, std::pair{"KML", Format::kml},
                                       std::pair{"TLMX", Format::tlmx}, std::pair{"CSV", Format::csv}}) {
        // The format is fixed when the menu is built, but the selected session is read when the
        // item is chosen, so the items need no rebuilding when the selection moves.
        exportMenu_->addAction(QString::fromLatin1(text), model,
                               [model, format] { model->exports().exportSession(model->gridSelectedSession(), format); });
    }
    exportMenu_->addAction(QStringLiteral("Grid CSV..."), model, [model] {
        model->exports().exportGridCSV(model->gridSelectedSession(), model->pageSettings().gridTimeBucketCS(), model->pageSettings().gridTrimSessionTime());
    });
    // The menu says what will be written: a trimmed session's export holds
    // the trimmed flight only.
    const auto refreshExport = [this, model] {
        // Without a parsed log the submenu is disabled, and the title test stops at its first
        // operand, so the exports are not asked about a session that has no log behind it.
        exportMenu_->setEnabled(model->log().isParsed());
        exportMenu_->setTitle(exportMenuTitle(model->log().isParsed() && model->exports().isSessionTrimmed(model->gridSelectedSession())));
    };
    connect(&model->log(), &TelemetryLog::isParsedChanged, this, refreshExport);
    connect(model, &TelemetryViewModel::gridSelectedSessionChanged, this, refreshExport);
    connect(&model->levels(), &TelemetrySettingsLevels::tcfVersionChanged, this, refreshExport);
    // Refreshing again as the File menu opens also covers a change that none of the signals above
    // announces.
    connect(file, &QMenu::aboutToShow, this, refreshExport);
    refreshExport();

    file->addSeparator();
    // Quit goes through close, so it meets the same unsaved-changes question in closeEvent as the
    // window's own close button.
    QAction* quit = file->addAction(QStringLiteral("Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // These slot names are shared by Qt's line and text editors, which is why one helper can serve
    // both kinds of field.
    edit->addAction(QStringLiteral("Cut"), [] { sendToFocus("cut"); })->setShortcut(QKeySequence::Cut);
    edit->addAction(QStringLiteral("Copy"), [] { sendToFocus("copy"); })->setShortcut(QKeySequence::Copy);
    edit->addAction(QStringLiteral("Paste"), [] { sendToFocus("paste"); })->setShortcut(QKeySequence::Paste);
    edit->addSeparator();
    edit->addAction(QStringLiteral("Select All"), [] { sendToFocus("selectAll"); })
        ->setShortcut(QKeySequence::SelectAll);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* clear = view->addAction(QStringLiteral("Clear Console"), &center,
                                     &ApplicationNotifications::postClearConsole);
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Veltrana Help"), this, &MainWindow::showHelp);
    help->addSeparator();
    help->addAction(QStringLiteral("Supported File Formats..."), &center,
                    &ApplicationNotifications::postShowAboutFormats);
    help->addSeparator();
    help->addAction(QStringLiteral("About Veltrana"), this, [this] {
        services_.runAlert({QStringLiteral("About Veltrana"), aboutText(), {QStringLiteral("OK")},
                            AlertRequest::Style::informational});
    });
}

QString MainWindow::exportMenuTitle(bool trimmed)
{
    return trimmed ? QStringLiteral("Export Trimmed Flight\u2026") : QStringLiteral("Export Selected Session");
}

// Rebuilds the whole menu from the current list. Texts and paths are paired by index, so
// recentMenuTexts must give one text per path in the same order. Each action keeps its own copy of
// its path, which stays valid after the local list is gone. An empty list leaves just a disabled
// Clear Menu, with no separator above it.
void MainWindow::rebuildRecentMenu()
{
    recentMenu_->clear();
    const QStringList paths = mainView_->recentDocuments().paths();
    const QStringList texts = recentMenuTexts(paths);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        QAction* action = recentMenu_->addAction(texts[i], this, [this, path] { mainView_->openRecentDocument(path); });
        action->setToolTip(QDir::toNativeSeparators(path));
        action->setStatusTip(QDir::toNativeSeparators(path));
    }
    if (!paths.isEmpty()) recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(QStringLiteral("Clear Menu"), &mainView_->recentDocuments(),
                                            &RecentDocuments::clear);
    clear->setEnabled(!paths.isEmpty());
}

QString MainWindow::aboutText()
{
    // The two Qt versions can differ: the first is fixed at compile time, the second comes from
    // the library loaded at run time. The empty string becomes a blank line once the parts are
    // joined.
    return QStringList{
        QStringLiteral("Veltrana ") + QStringLiteral(VELTRANA_VERSION),
        QStringLiteral("Telemetry logs, model setups and transmitter files for RC pilots."),
        QString(),
        QStringLiteral("Built with Qt ") + QString::fromLatin1(QT_VERSION_STR) + QStringLiteral(", running on Qt ") +
            QString::fromLatin1(qVersion()) + QLatin1Char('.'),
        QString::fromLatin1(kLicenceLine),
    }.join(QLatin1Char('\n'));
}

void MainWindow::showHelp()
{
    const QString path = helpDocumentPath();
    // The empty test comes first, so nothing is opened without a path. Both failures share one
    // alert, whose text is chosen by the same test.
    if (path.isEmpty() || !services_.openExternally(QUrl::fromLocalFile(path))) {
        services_.runAlert({QStringLiteral("Veltrana Help"),
                            path.isEmpty() ? QStringLiteral("The help document (README.md) was not installed with "
                                                            "this copy of Veltrana.")
                                           : QStringLiteral("No application is set up to show ") + path +
                                                 QStringLiteral("; open it in a text editor or browser."),
                            {QStringLiteral("OK")}, AlertRequest::Style::warning});
    }
}

void MainWindow::openDocuments(const QStringList& paths)
{
    // The result is ignored, so a path that cannot be opened does not stop those after it;
    // openDocument shows the alert itself.
    for (const QString& path : paths) mainView_->openDocument(path);
}

void MainWindow::fitToScreen(const QRect& available)
{
    // The minimum is set before the geometry because Qt enlarges a frame smaller than the current
    // minimum, which would undo the fit on a small screen.
    const WindowPlacement placement = fitWindowToScreen(geometry(), kMinimumSize, available);
    setMinimumSize(placement.minimumSize);
    setGeometry(placement.frame);
}

// Relies on geometryRestored_, so it has to follow restoreWindowState. A restored window is fitted
// to the screen under its centre; if that point is now on no screen, as after a monitor was
// unplugged, the primary screen is used. With no screen at all the window is left as it is.
void MainWindow::fitToItsScreen()
{
    QScreen* screen = geometryRestored_ ? QGuiApplication::screenAt(geometry().center()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    if (geometryRestored_) {
        fitToScreen(available);
        return;
    }
    // A window without a restored geometry only has its size fitted. The rectangle starts at the
    // available area's corner merely to give the calculation a position, and only the resulting
    // size is applied, so placement stays with the window system.
    const WindowPlacement placement = fitWindowToScreen(QRect(available.topLeft(), size()), kMinimumSize, available);
    setMinimumSize(placement.minimumSize);
    resize(placement.frame.size());
}

void MainWindow::restoreWindowState()
{
    QSettings settings;
    const QByteArray geometry = settings.value(QLatin1String(kGeometryKey)).toByteArray();
    // True only when a geometry was saved and Qt accepted it; a value Qt rejects counts as a first
    // run.
    geometryRestored_ = !geometry.isEmpty() && restoreGeometry(geometry);

    // Telemetry needs a log and Settings is reached through a page's link,
    // so both come back as their way in: Telemetry's Home, the Home page.
    const std::optional<NavigationPage> page =
        navigationPageFromText(settings.value(QLatin1String(kPageKey)).toString());
    // Leaving here keeps the navigation's initial selection, which also covers a missing or
    // unknown page text.
    if (!page || *page == NavigationPage::settings || *page == NavigationPage::home) return;
    NavigationChange change{.page = page};
    if (*page == NavigationPage::telemetry) change.telemetryPage = TelemetryPage::home;
    if (*page == NavigationPage::radioSetup) {
        // An unknown or missing sub-page falls back to Radio Setup's Home. Page and sub-page
        // travel in one change, so the route does not pass through another page on the way.
        change.radioSetupPage = radioSetupPageFromText(settings.value(QLatin1String(kRadioSetupPageKey)).toString())
                                    .value_or(RadioSetupPage::home);
    }
    mainView_->navigation().navigate(change);
}

void MainWindow::saveWindowState() const
{
    QSettings settings;
    settings.setValue(QLatin1String(kGeometryKey), saveGeometry());
    const NavigationSelection& selection = mainView_->navigation().selection();
    settings.setValue(QLatin1String(kPageKey), pageText(selection.page));
    // Written whatever the current page is, though restoreWindowState reads it only when the saved
    // page is Radio Setup.
    settings.setValue(QLatin1String(kRadioSetupPageKey), pageText(selection.radioSetupPage));
}

void MainWindow::hideEvent(QHideEvent* event)
{
    // On a close this comes after closeEvent has accepted, so a close the user cancels saves
    // nothing.
    QMainWindow::hideEvent(event);
    // A close hides the window first; a minimised window is hidden by the
    // system (spontaneously) and keeps its last state.
    if (!event->spontaneous()) saveWindowState();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the drop only if the drag was accepted on entry, so the same test here decides
    // which files dropEvent can receive.
    if (droppedDocument(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The path is copied out now because the drag's data belongs to the event and may be gone when
    // the queued call runs. That call is tied to this window and is discarded if the window is
    // destroyed first.
    const std::optional<QString> path = droppedDocument(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // Opened once the drop has returned to the dragging application.
    QMetaObject::invokeMethod(this, [this, path = *path] { mainView_->openDocument(path); }, Qt::QueuedConnection);
}

}  // namespace veltrana::app
