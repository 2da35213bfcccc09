/*
 * Holds the main window's content: a sidebar, a toolbar, an export report bar and one page at a
 * time. It owns the view model, the managers and the navigation state, and hands references to
 * them to the pages it makes. Clicks change the NavigationState, whose selectionChanged signal
 * then refreshes sidebar and toolbar and, when the route differs, swaps the page. Opening a log or
 * setup also ends in a navigation. Work that must not run inside the signal that caused it, such
 * as error alerts and deleting the old page, is put off to the event loop.
 */
#include "MainView.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "AudioPage.hpp"
#include "ConsolePage.hpp"
#include "DataSummaryPageView.hpp"
#include "ExportReportBar.hpp"
#include "GraphPageView.hpp"
#include "GraphSettingsView.hpp"
#include "GridPageView.hpp"
#include "MainHomePageView.hpp"
#include "MainPageView.hpp"
#include "MapPageView.hpp"
#include "MixesPage.hpp"
#include "NamesPageView.hpp"
#include "PlaceholderPage.hpp"
#include "RatesExpoPage.hpp"
#include "ServoSettingsPage.hpp"
#include "ServosPage.hpp"
#include "RadioSetupHomePage.hpp"
#include "SettingsPageView.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TXAccessPageView.hpp"
#include "TXAccessSettingsView.hpp"
#include "TimersPage.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/radio-setup/ServoRowConfig.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/ApplicationNotifications.hpp"
#include "model/shell/RecentDocuments.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

void printStartupLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed at once because stdout is buffered when it goes to a pipe or file, where the line
    // would otherwise appear late.
    std::fflush(stdout);
}

// One sidebar entry before it becomes a list item. symbol is a name for symbolIcon, and current
// marks the row to highlight.
struct SidebarRow {
    QString text;
    QString symbol;
    bool current = false;
};

// Works for any section whose page type has pageText and pageSymbol. Rows keep the order of pages,
// which sidebarRowChosen relies on when it turns a row number back into a page.
template <typename Page, typename Pages>
std::vector<SidebarRow> rowsOf(const Pages& pages, Page current)
{
    std::vector<SidebarRow> rows;
    for (Page page : pages) rows.push_back({pageText(page), pageSymbol(page), page == current});
    return rows;
}

// The route: what decides which page widget the detail column shows.
struct RouteKey {
    NavigationPage page;
    int subpage;
    bool operator==(const RouteKey&) const = default;
};

// Reduces a selection to what needs a new page widget. Going from telemetry home to the map
// changes the key, while going from the grid settings to the map settings gives {settings, 0} both
// times and keeps the widget.
RouteKey routeOf(const NavigationSelection& s)
{
    switch (s.page) {
    case NavigationPage::telemetry: return {s.page, static_cast<int>(s.telemetryPage)};
    case NavigationPage::radioSetup: return {s.page, static_cast<int>(s.radioSetupPage)};
    // The settings host follows the settings entry itself.
    default: return {s.page, 0};
    }
}

}  // namespace

QString supportedFormatsMessage()
{
    return QStringList{
        QStringLiteral("Veltrana supports the following telemetry file formats:"),
        QString(),
        QStringLiteral("\u2022 TLM - Spektrum binary telemetry files"),
        QStringLiteral("\u2022 TLMX - XML telemetry format (our custom format)"),
        QStringLiteral("\u2022 CSV - FrSky CSV telemetry exports"),
        QString(),
        QStringLiteral("All formats can be converted to GPX, KML, CSV, or TLMX output."),
    }.join(QLatin1Char('\n'));
}

