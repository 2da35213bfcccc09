#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "MapProjection.hpp"
#include "MapRenderer.hpp"

namespace veltrana::app {

class MapTileLayer;

// The map area of the map page: draws the scene of a track controller,
// pans on drag and zooms on the wheel, and reports clicks on point markers.
class MapCanvas : public QWidget {
    Q_OBJECT

public:
    MapCanvas(const MapTrackController& track, MapTileLayer* tiles, QImage plane, QWidget* parent = nullptr);

    // The controller's active points changed: project them again.
    void trackChanged();
    // Fits the view to the active track (nothing without points).
    void fitToTrack();
    const WebMercatorProjection& projection() const { return projection_; }
    // Index into the displayed points of the marker whose hit area holds
    // the position; none outside every marker.
    std::optional<std::size_t> markerAt(const QPointF& position) const;
    MapTileLayer* tiles() const { return tiles_; }

signals:
    void markerClicked(std::size_t index);
    void markerInfoRequested(std::size_t index);
    void mapClicked();
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const MapTrackController& track_;
    QPointer<MapTileLayer> tiles_;
    QImage plane_;
    WebMercatorProjection projection_;
    std::vector<QPointF> activeWorld_;
    bool fitPending_ = false;
    QPointF pressPosition_;
    QPointF lastDragPosition_;
    bool dragging_ = false;
    bool pressed_ = false;
};

}  // namespace veltrana::app
