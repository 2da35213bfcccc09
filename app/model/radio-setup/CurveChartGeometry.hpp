#pragma once

#include "model/setup/MixExtractor.hpp"
#include "model/setup/RatesExpoExtractor.hpp"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace veltrana::app {

// Everything the three small curve charts draw, as plain point lists in the
// chart's own coordinates (y grows downwards); the widgets only stroke them.
// Every coordinate is bounded (see kChartCoordinateLimit) so that absurd
// values in a file cannot make the painter stall on a huge path.
namespace curve_chart {

inline constexpr double kChartCoordinateLimit = 1.0e6;

enum class ChartKind { mixCurve, expo, throttle };

// 12 for the mix curve, 16 for the others.
double inset(ChartKind kind);

// Raw transmitter values (-2048 … 2047) to the chart: x over -2047 … 2047,
// y over -2048 … 2047, so (-2047, -2048) is the plot's bottom-left corner
// and (2047, 2047) its top-right corner. Nothing is clamped to the plot.
QPointF mapRawPoint(ChartKind kind, QSizeF size, std::int64_t x, std::int64_t y);
// Expo input and output (-1 … 1) to the chart.
QPointF mapUnitPoint(QSizeF size, double u, double v);

// How many points a curve draws: the smallest of its point count and the
// lengths of its value lists (0 for a negative count).
std::size_t drawnPointCount(std::int64_t points, std::size_t xCount, std::size_t yCount);

struct Line {
    QPointF from;
    QPointF to;

    bool operator==(const Line&) const = default;
};

// The centre cross: horizontal, then vertical.
std::vector<Line> centreCross(ChartKind kind, QSizeF size);

struct CurveDrawing {
    // The path: moves to the first point, then lines to the others. Empty
    // when there is nothing to draw.
    std::vector<QPointF> path;
    std::vector<QPointF> dots;  // dot centres, one per drawn point

    bool operator==(const CurveDrawing&) const = default;
};

// A mix curve: a Catmull-Rom spline (16 steps per segment) in mode 80 with
// more than 2 points, straight lines otherwise; nothing below 2 points.
CurveDrawing mixCurveDrawing(const MixCurve& curve, QSizeF size);
// A throttle slot: always straight lines, whatever its mode.
CurveDrawing throttleCurveDrawing(const ThrCurveSlot& slot, QSizeF size);
// The reference diagonal of the throttle chart, bottom-left to top-right.
Line throttleDiagonal(QSizeF size);

// The linear reference (51 points) and the expo response (81 points) of one
// rate and expo, both in percent.
std::vector<QPointF> expoLinearPolyline(std::int64_t rate, QSizeF size);
std::vector<QPointF> expoResponsePolyline(std::int64_t rate, std::int64_t expo, QSizeF size);

struct ChartLabel {
    QString text;
    QPointF centre;

    bool operator==(const ChartLabel&) const = default;
};

// The tiny captions of each chart ("-100%"/"100%", "Out", "Idle"/"Full").
std::vector<ChartLabel> labels(ChartKind kind, QSizeF size);

}  // namespace curve_chart

// Percent texts and entries of raw curve values: raw ÷ 20.47.
namespace curve_percent {

// "%.1f" without regard to the process locale, so -1 shows "-0.0".
QString text(std::int64_t raw);
// An entered percentage as a raw value: read like strtod in the C locale,
// but refused when it starts with white space, leaves anything unread, or
// its product with 20.47 is not finite or leaves the 64-bit range; rounded
// half away from zero and clamped to -2048 … 2047.
std::optional<std::int64_t> parseEntry(const QString& text);

}  // namespace curve_percent

}  // namespace veltrana::app
