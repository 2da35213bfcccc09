/*
 * Turns a set of chart inputs into a QCustomPlot drawing of series against time or another
 * quantity, and reports clicks, double clicks and zooms through callbacks. Page state is copied
 * into a GraphChartInputs, setInputs stores it, and rebuildPlot redraws from that copy: series, x
 * axis, left axis, right axis, then header, footer and cursor. The order matters, because the left
 * axis is ranged over the x range and the right axis shares the left one's units. Input that can't
 * be plotted leads to showBlank, whose blank_ flag also stops positions from being turned into x
 * values. Zoom gestures leave the axes alone and hand a factor and an anchor to onZoom.
 */
#include "GraphChartView.hpp"

#include <QNativeGestureEvent>

#include <cmath>
#include <map>

#include "model/time/TimeFormat.hpp"

namespace veltrana::app {

namespace {

const QColor kGraphSecondaryText(0x6e, 0x6e, 0x73);

QFont graphChartFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QColor graphQColor(const RgbaComponents& components)
{
    return QColor(components.red, components.green, components.blue, components.alpha);
}

// Time ticks on whole seconds, minutes or hours, spaced so that no two
// labels meet at the axis's current width, labelled by the creator's
// formatter.
class GraphTimeTicker : public QCPAxisTicker {
public:
    // The axis is kept as a bare pointer and read again when ticks are generated, so the ticker
    // must not be used after the axis is gone. An empty format is allowed.
    GraphTimeTicker(QCPAxis* axis, std::function<QString(double)> format) : axis_(axis), format_(std::move(format))
    {
        // Ticks are multiples of the step counted from 0: with a step of 60, a range starting at
        // 45 gets ticks at 60 and 120, not at 105.
        setTickOrigin(0);
    }

protected:
    double getTickStep(const QCPRange& range) override
    {
        // The labels at both ends of the range stand for the widest label. The step also depends
        // on the axis rect's width in pixels, so a resize or a zoom can change it.
        const QFontMetricsF metrics(axis_->tickLabelFont());
        const double widest = std::max(metrics.horizontalAdvance(label(range.lower)),
                                       metrics.horizontalAdvance(label(range.upper)));
        return graphTimeTickStep(range.size(), axis_->axisRect()->width(), widest);
    }
    int getSubTickCount(double) override { return 0; }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override
    {
        if (format_) return format_(tick);
        return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
    }

private:
    // Used for measuring; without a formatter the plain number gives the width, while the drawn
    // label comes from the base class.
    QString label(double value) const { return format_ ? format_(value) : QString::number(value); }

    QCPAxis* axis_;
    std::function<QString(double)> format_;
};

bool graphFinite(double value) { return std::isfinite(value); }

}  // namespace

// The titles of the two scales, left and right, above the plot.
class GraphChartHeader : public QCPLayoutElement {
public:
    explicit GraphChartHeader(QCustomPlot* plot) : QCPLayoutElement(plot) {}
    QString left, right;

    // The 4 extra pixels are the top inset that draw takes off, which leaves the font's own height
    // for the text.
    int rowHeight() const { return QFontMetrics(graphChartFont(13, true)).height() + 4; }

protected:
    void draw(QCPPainter* painter) override
    {
        painter->setFont(graphChartFont(13, true));
        painter->setPen(kGraphSecondaryText);
        const QRect area = mRect.adjusted(16, 4, -16, 0);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, left);
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, right);
    }
};

// One row below the plot: a dot and the name of every series, then "vs. "
// and the x quantity; drawn here because the plot's own legend is hidden.
class GraphChartLegendFooter : public QCPLayoutElement {
public:
    explicit GraphChartLegendFooter(QCustomPlot* plot) : QCPLayoutElement(plot) {}
    // Entry i of names belongs to entry i of colors, so both are filled and cleared together; draw
    // stops at the end of the shorter one.
    std::vector<QString> names;
    std::vector<QColor> colors;
    QString xLabel;

