#pragma once

#include <QString>
#include <QStringList>

namespace veltrana::app {

// What the `veltrana` command line asks for. Help and version are answered
// before the application object, the window, any folder or any setting is
// made, so they work without a display and leave the home folder as it was.
struct CommandLineRequest {
    bool exitNow = false;  // print `output` / `errorOutput` and end with `exitCode`
    int exitCode = 0;
    QString output;
    QString errorOutput;
    QStringList files;  // logs and setups to open once the window is up
};

// `arguments` as the process got them, program name first. With
// `strict` false, options the parser does not know are left for Qt's own
// (such as -platform), which the GUI application takes out later.
CommandLineRequest parseCommandLine(const QStringList& arguments, bool strict);

// The line without the toolkit's own options (-platform NAME, -style NAME,
// -reverse …, also written with "--" or "=VALUE"), which the GUI
// application takes out itself: what is left is judged before any window
// or display is asked for.
QStringList withoutToolkitOptions(const QStringList& arguments);

// The program's name, organisation and version as every part of it reads
// them (settings paths, About, --version); no application object needed.
void setApplicationIdentity();

}  // namespace veltrana::app