// ispmManager_ receives the raw pointer of startupConsole_, so that logger has to exist first;
// start() later swaps in the view model's. In the body, the layout comes before the subscriptions
// and refreshes because those use its widgets. The refreshes are called by hand since no signal
// has announced the initial state.
MainView::MainView(ApplicationServices& services, std::optional<TelemetryOperations> operations, QWidget* parent)
    : QWidget(parent),
      services_(services),
      startupConsole_(std::make_unique<ConsoleLogger>()),
      viewModel_(std::make_unique<TelemetryViewModel>()),
      ispmManager_(std::make_unique<ISPMManager>(startupConsole_.get(), &services)),
      libraryManager_(std::make_unique<ModelLibraryManager>()),
      navigation_(std::make_unique<NavigationState>()),
      servoRowConfig_(std::make_unique<ServoRowConfig>()),
      recentDocuments_(std::make_unique<RecentDocuments>())
{
    viewModel_->setApplicationServices(&services_);
    // Operations passed in replace the bound set as a whole; the two are not merged.
    operations_ = operations ? *operations : bindTelemetryOperations(*viewModel_);
    // Lets the navigation state ask for a settings page to be saved without knowing the view model
    // or the operations.
    navigation_->saveSettingsForPage = [this](SettingsPage page) { saveSettingsForPage(page); };
    buildLayout();
    subscribe();
    refreshTelemetryPages();
    refreshSidebar();
    refreshToolbar();
    rebuildPage();
}

MainView::~MainView()
{
    // The pages go before the objects they were given: a page left just
    // before the window closes would otherwise outlive the view model, and
    // its work still queued (the sessions table fitting its columns) would
    // read sessions that are gone at the next turn of the loop.
    delete pageArea_->takeWidget();
    // Pages already deleted by the event loop read as null here, and deleting null does nothing.
    for (const QPointer<QWidget>& page : leftPages_) delete page.data();
}

// Creates the fixed frame around the pages. Titles, rows and the page itself are filled in later
// by the refresh methods and rebuildPage, so this must run before any of them.
void MainView::buildLayout()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);

    sidebar_ = new QWidget(splitter);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setMinimumWidth(120);
    sidebar_->setMaximumWidth(170);
    auto* sideLayout = new QVBoxLayout(sidebar_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sidebarTitle_ = new QLabel(sidebar_);
    sidebarTitle_->setAlignment(Qt::AlignCenter);
    sidebarTitle_->setContentsMargins(12, 8, 12, 8);
    QFont headline = sidebarTitle_->font();
    headline.setBold(true);
    sidebarTitle_->setFont(headline);
    QPalette titlePalette = sidebarTitle_->palette();
    titlePalette.setColor(QPalette::WindowText, secondaryTextColor(sidebarTitle_));
    sidebarTitle_->setPalette(titlePalette);
    sideLayout->addWidget(sidebarTitle_);
    sidebarDivider_ = makeDivider(sidebar_);
    sideLayout->addWidget(sidebarDivider_);
    sidebarList_ = new QListWidget(sidebar_);
    sidebarList_->setFrameShape(QFrame::NoFrame);
    sidebarList_->setIconSize(QSize(16, 16));
    sideLayout->addWidget(sidebarList_);
    // currentRowChanged covers keyboard and mouse alike. It also fires when code changes the row,
    // which is why refreshSidebar blocks the list's signals.
    connect(sidebarList_, &QListWidget::currentRowChanged, this, &MainView::sidebarRowChosen);

    auto* detail = new QWidget(splitter);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto* toolbar = new QWidget(detail);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(6, 4, 6, 4);
    toolbarLayout->setSpacing(4);
    sidebarToggle_ = new QToolButton(toolbar);
    sidebarToggle_->setAutoRaise(true);
    sidebarToggle_->setIcon(symbolIcon(QStringLiteral("sidebar.leading")));
    sidebarToggle_->setToolTip(QStringLiteral("Toggle Sidebar"));
    connect(sidebarToggle_, &QToolButton::clicked, this, [this] { sidebar_->setVisible(!sidebar_->isVisible()); });
    backButton_ = new QToolButton(toolbar);
    backButton_->setAutoRaise(true);
    backButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backButton_->setIcon(symbolIcon(QStringLiteral("chevron.left")));
    connect(backButton_, &QToolButton::clicked, this, [this] { navigation_->navigateBack(); });
    toolbarLayout->addWidget(sidebarToggle_);
    toolbarLayout->addWidget(backButton_);
    toolbarLayout->addStretch(1);
    detailLayout->addWidget(toolbar);
    detailLayout->addWidget(makeDivider(detail));
    exportReportBar_ = new ExportReportBar(detail);
    // The bar does not open folders itself; the request goes through the application services.
    exportReportBar_->showFolder = [this](const QString& folder) {
        services_.openExternally(QUrl::fromLocalFile(folder));
    };
    connect(exportReportBar_, &ExportReportBar::dismissed, this, [this] { exportReports_.dismiss(); });
    detailLayout->addWidget(exportReportBar_);

    // Pages may ask for more room than the window's smallest size; the
    // scroll area keeps their minimum from raising the window's.
    pageArea_ = new QScrollArea(detail);
    // Lets the page grow with the area, so scroll bars appear only when the page's minimum size
    // does not fit.
    pageArea_->setWidgetResizable(true);
    pageArea_->setFrameShape(QFrame::NoFrame);
    detailLayout->addWidget(pageArea_, 1);

    splitter->addWidget(sidebar_);
    splitter->addWidget(detail);
    // Extra width goes to the detail side alone. The start sizes split 900 px into 155 for the
    // sidebar and 745 for the page.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({155, 745});
}