    // Of the 12 extra pixels draw leaves 8 free at the bottom and centres the text in the rest,
    // with 2 above and 2 below it.
    int rowHeight() const { return QFontMetrics(graphChartFont(12)).height() + 12; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(true); }
    void draw(QCPPainter* painter) override
    {
        const QFont font = graphChartFont(12);
        const QFontMetricsF metrics(font);
        const double spacing = 4;
        const std::size_t count = std::min(names.size(), colors.size());
        // Width first, to centre the row.
        double width = 0;
        // A comma follows all names but the last: three series read "A,", "B,", "C".
        auto shown = [&](std::size_t i) { return i + 1 < count ? names[i] + QLatin1Char(',') : names[i]; };
        // An entry takes the dot (8), a gap (4), the text and another gap (4), so a 40 pixel name
        // needs 56. The drawing loop below advances x by the same amounts; change both together or
        // the row is no longer centred.
        for (std::size_t i = 0; i < count; ++i) width += 8 + spacing + metrics.horizontalAdvance(shown(i)) + spacing;
        const QString suffix = "vs. " + xLabel;
        width += metrics.horizontalAdvance(suffix);
        const QRectF area = QRectF(mRect).adjusted(16, 0, -16, -8);
        // A row of 300 in an area of 400 starts 50 in. A row wider than the area starts at its
        // left edge and runs over on the right, so the first names stay readable.
        double x = area.left() + std::max(0.0, (area.width() - width) / 2);
        const double centreY = area.center().y();
        // Drawing text at a point takes the baseline, not the middle. With ascent 12 and descent 4
        // the baseline lies 4 below the centre, and the text reaches 8 above and 8 below it.
        const double baseline = centreY + (metrics.ascent() - metrics.descent()) / 2;
        painter->setFont(font);
        for (std::size_t i = 0; i < count; ++i) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(colors[i]);
            painter->drawEllipse(QRectF(x, centreY - 4, 8, 8));
            x += 8 + spacing;
            painter->setBrush(Qt::NoBrush);
            painter->setPen(colors[i]);
            // The comma is part of the name's run, so it sits right after the
            // name whatever the painter's scale.
            painter->drawText(QPointF(x, baseline), shown(i));
            x += metrics.horizontalAdvance(shown(i)) + spacing;
        }
        painter->setPen(kGraphSecondaryText);
        painter->drawText(QPointF(x, baseline), suffix);
    }
};

namespace {

// A line drawn segment by segment in raster exports, as the screen draws
// it: QCustomPlot strokes the whole polyline as one path when exporting,
// which costs far more with many points than short segments do. Vector
// output (PDF) keeps the one path. The chart's data have no gaps (non-finite
// values are left out), so the segments are the whole line.
class GraphChartLine : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override
    {
        // The base class keeps the screen, vector output and pens that aren't solid: a dash
        // pattern would start afresh with each short segment. Fewer than two points make no
        // segment.
        if (!painter->modes().testFlag(QCPPainter::pmNoCaching) ||
            painter->modes().testFlag(QCPPainter::pmVectorized) || painter->pen().style() != Qt::SolidLine ||
            lines.size() < 2) {
            QCPGraph::drawLinePlot(painter, lines);
            return;
        }
        // An invisible pen would still cost one draw call per segment.
        if (painter->pen().color().alpha() == 0) return;
        applyDefaultAntialiasingHint(painter);
        for (qsizetype i = 1; i < lines.size(); ++i) painter->drawLine(lines[i - 1], lines[i]);
    }
};

}  // namespace

// Copies the page state into a self-contained value, converting the colours and adding the time
// formatter. selectedTimestamp is left at its default, so a caller who wants the cursor at a given
// time sets it on the result.
GraphChartInputs graphChartInputs(const GraphPageState& state)
{
    GraphChartInputs inputs;
    inputs.graphPoints = state.graphPoints;
    inputs.colorDomains = state.cachedColorDomains;
    inputs.seriesRanges = state.seriesRanges;
    inputs.absentSeries = state.absentSeries;
    // The order is kept, because seriesColor pairs colorRanges[i] with colorDomains[i].
    for (const RgbaComponents& color : state.cachedColorRanges) inputs.colorRanges.push_back(graphQColor(color));
    inputs.scaleGroups = state.cachedScaleGroups;
    inputs.graphConfig = state.cachedGraphConfig;
    inputs.xAxisLabel = state.cachedXAxisLabel;
    inputs.yAxisLabel = state.cachedYAxisLabel;
    inputs.leftAxisLabel = state.cachedLeftAxisLabel;
    inputs.rightAxisLabel = state.cachedRightAxisLabel;
    inputs.formatTime = [](double seconds) { return TimeFormat::mmss(seconds); };
    inputs.rightAxisMin = state.rightAxisMin;
    inputs.rightAxisMax = state.rightAxisMax;
    inputs.rightMapLeftMin = state.rightMapLeftMin;
    inputs.rightMapLeftMax = state.rightMapLeftMax;
    inputs.xAxisMin = state.xAxisMin;
    inputs.xAxisMax = state.xAxisMax;
    inputs.visibleXMin = state.visibleXMin;
    inputs.visibleXMax = state.visibleXMax;
    inputs.sessionDuration = state.sessionDuration;
    inputs.axisOverrides = state.cachedAxisOverrides;
    return inputs;
}

