/*
 * Converts between coordinates, the unit-square world and viewport pixels. The static functions
 * hold the Mercator formula; the others add only centre, scale and viewport, so the viewport must
 * be set before fitting or converting. fit and zoomAt keep the scale within the same limits.
 */
#include "MapProjection.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltrana::app {

namespace {

// Beyond this latitude the Mercator y runs off to infinity.
constexpr double kMaxLatitude = 85.05112878;

}  // namespace

QPointF WebMercatorProjection::worldPoint(const GeoCoordinate& coordinate)
{
    const double lat = std::clamp(coordinate.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (coordinate.longitude + 180.0) / 360.0;
    // The equator gives a logarithm of 0 and so y = 0.5; northern latitudes give less.
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0;
    return {x, y};
}

GeoCoordinate WebMercatorProjection::worldToLatLon(const QPointF& world)
{
    const double n = std::numbers::pi * (1.0 - 2.0 * world.y());
    return {std::atan(std::sinh(n)) * 180.0 / std::numbers::pi, world.x() * 360.0 - 180.0};
}

QPointF WebMercatorProjection::worldToXY(const QPointF& world) const
{
    return (world - center_) * scale_ + QPointF(viewport_.width() / 2, viewport_.height() / 2);
}

QPointF WebMercatorProjection::xyToWorld(const QPointF& point) const
{
    return (point - QPointF(viewport_.width() / 2, viewport_.height() / 2)) / scale_ + center_;
}

void WebMercatorProjection::fit(const MapRegion& region)
{
    // Centred on the region's centre; Mercator stretches the half toward
    // the pole a little more, so the taller half sets the height.
    const QPointF middle = worldPoint(region.center);
    const QPointF a = worldPoint({region.center.latitude + region.latitudeSpan / 2,
                                  region.center.longitude - region.longitudeSpan / 2});
    const QPointF b = worldPoint({region.center.latitude - region.latitudeSpan / 2,
                                  region.center.longitude + region.longitudeSpan / 2});
    // A region of a single point has no size, and the floor prevents a division by zero.
    const double width = std::max(b.x() - a.x(), 1e-12);
    const double height = std::max(2 * std::max(middle.y() - a.y(), b.y() - middle.y()), 1e-12);
    center_ = middle;
    scale_ = std::min(viewport_.width() / width, viewport_.height() / height);
    // Runs from the whole world in 256 px to two levels beyond the deepest zoom.
    scale_ = std::clamp(scale_, kTileSize, kTileSize * std::pow(2.0, kMaxZoom + 2));
}

void WebMercatorProjection::pan(const QPointF& pixels)
{
    // Dragging the map right moves the centre west. Only y is limited, so the view can cross
    // ±180°.
    center_ -= pixels / scale_;
    center_.setY(std::clamp(center_.y(), 0.0, 1.0));
}

void WebMercatorProjection::zoomAt(const QPointF& anchor, double factor)
{
    const QPointF before = xyToWorld(anchor);
    scale_ = std::clamp(scale_ * factor, kTileSize, kTileSize * std::pow(2.0, kMaxZoom + 2));
    // Moves the centre by however far the anchor's world position shifted under the new scale.
    center_ += before - xyToWorld(anchor);
}

double WebMercatorProjection::zoom() const { return std::log2(scale_ / kTileSize); }

QRectF WebMercatorProjection::visibleWorld() const
{
    return QRectF(xyToWorld({0, 0}), xyToWorld({viewport_.width(), viewport_.height()}));
}

}  // namespace veltrana::app