// Called once, from the constructor; a second call would double the connections and run their
// handlers twice. Each connection has this as its context, so it ends with the view even when the
// sender lives on.
void MainView::subscribe()
{
    // This center is shared and not owned by the view, unlike the other senders below.
    ApplicationNotifications& center = ApplicationNotifications::defaultCenter();
    connect(&center, &ApplicationNotifications::openFile, this,
            [this] { TelemetryOperations::run(operations_.selectFile); });
    connect(&center, &ApplicationNotifications::showAboutFormats, this, &MainView::presentAboutFormats);
    connect(&center, &ApplicationNotifications::clearConsole, this, [this] { viewModel_->consoleLogger()->clear(); });

    connect(navigation_.get(), &NavigationState::selectionChanged, this, &MainView::selectionChanged);
    connect(navigation_.get(), &NavigationState::telemetryPagesChanged, this, &MainView::refreshSidebar);
    connect(&viewModel_->log(), &TelemetryLog::isParsedChanged, this, &MainView::refreshTelemetryPages);
    connect(&viewModel_->log(), &TelemetryLog::sessionsChanged, this, &MainView::refreshTelemetryPages);
    connect(&viewModel_->log(), &TelemetryLog::sessionGPSValidityChanged, this, &MainView::refreshTelemetryPages);
    connect(&viewModel_->pageSettings(), &TelemetrySettingsPages::frSkyAllColumnsChanged, this, &MainView::refreshSidebar);
    // However a log was opened (Open dialog, library, the last file), the
    // pilot lands where its sessions are shown.
    connect(&viewModel_->log(), &TelemetryLog::selectedFileURLChanged, this, [this] {
        // The report store hears of the new log before the bar is refreshed, so the bar is asked
        // about the right file. When the log was closed instead, the path is empty and the user
        // stays on the present page.
        exportReports_.openLogChanged(viewModel_->log().selectedFileURL());
        refreshExportReport();
        if (viewModel_->log().selectedFileURL())
            navigation_->navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::home});
    });
    // Open Recent lists what was really opened, whichever way it was chosen.
    connect(&viewModel_->log(), &TelemetryLog::isParsedChanged, this, [this] {
        // The signal tells of a change in either direction, so the flag is read again; a log that
        // stops being parsed is not added.
        if (viewModel_->log().isParsed() && viewModel_->log().selectedFileURL()) recentDocuments_->add(*viewModel_->log().selectedFileURL());
    });
    connect(ispmManager_.get(), &ISPMManager::documentChanged, this, [this] {
        // There may be no document after the change, and one whose source is not a local file has
        // no path to list.
        if (const ISPMDocument* document = ispmManager_->document(); document && document->sourceURL().isLocalFile()) {
            recentDocuments_->add(document->sourceURL().toLocalFile());
        }
    });
    // Route and open log are captured when the export starts and passed again when it reports,
    // under the same id. The user may have moved to another page or opened another log in between,
    // so the two can differ.
    connect(&viewModel_->exports(), &TelemetryExports::exportStarted, this,
            [this](quint64 id) { exportReports_.started(id, currentRoute(), viewModel_->log().selectedFileURL()); });
    connect(&viewModel_->exports(), &TelemetryExports::exportReported, this,
            [this](quint64 id, const ExportReport& report) {
                exportReports_.reported(id, report, currentRoute(), viewModel_->log().selectedFileURL());
                refreshExportReport();
            });
    connect(viewModel_.get(), &TelemetryViewModel::errorMessageChanged, this, [this] {
        // Shown once the operation that failed has returned, never from
        // inside it.
        if (!viewModel_->errorMessage() || errorAlertQueued_) return;
        errorAlertQueued_ = true;
        QTimer::singleShot(0, this, &MainView::presentError);
    });
}

