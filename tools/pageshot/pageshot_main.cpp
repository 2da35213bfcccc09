// pageshot: the application window on a log, one page shown, saved as PNG.
//
//   pageshot <log> <page> <out.png> [--session N] [--detect-flights]
//            [--cursor SECONDS] [--home DIR] [--reload N] [--setup FILE.ispm] [--size WxH] [--model NAME]
//            [--graph-set NAME] [--work DIR] [--convert FORMAT]
//
// The window runs as the program does, with a HOME of its own (a temporary
// one, or DIR) and a temporary working folder (or the one --work names). The log is opened the way a
// user opens one (working folder, then file), the options are applied, the
// page is chosen through the window's navigation, and the window is saved
// once no background work is left. Alerts are printed and answered with
// their first button; other panels count as cancelled.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSize>
#include <QImage>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "model/support/BackgroundPool.hpp"
#include "GraphPageView.hpp"
#include "MainView.hpp"
#include "BatteryHealthInfoView.hpp"
#include "MainWindow.hpp"
#include "PageshotRoute.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/time/TimeSelectionManager.hpp"
#include "model/telemetry/TelemetryEnums.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace {

using namespace veltrana;
using namespace veltrana::app;

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
// How long everything must stay idle before the window counts as settled,
// and how long a run may take at most.
constexpr qint64 kSettledMilliseconds = 400;
constexpr qint64 kTimeoutMilliseconds = 300000;

struct PageshotOptions {
    QString log;
    QString page;
    QString output;
    std::optional<int> session;
    bool detectFlights = false;
    std::optional<double> cursorSeconds;
    std::optional<QString> home;
    std::optional<QString> work;  // the working folder, kept; a temporary one when not given
    int reloads = 0;
    std::optional<QString> setup;
    std::optional<QSize> size;  // the window's; its default size when not given
    std::optional<QString> model;  // the library model the Home page shows
    std::optional<int> batterySheet;  // the session whose battery sheet is shot instead of the window
    std::optional<QString> graphSet;  // picked on the Graph page by its name, as a user picks it
    // File → Export of the shown session, once the page is up, into the
    // temporary working folder: the page then shows its report.
    std::optional<TelemetryExports::SessionExportFormat> exportFormat;
    // The conversion of every session the per-log file leaves on, as the
    // Convert button starts it, into the working folder.
    std::optional<OutputFormat> convertFormat;
};

