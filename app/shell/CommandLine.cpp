/*
 * Turns the process arguments into a CommandLineRequest that tells the caller what to print, which
 * code to exit with or which files to open. withoutToolkitOptions removes what the GUI toolkit
 * will consume itself, and parseCommandLine judges a line of arguments. Nothing here prints or
 * exits. The version answer reads back what setApplicationIdentity stored, so that call has to
 * come first.
 */
#include "CommandLine.hpp"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace veltrana::app {

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTRANA_VERSION));
}

// Walks the line once and copies what is not the toolkit's. For example {"veltrana", "-platform",
// "offscreen", "-style=fusion", "a.tlm"} becomes {"veltrana", "a.tlm"}.
QStringList withoutToolkitOptions(const QStringList& arguments)
{
    // The options QGuiApplication and QApplication read, with and without a value.
    static const QStringList withValue{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),   QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("title"),          QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),     QStringLiteral("display"),            QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("session"),          QStringLiteral("name"),
        QStringLiteral("qmljsdebugger"),
    };
    static const QStringList flags{
        QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
        QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("testability"),
    };
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--")) {
            if (argument == QLatin1String("--")) {
                // The "--" is copied along with everything after it, so a later parser still takes
                // a file named "-style" there as a file.
                kept += arguments.mid(i);
                break;
            }
            kept << argument;
            continue;
        }
        // One or two leading dashes are cut, so "-style" and "--style" compare equal against the
        // lists.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueJoined = equals >= 0;
        if (valueJoined) name.truncate(equals);
        // A flag written with a value, such as "-sync=1", is not taken out here and ends up in the
        // kept arguments.
        if (flags.contains(name) && !valueJoined) continue;
        if (withValue.contains(name)) {
            // When the option is the last argument, this steps past the end and the loop simply
            // stops.
            if (!valueJoined) ++i;  // the value follows
            continue;
        }
        kept << argument;
    }
    return kept;
}

CommandLineRequest parseCommandLine(const QStringList& arguments, bool strict)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Veltrana reads RC telemetry logs (Spektrum .TLM, FrSky .csv, .tlmx) and transmitter model "
                       "setups (.ispm)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Logs (.tlm, .csv, .tlmx) or a model setup (.ispm) to open."),
                                 QStringLiteral("[files...]"));

    CommandLineRequest request;
    // parse() reports failure through its result, where process() would print and end the program
    // itself.
    const bool parsed = parser.parse(arguments);
    // Help and version win over anything else on the line, wrong or not.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        request.exitNow = true;
        // Without an application object the parser cannot name the program.
        request.output = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("veltrana"));
        return request;
    }
    if (parser.isSet(version)) {
        request.exitNow = true;
        request.output = QCoreApplication::applicationName() + QLatin1Char(' ') +
                         QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return request;
    }
    // Without strict, a failed parse falls through and the positional arguments are still returned
    // as files.
    if (!parsed && strict) {
        request.exitNow = true;
        request.exitCode = 2;
        request.errorOutput = parser.errorText() + QStringLiteral("\nTry 'veltrana --help' for more information.\n");
        return request;
    }
    request.files = parser.positionalArguments();
    return request;
}

}  // namespace veltrana::app