// A window can be shown more than once, after being hidden for example; start() makes sure its
// work happens the first time only.
void MainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    start();
}

void MainView::start()
{
    if (started_) return;
    // Set before the work begins, so a show event arriving during it finds the start already made.
    started_ = true;
    TelemetryOperations::run(operations_.restoreWorkingDirectory);
    // Until now the setup manager logged to startupConsole_. From here on its lines go to the
    // logger that the console page displays.
    ispmManager_->replaceLogger(viewModel_->consoleLogger().get());
    printStartupLine(QStringLiteral("[ContentView] onAppear \u2014 initializing library"));
    libraryManager_->migrateExistingTransmittersIfNeeded();
    libraryManager_->loadFavorites();
    // The scan starts after start-up has returned, so the window is up and
    // answering while the library is read.
    QTimer::singleShot(0, this, [this] {
        printStartupLine(QStringLiteral("[ContentView] Starting library scan..."));
        // The handler must know its own connection to end it, but the connection exists only after
        // connect returns. The shared pointer is captured empty and filled by the assignment.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(libraryManager_.get(), &ModelLibraryManager::scanFinished, this, [this, connection] {
            // Makes the handler run once, so later scans of the library print no start-up line.
            disconnect(*connection);
            printStartupLine(QStringLiteral("[ContentView] Library scan finished: %1 models")
                                 .arg(libraryManager_->models().size()));
        });
        // Comes after the connection, so the finish is reported even if the signal were sent from
        // inside this call.
        libraryManager_->scanLibrary();
    });
}

// Opens a setup or a log by its kind and returns true when that document is the open one
// afterwards. A log that is refused causes no navigation, whereas the radio setup page is shown as
// soon as loading has been tried.
bool MainView::openDocument(const QString& path)
{
    if (documentKindOf(path) == DocumentKind::modelSetup) {
        const QFileInfo file(path);
        // Checked before the question about unsaved changes, so a path that cannot be read never
        // makes the user decide about the open setup.
        if (!file.isFile() || !file.isReadable()) {
            services_.runAlert({QStringLiteral("Error"),
                                QStringLiteral("\u201C") + path +
                                    QStringLiteral("\u201D cannot be opened: it does not exist, is not a file or "
                                                   "cannot be read."),
                                {QStringLiteral("OK")}, AlertRequest::Style::critical});
            return false;
        }
        // A drop or Open Recent replaces the open setup as the Open panel does.
        if (!ispmManager_->confirmUnsavedChanges()) return false;
        ispmManager_->loadFile(file.absoluteFilePath());
        navigation_->navigate({.page = NavigationPage::radioSetup, .radioSetupPage = RadioSetupPage::home});
        const ISPMDocument* document = ispmManager_->document();
        // The outcome is judged by what the manager now holds: no document, or one from another
        // source, counts as failure. Both sides use the absolute path, so a relative path still
        // matches.
        return document && document->sourceURL() == QUrl::fromLocalFile(file.absoluteFilePath());
    }
    // Logs, and anything else, which the view model refuses with a message.
    if (!viewModel_->log().openFile(path)) return false;
    navigation_->navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::home});
    return true;
}

// An entry whose file is gone, or is now a folder, is removed and reported without touching the
// open document. Otherwise the path takes the same way as any other through openDocument.
void MainView::openRecentDocument(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        recentDocuments_->remove(path);
        services_.runAlert({QStringLiteral("Error"),
                            QStringLiteral("\u201C") + path +
                                QStringLiteral("\u201D is no longer there; it has been taken off Open Recent."),
                            {QStringLiteral("OK")}, AlertRequest::Style::warning});
        return;
    }
    openDocument(path);
}