void printUsage(std::FILE* stream)
{
    const QString text =
        QStringLiteral(
            "usage: pageshot <log> <page> <out.png> [--session N] [--detect-flights] [--cursor SECONDS] [--home DIR]\n"
            "                [--reload N] [--setup FILE.ispm] [--size WxH] [--model NAME] [--battery-sheet N]\n"
            "                [--export FORMAT] [--graph-set NAME] [--work DIR] [--convert FORMAT]\n"
            "\n"
            "Opens <log> (.TLM, FrSky .csv or .tlmx) in the application window, shows <page> and saves\n"
            "the window as a PNG once all background work has finished.\n"
            "\n"
            "Options:\n"
            "  --session N        the session the telemetry pages show\n"
            "  --detect-flights   run flight detection before the page is shown\n"
            "  --export FORMAT    export the shown session (gpx, kml, tlmx or csv) into the temporary\n"
            "                     working folder once the page is shown; the page shows the report\n"
            "  --convert FORMAT   convert every session the per-log file leaves on (gpx, kml or tlmx)\n"
            "                     into the working folder once the page is shown\n"
            "  --cursor SECONDS   select this instant (seconds into the session) for the graph, grid and map\n"
            "  --home DIR         use DIR as HOME instead of an empty temporary one: the user and model\n"
            "                     levels in DIR/.local/share/Veltrana, settings in DIR/.config, the\n"
            "                     library in DIR/Documents\n"
            "  --work DIR         use DIR (created when missing) as the working folder and keep it, so\n"
            "                     that a later run finds the per-log file this one made; a temporary\n"
            "                     one without it\n"
            "  --reload N         reload the log N times, each time until all background work has\n"
            "                     finished, before the options above are applied\n"
            "  --setup FILE.ispm  open this model setup too, for the Radio Setup pages\n"
            "  --size WxH         the window's size in pixels (default: the window's own, 900x700)\n"
            "  --model NAME       choose this model of the library (with --home) for the Home page\n"
            "  --battery-sheet N  save the battery sheet of session N (as its info button opens it, with\n"
            "                     the verdict of --detect-flights) instead of the window\n"
            "  --graph-set NAME   pick this graph set on the Graph page (by the name it lists)\n"
            "\n"
            "Pages:\n") +
        pageshot::pageshotRouteHelp() +
        QStringLiteral(
            "\n\nRuns on any Qt platform; without a display it uses the offscreen one. Alerts are printed\n"
            "to standard error and answered with their first button.\n");
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Kept whole: one branch per option, read as the table of options.
std::optional<PageshotOptions> parseOptions(int argc, char** argv, bool& helpAsked)
{
    PageshotOptions options;
    QStringList positional;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= argc) return std::nullopt;
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            helpAsked = true;
            return std::nullopt;
        }
        if (argument == QLatin1String("--detect-flights")) {
            options.detectFlights = true;
        } else if (argument == QLatin1String("--export")) {
            using Format = TelemetryExports::SessionExportFormat;
            const QString text = value().value_or(QString()).toLower();
            if (text == QLatin1String("gpx")) options.exportFormat = Format::gpx;
            else if (text == QLatin1String("kml")) options.exportFormat = Format::kml;
            else if (text == QLatin1String("tlmx")) options.exportFormat = Format::tlmx;
            else if (text == QLatin1String("csv")) options.exportFormat = Format::csv;
            else {
                std::fputs("pageshot: --export needs gpx, kml, tlmx or csv\n", stderr);
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--convert")) {
            const QString text = value().value_or(QString()).toLower();
            if (text == QLatin1String("gpx")) options.convertFormat = OutputFormat::gpx;
            else if (text == QLatin1String("kml")) options.convertFormat = OutputFormat::kml;
            else if (text == QLatin1String("tlmx")) options.convertFormat = OutputFormat::tlmx;
            else {
                std::fputs("pageshot: --convert needs gpx, kml or tlmx\n", stderr);
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--session")) {
            const std::optional<QString> text = value();
            bool ok = false;
            const int session = text ? text->toInt(&ok) : 0;
            if (!ok) {
                std::fputs("pageshot: --session needs a whole number\n", stderr);
                return std::nullopt;
            }
            options.session = session;
        } else if (argument == QLatin1String("--cursor")) {
            const std::optional<QString> text = value();
            bool ok = false;
            const double seconds = text ? text->toDouble(&ok) : 0.0;
            if (!ok || !std::isfinite(seconds) || seconds < 0) {
                std::fputs("pageshot: --cursor needs a number of seconds, 0 or more\n", stderr);
                return std::nullopt;
            }
            options.cursorSeconds = seconds;
        } else if (argument == QLatin1String("--reload")) {
            const std::optional<QString> text = value();
            bool ok = false;
            const int reloads = text ? text->toInt(&ok) : 0;
            if (!ok || reloads < 0) {
                std::fputs("pageshot: --reload needs a whole number, 0 or more\n", stderr);
                return std::nullopt;
            }
            options.reloads = reloads;
        } else if (argument == QLatin1String("--setup")) {
            const std::optional<QString> file = value();
            if (!file) {
                std::fputs("pageshot: --setup needs an .ispm file\n", stderr);
                return std::nullopt;
            }
            options.setup = QFileInfo(*file).absoluteFilePath();
        } else if (argument == QLatin1String("--size")) {
            const std::optional<QString> text = value();
            const QStringList parts = text ? text->split(QLatin1Char('x')) : QStringList();
            bool wideOK = false;
            bool highOK = false;
            const int width = parts.size() == 2 ? parts[0].toInt(&wideOK) : 0;
            const int height = parts.size() == 2 ? parts[1].toInt(&highOK) : 0;
            if (!wideOK || !highOK || width <= 0 || height <= 0) {
                std::fputs("pageshot: --size needs WIDTHxHEIGHT in pixels, e.g. 700x500\n", stderr);
                return std::nullopt;
            }
            options.size = QSize(width, height);
        } else if (argument == QLatin1String("--battery-sheet")) {
            const std::optional<QString> text = value();
            bool ok = false;
            const int session = text ? text->toInt(&ok) : 0;
            if (!ok) {
                std::fputs("pageshot: --battery-sheet needs a session number\n", stderr);
                return std::nullopt;
            }
            options.batterySheet = session;
        } else if (argument == QLatin1String("--graph-set")) {
            const std::optional<QString> name = value();
            if (!name || name->isEmpty()) {
                std::fputs("pageshot: --graph-set needs a graph set's name\n", stderr);
                return std::nullopt;
            }
            options.graphSet = *name;
        } else if (argument == QLatin1String("--model")) {
            const std::optional<QString> name = value();
            if (!name || name->isEmpty()) {
                std::fputs("pageshot: --model needs a model name\n", stderr);
                return std::nullopt;
            }
            options.model = *name;
        } else if (argument == QLatin1String("--home")) {
            const std::optional<QString> text = value();
            if (!text || text->isEmpty()) {
                std::fputs("pageshot: --home needs a folder\n", stderr);
                return std::nullopt;
            }
            options.home = QFileInfo(*text).absoluteFilePath();
        } else if (argument == QLatin1String("--work")) {
            const std::optional<QString> text = value();
            if (!text || text->isEmpty()) {
                std::fputs("pageshot: --work needs a folder\n", stderr);
                return std::nullopt;
            }
            options.work = QFileInfo(*text).absoluteFilePath();
        } else if (argument.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "pageshot: unknown option %s\n", argv[i]);
            return std::nullopt;
        } else {
            positional << argument;
        }
    }
    if (positional.size() != 3) {
        std::fputs("pageshot: expected <log> <page> <out.png>\n", stderr);
        return std::nullopt;
    }
    options.log = QFileInfo(positional[0]).absoluteFilePath();
    options.page = positional[1];
    options.output = QFileInfo(positional[2]).absoluteFilePath();
    return options;
}