GraphChartView::GraphChartView(QWidget* parent) : QCustomPlot(parent)
{
    setBackground(Qt::white);
    legend->setVisible(false);
    // The plot's built-in dragging and zooming are off, so the visible range comes from the inputs
    // alone and the handlers below decide what a gesture does.
    setInteractions(QCP::Interactions());
    // Each line as one polyline rather than segment by segment: the same
    // lines, several times faster with many points.
    setPlottingHint(QCP::phFastPolylines, true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    plotLayout()->setRowSpacing(0);
    header_ = new GraphChartHeader(this);
    footer_ = new GraphChartLegendFooter(this);
    // QCustomPlot puts its axis rect in row 0. The inserted row pushes it to row 1, which is why
    // the footer goes into row 2. The layout owns both elements once they are added.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, header_);
    plotLayout()->addElement(2, 0, footer_);
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) {
        axis->setTickLabelFont(graphChartFont(11));
        axis->setLabelFont(graphChartFont(12));
        axis->setTickLabelColor(kGraphSecondaryText);
        axis->setLabelColor(kGraphSecondaryText);
    }
    axisRect()->setMinimumMargins(QMargins(8, 8, 8, 12));
    cursor_ = new QCPItemStraightLine(this);
    cursor_->setClipToAxisRect(true);
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setDashPattern({2.5, 1.5});  // 5 on, 3 off at width 2
    cursor_->setPen(pen);
    cursor_->setVisible(false);
    // Must come last, since it uses the header, the footer and the cursor created above.
    showBlank();
}

GraphChartView::~GraphChartView() = default;

// Replaces all inputs and rebuilds the whole plot. A position picked with the mouse is kept, so
// the cursor stays where the user put it.
void GraphChartView::setInputs(GraphChartInputs inputs)
{
    inputs_ = std::move(inputs);
    rebuildPlot();
}

// A position picked in the chart wins over the timestamp from the inputs.
std::optional<double> GraphChartView::cursorX() const
{
    if (rawSelection_) return rawSelection_;
    return inputs_.selectedTimestamp;
}

// Converts a widget position to an x value, or to nothing while the chart is blank. The result
// isn't limited to the plot: with 0 to 100 shown over 500 pixels starting at pixel 50, position
// 300 gives 50 and position 0 gives -10.
std::optional<double> GraphChartView::chartX(const QPointF& position) const
{
    if (blank_) return std::nullopt;
    const double x = xAxis->pixelToCoord(position.x());
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

// Looks the name up in the paired colour lists, stopping at the shorter one. Otherwise
// fallbackIndex, which must not be negative, picks a colour and wraps after six: 7 gives the
// second one.
QColor GraphChartView::seriesColor(const QString& series, int fallbackIndex) const
{
    for (std::size_t i = 0; i < inputs_.colorDomains.size() && i < inputs_.colorRanges.size(); ++i)
        if (inputs_.colorDomains[i] == series) return inputs_.colorRanges[i];
    // Series whose colour text could not be read still get a distinct colour.
    static const QColor fallback[] = {QColor(0x00, 0x7a, 0xff), QColor(0x34, 0xc7, 0x59), QColor(0xff, 0x95, 0x00),
                                      QColor(0xaf, 0x52, 0xde), QColor(0xff, 0x3b, 0x30), QColor(0x5a, 0xc8, 0xfa)};
    return fallback[fallbackIndex % 6];
}

// Empties the chart and hides its axes, grids and cursor. The constructor uses it for the first
// state and rebuildPlot for input it can't draw.
void GraphChartView::showBlank()
{
    blank_ = true;
    clearPlottables();
    header_->left.clear();
    header_->right.clear();
    header_->setMinimumSize(0, 0);
    // A maximum height of 0 closes the header's row; updateHeader opens it again.
    header_->setMaximumSize(QWIDGETSIZE_MAX, 0);
    footer_->names.clear();
    footer_->colors.clear();
    footer_->setVisible(false);
    // With empty lists this just removes the arrows of the previous plot.
    markClippedSamples({}, {}, {});
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) axis->setVisible(false);
    xAxis->grid()->setVisible(false);
    yAxis->grid()->setVisible(false);
    cursor_->setVisible(false);
    replot();
}

