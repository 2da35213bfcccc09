/*
 * Wires the map page: data and settings from the view model go through syncInputs into the
 * controller, and refresh then turns the controller's state into widgets. Status bar, stepping
 * buttons and point card are rebuilt on each refresh rather than updated, so they hold no state
 * worth keeping. Actions from the bar and the stepping buttons are queued, because they can end in
 * deleting the very widget that sent them. After a track or trim change the order is fixed: sync,
 * trim, tell the canvas, fit, reapply the time selection, refresh.
 */
#include "MapPageView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "MapCanvas.hpp"
#include "MapImageExport.hpp"
#include "MapRenderer.hpp"
#include "MapStatusBar.hpp"
#include "MapTileLayer.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/time/TimeSelectionManager.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

// Q_INIT_RESOURCE cannot be used inside a namespace, hence a plain function out here.
static void initMapResources() { Q_INIT_RESOURCE(map_resources); }

namespace veltrana::app {

namespace {

// The small downward pointer under the card.
class MapCardPointer : public QWidget {
public:
    explicit MapCardPointer(QWidget* parent) : QWidget(parent)
    {
        // placeOverlays counts on these numbers: half the width is 7 and the height is 8.
        setFixedSize(14, 8);
        // Clicks on the pointer go through to the canvas, so the marker beneath stays reachable.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The same palette colour is passed to the card, so the two look like one shape.
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawPolygon(MapPageView::triangle(rect()));
    }
};

QFrame* mapOverlayFrame(QWidget* parent, int radius)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("mapOverlay"));
    // Selecting by object name keeps the background and the rounding off the labels and buttons
    // inside the frame.
    frame->setStyleSheet(QStringLiteral("#mapOverlay { background: rgba(255, 255, 255, 200); border-radius: %1px; }")
                             .arg(radius));
    return frame;
}

}  // namespace

QPolygonF MapPageView::triangle(const QRectF& rect)
{
    // For a 14 × 8 box at the origin the tip is (7, 8) and the base runs from (0, 0) to (14, 0).
    return QPolygonF({QPointF(rect.center().x(), rect.bottom()), rect.topLeft(), rect.topRight()});
}

MapPageView::MapPageView(TelemetryViewModel& viewModel, NavigationState& navigation, ApplicationServices& services,
                         QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), navigation_(navigation), services_(services)
{
    // The plane picture is read from these resources, so they are registered before it is loaded.
    initMapResources();
    plane_ = loadPlaneImage();
    tiles_ = MapTileLayer::fromSettings(this);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // rebuildStatusBar replaces whatever sits at index 0, so something has to hold that place from
    // the start.
    layout_->addWidget(new QWidget(this));  // the status bar's slot
    layout_->addWidget(makeDivider(this));
    auto* mapArea = new QWidget(this);
    auto* mapLayout = new QVBoxLayout(mapArea);
    mapLayout->setContentsMargins(10, 10, 10, 10);
    canvas_ = new MapCanvas(controller_, tiles_, plane_, mapArea);
    mapLayout->addWidget(canvas_);
    layout_->addWidget(mapArea, 1);
    canvas_->installEventFilter(this);
    // Built before anything calls refresh, which uses the loading overlay without a null check.
    buildLoadingOverlay();
    connectCanvas();
    connectViewModel();

    auto& cursor = TimeSelectionManager::shared();
    // The time selection is shared beyond this page. With the page as receiver, Qt drops the
    // connections when the page is destroyed.
    connect(&cursor, &TimeSelectionManager::timeSelected, this, &MapPageView::publishedTimeChanged);
    connect(&cursor, &TimeSelectionManager::selectedTimestampChanged, this, &MapPageView::publishedTimeChanged);

    syncInputs();
    // Points already in the log may have been announced before this page was connected, so the
    // steps of trackArrived are done here by hand. Otherwise the chosen session's track is
    // requested and trackArrived takes over when it comes.
    if (!viewModel_.log().mapTrackPoints().empty()) {
        controller_.applyTrim();
        canvas_->trackChanged();
        canvas_->fitToTrack();
        controller_.handleTimeSelection(cursor.selectedTimestamp(), cursor.selectedSessionNumber());
    } else if (const auto session = viewModel_.log().selectedMapSession()) {
        viewModel_.log().loadMapTrack(*session);
    }
    refresh();
}

