#pragma once

#include <QObject>

namespace veltrana::app {

// The three application notifications: menu commands post them, the main
// view receives them, so menus never reach into the main view's state.
// Delivery is direct (synchronous) on the main thread.
class ApplicationNotifications : public QObject {
    Q_OBJECT

public:
    static ApplicationNotifications& defaultCenter();

    void postOpenFile() { emit openFile(); }
    void postShowAboutFormats() { emit showAboutFormats(); }
    void postClearConsole() { emit clearConsole(); }

signals:
    void openFile();
    void showAboutFormats();
    void clearConsole();

private:
    ApplicationNotifications() = default;
};

}  // namespace veltrana::app
