/*
 * Shows the track scene and turns mouse input into view changes or marker signals. All view state
 * sits in projection_: fitting, resizing, dragging and the wheel change it, and painting and hit
 * testing read it. Each such change also emits viewChanged(), so that listeners can follow the
 * view. The track controller is only referenced and must outlive the canvas.
 */
#include "MapCanvas.hpp"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "MapTileLayer.hpp"

namespace veltrana::app {

// tiles may be null, which leaves the map without a tile source; otherwise each tilesChanged
// schedules a repaint.
MapCanvas::MapCanvas(const MapTrackController& track, MapTileLayer* tiles, QImage plane, QWidget* parent)
    : QWidget(parent), track_(track), tiles_(tiles), plane_(std::move(plane))
{
    setMouseTracking(false);
    setMinimumSize(200, 150);
    setCursor(Qt::OpenHandCursor);
    if (tiles_) connect(tiles_, &MapTileLayer::tilesChanged, this, qOverload<>(&QWidget::update));
    projection_.setViewport(size());
}

// The projected points are cached, so pan and zoom repaint without projecting the track again.
// Until this is called, painting uses the old points.
void MapCanvas::trackChanged()
{
    activeWorld_ = projectTrackToWorld(track_.activeTrackPoints());
    update();
}

void MapCanvas::fitToTrack()
{
    const std::optional<MapRegion> region = track_.fitRegion();
    if (!region) return;
    projection_.setViewport(size());
    projection_.fit(*region);
    // A hidden widget has no real size yet: fit again once it is laid out.
    fitPending_ = !isVisible();
    update();
    emit viewChanged();
}

// Searches from the end, so the highest index wins where markers overlap. For a marker drawn at
// (100, 100) the circle's centre is (92, 92): a click at (100, 100) gives 64 + 64 = 128, within
// 144, and hits, while (104, 100) gives 208 and misses.
std::optional<std::size_t> MapCanvas::markerAt(const QPointF& position) const
{
    if (!track_.showPoints) return std::nullopt;
    const auto& points = track_.displayedPoints();
    // The hit area is a 24 px circle shifted up and left of the marker.
    for (std::size_t i = points.size(); i-- > 0;) {
        const QPointF centre = projection_.latLonToXY(points[i].coordinate) + QPointF(-8, -8);
        const QPointF d = position - centre;
        if (d.x() * d.x() + d.y() * d.y() <= 12.0 * 12.0) return i;
    }
    return std::nullopt;
}

void MapCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    MapSceneInput input;
    input.track = &track_;
    input.activeWorld = &activeWorld_;
    input.plane = plane_.isNull() ? nullptr : &plane_;
    input.tiles = tiles_;
    // Visible child widgets lie over the map, so their rectangles are handed to the scene as areas
    // to keep clear.
    for (const QObject* child : children())
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && widget->isVisible())
            input.keepClear.push_back(QRectF(widget->geometry()));
    drawMapScene(painter, rect(), projection_, input);
}

void MapCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    projection_.setViewport(size());
    // Runs the fit that was left pending while hidden; being visible now, fitToTrack() clears the
    // flag, so later resizes keep the user's view.
    if (fitPending_ && isVisible()) fitToTrack();
    emit viewChanged();
}

void MapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    pressPosition_ = lastDragPosition_ = event->position();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_) return;
    // Movement under 4 pixels, horizontal plus vertical, still counts as a click: (2, 1) does not
    // start a drag, (2, 2) does. The first pan then covers the full distance from the press.
    if (!dragging_ && (event->position() - pressPosition_).manhattanLength() < 4) return;
    if (!dragging_) setCursor(Qt::ClosedHandCursor);
    dragging_ = true;
    projection_.pan(event->position() - lastDragPosition_);
    lastDragPosition_ = event->position();
    update();
    emit viewChanged();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // A finished drag ends here, so it never reports a click.
    if (dragging_) {
        dragging_ = false;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    if (const auto marker = markerAt(event->position()))
        emit markerClicked(*marker);
    else
        emit mapClicked();
}

void MapCanvas::wheelEvent(QWheelEvent* event)
{
    // One usual wheel notch is 120 units and scales by the square root of 2, about 1.41; two
    // notches double the scale. Purely horizontal scrolling gives 0 and is ignored.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    projection_.zoomAt(event->position(), std::pow(2.0, steps / 2.0));
    update();
    emit viewChanged();
}

void MapCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    const auto marker = markerAt(event->pos());
    if (!marker) return;
    QMenu menu(this);
    QAction* info = menu.addAction(QStringLiteral("Get Info…"));
    // exec() waits until the menu closes and returns null when it is dismissed, so no signal is
    // sent then.
    if (menu.exec(event->globalPos()) == info) emit markerInfoRequested(*marker);
}

}  // namespace veltrana::app