void MapPageView::buildLoadingOverlay()
{
    // Parented to the canvas like the other overlays, so its position is in canvas pixels, the
    // same space the projection uses.
    loadingOverlay_ = mapOverlayFrame(canvas_, 12);
    auto* column = new QVBoxLayout(loadingOverlay_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* spinner = new QProgressBar(loadingOverlay_);
    // An empty range makes Qt show a busy animation instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Loading GPS track…"), loadingOverlay_);
    text->setFont(captionFont());
    column->addWidget(text, 0, Qt::AlignHCenter);
    loadingOverlay_->adjustSize();
}

void MapPageView::connectCanvas()
{
    connect(canvas_, &MapCanvas::markerClicked, this, [this](std::size_t index) {
        controller_.selectDisplayedPoint(index);
        refresh();
    });
    connect(canvas_, &MapCanvas::markerInfoRequested, this, [this](std::size_t index) {
        // Selected first, because the info call below works on the selected point and takes no
        // index.
        controller_.selectDisplayedPoint(index);
        controller_.showInfoForSelectedPoint(
            [this](int session, std::uint32_t ticks) { return viewModel_.log().fetchPointDetail(session, ticks); });
        refresh();
    });
    // A click beside the markers closes the card; the selection is not reset here.
    connect(canvas_, &MapCanvas::mapClicked, this, [this] {
        controller_.closeInfo();
        refresh();
    });
    // Panning and zooming only move the overlays. A full refresh here would rebuild every overlay
    // and the status bar with each mouse move.
    connect(canvas_, &MapCanvas::viewChanged, this, &MapPageView::placeOverlays);
}

void MapPageView::connectViewModel()
{
    connect(&viewModel_.log(), &TelemetryLog::selectedMapSessionChanged, this, [this] {
        // The old session's state is cleared before the new inputs go in. The track itself follows
        // through mapTrackPointsChanged, so nothing is trimmed or fitted here.
        controller_.resetForSessionChange();
        syncInputs();
        if (const auto session = viewModel_.log().selectedMapSession()) viewModel_.log().loadMapTrack(*session);
        refresh();
    });
    connect(&viewModel_.log(), &TelemetryLog::mapTrackPointsChanged, this, &MapPageView::trackArrived);
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::mapPointDensityChanged, this, [this] {
        syncInputs();
        // A new density changes which points are displayed, not the track, so trim and view stay
        // as they are.
        controller_.updateDisplayedPoints();
        refresh();
    });
    // Shared by the palette and both custom hues. Only the segment colours are recomputed, and
    // they read the palette that syncInputs has just set.
    auto recolour = [this] {
        syncInputs();
        controller_.recomputeSegmentColors();
        refresh();
    };
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::mapAltitudePaletteChanged, this, recolour);
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::mapAltitudeCustomLowHueChanged, this, recolour);
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::mapAltitudeCustomHighHueChanged, this, recolour);
    connect(&viewModel_.log(), &TelemetryLog::isLoadingMapTrackChanged, this, &MapPageView::refresh);
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::tcfVersionChanged, this, &MapPageView::rebuildStatusBar);
}

MapPageView::~MapPageView() = default;

// Copies nothing back: it only pushes log and settings into the controller. The caller then runs
// the step that fits the change, such as applyTrim, updateDisplayedPoints or
// recomputeSegmentColors.
void MapPageView::syncInputs()
{
    controller_.setTrack(viewModel_.log().mapTrackPoints());
    controller_.setSession(viewModel_.log().selectedMapSession());
    controller_.setConfiguration(viewModel_.configManager().get());
    controller_.setDensity(viewModel_.pageSettings().mapPointDensity());
    controller_.setPalette(viewModel_.pageSettings().mapAltitudePalette(), viewModel_.pageSettings().mapAltitudeCustomLowHue(),
                           viewModel_.pageSettings().mapAltitudeCustomHighHue());
}

void MapPageView::trackArrived()
{
    syncInputs();
    // Trimming settles the active points, so it comes before the canvas is told and the view is
    // fitted.
    controller_.applyTrim();
    canvas_->trackChanged();
    canvas_->fitToTrack();
    const auto& cursor = TimeSelectionManager::shared();
    // Applied again because the cursor may have been set before these points arrived.
    controller_.handleTimeSelection(cursor.selectedTimestamp(), cursor.selectedSessionNumber());
    refresh();
}

void MapPageView::publishedTimeChanged()
{
    const auto& cursor = TimeSelectionManager::shared();
    controller_.handleTimeSelection(cursor.selectedTimestamp(), cursor.selectedSessionNumber());
    refresh();
}

// Brings every widget in line with the controller. placeOverlays has to follow showCard, as a
// newly made card has no position yet.
void MapPageView::refresh()
{
    rebuildStatusBar();
    rebuildNavigationOverlay();
    showCard();
    loadingOverlay_->setVisible(viewModel_.log().isLoadingMapTrack());
    placeOverlays();
    canvas_->update();
}

