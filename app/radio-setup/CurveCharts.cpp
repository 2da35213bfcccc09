/*
 * Paints the mix, expo and throttle charts with QPainter from geometry that curve_chart computes
 * for the current widget size. The base class opens the painter and hands it to the subclass's
 * paintChart, which draws back to front: centre cross, reference lines, curve, labels. The helpers
 * share that one painter, so the pen, brush and font one of them leaves behind apply to whatever
 * is drawn next.
 */
#include "CurveCharts.hpp"

#include "StatusBarControls.hpp"
#include "model/radio-setup/CurveChartGeometry.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace veltrana::app {
namespace {

using curve_chart::ChartKind;

void strokeLines(QPainter& painter, const std::vector<curve_chart::Line>& lines, const QColor& color, double width)
{
    painter.setPen(QPen(color, width));
    for (const curve_chart::Line& line : lines) painter.drawLine(line.from, line.to);
}

void strokePolyline(QPainter& painter, const std::vector<QPointF>& points, const QColor& color, double width)
{
    // A line needs two points, and front() on an empty vector would be undefined behaviour.
    if (points.size() < 2) return;
    QPainterPath path(points.front());
    for (std::size_t k = 1; k < points.size(); ++k) path.lineTo(points[k]);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With a brush set, drawPath would fill the area enclosed by the curve.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void fillDots(QPainter& painter, const std::vector<QPointF>& dots, const QColor& color)
{
    // Without a pen the dot is a plain disc 5 units across, from a radius of 2.5, with no outline
    // around it. The brush is cleared afterwards so that later shapes stay unfilled.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QPointF& dot : dots) painter.drawEllipse(dot, 2.5, 2.5);
    painter.setBrush(Qt::NoBrush);
}

void drawCurve(QPainter& painter, const curve_chart::CurveDrawing& drawing, const QColor& color)
{
    strokePolyline(painter, drawing.path, color, 2);
    fillDots(painter, drawing.dots, color);
}

QColor orange() { return QColor(255, 149, 0); }

}  // namespace

CurveChartBase::CurveChartBase(QWidget* parent) : QWidget(parent) {}

QColor CurveChartBase::secondary(double opacity) const
{
    QColor color = secondaryTextColor(this);
    // Scales the colour's own alpha instead of replacing it: a text colour at 0.5 with opacity 0.3
    // ends at 0.15.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

void CurveChartBase::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintChart(painter);
}

namespace {
void drawLabels(QPainter& painter, ChartKind kind, QSizeF size, const QColor& color)
{
    QFont font = QApplication::font();
    font.setPointSizeF(7);
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    for (const curve_chart::ChartLabel& label : curve_chart::labels(kind, size)) {
        const double width = metrics.horizontalAdvance(label.text);
        // The given point is the text's centre.
        const QPointF baseline(label.centre.x() - width / 2,
                               label.centre.y() + (metrics.ascent() - metrics.descent()) / 2);
        painter.drawText(baseline, label.text);
    }
}
}  // namespace

MixCurveChart::MixCurveChart(const MixCurve& curve, QWidget* parent) : CurveChartBase(parent), curve_(curve) {}

void MixCurveChart::setCurve(const MixCurve& curve)
{
    curve_ = curve;
    // Only schedules a repaint; the points are computed from the new curve when paintChart runs.
    update();
}

void MixCurveChart::paintChart(QPainter& painter)
{
    const QSizeF size = this->size();
    strokeLines(painter, curve_chart::centreCross(ChartKind::mixCurve, size), secondary(0.3), 0.5);
    drawCurve(painter, curve_chart::mixCurveDrawing(curve_, size), palette().color(QPalette::Highlight));
    drawLabels(painter, ChartKind::mixCurve, size, secondary(1));
}

ExpoChartView::ExpoChartView(std::int64_t rate, std::int64_t expo, QWidget* parent)
    : CurveChartBase(parent), rate_(rate), expo_(expo)
{
}

void ExpoChartView::paintChart(QPainter& painter)
{
    const QSizeF size = this->size();
    const double i = curve_chart::inset(ChartKind::expo);
    std::vector<curve_chart::Line> grid = curve_chart::centreCross(ChartKind::expo, size);
    strokeLines(painter, grid, secondary(0.25), 0.5);
    // The frame has no pen of its own: it uses the thin one strokeLines has just set, so it must
    // follow that call. An inset of 10 in a 200 by 150 widget gives a frame of 180 by 130.
    painter.drawRect(QRectF(i, i, size.width() - 2 * i, size.height() - 2 * i));
    // The linear reference goes first, so the response curve covers it where the two coincide.
    strokePolyline(painter, curve_chart::expoLinearPolyline(rate_, size), secondary(0.3), 1);
    strokePolyline(painter, curve_chart::expoResponsePolyline(rate_, expo_, size),
                   palette().color(QPalette::Highlight), 2);
    drawLabels(painter, ChartKind::expo, size, secondary(1));
}

ThrottleChartView::ThrottleChartView(const ThrCurveSlot& slot, QWidget* parent) : CurveChartBase(parent), slot_(slot)
{
}

void ThrottleChartView::paintChart(QPainter& painter)
{
    const QSizeF size = this->size();
    strokeLines(painter, curve_chart::centreCross(ChartKind::throttle, size), secondary(0.3), 0.5);
    strokeLines(painter, {curve_chart::throttleDiagonal(size)}, secondary(0.25), 1);
    // The curve keeps this fixed orange, whereas the other two charts follow the palette's
    // highlight colour.
    drawCurve(painter, curve_chart::throttleCurveDrawing(slot_, size), orange());
    drawLabels(painter, ChartKind::throttle, size, secondary(1));
}

}  // namespace veltrana::app