// The desktop of a run nobody watches: the open panels answer with what the
// run queued (the working folder, then the log), alerts are printed and
// answered with their first button, nothing else opens.
class PageshotServices : public ApplicationServices {
public:
    std::deque<QString> openPanelAnswers;

    QStringList runOpenPanel(const OpenPanelRequest&) override
    {
        if (openPanelAnswers.empty()) return {};
        const QString answer = openPanelAnswers.front();
        openPanelAnswers.pop_front();
        return {answer};
    }
    std::optional<QString> runSavePanel(const SavePanelRequest&) override { return std::nullopt; }
    int runAlert(const AlertRequest& request) override
    {
        QString line = QStringLiteral("pageshot: alert: ") + request.message;
        if (!request.informativeText.isEmpty()) line += QStringLiteral(" \u2014 ") + request.informativeText;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return 0;
    }
    bool openExternally(const QUrl&) override { return false; }
    bool openWithApplication(const QString&, const QString&) override { return false; }
};

// Everything the window may still be doing: a read, detection or
// conversion, a map track, and any task on the window's background pool
// (library scans, graph and grid builds) or the shared one.
bool windowBusy(const TelemetryViewModel& viewModel)
{
    return viewModel.log().isReadRunning() || viewModel.isProcessing() || viewModel.log().isLoadingMapTrack() ||
           backgroundPool().activeThreadCount() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0;
}

// Runs the event loop until the window has been idle for a while; false
// when the run took too long.
bool waitUntilSettled(const TelemetryViewModel& viewModel)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer idle;
    idle.start();
    while (total.elapsed() < kTimeoutMilliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (windowBusy(viewModel)) {
            idle.restart();
        } else if (idle.elapsed() >= kSettledMilliseconds) {
            return true;
        }
        QThread::msleep(5);
    }
    return false;
}

void useHome(const QString& home)
{
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home + QStringLiteral("/Documents")));
    QDir().mkpath(home + QStringLiteral("/Documents"));
}

// The user's way in: a working folder, the kind of log (choosing a folder
// starts over from Spektrum), then the file; read again `reloads` times,
// then the session chosen and its flights detected when asked.
bool openLog(PageshotServices& services, TelemetryViewModel& viewModel, const PageshotOptions& options,
             InputSource source, const QString& workingFolder) {
    services.openPanelAnswers = {workingFolder, options.log};
    viewModel.log().selectWorkingDirectory();
    viewModel.log().setInputSource(source);
    viewModel.log().selectFile();
    if (!waitUntilSettled(viewModel)) {
        std::fputs("pageshot: reading the log did not finish in time\n", stderr);
        return false;
    }
    for (int i = 0; i < options.reloads; ++i) {
        viewModel.log().reloadFile();
        if (!waitUntilSettled(viewModel)) {
            std::fputs("pageshot: reloading the log did not finish in time\n", stderr);
            return false;
        }
    }
    if (!viewModel.log().isParsed())
        std::fputs("pageshot: the log was not read; the page shows the window without it\n", stderr);

    if (options.session) viewModel.setGridSelectedSession(*options.session);
    if (options.detectFlights) {
        viewModel.detection().detectFlights();
        if (!waitUntilSettled(viewModel)) {
            std::fputs("pageshot: flight detection did not finish in time\n", stderr);
            return false;
        }
    }
    return true;
}

