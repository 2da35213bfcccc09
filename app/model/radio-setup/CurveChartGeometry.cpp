/*
 * Computes the points that the mix, throttle and expo charts draw, and converts raw curve values
 * to percent texts and back. Stored curves go through drawnPointCount and mapRawPoint to become
 * dots, and the path is then either those dots or a spline through them. Expo lines are sampled
 * from a formula and placed by mapUnitPoint instead. Both routes end in boundedPoint, so the
 * coordinate limit holds for whatever values come in. Apart from one cached locale, the functions
 * keep no state and can be called in any order.
 */
#include "model/radio-setup/CurveChartGeometry.hpp"

#include "Core/Support/Format.hpp"

#include <QByteArray>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace veltrana::app {
namespace curve_chart {
namespace {

// NaN needs its own test because std::clamp compares, every comparison with NaN is false, and it
// would come back unchanged. Infinities are handled by the clamp and end on the limit.
double bounded(double value)
{
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, -kChartCoordinateLimit, kChartCoordinateLimit);
}

QPointF boundedPoint(double x, double y) { return {bounded(x), bounded(y)}; }

double plotWidth(ChartKind kind, QSizeF size) { return size.width() - 2 * inset(kind); }
double plotHeight(ChartKind kind, QSizeF size) { return size.height() - 2 * inset(kind); }

// The count never exceeds either list, so indexing both with k stays in range; surplus values in
// the longer list are ignored.
std::vector<QPointF> mappedPoints(ChartKind kind, QSizeF size, std::int64_t points,
                                  const std::vector<std::int64_t>& xs, const std::vector<std::int64_t>& ys)
{
    const std::size_t n = drawnPointCount(points, xs.size(), ys.size());
    std::vector<QPointF> mapped;
    mapped.reserve(n);
    for (std::size_t k = 0; k < n; ++k) mapped.push_back(mapRawPoint(kind, size, xs[k], ys[k]));
    return mapped;
}

constexpr int kSplineSteps = 16;

// One coordinate of the spline between b and c: t = 0 gives b, t = 1 gives c, while a and d only
// shape the slope at the ends. The result can leave the range of b and c: for 1, 0, 0, 1 at t =
// 0.5 it is -0.125.
double catmullRom(double a, double b, double c, double d, double t)
{
    return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (3 * b - a - 3 * c + d) * t * t * t);
}

// Needs at least one point, since p[0] is read and n - 1 is unsigned. Three points give 1 + 2 * 16
// = 33 path points.
std::vector<QPointF> splinePath(const std::vector<QPointF>& p)
{
    const std::size_t n = p.size();
    std::vector<QPointF> path;
    path.reserve(1 + (n - 1) * kSplineSteps);
    path.push_back(p[0]);
    for (std::size_t s = 0; s + 1 < n; ++s) {
        // The first and last segments have no outer neighbour, so their own end point stands in
        // for it.
        const QPointF a = s == 0 ? p[0] : p[s - 1];
        const QPointF b = p[s];
        const QPointF c = p[s + 1];
        const QPointF d = s + 2 == n ? c : p[s + 2];
        for (int step = 1; step <= kSplineSteps; ++step) {
            if (step == kSplineSteps) {
                // The last step ends on the control point itself, not a rounding of it.
                path.push_back(c);
                continue;
            }
            const double t = static_cast<double>(step) / kSplineSteps;
            // Bounded again because the spline can overshoot control points that already sit on
            // the limit.
            path.push_back(boundedPoint(catmullRom(a.x(), b.x(), c.x(), d.x(), t),
                                        catmullRom(a.y(), b.y(), c.y(), d.y(), t)));
        }
    }
    return path;
}

// Samples the response at evenly spaced inputs from -1 to 1; segments must be positive, as it is
// the divisor. Expo blends a straight line with a cube, both of which meet at -1, 0 and 1, so it
// bends the line without moving its ends from ±rate. With rate 1 and expo 0.5, input 0.5 gives
// 0.25 + 0.0625 = 0.3125.
std::vector<QPointF> unitPolyline(QSizeF size, int segments, double rate, double expo)
{
    std::vector<QPointF> line;
    line.reserve(static_cast<std::size_t>(segments) + 1);
    for (int k = 0; k <= segments; ++k) {
        const double u = 2.0 * k / segments - 1.0;
        const double v = rate * ((1.0 - expo) * u + expo * u * u * u);
        line.push_back(mapUnitPoint(size, u, v));
    }
    return line;
}

}  // namespace

double inset(ChartKind kind) { return kind == ChartKind::mixCurve ? 12.0 : 16.0; }

// The values become doubles before the offsets are added, so extreme 64-bit input cannot overflow.
// On a mix chart 200 wide the plot is 176 wide, and x = 0 lands at 12 + 176 * 0.5 = 100. The
// subtraction from 1 turns y over, as chart y grows downwards.
QPointF mapRawPoint(ChartKind kind, QSizeF size, std::int64_t x, std::int64_t y)
{
    const double i = inset(kind);
    const double sx = i + plotWidth(kind, size) * (static_cast<double>(x) + 2047.0) / 4094.0;
    const double sy = i + plotHeight(kind, size) * (1.0 - (static_cast<double>(y) + 2048.0) / 4095.0);
    return boundedPoint(sx, sy);
}