// Derives the telemetry pages from parse state, GPS validity and whether sessions exist. The
// sidebar follows through telemetryPagesChanged, so callers need not refresh it.
void MainView::refreshTelemetryPages()
{
    navigation_->setTelemetryPages(
        NavigationState::availableTelemetryPages(viewModel_->log().isParsed(), viewModel_->log().sessionGPSValidity(),
                                                 !viewModel_->log().sessions().empty()));
}

void MainView::selectionChanged(const NavigationSelection& previous, const NavigationSelection& current)
{
    refreshSidebar();
    refreshToolbar();
    // Rebuilding discards the page's own state, such as scroll positions, so it is done only when
    // the route differs.
    if (!(routeOf(previous) == routeOf(current))) rebuildPage();
    // Called for changes within a route too; the bar is asked for the report belonging to the
    // route just reached.
    refreshExportReport();
}

// Rebuilds title, rows and highlight from the selection. The page lists used here must match those
// in sidebarRowChosen, or a click would lead to a different page than its row names.
void MainView::refreshSidebar()
{
    const NavigationSelection& s = navigation_->selection();
    std::vector<SidebarRow> rows;
    QString title;
    switch (s.page) {
    case NavigationPage::home: rows = rowsOf(NavigationState::homeSidebarSections(), s.page); break;
    case NavigationPage::telemetry: rows = rowsOf(navigation_->telemetryPages(), s.telemetryPage); break;
    case NavigationPage::fileTransfer: rows = rowsOf(allFileTransferPages, s.fileTransferPage); break;
    case NavigationPage::radioSetup: rows = rowsOf(allRadioSetupPages, s.radioSetupPage); break;
    case NavigationPage::advanced: rows = rowsOf(allAdvancedPages, s.advancedPage); break;
    case NavigationPage::settings:
        rows = rowsOf(NavigationState::availableSettingsPages(!viewModel_->pageSettings().frSkyAllColumns().isEmpty()),
                      s.settingsPage);
        break;
    }
    // Home has no title; the empty text then hides both the label and the divider under it.
    if (s.page != NavigationPage::home) title = pageText(s.page);
    sidebarTitle_->setText(title);
    sidebarTitle_->setVisible(!title.isEmpty());
    sidebarDivider_->setVisible(!title.isEmpty());

    // Clearing, filling and setting the current row would each emit currentRowChanged, and
    // sidebarRowChosen would take that for a click and navigate.
    const QSignalBlocker blocker(sidebarList_);
    // Each step of opening a log asks again; making the same rows and their
    // icons anew each time was most of what those steps cost the window.
    std::vector<std::pair<QString, QString>> shown;
    int currentRow = -1;
    for (const SidebarRow& row : rows) {
        // The size before the row is added is that row's index. It stays -1 when no row is
        // current.
        if (row.current) currentRow = static_cast<int>(shown.size());
        shown.emplace_back(row.text, row.symbol);
    }
    // The highlight is not part of the comparison, so moving between pages of one section keeps
    // the items and just moves the current row. The count check catches a list that no longer
    // holds what sidebarRows_ says.
    if (shown != sidebarRows_ || sidebarList_->count() != static_cast<int>(shown.size())) {
        sidebarList_->clear();
        for (const auto& [text, symbol] : shown) sidebarList_->addItem(new QListWidgetItem(symbolIcon(symbol), text));
        sidebarRows_ = std::move(shown);
    }
    // A selected page without a row (FrSky settings after the columns have
    // gone) leaves no row highlighted.
    sidebarList_->setCurrentRow(currentRow, QItemSelectionModel::ClearAndSelect);
    // A click lands here from inside the list's own mouse handling, which
    // goes on to select the clicked index among the rows just put in (another
    // section's row); the highlight is put back once that has returned.
    sidebarCurrentRow_ = currentRow;
    // The row is read from the member when the timer fires, so after several refreshes in one turn
    // each queued call applies the latest row. With the list as context, the call is dropped if
    // the list is gone.
    QTimer::singleShot(0, sidebarList_, [this] {
        const QSignalBlocker again(sidebarList_);
        // Guards against a row beyond the list's end at the time the timer runs.
        if (sidebarCurrentRow_ >= sidebarList_->count()) return;
        sidebarList_->setCurrentRow(sidebarCurrentRow_, QItemSelectionModel::ClearAndSelect);
        // A current row of -1 may leave an item selected, so the selection is removed separately.
        if (sidebarCurrentRow_ < 0) sidebarList_->clearSelection();
    });
}

