#include "MainWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMetaObject>

#include "MainView.hpp"
#include "services/ApplicationServices.hpp"
#include "setup/ISPMManager.hpp"
#include "shell/ApplicationNotifications.hpp"

namespace veltrana::app {
namespace {

// No help page is published for the application yet; the Help item does
// nothing while this is empty.
constexpr const char* kHelpAddress = "";

// The edit commands go to the widget with the keyboard focus, whatever it is.
void sendToFocus(const char* slot)
{
    if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
}

}  // namespace

MainWindow::MainWindow(ApplicationServices& services, std::optional<TelemetryOperations> operations,
                       QWidget* parent)
    : QMainWindow(parent), services_(services), mainView_(new MainView(services, std::move(operations), this))
{
    setCentralWidget(mainView_);
    setMinimumSize(kMinimumSize);
    setMaximumSize(kMaximumSize);
    resize(kDefaultSize);
    setWindowTitle(mainView_->navigation().windowTitle());
    connect(mainView_, &MainView::windowTitleChanged, this, &QWidget::setWindowTitle);
    buildMenus();
    addSetupShortcuts();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!mainView_->ispmManager().confirmUnsavedChanges()) {
        event->ignore();
        return;
    }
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
    addAction(saveSetup);
}

void MainWindow::buildMenus()
{
    ApplicationNotifications& center = ApplicationNotifications::defaultCenter();

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("Open Telemetry File..."), &center,
                                    &ApplicationNotifications::postOpenFile);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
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
    help->addAction(QStringLiteral("Veltrana Help"), this, [this] {
        const QUrl url(QString::fromUtf8(kHelpAddress), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty()) services_.openExternally(url);
    });
    help->addSeparator();
    help->addAction(QStringLiteral("Supported File Formats..."), &center,
                    &ApplicationNotifications::postShowAboutFormats);
}

}  // namespace veltrana::app