QPointF mapUnitPoint(QSizeF size, double u, double v)
{
    const double i = inset(ChartKind::expo);
    return boundedPoint(i + plotWidth(ChartKind::expo, size) * (u + 1.0) / 2.0,
                        i + plotHeight(ChartKind::expo, size) * (1.0 - (v + 1.0) / 2.0));
}

std::size_t drawnPointCount(std::int64_t points, std::size_t xCount, std::size_t yCount)
{
    // Must come before the cast: a negative count would turn into a huge unsigned number and the
    // list lengths would win.
    if (points <= 0) return 0;
    return std::min({static_cast<std::size_t>(points), xCount, yCount});
}

std::vector<Line> centreCross(ChartKind kind, QSizeF size)
{
    const double i = inset(kind);
    const double w = size.width();
    const double h = size.height();
    return {{boundedPoint(i, h / 2), boundedPoint(w - i, h / 2)}, {boundedPoint(w / 2, i), boundedPoint(w / 2, h - i)}};
}

CurveDrawing mixCurveDrawing(const MixCurve& curve, QSizeF size)
{
    // This tests the stated count only. Short value lists can still leave a single dot, which is
    // then returned with an empty path.
    if (curve.points < 2) return {};
    CurveDrawing drawing;
    drawing.dots = mappedPoints(ChartKind::mixCurve, size, curve.points, curve.xValues, curve.yValues);
    if (drawing.dots.empty()) return drawing;
    if (curve.curveMode == 80 && drawing.dots.size() > 2) {
        drawing.path = splinePath(drawing.dots);
    } else if (drawing.dots.size() > 1) {
        drawing.path = drawing.dots;
    }
    return drawing;
}

CurveDrawing throttleCurveDrawing(const ThrCurveSlot& slot, QSizeF size)
{
    if (slot.points < 2) return {};
    CurveDrawing drawing;
    drawing.dots = mappedPoints(ChartKind::throttle, size, slot.points, slot.xValues, slot.yValues);
    if (drawing.dots.size() > 1) drawing.path = drawing.dots;
    return drawing;
}

Line throttleDiagonal(QSizeF size)
{
    const double i = inset(ChartKind::throttle);
    return {boundedPoint(i, size.height() - i), boundedPoint(size.width() - i, i)};
}

// Expo 0 removes the cubic part, leaving a straight line whose slope is the rate: 125 gives 1.25,
// which runs past the plot at both ends.
std::vector<QPointF> expoLinearPolyline(std::int64_t rate, QSizeF size)
{
    return unitPolyline(size, 50, static_cast<double>(rate) / 100.0, 0.0);
}

std::vector<QPointF> expoResponsePolyline(std::int64_t rate, std::int64_t expo, QSizeF size)
{
    return unitPolyline(size, 80, static_cast<double>(rate) / 100.0, static_cast<double>(expo) / 100.0);
}

std::vector<ChartLabel> labels(ChartKind kind, QSizeF size)
{
    const double i = inset(kind);
    const double w = size.width();
    const double h = size.height();
    switch (kind) {
    case ChartKind::mixCurve:
        return {{QStringLiteral("-100%"), boundedPoint(i + 14, h - 4)},
                {QStringLiteral("100%"), boundedPoint(w - i - 12, h - 4)}};
    case ChartKind::expo:
        return {{QStringLiteral("-100%"), boundedPoint(i + 16, h - 4)},
                {QStringLiteral("100%"), boundedPoint(w - i - 12, h - 4)},
                {QStringLiteral("Out"), boundedPoint(i - 8, i + 4)}};
    case ChartKind::throttle:
        return {{QStringLiteral("Idle"), boundedPoint(i + 8, h - 4)},
                {QStringLiteral("Full"), boundedPoint(w - i - 8, h - 4)}};
    }
    return {};
}

}  // namespace curve_chart

namespace curve_percent {
namespace {

constexpr double kRawPerPercent = 20.47;

// Created on the first call and kept for the life of the process, so parsing does not depend on
// the locale the program has set.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isCWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// One raw step is about 0.05 %, so neighbouring values can share a text: 511 and 512 both show
// "25.0".
QString text(std::int64_t raw)
{
    return QString::fromStdString(cformat("%.1f", static_cast<double>(raw) / kRawPerPercent));
}

// "25" gives 511.75 and so 512, while "150" gives 3070.5 and is clamped to 2047. "50%" and "12,5"
// are refused because reading stops before their end.
std::optional<std::int64_t> parseEntry(const QString& entry)
{
    const QByteArray bytes = entry.toUtf8();
    // strtod skips leading white space by itself, so it has to be refused before the call.
    if (bytes.isEmpty() || isCWhiteSpace(bytes.front())) return std::nullopt;
    // A NUL inside the text ends the C string early and is caught below.
    const char* begin = bytes.constData();
    char* end = nullptr;
    const double number = strtod_l(begin, &end, cLocale());
    if (end != begin + bytes.size() || end == begin) return std::nullopt;
    const double product = number * kRawPerPercent;
    // Beyond the 64-bit range (or not a number at all) the entry means nothing
    // a curve could hold; refusing it is plainer than a silent full deflection.
    if (!std::isfinite(product) || product < -9223372036854775808.0 || product >= 9223372036854775808.0) {
        return std::nullopt;
    }
    const double rounded = std::clamp(std::round(product), -2048.0, 2047.0);
    return static_cast<std::int64_t>(rounded);
}

}  // namespace curve_percent
}  // namespace veltrana::app
