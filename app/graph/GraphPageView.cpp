/*
 * Builds the graph page and keeps it in line with its controller. Signals from the controller, the
 * view model, its settings and the log all queue one refresh, which rebuilds the status bar, picks
 * one of five content pages and hands the chart new inputs. User actions go the other way:
 * buttons, pickers, chart gestures and the context menu call the controller or the view model, and
 * the resulting signals bring the page up to date. An export runs in between, with a flag that the
 * rebuilt status bar reads.
 */
#include "GraphPageView.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "CenteredNotice.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "GraphChartView.hpp"
#include "GraphImageExport.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"
#include "model/graph/GraphController.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

namespace {

// The values are used as indexes into the content stack, so their order must match the order in
// which the constructor adds the pages.
enum GraphPageContent { kGraphBuilding = 0, kGraphNoSets, kGraphNoParameters, kGraphChart, kGraphNoData };

// The fixed width and right alignment make the controls of the rows start at the same x.
QLabel* graphPageCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(subheadlineFont());
    label->setFixedWidth(70);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Takes over the given widgets as children of the row. The row itself has no parent until a layout
// adopts it.
QWidget* graphPageRow(std::initializer_list<QWidget*> items)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QWidget* item : items) {
        item->setParent(row);
        layout->addWidget(item);
    }
    return row;
}

// The notice is the context object of the connection, so the callback is dropped together with the
// notice.
CenteredNotice* graphPageNotice(const QString& symbol, const QString& title, const QString& hint,
                                std::function<void()> openSettings)
{
    CenteredNotice::Look look;
    look.titleFont = title2Font();
    auto* notice = new CenteredNotice(symbol, title, hint, look);
    notice->hintLabel()->setWordWrap(true);
    notice->hintLabel()->setAlignment(Qt::AlignCenter);
    notice->hintLabel()->setContentsMargins(40, 0, 40, 0);
    auto* button = new QPushButton(symbolIcon(QStringLiteral("gearshape")), QStringLiteral("Open Graph Settings"));
    button->setDefault(true);
    button->setMinimumHeight(32);
    QObject::connect(button, &QPushButton::clicked, notice, std::move(openSettings));
    notice->addBelow(button, 16);
    return notice;
}

}  // namespace

GraphPageView::GraphPageView(TelemetryViewModel& viewModel, NavigationState& navigation, ApplicationServices& services,
                             QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), navigation_(navigation), services_(services),
      controller_(new GraphController(this))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // No status bar exists yet, so this call appends one to the column. It has to come before the
    // divider to end up on top; later calls swap the bar in place.
    rebuildStatusBar();
    column_->addWidget(makeDivider(this));

    content_ = new QStackedWidget(this);
    auto* building = new QWidget;
    auto* buildingLayout = new QVBoxLayout(building);
    auto* buildingLabel = new QLabel(QStringLiteral("Building graph\u2026"));
    buildingLabel->setAlignment(Qt::AlignCenter);
    buildingLayout->addWidget(buildingLabel);
    // This is page 0. The pages that follow must be added in the order of GraphPageContent.
    content_->addWidget(building);
    auto open = [this] { openGraphSettings(); };
    content_->addWidget(graphPageNotice(QStringLiteral("chart.line.uptrend.xyaxis"),
                                        QStringLiteral("No Graph Sets Configured"),
                                        QStringLiteral("Create a graph set in Settings \u2192 Graph to visualize your "
                                                       "telemetry data."),
                                        open));
    // The hint starts out empty because its text depends on the active set; refresh() fills it in
    // before this page is shown.
    noParameters_ = graphPageNotice(QStringLiteral("chart.xyaxis.line"), QStringLiteral("No Parameters Enabled"),
                                    QString(), open);
    content_->addWidget(noParameters_);

    content_->addWidget(makeChartArea());

    noData_ = new QLabel;
    noData_->setAlignment(Qt::AlignCenter);
    noData_->setWordWrap(true);
    QPalette palette = noData_->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(noData_));
    noData_->setPalette(palette);
    content_->addWidget(noData_);
    column_->addWidget(content_, 1);

    // These connections are made before the controller is bound, so a state change during binding
    // or the first rebuild already queues a refresh.
    connect(controller_, &GraphController::stateChanged, this, &GraphPageView::refreshSoon);
    for (auto signal : {&TelemetryViewModel::useMetricUnitsChanged, &TelemetryViewModel::gridSelectedSessionChanged})
        connect(&viewModel_, signal, this, &GraphPageView::refreshSoon);
    for (auto signal : {&TelemetrySettingsPages::gridTrimSessionTimeChanged, &TelemetrySettingsPages::resolvedGraphSetsChanged,
                        &TelemetrySettingsPages::resolvedDefaultGraphSetIdChanged})
        connect(&viewModel_.pageSettings(), signal, this, &GraphPageView::refreshSoon);
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::tcfVersionChanged, this, &GraphPageView::refreshSoon);
    connect(&viewModel_.log(), &TelemetryLog::sessionsChanged, this, &GraphPageView::refreshSoon);
    controller_->bindViewModel(&viewModel_);
    controller_->restoreSelectionAndRebuild();
    // Called directly so that the page is filled when the constructor returns. A refresh queued in
    // the meantime simply runs again later.
    refresh();
}