void GraphChartView::rebuildPlot()
{
    const GraphChartInputs& in = inputs_;
    // NaN has to be ruled out here, because any comparison with it is false and the check of
    // minimum against maximum below would let it through.
    const bool rangesFinite = graphFinite(in.visibleXMin) && graphFinite(in.visibleXMax) &&
                              graphFinite(in.xAxisMin) && graphFinite(in.xAxisMax) &&
                              graphFinite(in.rightAxisMin) && graphFinite(in.rightAxisMax);
    // Equal bounds are accepted; setUpXAxis widens them.
    if (in.scaleGroups.empty() || !rangesFinite || in.visibleXMin > in.visibleXMax) {
        showBlank();
        return;
    }
    blank_ = false;
    clearPlottables();
    layout_ = graphChartLayout(in.scaleGroups);

    // A missing configuration or x axis counts as time. The choice decides both the kind of
    // plottable and the kind of ticker.
    const bool timeAxis = !in.graphConfig || !in.graphConfig->xAxis || *in.graphConfig->xAxis == "timestamp_time";
    addSeriesPlottables(timeAxis);
    // The range returned may be wider than the inputs' one, and the left axis has to be ranged
    // over what is really shown.
    const auto [xLow, xHigh] = setUpXAxis(timeAxis);
    const LeftScale left = setUpLeftAxis(xLow, xHigh);
    const bool dual = layout_ == GraphChartLayout::dualAxis || layout_ == GraphChartLayout::dualAxisIndependent;
    setUpRightAxis(dual, left.range, left.group);
    updateHeader(dual);
    updateFooter();
    updateCursor();
    replot();
}

// Groups the points by series and adds one plottable for each series that has data. The map sorts
// by name, so the separate order list decides the drawing order.
void GraphChartView::addSeriesPlottables(bool timeAxis)
{
    const GraphChartInputs& in = inputs_;
    // Series, legend order first; values that are not finite are skipped.
    std::vector<QString> order;
    std::map<QString, std::pair<QVector<double>, QVector<double>>> data;
    for (const QString& name : in.colorDomains) order.push_back(name);
    for (const GraphPoint& point : in.graphPoints) {
        if (!graphFinite(point.time) || !graphFinite(point.value)) continue;
        auto [entry, inserted] = data.try_emplace(point.series);
        // inserted is true just for a series' first point, so the search through order runs once
        // per series, not once per point. Series without an entry in colorDomains follow the
        // others.
        if (inserted && std::find(order.begin(), order.end(), point.series) == order.end())
            order.push_back(point.series);
        entry->second.first.push_back(point.time);
        entry->second.second.push_back(point.value);
    }
    int index = 0;
    for (const QString& name : order) {
        auto found = data.find(name);
        // A listed series without finite points is skipped before index++ and uses up no fallback
        // colour.
        if (found == data.end()) continue;
        QPen pen(seriesColor(name, index++), 1.5);
        if (timeAxis) {
            // Times rise with the buckets, so the data are already sorted.
            QCPGraph* graph = new GraphChartLine(xAxis, yAxis);
            graph->setAdaptiveSampling(true);
            graph->setLineStyle(QCPGraph::lsLine);
            graph->setPen(pen);
            graph->setName(name);
            graph->setData(found->second.first, found->second.second, true);
        } else {
            // Distances come and go: keep the flight's order.
            auto* curve = new QCPCurve(xAxis, yAxis);
            curve->setPen(pen);
            curve->setName(name);
            // Without explicit parameters the curve numbers the points as they come, so it can run
            // back over x values it has already passed.
            curve->setData(found->second.first, found->second.second);
        }
    }
}

