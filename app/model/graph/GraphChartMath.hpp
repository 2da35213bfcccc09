#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "graph/GraphPoint.hpp"

namespace veltrana::app {

// The arithmetic of the graph chart: layout, axis ranges and steps, the
// right axis's ticks and the zoom factor of a gesture. Pure; the widget
// only hands the results to the plot.

enum class GraphChartLayout { singleScale, multiIndependent, dualAxis, dualAxisIndependent };

GraphChartLayout graphChartLayout(const std::vector<QString>& scaleGroups);

struct GraphAxisRange {
    double lower = 0.0;
    double upper = 100.0;

    bool operator==(const GraphAxisRange&) const = default;
};

// The padded range of a group's values, with the user's limits in place of
// either end; 0...100 for a group without points.
GraphAxisRange graphYAxisRange(const std::vector<GraphPoint>& points, const QString& scaleGroup,
                               const ScaleGroupOverrides& overrides);
// The span divided by `divisions`, rounded to 1, 2, 5 or 10 times a power of ten.
double graphNiceStep(double span, double divisions);
double graphYAxisStride(const GraphAxisRange& range);
// Seconds between time ticks for a visible span.
double graphXAxisStride(double visibleSpan);
// How many time ticks the axis asks for.
int graphXAxisTickCount(double visibleSpan);

struct GraphRightTick {
    double position = 0.0;  // on the left scale
    QString label;
};

// The right axis's ticks: every step of the right range (R0...R1, with the
// right group's limits in place) placed through the map that put the right
// group's points onto the left range (mapMin...mapMax). None for a
// degenerate or reversed right range.
std::vector<GraphRightTick> graphRightAxisTicks(double rightMin, double rightMax, double mapMin, double mapMax);

// The zoom factor a finished pinch reports: 1 / max(magnification, floor),
// the floor being the visible share of the full range (0.1 when either
// span is empty), so a pinch never widens beyond the full range.
double graphZoomFactor(double magnification, double visibleMin, double visibleMax, double fullMin, double fullMax);

}  // namespace veltrana::app