GraphPageView::~GraphPageView() = default;

QWidget* GraphPageView::makeChartArea()
{
    auto* chartArea = new QWidget;
    auto* chartColumn = new QVBoxLayout(chartArea);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(0);
    auto* zoomBar = new QWidget(chartArea);
    auto* zoomRow = new QHBoxLayout(zoomBar);
    zoomRow->setContentsMargins(12, 4, 12, 4);
    zoomRow->setSpacing(8);
    const int zoomIconSize = QFontInfo(title2Font()).pixelSize();
    // The factor is above 1 for zooming out and below 1 for zooming in: 2.0 here and 0.5 for the
    // next button, so one step each way cancels out as a factor.
    zoomOut_ = new ToolbarIconButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out timeline"),
                                     zoomIconSize, true, [this] { controller_->applyZoom(2.0); }, zoomBar);
    zoomIn_ = new ToolbarIconButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in timeline"),
                                    zoomIconSize, true, [this] { controller_->applyZoom(0.5); }, zoomBar);
    resetZoom_ = new ToolbarIconButton(QStringLiteral("arrow.left.and.right.circle"),
                                       QStringLiteral("Reset zoom to full range"), zoomIconSize, true,
                                       [this] { controller_->resetZoom(); }, zoomBar);
    zoomRow->addStretch();
    zoomRow->addWidget(zoomOut_);
    zoomRow->addWidget(zoomIn_);
    zoomRow->addWidget(resetZoom_);
    zoomRow->addStretch();
    chartColumn->addWidget(zoomBar);
    chart_ = new GraphChartView(chartArea);
    chartColumn->addWidget(chart_, 1);
    // The chart only reports its gestures through these callbacks; the controller decides what
    // they change, and its signal brings the result back to the chart.
    chart_->onTimeSelected = [this](double x) { controller_->selectChartTime(x); };
    chart_->onZoom = [this](double factor, double x) { controller_->applyZoomAtPoint(factor, x); };
    chart_->onDoubleTap = [this](double x) { controller_->centerOnTime(x); };
    // With this policy Qt emits customContextMenuRequested with a position in the chart's own
    // coordinates, which showContextMenu() maps to the screen.
    chart_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart_, &QWidget::customContextMenuRequested, this, &GraphPageView::showContextMenu);
    // The filter sees the chart's mouse events before the chart does, which lets the page handle
    // clicks outside the plot.
    chart_->installEventFilter(this);
    return chartArea;
}

int GraphPageView::contentIndex() const { return content_->currentIndex(); }