// The pages share a cursor on the log's record clock; the option counts
// from the session's first record.
void placeCursor(TelemetryViewModel& viewModel, double cursorSeconds) {
    const int session = viewModel.gridSelectedSession();
    double sessionStart = 0.0;
    if (const auto parser = viewModel.log().parser()) {
        const veltrana::SessionRecords records = parser->getSessionRecords(session);
        const auto first = std::min_element(records.begin(), records.end(), [](RecordView a, RecordView b) {
            return a->timestamp() < b->timestamp();
        });
        if (first != records.end()) sessionStart = (*first)->timestamp() / 100.0;
    }
    TimeSelectionManager::shared().selectTime(cursorSeconds + sessionStart, session,
                                              TimeSelectionManager::SelectionSource::none);
}

// The sidebar offers some Telemetry pages only with a log that has their
// data (the map needs GPS); a shot of a page no user could reach would
// mislead.
bool isOffered(NavigationState& navigation, const NavigationChange& route, const QString& page) {
    if (!route.telemetryPage) return true;
    const std::vector<TelemetryPage>& offered = navigation.telemetryPages();
    if (std::find(offered.begin(), offered.end(), *route.telemetryPage) != offered.end()) return true;
    QStringList names;
    for (TelemetryPage offeredPage : offered) names << pageText(offeredPage);
    std::fprintf(stderr, "pageshot: \"%s\" is not offered for this log; Telemetry offers: %s\n",
                 page.toLocal8Bit().constData(), names.join(QStringLiteral(", ")).toLocal8Bit().constData());
    return false;
}

bool chooseGraphSet(MainWindow& window, TelemetryViewModel& viewModel, const QString& graphSet) {
    const GraphPageView* graphPage = window.findChild<GraphPageView*>();
    QComboBox* picker = graphPage && graphPage->isVisible() ? graphPage->graphSetPicker() : nullptr;
    if (!picker) {
        std::fputs("pageshot: --graph-set needs the Graph page with its graph sets shown\n", stderr);
        return false;
    }
    const int index = picker->findText(graphSet);
    if (index < 0) {
        QStringList names;
        for (int i = 0; i < picker->count(); ++i) names << picker->itemText(i);
        std::fprintf(stderr, "pageshot: no graph set \"%s\"; the page lists: %s\n", graphSet.toLocal8Bit().constData(),
                     names.join(QStringLiteral(", ")).toLocal8Bit().constData());
        return false;
    }
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    if (!waitUntilSettled(viewModel)) std::fputs("pageshot: the graph set did not settle in time\n", stderr);
    return true;
}

// The battery sheet of a session, shown; none when it has no battery figures.
std::unique_ptr<BatteryHealthInfoView> batterySheet(TelemetryViewModel& viewModel, int session) {
    const auto battery = viewModel.detection().batteryHealthResults().find(session);
    if (battery == viewModel.detection().batteryHealthResults().end()) {
        std::fprintf(stderr, "pageshot: session %d has no battery figures, so no battery sheet\n", session);
        return nullptr;
    }
    const std::optional<FlightDetectionResult> verdict = storedFlightVerdict(*viewModel.configManager(), session);
    const auto& parameters = viewModel.levels().resolvedModelParameters();
    auto sheet = std::make_unique<BatteryHealthInfoView>(
        session, battery->second, parameters ? parameters->batteryCellCount : std::nullopt, nullptr,
        verdict ? &*verdict : nullptr);
    sheet->show();
    QApplication::processEvents();
    return sheet;
}

}  // namespace

