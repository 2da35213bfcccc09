/*
 * Paints the whole map for both screen and export. drawMapScene moves the painter to the target
 * rectangle and lays the parts over each other: background, graticule, tiles, line, points, ends,
 * plane, then the notices. Tiles cover the graticule, so the grid shows just where imagery is
 * absent. The track line uses world positions projected beforehand, which only need scaling for
 * each view, while displayed points are projected as they are drawn. exportStyle selects real
 * strokes and leaves out titles and selection marks.
 */
#include "MapRenderer.hpp"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "MapTileLayer.hpp"

namespace veltrana::app {

namespace {

const QColor kBackground(0xE8, 0xEC, 0xEF);
const QColor kGraticule(0xB8, 0xC2, 0xCC);
const QColor kGraticuleText(0x6B, 0x77, 0x83);
// A point on the pixel of the last drawn one adds nothing visible but
// costs a segment.
constexpr double kMinStep = 1.0;

// Pixel positions of one stretch of the track, without points that land on
// the pixel of the previous one and broken where it leaves the view.
class MapPolylineBuilder {
public:
    // Draws with whatever pen the painter has at the time. The caller has to flush after the last
    // point, since nothing is drawn on destruction.
    MapPolylineBuilder(QPainter& painter, const QRectF& view) : painter_(painter), view_(view) {}

