#include "graph/GraphChartMath.hpp"

#include <algorithm>
#include <cmath>

#include "Core/Support/Format.hpp"

namespace veltrana::app {

GraphChartLayout graphChartLayout(const std::vector<QString>& scaleGroups)
{
    const bool synced = std::find(scaleGroups.begin(), scaleGroups.end(), kSyncedScaleGroup) != scaleGroups.end();
    const std::size_t others = scaleGroups.size() - (synced ? 1 : 0);
    if (synced && others == 1) return GraphChartLayout::dualAxis;
    if (!synced && others == 2) return GraphChartLayout::dualAxisIndependent;
    return others < 3 ? GraphChartLayout::singleScale : GraphChartLayout::multiIndependent;
}

GraphAxisRange graphYAxisRange(const std::vector<GraphPoint>& points, const QString& scaleGroup,
                               const ScaleGroupOverrides& overrides)
{
    bool any = false;
    double min = 0.0, max = 0.0;
    for (const GraphPoint& point : points) {
        if (point.scaleGroup != scaleGroup) continue;
        if (!any) min = max = point.value;
        min = std::min(min, point.value);
        max = std::max(max, point.value);
        any = true;
    }
    if (!any) return {};
    const double span = max - min;
    double padding = span * 0.05;
    if (padding <= 1) padding = 1;
    const AxisOverride* limits = nullptr;
    if (auto found = overrides.find(scaleGroup); found != overrides.end()) limits = &found->second;
    GraphAxisRange range;
    if (limits && limits->yMin) range.lower = *limits->yMin;
    else range.lower = (min >= 0 && min <= span) ? -padding * 0.5 : min - padding;
    range.upper = (limits && limits->yMax) ? *limits->yMax : max + padding;
    if (!(range.upper > range.lower)) range.upper = range.lower + 1;
    return range;
}

double graphNiceStep(double span, double divisions)
{
    const double raw = span / divisions;
    if (!(raw > 0) || !std::isfinite(raw)) return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / magnitude;
    if (r < 1.5) return magnitude;
    if (r < 3.5) return 2 * magnitude;
    if (r < 7.5) return 5 * magnitude;
    return 10 * magnitude;
}

double graphYAxisStride(const GraphAxisRange& range) { return graphNiceStep(range.upper - range.lower, 8); }

double graphXAxisStride(double s)
{
    if (!(s > 0)) return 1;
    if (s <= 60) return 5;
    if (s <= 120) return 10;
    if (s <= 300) return 15;
    if (s <= 600) return 30;
    if (s <= 1200) return 60;
    if (s <= 1800) return 90;
    return 120;
}

int graphXAxisTickCount(double visibleSpan)
{
    const double span = visibleSpan > 0 ? visibleSpan : 0.0;
    return static_cast<int>(std::ceil(span / graphXAxisStride(visibleSpan))) + 1;
}

std::vector<GraphRightTick> graphRightAxisTicks(double rightMin, double rightMax, double mapMin, double mapMax)
{
    std::vector<GraphRightTick> ticks;
    if (!(rightMax > rightMin) || !std::isfinite(rightMin) || !std::isfinite(rightMax) || !std::isfinite(mapMin) ||
        !std::isfinite(mapMax))
        return ticks;
    const double step = graphNiceStep(rightMax - rightMin, 5);
    const char* format = step < 1 ? "%.2f" : step < 10 ? "%.1f" : "%.0f";
    // Counting steps keeps the values exact multiples and the loop bounded.
    const double first = std::ceil(rightMin / step);
    for (double n = first;; n += 1) {
        const double value = n * step;
        if (value > rightMax + step * 1e-9) break;
        const double position = mapMin + (mapMax - mapMin) * (value - rightMin) / (rightMax - rightMin);
        ticks.push_back({position, QString::fromStdString(cformat(format, value == 0 ? 0.0 : value))});
        if (ticks.size() > 1000) break;
    }
    return ticks;
}

double graphZoomFactor(double magnification, double visibleMin, double visibleMax, double fullMin, double fullMax)
{
    const double visible = visibleMax - visibleMin;
    const double full = fullMax - fullMin;
    const double floorRatio = (visible > 0 && full > 0) ? visible / full : 0.1;
    return 1.0 / std::max(magnification, floorRatio);
}

}  // namespace veltrana::app
