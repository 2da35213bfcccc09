#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

#include "model/map/MapTrackController.hpp"

namespace veltrana::app {

class ApplicationServices;
class MapTileLayer;
class TelemetryViewModel;

inline constexpr int kMapExportWidth = 1920;
inline constexpr int kMapExportHeight = 1080;

// The track's region (30 % margin, at least 0.002°) at 1920 × 1080 px with
// the line, the point markers (when shown), start, end and plane, drawn by
// the map's own drawing code. Tiles appear where the layer already holds
// them; elsewhere the background and graticule show.
QImage compositeMapImage(const MapTrackController& track, const QImage* plane, MapTileLayer* tiles);

// PNG bytes of the picture; empty when encoding fails.
QByteArray mapImagePNG(const QImage& image);
// A one-page PDF whose page is the picture's size in points; empty on failure.
QByteArray mapImagePDF(const QImage& image);

// The whole export: the busy flag is up from start to end; the panel
// proposes the file name in the output folder (else the log's folder)
// with the choice of PNG or PDF, which sets the returned name's extension
// and so the format; the outcome goes to the
// console ("Map exported: <name>" or "Map export failed: <reason>"),
// nothing on cancel. Nothing happens without active points.
void exportMap(const MapTrackController& track, const QImage* plane, MapTileLayer* tiles,
               TelemetryViewModel& viewModel, ApplicationServices& services);

}  // namespace veltrana::app
