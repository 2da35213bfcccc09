#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "model/map/MapTrackController.hpp"

namespace veltrana::app {

// Web Mercator, north up: the world is the unit square (x east from
// −180°, y south from about 85°N), shown at `scale` pixels per unit with
// `center` in the middle of the viewport.
class WebMercatorProjection {
public:
    static constexpr double kTileSize = 256.0;
    static constexpr double kMaxZoom = 19.0;

    // The unit-square position of a coordinate (no viewport involved).
    static QPointF worldPoint(const GeoCoordinate& coordinate);
    static GeoCoordinate worldToLatLon(const QPointF& world);

    void setViewport(const QSizeF& size) { viewport_ = size; }
    QSizeF viewport() const { return viewport_; }
    QPointF latLonToXY(const GeoCoordinate& coordinate) const { return worldToXY(worldPoint(coordinate)); }
    GeoCoordinate xyToLatLon(const QPointF& point) const { return worldToLatLon(xyToWorld(point)); }
    QPointF worldToXY(const QPointF& world) const;
    QPointF xyToWorld(const QPointF& point) const;

    // Shows the whole region as large as the viewport allows.
    void fit(const MapRegion& region);
    void pan(const QPointF& pixels);
    // Zooms by a factor keeping the coordinate under `anchor` in place.
    void zoomAt(const QPointF& anchor, double factor);

    double scale() const { return scale_; }
    double zoom() const;  // tile zoom: log2(scale / 256)
    QPointF center() const { return center_; }
    // The part of the unit square on screen.
    QRectF visibleWorld() const;

private:
    QSizeF viewport_{1, 1};
    QPointF center_{0.5, 0.5};
    double scale_ = kTileSize;
};

}  // namespace veltrana::app
