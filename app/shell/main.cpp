#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "CommandLine.hpp"
#include "MainWindow.hpp"
#include "WidgetApplicationServices.hpp"

namespace {

// Printing and ending happen before any window or application object, so
// `veltrana --help` needs no display and touches nothing in the home folder.
int finish(const veltrana::app::CommandLineRequest& request)
{
    std::fputs(request.output.toLocal8Bit().constData(), stdout);
    std::fputs(request.errorOutput.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    return request.exitCode;
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace veltrana::app;
    setApplicationIdentity();
    // Every option is judged before the application object exists: an
    // unknown one is a usage error also where no display could be opened.
    // Qt's own options (-platform, -style …) are left for it to take out.
    const CommandLineRequest early = parseCommandLine(withoutToolkitOptions(rawArguments(argc, argv)), true);
    if (early.exitNow) return finish(early);

    QApplication application(argc, argv);
    const CommandLineRequest request = parseCommandLine(QApplication::arguments(), true);
    if (request.exitNow) return finish(request);
    configureDesktopIdentity();

    WidgetApplicationServices services;
    MainWindow window(services);
    services.setWindow(&window);
    window.fitToItsScreen();
    window.show();
    window.raise();
    window.activateWindow();
    // Files named on the command line open once the window is up, the way a
    // file chosen in the Open dialog does.
    if (!request.files.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, files = request.files] { window.openDocuments(files); });
    }
    // Closing the one window ends the program; only the window's place is kept.
    return application.exec();
}