    // `last` forces the point in even when it is under a pixel away, so the line reaches its end
    // marker or the next colour run.
    void add(const QPointF& point, bool last)
    {
        if (havePrevious_) {
            // The margin leaves room for the pen. It also gives a purely horizontal or vertical
            // segment an area, as Qt finds no intersection for an empty rectangle.
            const QRectF box = QRectF(previous_, point).normalized().adjusted(-2, -2, 2, 2);
            if (!box.intersects(view_)) {
                flush();
            } else {
                // A line entering the view starts from the point outside it, so it comes in from
                // the edge and not from the first visible point.
                if (line_.isEmpty()) line_ << previous_;
                // Measured from the last kept point, not the last one seen, so small steps add up:
                // x at 10.0, 10.4, 10.8 and 11.2 keeps 10.0 and 11.2.
                const QPointF& tail = line_.back();
                if (last || std::fabs(tail.x() - point.x()) >= kMinStep || std::fabs(tail.y() - point.y()) >= kMinStep)
                    line_ << point;
            }
        }
        previous_ = point;
        havePrevious_ = true;
    }
    void flush()
    {
        // A single point makes no line and is dropped.
        if (line_.size() >= 2) painter_.drawPolyline(line_);
        line_.clear();
    }

private:
    QPainter& painter_;
    QRectF view_;
    QPolygonF line_;
    QPointF previous_;
    bool havePrevious_ = false;
};

QString graticuleLabel(double degrees, double step, bool latitude)
{
    // A view wider than the world repeats it: name longitudes in −180…180.
    if (!latitude) degrees = std::remainder(degrees, 360.0);
    int decimals = 0;
    // Takes as many decimals as the step needs, so neighbouring labels differ: a step of 0.002
    // gives three, a step of 10 none. The tolerance absorbs floating-point error.
    while (decimals < 5 && std::fabs(step * std::pow(10, decimals) - std::round(step * std::pow(10, decimals))) > 1e-9)
        ++decimals;
    const QChar hemisphere = latitude ? (degrees < 0 ? u'S' : u'N') : (degrees < 0 ? u'W' : u'E');
    return QString::number(std::fabs(degrees), 'f', decimals) + QStringLiteral("°") + hemisphere;
}

// The first covered area a label drawn with its baseline at `origin` would
// run under, if any.
const QRectF* coveringArea(const QFontMetricsF& metrics, const QPointF& origin, const QString& text,
                           const std::vector<QRectF>& keepClear)
{
    // Text is placed by its baseline, so the box starts one ascent higher. The result points into
    // `keepClear` and is valid only as long as that vector is unchanged.
    const QRectF box(origin.x(), origin.y() - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    for (const QRectF& area : keepClear)
        if (area.intersects(box)) return &area;
    return nullptr;
}

void drawGraticule(QPainter& painter, const QRectF& view, const WebMercatorProjection& projection,
                   const std::vector<QRectF>& keepClear)
{
    const double step = graticuleStep(projection.scale());
    // The corners are taken at (0, 0) and the view's size, so the projection's viewport has to
    // match the view.
    const GeoCoordinate topLeft = projection.xyToLatLon({0, 0});
    const GeoCoordinate bottomRight = projection.xyToLatLon({view.width(), view.height()});
    painter.setPen(QPen(kGraticule, 1));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Starts on the first multiple of the step inside the view: a left edge at 12.3° with a step
    // of 5° starts at 15°.
    for (double lon = std::ceil(topLeft.longitude / step) * step; lon <= bottomRight.longitude; lon += step) {
        const double x = projection.latLonToXY({0, lon}).x();
        painter.setPen(QPen(kGraticule, 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, view.height()));
        painter.setPen(kGraticuleText);
        const QString label = graticuleLabel(lon, step, false);
        const QPointF origin(x + 3, view.height() - 4);
        // Beside its line or not at all: moved along the edge it would name another line.
        if (!coveringArea(metrics, origin, label, keepClear)) painter.drawText(origin, label);
    }
    for (double lat = std::ceil(bottomRight.latitude / step) * step; lat <= topLeft.latitude; lat += step) {
        const double y = projection.latLonToXY({lat, 0}).y();
        painter.setPen(QPen(kGraticule, 1));
        painter.drawLine(QPointF(0, y), QPointF(view.width(), y));
        painter.setPen(kGraticuleText);
        const QString label = graticuleLabel(lat, step, true);
        QPointF origin(4, y - 3);
        // Along its own line, past whatever covers its usual place.
        while (const QRectF* area = coveringArea(metrics, origin, label, keepClear)) origin.setX(area->right() + 4);
        painter.drawText(origin, label);
    }
}

void drawTiles(QPainter& painter, const QRectF& view, const WebMercatorProjection& projection, MapTileLayer& tiles)
{
    // Opens the frame before any tile is requested; drawMapScene asks afterwards whether this
    // frame missed imagery.
    tiles.beginFrame();
    // The nearest level is used and stretched to fit: at 700 px per world the zoom is about 1.45,
    // so level 1 is drawn with tiles 350 px wide.
    const int zoom = std::clamp(static_cast<int>(std::lround(projection.zoom())), 0, 19);
    const int count = 1 << zoom;
    const QRectF world = projection.visibleWorld();
    const int x0 = static_cast<int>(std::floor(world.left() * count));
    const int x1 = static_cast<int>(std::floor(world.right() * count));
    // Rows stop at the top and bottom of the world, whereas columns may run past either side and
    // repeat it.
    const int y0 = std::max(0, static_cast<int>(std::floor(world.top() * count)));
    const int y1 = std::min(count - 1, static_cast<int>(std::floor(world.bottom() * count)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // C++ keeps the sign in a remainder, hence the second step: column −1 of 4 becomes 3.
            // The position below uses the unwrapped x, so a repeated tile lands in its own copy of
            // the world.
            const int wrapped = ((x % count) + count) % count;
            const std::optional<QImage> image = tiles.tile(zoom, wrapped, y);
            // A tile that isn't there leaves the background and grid visible.
            if (!image) continue;
            const QPointF a = projection.worldToXY({double(x) / count, double(y) / count});
            const QPointF b = projection.worldToXY({double(x + 1) / count, double(y + 1) / count});
            // Round outward so neighbouring tiles leave no hairline gaps.
            painter.drawImage(QRectF(QPointF(std::floor(a.x()), std::floor(a.y())),
                                     QPointF(std::ceil(b.x()), std::ceil(b.y()))),
                              *image);
        }
    }
    (void)view;
}

void drawAttribution(QPainter& painter, const QRectF& view, const QString& text)
{
    if (text.isEmpty()) return;
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Sits in the bottom right corner, with 6 px either side of the text and 3 px above and below.
    const QRectF box(view.width() - metrics.horizontalAdvance(text) - 12, view.height() - metrics.height() - 6,
                     metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(box, Qt::AlignCenter, text);
}

// One line, not a dialog: the track is still worth reading on the plain grid.
void drawImageryNotice(QPainter& painter, const QRectF& view)
{
    const QString text = mapImageryUnavailableText();
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Top right: the bottom holds the attribution and the graticule's labels.
    const double width = metrics.horizontalAdvance(text) + 12;
    const QRectF box(view.width() - width, 0, width, metrics.height() + 6);
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(QColor(0x6e, 0x6e, 0x73));
    painter.drawText(box, Qt::AlignCenter, text);
}

const QPixmap& pointSprite()
{
    // One white marker drawn once, stamped for every point.
    static const QPixmap sprite = [] {
        // The circle's radius of 4 plus half the pen stays inside 12 px, with the centre at (6,
        // 6), the offset used when stamping.
        QPixmap pixmap(12, 12);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(toQColor(trackOrange()), 1.5));
        p.drawEllipse(QPointF(6, 6), 4, 4);
        return pixmap;
    }();
    return sprite;
}

// Start's title goes below its circle and End's above, so a flight that
// lands where it took off shows both.
void drawEndpoint(QPainter& painter, const QPointF& at, const QColor& fill, const QString& title, bool labelled,
                  bool titleAbove)
{
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(fill);
    painter.drawEllipse(at, 7, 7);
    // The export stops here, with the coloured circle but no title.
    if (!labelled) return;
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    QPainterPath path;
    const double width = QFontMetricsF(font).horizontalAdvance(title);
    // Offsets are to the baseline. Letters rise from it, so the title below needs 22 px to clear
    // the circle where the one above needs 12.
    path.addText(at + QPointF(-width / 2, titleAbove ? -12 : 22), font, title);
    // Without this, drawPath would also fill the letters with the circle's colour.
    painter.setBrush(Qt::NoBrush);
    // The white outline goes first; the fill then covers its inner half and leaves a halo that
    // reads on any imagery.
    painter.setPen(QPen(Qt::white, 3));
    painter.drawPath(path);
    painter.fillPath(path, fill.darker(120));
}

// The track's line, in altitude colours or one orange, over its first `n`
// points (`world` in world coordinates).
void drawTrackLine(QPainter& painter, const QRectF& view, const WebMercatorProjection& projection,
                   const MapTrackController& track, const std::vector<QPointF>& world, std::size_t n, bool exportStyle)
{
    // `world` must hold at least `n` points, and `n` must not be 0, as the colour runs below
    // compute n − 1.
    auto xy = [&](std::size_t i) { return projection.worldToXY(world[i]); };
    const auto& runs = track.altitudePolylines();
    const QColor orange = toQColor(trackOrange());
    // On screen a wide pen goes through Qt's stroker, which costs tens
    // of milliseconds on a long track; hairlines drawn side by side look
    // the same at 1.5–2 px and stay on the fast path. The export keeps
    // real 3 px strokes with round caps.
    const std::vector<QPointF> offsets =
        exportStyle ? std::vector<QPointF>{{0, 0}}
                    : std::vector<QPointF>{{0, 0}, {0.6, 0.6}};
    auto pen = [exportStyle](const QColor& color) {
        // On screen a width of 0 is Qt's cosmetic pen, one pixel at any transform.
        return exportStyle ? QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                           : QPen(color, 0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
    };
    // With altitude colours switched on but no altitudes or runs to use, the line falls back to
    // orange instead of vanishing.
    const bool byAltitude = track.colorByAltitude && track.hasAltitudeData() && !runs.empty();
    for (const QPointF& offset : offsets) {
        // Saved for each pass so that the offsets do not add up.
        painter.save();
        painter.translate(offset);
        if (byAltitude) {
            std::size_t start = 0;
            for (const AltitudePolylineRun& run : runs) {
                painter.setPen(pen(toQColor(run.color)));
                MapPolylineBuilder line(painter, view);
                // A run supplies just its colour and length; positions come from `world`.
                // Neighbouring runs share a point: runs of 4 and 3 coordinates cover 0 to 3 and 3
                // to 5, so no gap opens where the colour changes. The limit keeps the index within
                // the `n` points.
                const std::size_t end = std::min(n - 1, start + run.coordinates.size() - 1);
                for (std::size_t i = start; i <= end; ++i) line.add(xy(i), i == end);
                line.flush();
                start = end;
            }
        } else {
            painter.setPen(pen(orange));
            MapPolylineBuilder line(painter, view);
            for (std::size_t i = 0; i < n; ++i) line.add(xy(i), i + 1 == n);
            line.flush();
        }
        painter.restore();
    }
}

// The displayed track points; on screen the current and the selected one
// are marked.
void drawTrackPoints(QPainter& painter, const QRectF& view, const WebMercatorProjection& projection,
                     const MapTrackController& track, bool exportStyle)
{
    const auto& displayed = track.displayedPoints();
    const QPixmap& sprite = pointSprite();
    // The marker reaches 6 px from its centre, so a point slightly outside still shows its visible
    // part.
    const QRectF cull = view.adjusted(-8, -8, 8, 8);
    // A position no real point takes, so the first marker is never skipped.
    QPoint lastStamp(-1000000, -1000000);
    for (std::size_t i = 0; i < displayed.size(); ++i) {
        const QPointF at = projection.latLonToXY(displayed[i].coordinate);
        if (!cull.contains(at)) continue;
        const bool current = !exportStyle && track.currentPointIndex() == i;
        // Compared by value, so another displayed point equal to the selected one is marked too.
        const bool selected = !exportStyle && track.selectedPoint() && *track.selectedPoint() == displayed[i];
        if (current || selected) {
            // The current point wins when both apply: cyan, and one pixel larger in radius.
            painter.setBrush(current ? QColor(Qt::cyan) : QColor(Qt::yellow));
            painter.setPen(QPen(toQColor(trackOrange()), 1.5));
            const double radius = current ? 5 : 4;
            painter.drawEllipse(at, radius, radius);
            continue;
        }
        // Whole pixels keep the stamp a plain blit.
        const QPoint pixel(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
        // On a dense track many points in a row round to the same pixel, and stamping them again
        // would change nothing useful. Only the previous stamp is remembered, so a later return to
        // the pixel draws again.
        if (pixel == lastStamp) continue;
        painter.drawPixmap(pixel - QPoint(6, 6), sprite);
        lastStamp = pixel;
    }
}

// The plane at the selected instant, turned to its course.
void drawPlane(QPainter& painter, const WebMercatorProjection& projection, const MapTrackController& track,
               const QImage& plane)
{
    painter.save();
    // Moved first and then rotated, so the plane turns about its own centre. The caller has made
    // sure that a coordinate exists.
    painter.translate(projection.latLonToXY(*track.timeSelectedCoordinate()));
    painter.rotate(track.timeSelectedCourse().value_or(0.0));  // clockwise on screen, 0 = north
    const QRectF box(-20, -20, 40, 40);
    // A soft shadow: the picture's shape in black, one pixel lower.
    QImage shadow = plane.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter shade(&shadow);
        // SourceIn keeps the picture's transparency and replaces its colours, here with black at
        // 153 of 255, or 60 %. This needs the alpha format chosen above.
        shade.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shade.fillRect(shadow.rect(), QColor(0, 0, 0, 153));
    }
    painter.drawImage(box.translated(0, 1), shadow);
    painter.drawImage(box, plane);
    painter.restore();
}

}  // namespace

QColor toQColor(const TrackColor& color) { return QColor(color.red, color.green, color.blue); }

// The result depends on no viewport, so it stays valid while the view pans and zooms. Entry i
// belongs to point i, which the line drawing relies on.
std::vector<QPointF> projectTrackToWorld(const std::vector<GPSTrackPoint>& points)
{
    std::vector<QPointF> world;
    world.reserve(points.size());
    for (const GPSTrackPoint& p : points) world.push_back(WebMercatorProjection::worldPoint(p.coordinate));
    return world;
}

// Picks the smallest step whose lines are at least 90 px apart along the equator. At a scale of
// 65536, 0.2° is about 36 px and 0.5° about 91 px, so 0.5 is returned.
double graticuleStep(double scale)
{
    static const double steps[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05,
                                   0.1,    0.2,    0.5,    1,     2,     5,     10,   15,   30};
    const double degreesPerPixel = 360.0 / scale;
    for (double step : steps)
        if (step / degreesPerPixel >= 90) return step;
    // When zoomed far out even 30° falls short of 90 px, and it is used all the same.
    return 30;
}

QImage loadPlaneImage()
{
    // A picture that cannot be loaded gives a null image, which the callers test for.
    QImage image(QStringLiteral(":/map/yellow_plane.png"));
    return image;
}

void drawMapScene(QPainter& painter, const QRectF& rect, const WebMercatorProjection& projection,
                  const MapSceneInput& input)
{
    // The helpers change pen, brush, font and render hints freely; the restore at the end gives
    // the caller's painter back as it was.
    painter.save();
    painter.translate(rect.topLeft());
    // Set after the move, so the clip is in local coordinates like everything that follows.
    painter.setClipRect(QRectF(QPointF(0, 0), rect.size()));
    const QRectF view(QPointF(0, 0), rect.size());
    painter.fillRect(view, kBackground);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGraticule(painter, view, projection, input.keepClear);
    if (input.tiles) drawTiles(painter, view, projection, *input.tiles);

    // Track and world positions are required and used without a check, unlike tiles and plane,
    // which may be null.
    const MapTrackController& track = *input.track;
    const std::vector<QPointF>& world = *input.activeWorld;
    // The positions are prepared by the caller and may differ in number from the active points, so
    // only the part both have is drawn.
    const std::size_t n = std::min(world.size(), track.activeTrackPoints().size());
    auto xy = [&](std::size_t i) { return projection.worldToXY(world[i]); };
    const bool exportStyle = input.exportStyle;

    // The export draws the line even when it is hidden on screen, while the points below follow
    // their switch in both.
    if ((exportStyle || track.showLines) && n >= 2)
        drawTrackLine(painter, view, projection, track, world, n, exportStyle);
    if (track.showPoints) drawTrackPoints(painter, view, projection, track, exportStyle);
    // A track of one point gets a start and no end. Where the two coincide, the end's circle lies
    // on top.
    if (n >= 1) drawEndpoint(painter, xy(0), QColor(0x34, 0xC7, 0x59), QStringLiteral("Start"), !exportStyle, false);
    if (n >= 2) drawEndpoint(painter, xy(n - 1), QColor(0xFF, 0x3B, 0x30), QStringLiteral("End"), !exportStyle, true);
    if (input.plane && !input.plane->isNull() && track.timeSelectedCoordinate())
        drawPlane(painter, projection, track, *input.plane);

    // Drawn after the track, so the line cannot cover the attribution.
    if (input.tiles) drawAttribution(painter, view, input.tiles->attribution());
    // Has to come after drawTiles, because the answer depends on the requests made for this frame.
    if (input.tiles && input.tiles->frameMissesImagery()) drawImageryNotice(painter, view);
    painter.restore();
}

}  // namespace veltrana::app
