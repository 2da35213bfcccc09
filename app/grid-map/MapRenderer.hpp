#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <vector>

#include "MapProjection.hpp"
#include "model/map/MapTrackController.hpp"

class QPainter;

namespace veltrana::app {

class MapTileLayer;

QColor toQColor(const TrackColor& color);

// The unit-square positions of the points, computed once per track so a
// frame only scales and shifts them.
std::vector<QPointF> projectTrackToWorld(const std::vector<GPSTrackPoint>& points);

// What one drawing of the map shows. The page draws its switches and its
// current/selected markers; the export draws the line always, plain markers
// and wider strokes.
struct MapSceneInput {
    const MapTrackController* track = nullptr;
    const std::vector<QPointF>* activeWorld = nullptr;  // projectTrackToWorld of the active points
    const QImage* plane = nullptr;                      // null: no plane marker
    MapTileLayer* tiles = nullptr;                      // null: background and graticule only
    bool exportStyle = false;
    // Areas of the view covered by widgets floating over the map: graticule
    // labels move out from under them so they stay readable.
    std::vector<QRectF> keepClear;
};

// Draws background, graticule, tiles, track, markers, plane and the tile
// attribution into `rect` (the projection's viewport placed at its top left).
void drawMapScene(QPainter& painter, const QRectF& rect, const WebMercatorProjection& projection,
                  const MapSceneInput& input);

// Degrees between graticule lines for a view of `scale` pixels per world.
double graticuleStep(double scale);

// The plane picture, or a null image when the resource is missing.
QImage loadPlaneImage();

}  // namespace veltrana::app