// Turns a row back into a page of the current section: with telemetry selected, row 2 means
// telemetryPages()[2]. A negative row means that the list has no current row, and nothing is
// chosen.
void MainView::sidebarRowChosen(int row)
{
    if (row < 0) return;
    const NavigationSelection& s = navigation_->selection();
    // Does not check the upper end: the row has to come from a list filled with these same pages.
    const auto pick = [row](const auto& pages) { return pages[static_cast<std::size_t>(row)]; };
    switch (s.page) {
    case NavigationPage::home: navigation_->navigate({.page = pick(NavigationState::homeSidebarSections())}); break;
    case NavigationPage::telemetry: navigation_->navigate({.telemetryPage = pick(navigation_->telemetryPages())}); break;
    case NavigationPage::fileTransfer: navigation_->navigate({.fileTransferPage = pick(allFileTransferPages)}); break;
    case NavigationPage::radioSetup: navigation_->navigate({.radioSetupPage = pick(allRadioSetupPages)}); break;
    case NavigationPage::advanced: navigation_->navigate({.advancedPage = pick(allAdvancedPages)}); break;
    case NavigationPage::settings:
        navigation_->navigate({.settingsPage = pick(NavigationState::availableSettingsPages(
                                   !viewModel_->pageSettings().frSkyAllColumns().isEmpty()))});
        break;
    }
}

// The RouteKey as plain integers, for exportReports_. Using routeOf here ties a report to the same
// unit that decides when a page is rebuilt.
MainView::PageRoute MainView::currentRoute() const
{
    const RouteKey key = routeOf(navigation_->selection());
    return {static_cast<int>(key.page), key.subpage};
}

void MainView::refreshExportReport()
{
    exportReportBar_->setReport(exportReports_.reportOn(currentRoute()));
}

// Back button and window title both depend on the selection, so they are updated together. The
// title leaves as a signal, as this widget does not set it on the window.
void MainView::refreshToolbar()
{
    const QString label = navigation_->backDestinationLabel();
    backButton_->setVisible(navigation_->selection().page != NavigationPage::home);
    backButton_->setText(label);
    backButton_->setToolTip(QStringLiteral("Back to ") + label);
    emit windowTitleChanged(navigation_->windowTitle());
}

QWidget* MainView::currentPage() const { return pageArea_->widget(); }

void MainView::rebuildPage()
{
    // The old page may be the sender of the change that got here (a
    // settings link), so it goes once control has returned to the loop.
    if (QWidget* old = pageArea_->takeWidget()) {
        // takeWidget has given the page up, and it lives on until the loop deletes it, so it is
        // hidden for that time.
        old->hide();
        old->deleteLater();
        // Drops the entries of pages that are gone by now, which keeps the list from growing with
        // each navigation.
        std::erase_if(leftPages_, [](const QPointer<QWidget>& page) { return page.isNull(); });
        // Remembered so that the destructor can delete the page if the window closes before the
        // loop gets to it.
        leftPages_.emplace_back(old);
    }
    // The scroll area takes ownership of the new page and deletes it unless takeWidget hands it
    // back.
    pageArea_->setWidget(makePage());
}