void GraphPageView::refreshSoon()
{
    // Zoom steps refresh at once; the rest (often several signals of one
    // change) once per event-loop turn.
    if (refreshQueued_) return;
    // The flag stays set until refresh() clears it, so three signals in one turn lead to one
    // rebuild. With this page as the context object, the queued call is dropped if the page is
    // destroyed first.
    refreshQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Creates the whole bar anew from the current state instead of updating its controls. The graph
// set picker and the export button are replaced too, so a pointer to either must not be kept
// across a refresh.
void GraphPageView::rebuildStatusBar()
{
    const GraphController* controller = controller_;
    const GraphPageState& state = controller->state();
    const int session = viewModel_.gridSelectedSession();
    const auto& config = viewModel_.configManager();
    std::optional<ConfigurationManager::SessionTimeRange> range;
    if (config) range = config->getSessionTimeRange(session);

    auto* metric = new QCheckBox;
    // The state is set before the signal is connected, so filling in the box does not write the
    // setting back.
    metric->setChecked(viewModel_.useMetricUnits());
    metric->setToolTip(QStringLiteral("Display altitude in metres (m) instead of feet (ft)"));
    connect(metric, &QCheckBox::toggled, &viewModel_, [this](bool on) { viewModel_.setUseMetricUnits(on); });
    QWidget* row1 = graphPageRow({graphPageCaption(QStringLiteral("Metric:"), nullptr), metric});
    qobject_cast<QHBoxLayout*>(row1->layout())->addStretch();

    QWidget* row2 = nullptr;
    // The old picker goes away with the old bar, so the pointer is cleared first and stays null
    // when there are no sets.
    setPicker_ = nullptr;
    const std::vector<GraphSet> sets = controller->availableGraphSets();
    if (sets.empty()) {
        row2 = new QWidget;
    } else {
        setPicker_ = new QComboBox;
        setPicker_->setFixedWidth(200);
        setPicker_->setToolTip(QStringLiteral("Select which graph configuration to display"));
        // The user's choice wins, then the default set, then an empty id. If no entry has the id,
        // findData() gives -1 and the picker shows no selection.
        const QString shown = controller->selectedGraphSetId().value_or(
            viewModel_.pageSettings().resolvedDefaultGraphSetId().value_or(QString()));
        for (const GraphSet& set : sets)
            setPicker_->addItem(QString::fromStdString(set.name), QString::fromStdString(set.id));
        setPicker_->setCurrentIndex(setPicker_->findData(shown));
        // activated is emitted for choices by the user only, so setting the index in code does not
        // choose a set again.
        connect(setPicker_, &QComboBox::activated, this, [this](int index) {
            controller_->chooseGraphSet(setPicker_->itemData(index).toString());
        });
        row2 = graphPageRow({graphPageCaption(QStringLiteral("Graph Set:"), nullptr), setPicker_});
        qobject_cast<QHBoxLayout*>(row2->layout())->addStretch();
    }

    std::optional<QString> selected;
    if (auto t = controller->selectedTimestampForDisplay()) selected = TimeFormat::mmss(*t);
    auto* time1 = new SessionTimeRow1(range ? TimeFormat::sessionBound(range->start) : std::nullopt, selected,
                                      viewModel_.pageSettings().gridTrimSessionTime(), !controller->sessionHasTimeRange());
    connect(time1, &SessionTimeRow1::trimEnabledToggled, &viewModel_,
            [this](bool on) { viewModel_.pageSettings().setGridTrimSessionTime(on); });
    // A span of zero or less gives no duration; a display from 60 to 180 gives 120 seconds.
    std::optional<QString> duration;
    if (state.displayEndTime - state.displayStartTime > 0)
        duration = TimeFormat::mmss(state.displayEndTime - state.displayStartTime);
    // Without a configuration the picker lists every session of the log, otherwise just the
    // enabled ones.
    std::vector<int> sessions;
    for (const TelemetrySessionProtocol* s : viewModel_.log().sessions())
        if (!config || config->isSessionEnabled(s->sessionNumber())) sessions.push_back(s->sessionNumber());
    auto* time2 = new SessionTimeRow2(range ? TimeFormat::sessionBound(range->end) : std::nullopt, duration, sessions, session);
    connect(time2, &SessionTimeRow2::selectedSessionChosen, &viewModel_,
            [this](int chosen) { viewModel_.setGridSelectedSession(chosen); });

    // The first argument is true when there are no points to draw or an export is already running.
    export_ = new ExportMenuButton(
        state.graphPoints.empty() || isExporting_, QStringLiteral("Export graph as PDF or PNG"),
        {{QStringLiteral("Export as PDF"), QStringLiteral("doc.richtext"), [this] { exportAs(true); }},
         {QStringLiteral("Export as PNG"), QStringLiteral("photo"), [this] { exportAs(false); }}});
    auto* settings = new ToolbarIconButton(QStringLiteral("gearshape"), QStringLiteral("Open Graph settings"),
                                           QFontInfo(titleFont()).pixelSize(), false,
                                           [this] { openGraphSettings(); });
    auto* bar = new StatusBarLayout(row1, row2, time1, time2, {export_, settings});
    if (statusBar_) {
        column_->replaceWidget(statusBar_, bar);
        statusBar_->hide();
        // The old bar must outlive this call: exportAs() runs from the bar's own export menu and
        // calls refresh() directly. It is hidden now and deleted once control returns to the event
        // loop.
        statusBar_->deleteLater();
    } else {
        column_->addWidget(bar);
    }
    statusBar_ = bar;
}

void GraphPageView::refresh()
{
    // Cleared first, so a signal raised during this refresh can queue another one.
    refreshQueued_ = false;
    const GraphPageState& state = controller_->state();
    rebuildStatusBar();

    const std::vector<GraphSet> sets = controller_->availableGraphSets();
    const std::optional<GraphSet> active = controller_->activeGraphSet();
    // A set is usable when at least one of its y axis parameters is enabled; an empty parameter
    // list counts as unusable.
    const bool activeUsable = active && std::any_of(active->yAxisParameters.begin(), active->yAxisParameters.end(),
                                                    [](const auto& p) { return p.enabled; });
    // The first match wins. A rebuild in progress hides everything else, missing sets come before
    // a set without parameters, and a usable set without points keeps the initial value, page 4.
    int index = kGraphNoData;
    if (state.isBuilding) index = kGraphBuilding;
    else if (sets.empty()) index = kGraphNoSets;
    else if (!activeUsable) index = kGraphNoParameters;
    else if (!state.graphPoints.empty()) index = kGraphChart;
    if (index == kGraphNoParameters) {
        // The cast relies on noParameters_ having been made by graphPageNotice(), which returns a
        // CenteredNotice.
        auto* notice = static_cast<CenteredNotice*>(noParameters_);
        notice->hintLabel()->setText(active ? QStringLiteral("The graph set \"") +
                                                  QString::fromStdString(active->name) +
                                                  QStringLiteral("\" has no enabled parameters.")
                                            : QStringLiteral("Add parameters to the graph set in Settings \u2192 Graph."));
    }
    if (index == kGraphNoData)
        noData_->setText(graphNoDataText(active ? std::optional<QString>(QString::fromStdString(active->name))
                                                : std::nullopt,
                                         state.absentSeries));
    content_->setCurrentIndex(index);

    // The chart gets its inputs even while another page is shown, so it is current as soon as its
    // page comes up.
    GraphChartInputs inputs = graphChartInputs(state);
    // The controller's cursor position replaces whatever time the general inputs carry.
    inputs.selectedTimestamp = controller_->cursorChartX();
    chart_->setInputs(std::move(inputs));
    zoomOut_->setEnabled(!controller_->zoomOutDisabled());
    // Resetting shares the condition of zooming out, so the two buttons are enabled and disabled
    // together.
    resetZoom_->setEnabled(!controller_->zoomOutDisabled());
    zoomIn_->setEnabled(!controller_->zoomInDisabled());
}

// Without a selected time the list is empty and no menu opens. With a time but no ticks it holds
// the two Clear entries; with both it holds two Set entries, a divider and the two Clear entries.
QStringList GraphPageView::contextMenuTexts() const
{
    QStringList texts;
    const auto time = controller_->selectedTimestampForDisplay();
    if (!time) return texts;
    if (controller_->contextMenuTicks()) {
        const QString label = TimeFormat::mmss(*time);
        texts << QStringLiteral("Set ") + label + QStringLiteral(" as Start Time")
              << QStringLiteral("Set ") + label + QStringLiteral(" as End Time") << QString();
    }
    texts << QStringLiteral("Clear Start Time") << QStringLiteral("Clear End Time");
    return texts;
}

void GraphPageView::showContextMenu(const QPoint& position)
{
    const QStringList texts = contextMenuTexts();
    if (texts.isEmpty()) return;
    // Read before the menu opens and captured by value, so the entries keep this value even if the
    // selection changes while the menu is open.
    const std::optional<std::uint32_t> ticks = controller_->contextMenuTicks();
    QMenu menu(this);
    for (const QString& text : texts) {
        if (text.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        // The action is derived from the entry's wording, so the words Start and Set in
        // contextMenuTexts() must not change on their own. "Clear Start Time" gives startTime with
        // no value, and an entry starting with Set and ending in "End Time" gives endTime with the
        // ticks.
        const QString field = text.contains(QStringLiteral("Start")) ? QStringLiteral("startTime")
                                                                      : QStringLiteral("endTime");
        const std::optional<std::uint32_t> value = text.startsWith(QStringLiteral("Set")) ? ticks : std::nullopt;
        menu.addAction(text, this, [this, field, value] { controller_->setSessionTime(field, value); });
    }
    // exec() blocks until the menu closes, so the menu can live on the stack.
    menu.exec(chart_->mapToGlobal(position));
}

bool GraphPageView::eventFilter(QObject* watched, QEvent* event)
{
    // A click in the chart area but outside the plot clears the shared
    // time; clicks inside the plot pick a time (the chart's own gesture).
    if (watched == chart_ && event->type() == QEvent::MouseButtonPress)
        pressPosition_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == chart_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QRect plot = chart_->axisRect()->rect();
        const QPoint at = mouse->position().toPoint();
        // Press and release must both lie outside the plot and close together, so a drag that
        // leaves or enters the plot keeps the selection. Outside the plot, a press at (5, 5) and a
        // release at (8, 7) are 5 apart, which counts as a click under a drag distance of 10.
        if (mouse->button() == Qt::LeftButton && !plot.contains(at) && !plot.contains(pressPosition_) &&
            (at - pressPosition_).manhattanLength() < QApplication::startDragDistance())
            controller_->clearSelection();
    }
    // The event is passed on, so the chart still handles its own gestures.
    return QWidget::eventFilter(watched, event);
}

// The target page, the settings section and the page to return to travel in one change, so
// navigation sees them together.
void GraphPageView::openGraphSettings()
{
    NavigationChange change;
    change.settingsReturnPage = NavigationPage::telemetry;
    change.settingsPage = SettingsPage::graph;
    change.page = NavigationPage::settings;
    navigation_.navigate(change);
}

void GraphPageView::exportAs(bool pdf)
{
    const std::optional<GraphSet> active = controller_->activeGraphSet();
    // Name and session are read before the save panel opens, so the file name and the picture's
    // texts come from the same moment.
    const std::optional<QString> name =
        active ? std::optional<QString>(QString::fromStdString(active->name)) : std::nullopt;
    const int session = viewModel_.gridSelectedSession();
    isExporting_ = true;
    // Refreshes directly rather than through the queue, so the new export button carries the
    // running flag before the save panel takes over.
    refresh();
    const quint64 report = viewModel_.exports().beginExport();
    // The picture is built as an argument, before the panel opens, so a state change while the
    // user picks a file does not alter what is exported.
    const std::optional<ExportReport> outcome =
        exportGraph(pdf ? ExportFormat::pdf : ExportFormat::png, makeGraphExportPicture(controller_->state(), name, session),
                    name, session, viewModel_.log().selectedFileURL(), services_, viewModel_.exports().exportFolder());
    // A cancelled panel gives no outcome, and then nothing is reported for the number taken above.
    if (outcome) viewModel_.exports().reportExport(report, *outcome);
    isExporting_ = false;
    // The flag is cleared before this refresh is queued, so the next status bar offers the export
    // again if there are points.
    refreshSoon();
}

}  // namespace veltrana::app
