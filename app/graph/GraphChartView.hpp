#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcustomplot.h>

#include "model/graph/GraphChartMath.hpp"
#include "model/graph/GraphController.hpp"

namespace veltrana::app {

// What the chart draws; it keeps no data of its own.
struct GraphChartInputs {
    std::vector<GraphPoint> graphPoints;
    std::vector<QString> colorDomains;  // series names in legend order
    std::map<QString, GraphSeriesRange> seriesRanges;  // named in the legend of a normalised chart
    std::vector<QString> absentSeries;                 // listed in the legend as not in this log
    std::vector<QColor> colorRanges;    // the colour of each name
    std::vector<QString> scaleGroups;   // in the set's order: the first is the left axis
    std::optional<UnifiedConfig::GraphConfig> graphConfig;  // only its xAxis is read
    QString xAxisLabel;
    QString yAxisLabel;
    QString leftAxisLabel;
    QString rightAxisLabel;
    std::function<QString(double)> formatTime;
    double rightAxisMin = 0.0;
    double rightAxisMax = 100.0;
    std::optional<double> rightMapLeftMin;
    std::optional<double> rightMapLeftMax;
    double xAxisMin = 0.0;
    double xAxisMax = 100.0;
    double visibleXMin = 0.0;
    double visibleXMax = 100.0;
    double sessionDuration = 0.0;
    ScaleGroupOverrides axisOverrides;
    std::optional<double> selectedTimestamp;
};

// The chart inputs of the page state (time ticks as m:ss).
GraphChartInputs graphChartInputs(const GraphPageState& state);

class GraphChartHeader;
class GraphChartLegendFooter;

// The graph chart: one line per series over time or distance, in one of
// four axis layouts, the shared time cursor as a dashed rule, a one-line
// legend below the plot and three gestures reported to its creator (a time
// picked by click or drag, a zoom by pinch or Ctrl+wheel, a double click).
// Inputs the chart cannot draw (no scale group, a reversed window,
// non-finite ranges) leave it blank.
class GraphChartView : public QCustomPlot {
    Q_OBJECT

public:
    explicit GraphChartView(QWidget* parent = nullptr);
    ~GraphChartView() override;

    void setInputs(GraphChartInputs inputs);
    const GraphChartInputs& inputs() const { return inputs_; }

    std::function<void(double)> onTimeSelected;
    std::function<void(double factor, double anchorX)> onZoom;
    std::function<void(double)> onDoubleTap;

    GraphChartLayout layout() const { return layout_; }
    bool drawsNothing() const { return blank_; }
    // The cursor shown: the last drag's x, else the selected time.
    std::optional<double> cursorX() const;
    // The chart x at a widget position; nothing where the chart draws nothing.
    std::optional<double> chartX(const QPointF& position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The left scale as drawn and the group it is the scale of.
    struct LeftScale {
        GraphAxisRange range;
        QString group;
    };

    void rebuildPlot();
    void addSeriesPlottables(bool timeAxis);
    // The visible time or distance range, widened when it is one instant.
    std::pair<double, double> setUpXAxis(bool timeAxis);
    LeftScale setUpLeftAxis(double xLow, double xHigh);
    void setUpRightAxis(bool dual, const GraphAxisRange& left, const QString& leftGroup);
    void updateHeader(bool dual);
    void updateFooter();
    void showBlank();
    void updateCursor();
    void markClippedSamples(const std::vector<GraphPoint>& clipped, const GraphAxisRange& range,
                            const QString& leftGroup);
    QColor seriesColor(const QString& series, int fallbackIndex) const;

    GraphChartInputs inputs_;
    GraphChartLayout layout_ = GraphChartLayout::singleScale;
    bool blank_ = true;
    GraphChartHeader* header_ = nullptr;
    GraphChartLegendFooter* footer_ = nullptr;
    QCPItemStraightLine* cursor_ = nullptr;
    std::vector<QCPAbstractItem*> clipMarkers_;

    // Gesture state.
    std::optional<double> rawSelection_;
    bool dragging_ = false;
    double liveMagnification_ = 1.0;
    std::optional<double> pinchAnchorX_;
};

}  // namespace veltrana::app