MapStatusBarInputs MapPageView::statusBarInputs()
{
    const auto& cursor = TimeSelectionManager::shared();
    // The cursor may belong to another session, whose time would mean nothing on this track, so
    // both session numbers must match.
    const bool cursorHere = cursor.selectedTimestamp() && cursor.selectedSessionNumber() == viewModel_.log().selectedMapSession();
    std::vector<int> numbers;
    for (const auto* session : viewModel_.log().sessions()) numbers.push_back(session->sessionNumber());
    MapStatusBarInputs in;
    in.sessions = mapGPSSessionNumbers(numbers, viewModel_.log().sessionGPSValidity(), viewModel_.configManager().get());
    // Falls back from the chosen session to the first one offered, then to 0. With 3 and 5 offered
    // and none chosen the bar shows 3.
    in.session = viewModel_.log().selectedMapSession().value_or(in.sessions.empty() ? 0 : in.sessions.front());
    if (cursorHere) {
        in.selectedCaption = QStringLiteral("Selected: ") + TimeFormat::mmssT(*cursor.selectedTimestamp());
        in.selectedTime = TimeFormat::mmss(*cursor.selectedTimestamp());
    }
    in.trackTimeCaption = controller_.trackTimeCaption();
    in.showLines = controller_.showLines;
    in.showPoints = controller_.showPoints;
    in.colorByAltitude = controller_.colorByAltitude;
    in.hasAltitudeData = controller_.hasAltitudeData();
    in.hasTrackData = !controller_.activeTrackPoints().empty();
    in.density = viewModel_.pageSettings().mapPointDensity();
    in.legendColors = altitudeLegendColors(controller_.palette(), controller_.customLowHue(), controller_.customHighHue());
    // Without an altitude range both legend texts keep their defaults.
    if (const auto range = controller_.altitudeRange()) {
        in.legendLow = mapAltitudeLegendText(range->first, viewModel_.useMetricUnits());
        in.legendHigh = mapAltitudeLegendText(range->second, viewModel_.useMetricUnits());
    }
    // The bar's times are those of its session, which may be the first
    // offered one while no map session is chosen.
    MapTrackController barSession;
    // A short-lived controller that gets just a session and the configuration, enough for the two
    // range texts. The page's own controller keeps its session, and the duration below still comes
    // from it.
    barSession.setSession(in.session);
    barSession.setConfiguration(viewModel_.configManager().get());
    in.startTime = barSession.rangeStartText();
    in.endTime = barSession.rangeEndText();
    in.duration = controller_.durationText();
    in.trimTrack = controller_.trimTrack;
    in.sessionHasTimeRange = controller_.sessionHasTimeRange();
    return in;
}

MapStatusBarActions MapPageView::statusBarActions()
{
    MapStatusBarActions actions;
    // Status bar callbacks rebuild the bar itself, so they run after the
    // control's own signal has returned.
    auto later = [this](std::function<void()> change) {
        // With the page as context object, a call still queued when the page goes away is dropped.
        QMetaObject::invokeMethod(this, [this, change] {
            change();
            refresh();
        }, Qt::QueuedConnection);
    };
    actions.setShowLines = [this, later](bool on) { later([this, on] { controller_.showLines = on; }); };
    actions.setShowPoints = [this, later](bool on) { later([this, on] { controller_.showPoints = on; }); };
    actions.setColorByAltitude = [this, later](bool on) { later([this, on] { controller_.colorByAltitude = on; }); };
    // Goes through the settings rather than the controller; their change signal then syncs,
    // updates the points and refreshes, so no refresh is asked for here.
    actions.setDensity = [this](MapPointDensity density) {
        QMetaObject::invokeMethod(this, [this, density] { viewModel_.pageSettings().setMapPointDensity(density); },
                                  Qt::QueuedConnection);
    };
    actions.setTrimTrack = [this, later](bool on) {
        later([this, on] {
            // The selection refers to the points of the old trim state, so it is dropped before
            // the flag changes. The rest is the sequence of trackArrived, as the set of active
            // points is new.
            controller_.resetSelection();
            controller_.trimTrack = on;
            syncInputs();
            controller_.applyTrim();
            canvas_->trackChanged();
            canvas_->fitToTrack();
            const auto& c = TimeSelectionManager::shared();
            controller_.handleTimeSelection(c.selectedTimestamp(), c.selectedSessionNumber());
        });
    };
    actions.selectSession = [this](int session) {
        // Setting the session in the log is enough: its change signal resets the controller and
        // loads the track.
        QMetaObject::invokeMethod(this, [this, session] { viewModel_.log().setSelectedMapSession(session); },
                                  Qt::QueuedConnection);
    };
    // The save panel runs inside the export, so queuing it lets the button's click handler return
    // first.
    actions.onExport = [this] { QMetaObject::invokeMethod(this, [this] { exportMap(); }, Qt::QueuedConnection); };
    actions.onOpenMapSettings = [this] {
        QMetaObject::invokeMethod(this, [this] {
            navigation_.navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::map,
                                  .settingsReturnPage = NavigationPage::telemetry});
        }, Qt::QueuedConnection);
    };
    return actions;
}