// Sets the x range and returns what was set. QCustomPlot ignores a range of zero size, so a single
// x of 5 is widened to 4.5 to 5.5.
std::pair<double, double> GraphChartView::setUpXAxis(bool timeAxis)
{
    const GraphChartInputs& in = inputs_;
    double xLow = in.visibleXMin, xHigh = in.visibleXMax;
    if (xHigh <= xLow) {
        xLow -= 0.5;
        xHigh += 0.5;
    }
    xAxis->setVisible(true);
    xAxis->setRange(xLow, xHigh);
    xAxis->grid()->setVisible(true);
    if (timeAxis) {
        xAxis->setTicker(QSharedPointer<GraphTimeTicker>::create(xAxis, in.formatTime));
    } else {
        xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
    // The x quantity is named in the footer after "vs. ".
    xAxis->setLabel(QString());
    return {xLow, xHigh};
}

// Returns the range and the scale group it stands for; setUpRightAxis needs the group to tell
// which one is left for the right side.
GraphChartView::LeftScale GraphChartView::setUpLeftAxis(double xLow, double xHigh)
{
    const GraphChartInputs& in = inputs_;
    // Left axis: the range of what is visible, so a zoom shows its detail.
    // Both groups of a two-axis graph are drawn on the left scale (the right
    // one mapped into it), so both count.
    GraphAxisRange left;
    double step = 20;
    QString title;
    QString group = in.scaleGroups.front();
    // True when the visible range covers the whole x axis: for an axis of 0 to 600, showing 0 to
    // 600 is a full view and 60 to 600 is not.
    const bool fullView = in.visibleXMin <= in.xAxisMin && in.visibleXMax >= in.xAxisMax;
    std::vector<GraphPoint> clipped;
    switch (layout_) {
    // A fixed scale with ticks at 0, 20 and so on up to 100, and 10 units of room at both ends. No
    // samples are collected as clipped in this layout.
    case GraphChartLayout::multiIndependent:
        left = {-10, 110};
        step = 20;
        title = QStringLiteral("Normalized (0-100)");
        break;
    case GraphChartLayout::dualAxis:
    case GraphChartLayout::dualAxisIndependent:
    case GraphChartLayout::singleScale: {
        if (layout_ == GraphChartLayout::dualAxis) group = kSyncedScaleGroup;
        const std::vector<QString> drawn =
            layout_ == GraphChartLayout::singleScale ? std::vector<QString>{group} : in.scaleGroups;
        GraphVisibleYRange visible = graphVisibleYAxisRange(in.graphPoints, drawn, group, in.axisOverrides,
                                                            xLow, xHigh, fullView);
        left = visible.range;
        clipped = std::move(visible.clipped);
        step = graphGroupAxisStride(left, group);
        if (layout_ == GraphChartLayout::singleScale) title = in.yAxisLabel;
        break;
    }
    }
    yAxis->setVisible(true);
    yAxis->setRange(left.lower, left.upper);
    yAxis->grid()->setVisible(true);
    auto fixed = QSharedPointer<QCPAxisTickerFixed>::create();
    fixed->setTickStep(step);
    // Uses the step exactly as given, however many ticks it makes.
    fixed->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    yAxis->setTicker(fixed);
    yAxis->setLabel(title);
    // Called even when nothing is clipped, because it also removes the previous arrows.
    markClippedSamples(clipped, left, group);
    return {left, group};
}

void GraphChartView::setUpRightAxis(bool dual, const GraphAxisRange& left, const QString& leftGroup)
{
    const GraphChartInputs& in = inputs_;
    // Right axis: text ticks placed where the right group's values were mapped.
    yAxis2->setVisible(dual);
    yAxis2->grid()->setVisible(false);
    yAxis2->setLabel(QString());
    if (!dual) return;
    // The right group is the first one that is neither the left axis's group nor the synced one.
    QString rightGroup;
    for (const QString& candidate : in.scaleGroups)
        if (candidate != leftGroup && candidate != kSyncedScaleGroup) {
            rightGroup = candidate;
            break;
        }
    double r0 = in.rightAxisMin, r1 = in.rightAxisMax;
    // Either bound can be overridden alone: a range of 0 to 100 with just yMax set to 80 becomes 0
    // to 80.
    if (auto found = in.axisOverrides.find(rightGroup); found != in.axisOverrides.end()) {
        if (found->second.yMin) r0 = *found->second.yMin;
        if (found->second.yMax) r1 = *found->second.yMax;
    }
    // Without a mapping of its own the right range spans the full left range.
    const double mapMin = in.rightMapLeftMin.value_or(left.lower);
    const double mapMax = in.rightMapLeftMax.value_or(left.upper);
    auto text = QSharedPointer<QCPAxisTickerText>::create();
    for (const GraphRightTick& tick : graphRightAxisTicks(r0, r1, mapMin, mapMax, graphGroupCounts(rightGroup)))
        text->addTick(tick.position, tick.label);
    yAxis2->setTicker(text);
    // Both axes have the same range, so tick positions are in left units: a tick placed at 50 is
    // level with 50 on the left, whatever its text says.
    yAxis2->setRange(left.lower, left.upper);
    yAxis2->setTickLabels(true);
    yAxis2->setSubTicks(false);
}

void GraphChartView::updateHeader(bool dual)
{
    const GraphChartInputs& in = inputs_;
    // Only the two-axis layouts name their axes above the plot.
    const bool showHeader = dual && (!in.leftAxisLabel.isEmpty() || !in.rightAxisLabel.isEmpty());
    header_->left = showHeader ? in.leftAxisLabel : QString();
    header_->right = showHeader ? in.rightAxisLabel : QString();
    const int headerHeight = showHeader ? header_->rowHeight() : 0;
    header_->setMinimumSize(0, headerHeight);
    header_->setMaximumSize(QWIDGETSIZE_MAX, headerHeight);
}

void GraphChartView::updateFooter()
{
    const GraphChartInputs& in = inputs_;
    footer_->setVisible(true);
    footer_->names.clear();
    footer_->colors.clear();
    // A normalised scale has no values of its own: the legend gives each
    // series' range in its unit instead.
    const bool normalised = layout_ == GraphChartLayout::multiIndependent;
    // Names and colours are pushed in pairs, as the footer's draw expects. Series without data
    // follow at the end in grey.
    for (const GraphLegendEntry& entry : graphLegendEntries(in.colorDomains, in.graphPoints)) {
        const auto range = in.seriesRanges.find(entry.name);
        // A series without a known range keeps its plain name.
        footer_->names.push_back(normalised && range != in.seriesRanges.end()
                                     ? graphLegendRangeText(entry.name, range->second)
                                     : entry.name);
        footer_->colors.push_back(seriesColor(entry.name, entry.index));
    }
    for (const QString& name : in.absentSeries) {
        footer_->names.push_back(graphAbsentSeriesText(name));
        footer_->colors.push_back(kGraphSecondaryText);
    }
    footer_->xLabel = in.xAxisLabel;
    footer_->setMinimumSize(0, footer_->rowHeight());
    footer_->setMaximumSize(QWIDGETSIZE_MAX, footer_->rowHeight());
}

void GraphChartView::markClippedSamples(const std::vector<GraphPoint>& clipped, const GraphAxisRange& range,
                                        const QString& leftGroup)
{
    // removeItem deletes the marker, so the list must be cleared before it is used again.
    for (QCPAbstractItem* marker : clipMarkers_) removeItem(marker);
    clipMarkers_.clear();
    // A sample left outside the range shows as an arrow at the edge it is
    // beyond, with its value, so it is never silently hidden.
    for (const GraphPoint& point : clipped) {
        // The samples passed in are taken to lie outside the range, so one that isn't above it
        // counts as below.
        const bool above = point.value > range.upper;
        auto* marker = new QCPItemText(this);
        marker->setClipToAxisRect(true);
        // x follows the time axis, while y is a share of the plot's height, 0 at the top and 1 at
        // the bottom. The arrow thus sits at the edge whatever the left scale is, and its
        // alignment makes it extend into the plot.
        marker->position->setTypeX(QCPItemPosition::ptPlotCoords);
        marker->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        marker->position->setCoords(point.time, above ? 0.0 : 1.0);
        marker->setPositionAlignment(Qt::AlignHCenter | (above ? Qt::AlignTop : Qt::AlignBottom));
        marker->setFont(graphChartFont(11, true));
        marker->setColor(seriesColor(point.series, 0));
        // A right-hand series is drawn in the left scale's units: its value
        // would mislead there, so only the arrow shows.
        QString text = above ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC");
        // The value is rounded to a whole number: 152.6 shows as 153.
        if (point.scaleGroup == leftGroup) text += QLatin1Char(' ') + QString::number(point.value, 'f', 0);
        marker->setText(text);
        clipMarkers_.push_back(marker);
    }
}

// Moves or hides the cursor line without redrawing; callers replot afterwards.
void GraphChartView::updateCursor()
{
    const std::optional<double> c = cursorX();
    cursor_->setVisible(!blank_ && c && graphFinite(*c));
    if (cursor_->visible()) {
        // The line runs endlessly through both points. Equal x values make it vertical, and the y
        // values need only differ.
        cursor_->point1->setCoords(*c, 0);
        cursor_->point2->setCoords(*c, 1);
    }
}

// Starts a drag and moves the cursor at once, but leaves onTimeSelected to the release. The queued
// replot lets several quick moves share one redraw.
void GraphChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QCustomPlot::mousePressEvent(event);
    dragging_ = true;
    if (auto x = chartX(event->position())) {
        rawSelection_ = x;
        updateCursor();
        replot(QCustomPlot::rpQueuedReplot);
    }
}

void GraphChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return QCustomPlot::mouseMoveEvent(event);
    if (auto x = chartX(event->position())) {
        rawSelection_ = x;
        updateCursor();
        replot(QCustomPlot::rpQueuedReplot);
    }
}

// Reports the x under the release point. The drag is ended before the callback runs, so the
// callback finds the view in its resting state. Releasing another button goes to the base class
// and the drag goes on.
void GraphChartView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) return QCustomPlot::mouseReleaseEvent(event);
    dragging_ = false;
    if (auto x = chartX(event->position()); x && onTimeSelected) onTimeSelected(*x);
}

// Qt sends this in place of the second press, so dragging_ stays false and the release that
// follows doesn't call onTimeSelected again.
void GraphChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QCustomPlot::mouseDoubleClickEvent(event);
    if (auto x = chartX(event->position()); x && onDoubleTap) onDoubleTap(*x);
}

void GraphChartView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) return QCustomPlot::wheelEvent(event);
    // Accepted before the check for zero, so a sideways scroll with Ctrl held isn't passed on to a
    // parent widget.
    event->accept();
    // A usual wheel notch is 120 units. One notch forward gives 1.25, two give 1.5625, one back
    // gives 0.8, and half steps from finer devices work as well.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    // Wheel up magnifies like spreading two fingers.
    const double magnification = std::pow(1.25, notches);
    if (auto x = chartX(event->position()); x && onZoom)
        onZoom(graphZoomFactor(magnification, inputs_.visibleXMin, inputs_.visibleXMax, inputs_.xAxisMin,
                               inputs_.xAxisMax),
               *x);
}

