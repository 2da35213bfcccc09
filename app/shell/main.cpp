#include <QApplication>

#include "MainWindow.hpp"
#include "WidgetApplicationServices.hpp"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QApplication::setApplicationName(QStringLiteral("Veltrana"));
    QApplication::setApplicationDisplayName(QStringLiteral("Veltrana"));

    veltrana::app::WidgetApplicationServices services;
    veltrana::app::MainWindow window(services);
    services.setWindow(&window);
    window.show();
    window.raise();
    window.activateWindow();
    // Closing the one window ends the program; nothing is saved at quit.
    return application.exec();
}