void MapPageView::rebuildStatusBar()
{
    auto* bar = new MapStatusBar(statusBarInputs(), statusBarActions(), this);
    // takeAt hands the layout item over to the caller, so the item is deleted here. Its widget is
    // a separate object and goes through deleteLater, since it may still be handling an event.
    QLayoutItem* old = layout_->takeAt(0);
    if (old) {
        if (QWidget* widget = old->widget()) widget->deleteLater();
        delete old;
    }
    layout_->insertWidget(0, bar);
    statusBar_ = bar;
}

void MapPageView::rebuildNavigationOverlay()
{
    // Deleted at once, unlike the bar: the step actions are queued, so a button's click has
    // returned before this runs.
    delete navigationOverlay_;
    navigationOverlay_ = nullptr;
    if (controller_.activeTrackPoints().empty()) return;
    auto* frame = mapOverlayFrame(canvas_, 10);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    const bool back = controller_.canStepBackward();
    const bool forward = controller_.canStepForward();
    // Turns one of the controller's navigate methods into a button action that runs it and
    // refreshes once the click is over.
    auto step = [this](void (MapTrackController::*operation)()) {
        return [this, operation] {
            QMetaObject::invokeMethod(this, [this, operation] {
                (controller_.*operation)();
                refresh();
            }, Qt::QueuedConnection);
        };
    };
    row->addWidget(new ToolbarIconButton(QStringLiteral("chevron.left.2"), QStringLiteral("First"), 22, !back,
                                         step(&MapTrackController::navigateFirst), frame));
    row->addWidget(new ToolbarIconButton(QStringLiteral("chevron.left"), QStringLiteral("Previous"), 22, !back,
                                         step(&MapTrackController::navigateBackward), frame));
    row->addWidget(new ToolbarIconButton(QStringLiteral("chevron.right"), QStringLiteral("Next"), 22, !forward,
                                         step(&MapTrackController::navigateForward), frame));
    row->addWidget(new ToolbarIconButton(QStringLiteral("chevron.right.2"), QStringLiteral("Last"), 22, !forward,
                                         step(&MapTrackController::navigateLast), frame));
    // No layout manages this frame, so it has to be sized by hand, and shown explicitly because
    // the canvas may already be visible.
    frame->adjustSize();
    frame->move(12, 12);
    frame->show();
    navigationOverlay_ = frame;
}

void MapPageView::showCard()
{
    // The card is held by a QPointer that clears itself on deletion, while the plain pointer below
    // has to be reset by hand.
    delete card_.data();
    delete cardPointer_;
    cardPointer_ = nullptr;
    // With the info closed or no point selected, both stay gone.
    if (!controller_.showPointInfo() || !controller_.selectedPoint()) return;
    card_ = new TrackPointInfoCard(mapPointCardLines(*controller_.selectedPoint(), controller_.selectedPointDetail()),
                                   palette().color(QPalette::Window), canvas_);
    cardPointer_ = new MapCardPointer(canvas_);
    card_->show();
    cardPointer_->show();
}

void MapPageView::placeOverlays()
{
    loadingOverlay_->move((canvas_->width() - loadingOverlay_->width()) / 2,
                          (canvas_->height() - loadingOverlay_->height()) / 2);
    // The card is absent most of the time, and the loading panel above is placed regardless.
    if (card_ && controller_.selectedPoint()) {
        const QPointF at = canvas_->projection().latLonToXY(controller_.selectedPoint()->coordinate);
        const QSize size = card_->sizeHint();
        card_->resize(size);
        // The pointer's tip on the point, the card just above it with the
        // pointer over its bottom edge.
        card_->move(int(at.x() - size.width() / 2.0), int(at.y() - 7 - size.height()));
        cardPointer_->move(int(at.x() - 7), int(at.y() - 8));
        card_->raise();
        // Raised last, so the pointer's top row covers the card's lower edge.
        cardPointer_->raise();
    }
}

bool MapPageView::eventFilter(QObject* watched, QEvent* event)
{
    // The overlays are placed from the canvas size, so they have to follow a resize. The event is
    // passed on, and the canvas still handles it itself.
    if (watched == canvas_ && event->type() == QEvent::Resize) placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void MapPageView::exportMap()
{
    // The qualified name is needed, since the member function hides the free one. A plane picture
    // that failed to load goes in as null.
    veltrana::app::exportMap(controller_, plane_.isNull() ? nullptr : &plane_, tiles_, viewModel_, services_);
}

}  // namespace veltrana::app