// Collects a trackpad pinch and calls onZoom once, when the fingers lift, with the x value where
// the pinch began as the anchor.
bool GraphChartView::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture) return QCustomPlot::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        liveMagnification_ = 1.0;
        pinchAnchorX_ = chartX(gesture->position());
        break;
    case Qt::ZoomNativeGesture:
        // If the start gave no usable x, the first step that has one sets the anchor, which then
        // stays put for the rest of the pinch.
        if (!pinchAnchorX_) pinchAnchorX_ = chartX(gesture->position());
        // Steps arrive as relative changes and are multiplied: 0.1 and then 0.2 give 1.1 × 1.2 =
        // 1.32.
        liveMagnification_ *= 1.0 + gesture->value();
        break;
    case Qt::EndNativeGesture:
        if (pinchAnchorX_ && onZoom && liveMagnification_ != 1.0)
            onZoom(graphZoomFactor(liveMagnification_, inputs_.visibleXMin, inputs_.visibleXMax, inputs_.xAxisMin,
                                   inputs_.xAxisMax),
                   *pinchAnchorX_);
        // Reset whether or not a zoom was reported, so the next pinch starts from 1.
        liveMagnification_ = 1.0;
        pinchAnchorX_.reset();
        break;
    default:
        break;
    }
    event->accept();
    return true;
}

}  // namespace veltrana::app