// Creates the page for the current selection without a parent; the caller gives it one through
// setWidget. The pages hold references to objects owned by this view, so none of them may outlive
// it. Subpages without a widget of their own get a placeholder.
QWidget* MainView::makePage()
{
    const NavigationSelection& s = navigation_->selection();
    switch (s.page) {
    case NavigationPage::home:
        return new MainHomePageView(*viewModel_, *libraryManager_, *ispmManager_, *navigation_, services_);
    case NavigationPage::telemetry:
        if (s.telemetryPage == TelemetryPage::graph) return new GraphPageView(*viewModel_, *navigation_, services_);
        if (s.telemetryPage == TelemetryPage::grid) {
            GridPageActions actions;
            // The actions capture raw pointers to the navigation state and the view model. That
            // holds because the destructor deletes the pages before either of them.
            actions.openGridSettings = [nav = navigation_.get()] {
                // settingsReturnPage records telemetry as the place to return to, since the user
                // came from the grid and not from the settings section.
                nav->navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::grid,
                               .settingsReturnPage = NavigationPage::telemetry});
            };
            TelemetryViewModel* model = viewModel_.get();
            actions.exportCSV = [model](int session, std::uint32_t bucketCS, bool trim) {
                model->exports().exportGridCSV(session, bucketCS, trim);
            };
            actions.openInNumbers = [model](int session, std::uint32_t bucketCS, bool trim) {
                model->exports().exportGridToSpreadsheetApp(TelemetryExports::SpreadsheetApp::numbers, session, bucketCS, trim);
            };
            actions.openInExcel = [model](int session, std::uint32_t bucketCS, bool trim) {
                model->exports().exportGridToSpreadsheetApp(TelemetryExports::SpreadsheetApp::excel, session, bucketCS, trim);
            };
            // Passed as a question and not as a value, so the page gets the answer that is current
            // when it asks.
            actions.isNumbersAvailable = [model] { return model->exports().isNumbersAvailable(); };
            actions.isExcelAvailable = [model] { return model->exports().isExcelAvailable(); };
            return new GridPageView(*viewModel_, std::move(actions));
        }
        if (s.telemetryPage == TelemetryPage::map) return new MapPageView(*viewModel_, *navigation_, services_);
        if (s.telemetryPage == TelemetryPage::home) return new MainPageView(*viewModel_, *navigation_);
        if (s.telemetryPage == TelemetryPage::dataSummary) return new DataSummaryPageView(*viewModel_);
        if (s.telemetryPage == TelemetryPage::names) return new NamesPageView(*viewModel_);
        return makePlaceholderPage(pageText(s.telemetryPage));
    case NavigationPage::fileTransfer: {
        TXAccessPageHooks hooks;
        // Reads operations_ when called, through this, so the page needs no copy of the
        // operations.
        hooks.parseFile = [this] { TelemetryOperations::run(operations_.parseFile); };
        // One file sync for the window: a transfer's progress and result
        // are there again when the page is next shown.
        if (!txFileSync_) txFileSync_ = new ADBFileSync(std::make_unique<ADBService>(hooks.serviceOptions), this);
        hooks.fileSync = txFileSync_;
        return new TXAccessPageView(*viewModel_, *libraryManager_, *ispmManager_, *navigation_, services_,
                                    std::move(hooks));
    }
    case NavigationPage::radioSetup:
        switch (s.radioSetupPage) {
        case RadioSetupPage::home: return new RadioSetupHomePage(*ispmManager_);
        case RadioSetupPage::timers: return new TimersPage(*ispmManager_);
        case RadioSetupPage::audio: return new AudioPage(*ispmManager_);
        case RadioSetupPage::mixes: return new MixesPage(*ispmManager_);
        case RadioSetupPage::rates: return new RatesExpoPage(*ispmManager_);
        case RadioSetupPage::channels:
            // servoRowConfig_ is the same object that the channels settings page receives below,
            // so both pages work on one configuration.
            return new ServosPage(*ispmManager_, *servoRowConfig_, *navigation_, services_,
                                  viewModel_->consoleLogger().get());
        default: break;
        }
        return makePlaceholderPage(pageText(s.radioSetupPage));
    case NavigationPage::advanced: return new AdvancedPageView(*viewModel_, operations_, showAboutFormatsAlert_);
    case NavigationPage::settings:
        // Settings pages that live in other page folders reach the host
        // from here.
        return new SettingsPageView(*viewModel_, *libraryManager_, *navigation_, [this](SettingsPage entry) -> QWidget* {
            if (entry == SettingsPage::channels) return new ServoSettingsPage(*servoRowConfig_);
            if (entry == SettingsPage::txAccess) return makeTXAccessSettingsPage(*viewModel_, services_);
            if (entry == SettingsPage::graph) return new GraphSettingsView(*viewModel_);
            // Null tells the host that no page for this entry comes from here.
            return nullptr;
        });
    }
    // Reached only with a page value for which no case above returns.
    return makePlaceholderPage(QString());
}