// Kept whole: the run in its order (options, window, log, page, shot), each
// longer step named.
int main(int argc, char** argv)
{
    bool helpAsked = false;
    const std::optional<PageshotOptions> parsed = parseOptions(argc, argv, helpAsked);
    if (helpAsked) {
        printUsage(stdout);
        return 0;
    }
    if (!parsed) {
        printUsage(stderr);
        return kExitUsage;
    }
    const PageshotOptions& options = *parsed;
    const std::optional<NavigationChange> route = pageshot::pageshotRoute(options.page);
    if (!route) {
        std::fprintf(stderr, "pageshot: unknown page \"%s\"\n\n", options.page.toLocal8Bit().constData());
        printUsage(stderr);
        return kExitUsage;
    }
    if (!QFileInfo(options.log).isFile()) {
        std::fprintf(stderr, "pageshot: no such log: %s\n", options.log.toLocal8Bit().constData());
        return kExitFailure;
    }
    const std::optional<InputSource> source = inputSourceForExtension(QFileInfo(options.log).suffix().toLower());
    if (!source) {
        std::fprintf(stderr, "pageshot: not a log the application reads: %s\n", options.log.toLocal8Bit().constData());
        return kExitFailure;
    }

    QTemporaryDir temporaryHome(QDir::tempPath() + QStringLiteral("/pageshot-home-XXXXXX"));
    QTemporaryDir workingFolder(QDir::tempPath() + QStringLiteral("/pageshot-work-XXXXXX"));
    if (!temporaryHome.isValid() || !workingFolder.isValid()) {
        std::fputs("pageshot: cannot make temporary folders\n", stderr);
        return kExitFailure;
    }
    const QString work = options.work.value_or(workingFolder.path());
    if (!QDir().mkpath(work)) {
        std::fprintf(stderr, "pageshot: cannot make the working folder %s\n", work.toLocal8Bit().constData());
        return kExitFailure;
    }
    useHome(options.home.value_or(temporaryHome.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QApplication::setApplicationName(QStringLiteral("Veltrana"));
    QApplication::setApplicationDisplayName(QStringLiteral("Veltrana"));

    PageshotServices services;
    MainWindow window(services);
    if (options.size) window.resize(*options.size);
    window.show();
    TelemetryViewModel& viewModel = window.mainView().viewModel();
    if (!waitUntilSettled(viewModel)) std::fputs("pageshot: the window did not settle after start-up\n", stderr);

    if (!openLog(services, viewModel, options, *source, work)) return kExitFailure;
    if (options.cursorSeconds) placeCursor(viewModel, *options.cursorSeconds);

    NavigationState& navigation = window.mainView().navigation();
    if (options.model) navigation.setSelectedModelName(*options.model);
    if (!isOffered(navigation, *route, options.page)) return kExitFailure;
    if (options.setup) {
        ISPMManager& setups = window.mainView().ispmManager();
        setups.loadFile(*options.setup);
        if (!setups.document()) {
            std::fprintf(stderr, "pageshot: the setup was not read: %s\n", setups.errorMessage().toLocal8Bit().constData());
            return kExitFailure;
        }
    }
    navigation.navigate(*route);
    if (!waitUntilSettled(viewModel)) std::fputs("pageshot: the page did not settle in time\n", stderr);
    if (options.graphSet && !chooseGraphSet(window, viewModel, *options.graphSet)) return kExitFailure;
    if (options.exportFormat) {
        // Never beside the log: the shared logs stay as they are.
        viewModel.log().setOutputDirectoryURL(work);
        viewModel.exports().exportSession(viewModel.gridSelectedSession(), *options.exportFormat);
        if (!waitUntilSettled(viewModel)) std::fputs("pageshot: the export did not finish in time\n", stderr);
    }

    if (options.convertFormat) {
        viewModel.log().setOutputDirectoryURL(work);
        viewModel.exports().setOutputFormat(*options.convertFormat);
        viewModel.exports().processFile();
        if (!waitUntilSettled(viewModel)) std::fputs("pageshot: the conversion did not finish in time\n", stderr);
    }

    std::unique_ptr<BatteryHealthInfoView> sheet;
    if (options.batterySheet) {
        sheet = batterySheet(viewModel, *options.batterySheet);
        if (!sheet) return kExitFailure;
    }
    const QPixmap shot = sheet ? sheet->grab() : window.grab();
    QDir().mkpath(QFileInfo(options.output).absolutePath());
    if (shot.isNull() || !shot.save(options.output, "PNG")) {
        std::fprintf(stderr, "pageshot: cannot write %s\n", options.output.toLocal8Bit().constData());
        return kExitFailure;
    }
    std::printf("pageshot: %s (%dx%d)\n", options.output.toLocal8Bit().constData(), shot.width(), shot.height());
    return 0;
}
