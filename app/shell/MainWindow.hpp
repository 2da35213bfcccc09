#pragma once

#include <QMainWindow>

#include <optional>

#include "TelemetryOperations.hpp"

class QMenu;

namespace veltrana::app {

class ApplicationServices;
class MainView;

// The application's one window: 900 × 700 at first, at least 700 × 500,
// with the menu commands. Menus only post the application notifications or
// call the main view; the main view does the rest.
//
// The window's place and size and the section shown are remembered in the
// settings when the window is closed and restored when it is built, fitted
// to the screen it comes back on. Logs and setups dropped on the window
// open as if chosen in the Open dialog.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{900, 700};
    static constexpr QSize kMinimumSize{700, 500};
    // Settings keys of the remembered window.
    static constexpr const char* kGeometryKey = "MainWindow/geometry";
    static constexpr const char* kPageKey = "MainWindow/page";
    static constexpr const char* kRadioSetupPageKey = "MainWindow/radioSetupPage";

    explicit MainWindow(ApplicationServices& services,
                        std::optional<TelemetryOperations> operations = std::nullopt, QWidget* parent = nullptr);

    MainView& mainView() const { return *mainView_; }

    // Opens each file named on the command line in turn (a later log
    // replaces an earlier one, as a second Open would).
    void openDocuments(const QStringList& paths);
    // Shrinks and moves the window into `available` (screen coordinates)
    // where it does not fit, its minimum size too when the screen is smaller.
    void fitToScreen(const QRect& available);
    // Start-up: fits the window to the screen it comes back on (a
    // remembered place) or to the primary screen, whose window manager then
    // places a first window itself.
    void fitToItsScreen();
    // The text of Help → About.
    static QString aboutText();
    // File → Export's title: "Export Trimmed Flight…" while the selected
    // session is trimmed, else "Export Selected Session".
    static QString exportMenuTitle(bool trimmed);
    QMenu* exportMenu() const { return exportMenu_; }

protected:
    // Quit and closing the window both end here: unsaved setup edits are
    // offered for saving first, and Cancel keeps the window open; then the
    // page shown is left, saving what leaving it would.
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void addSetupShortcuts();
    void rebuildRecentMenu();
    void restoreWindowState();
    void saveWindowState() const;
    void showHelp();

    ApplicationServices& services_;
    MainView* mainView_;
    QMenu* recentMenu_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    bool geometryRestored_ = false;
};

// The settings the desktop reads from a running program: the icon and the
// desktop entry the window belongs to.
void configureDesktopIdentity();

}  // namespace veltrana::app