// Called by the navigation state through the callback set in the constructor. Grid, map and
// logging are saved here; for other pages just the debug line is written.
void MainView::saveSettingsForPage(SettingsPage page)
{
    viewModel_->consoleLogger()->log(QStringLiteral("[Hierarchy] saveSettingsForPage: ") + pageText(page),
                                     LogCategory::debug);
    switch (page) {
    case SettingsPage::grid: TelemetryOperations::run(operations_.saveGridSettings); break;
    case SettingsPage::map: TelemetryOperations::run(operations_.saveMapSettings); break;
    case SettingsPage::logging: TelemetryOperations::run(operations_.saveOutputSettings); break;
    default: break;
    }
}

// The flag stays set while runAlert has not returned, so a further request arriving in that time
// is dropped instead of stacking a second alert.
void MainView::presentAboutFormats()
{
    if (showAboutFormatsAlert_) return;
    showAboutFormatsAlert_ = true;
    services_.runAlert({QStringLiteral("Supported File Formats"), supportedFormatsMessage(), {QStringLiteral("OK")},
                        AlertRequest::Style::informational});
    showAboutFormatsAlert_ = false;
}

void MainView::presentError()
{
    // Reset before the early return below; otherwise a message cleared in the meantime would leave
    // the flag set and keep later errors from being shown.
    errorAlertQueued_ = false;
    // Taken as a copy, so the text stays valid whatever happens to the view model's message while
    // the alert is up.
    const std::optional<QString> message = viewModel_->errorMessage();
    if (!message) return;
    services_.runAlert({QStringLiteral("Error"), *message, {QStringLiteral("OK")}, AlertRequest::Style::critical});
    // Clearing emits errorMessageChanged again at most; the handler in subscribe ignores an empty
    // message.
    viewModel_->setErrorMessage(std::nullopt);
    // Without an open log there is nothing the selected model name could belong to, so it is
    // dropped as well.
    if (!viewModel_->log().selectedFileURL()) navigation_->setSelectedModelName(std::nullopt);
}

// Binds each operation to the part of the view model that carries it out. The functions keep a raw
// pointer, so the view model has to outlive the returned object and its copies, including the one
// held by the console page. log(), exports() and the others are looked up at each call, not
// stored.
TelemetryOperations bindTelemetryOperations(TelemetryViewModel& viewModel)
{
    // The view model's file, folder, conversion and settings operations join
    // here as they are added to it.
    TelemetryOperations operations;
    TelemetryViewModel* model = &viewModel;  // the main view owns both the model and these operations
    // Opening a log: the working and output folders, the file and its side files.
    operations.restoreWorkingDirectory = [model] { model->log().restoreWorkingDirectory(); };
    operations.selectFile = [model] { model->log().selectFile(); };
    operations.selectWorkingDirectory = [model] { model->log().selectWorkingDirectory(); };
    operations.selectOutputDirectory = [model] { model->log().selectOutputDirectory(); };
    operations.openLogFile = [model] { model->log().openLogFile(); };
    operations.openTCFFile = [model] { model->log().openTCFFile(); };
    operations.openMCFFile = [model] { model->log().openMCFFile(); };
    operations.openUCFFile = [model] { model->log().openUCFFile(); };
    operations.parseFile = [model] { model->log().parseFile(); };
    operations.saveGridSettings = [model] { model->pageSettings().saveGridSettings(); };
    operations.saveMapSettings = [model] { model->pageSettings().saveMapSettings(); };
    operations.saveOutputSettings = [model] { model->saves().saveOutputSettings(); };
    // This is what the console page's run button starts, whether its label says "Parse Only" or
    // "Export Files".
    operations.processFile = [model] { model->exports().processFile(); };
    return operations;
}

}  // namespace veltrana::app
