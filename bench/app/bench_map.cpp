// The map page's speed goals: one frame of a one-hour track (18,000 fixes
// at 5 Hz, altitude runs, every point shown) at 1600 × 1000 within 16 ms;
// trimming, thinning and recolouring 100,000 points within 20 ms; the
// 1920 × 1080 export picture within 300 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "MapImageExport.hpp"
#include "MapRenderer.hpp"
#include "model/map/MapTrackController.hpp"

namespace {

using namespace veltrana::app;

// A flight of circuits with climbs and dives, 5 fixes a second.
std::vector<GPSTrackPoint> benchMapFlight(int points)
{
    // Fix i lies at t = i / 5 seconds, so 18,000 points cover 3,600 s. The slow sine and cosine
    // share a period of about 251 s and draw the circuit; the faster sine bends it a little.
    std::vector<GPSTrackPoint> track;
    track.reserve(points);
    for (int i = 0; i < points; ++i) {
        const double t = i / 5.0;
        GPSTrackPoint p;
        p.id = QUuid::createUuid();
        p.coordinate = {-23.55 + 0.004 * std::sin(t / 40.0) + 0.001 * std::sin(t / 7.0),
                        -46.63 + 0.006 * std::cos(t / 40.0)};
        // Session timestamps step by 20 per fix, or 100 per second: fix 5 is at t = 1 s and has
        // timestamp 100.
        p.sessionTimestamp = static_cast<std::uint32_t>(i * 20);
        p.recordTimestamp = p.sessionTimestamp + 1000;
        p.timestamp = t;
        p.course = std::fmod(t * 9.0, 360.0);
        // Altitude swings between 20 and 140, so colouring by altitude has changing values to work
        // on.
        p.altitude = 80 + 60 * std::sin(t / 25.0);
        track.push_back(p);
    }
    return track;
}

// Loads the track, session and density before applyTrim, because that call derives the trimmed,
// thinned and coloured data from them. A change to the inputs needs another applyTrim.
MapTrackController benchMapController(int points)
{
    MapTrackController c;
    c.setTrack(benchMapFlight(points));
    c.setSession(1);
    c.setDensity(MapPointDensity::all);
    c.colorByAltitude = true;
    c.applyTrim();
    c.colorByAltitude = true;
    return c;
}

void BM_MapFrameOneHourTrack(benchmark::State& state)
{
    MapTrackController c = benchMapController(18000);
    c.colorByAltitude = true;
    // The argument is a bit mask: bit 0 shows points, bit 1 shows lines. So 3 draws both, 1 points
    // only, 2 lines only and 0 neither.
    c.showPoints = state.range(0) & 1;
    c.showLines = state.range(0) & 2;
    // Projected once outside the loop, so a frame's time leaves this step out. The scene input
    // keeps only pointers to this vector and to the controller, so both must outlive the loop.
    const std::vector<QPointF> world = projectTrackToWorld(c.activeTrackPoints());
    WebMercatorProjection projection;
    projection.setViewport(QSizeF(1600, 1000));
    projection.fit(*c.fitRegion());
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    MapSceneInput input;
    input.track = &c;
    input.activeWorld = &world;
    for (auto _ : state) {
        QPainter painter(&image);
        drawMapScene(painter, QRectF(0, 0, 1600, 1000), projection, input);
    }
}
BENCHMARK(BM_MapFrameOneHourTrack)->Arg(3)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// The setup runs one time; each iteration then repeats the whole trim on the same 100,000 points,
// which shows the cost of a single change of settings.
void BM_MapTrimThinRecolour(benchmark::State& state)
{
    MapTrackController c;
    c.setTrack(benchMapFlight(100000));
    c.setSession(1);
    c.setDensity(MapPointDensity::s1);
    for (auto _ : state) {
        c.applyTrim();  // trims, thins and recolours
        benchmark::DoNotOptimize(c.altitudePolylines().size());
    }
}
BENCHMARK(BM_MapTrimThinRecolour)->Unit(benchmark::kMillisecond);

void BM_MapExportPicture(benchmark::State& state)
{
    MapTrackController c = benchMapController(18000);
    for (auto _ : state) {
        // The time covers both drawing the picture and encoding it as PNG.
        const QImage image = compositeMapImage(c, nullptr, nullptr);
        benchmark::DoNotOptimize(mapImagePNG(image).size());
    }
}
BENCHMARK(BM_MapExportPicture)->Unit(benchmark::kMillisecond);

}  // namespace
