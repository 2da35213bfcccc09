#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "Core/Support/ReadingExtremes.hpp"
#include "model/graph/GraphPoint.hpp"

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
// Whether a scale group holds counts (fades, holds, satellites...): every
// series without a unit does, and a count is never drawn or named in
// fractions.
bool graphGroupCounts(const QString& scaleGroup);
// The stride of a group's axis: graphYAxisStride, never below one for counts.
double graphGroupAxisStride(const GraphAxisRange& range, const QString& scaleGroup);

// Which ends of a set of values are a lone glitch sample: the engine's
// rule (loneEnds), which the session summaries share; a side whose limit
// the user set is never one.
using GraphLoneSamples = LoneEnds;
GraphLoneSamples graphLoneSamples(std::vector<double> values, bool lowFixed, bool highFixed);

// The places in `points` of the samples a range leaves out as glitches: the
// lone lowest or highest sample of a series (graphLoneSamples over that
// series' values), then of all that is left. A series judged on its own
// catches a glitch that the set would hide: a -9,200 ft barometer reading
// in a 40...460 ft climb stretches that series 23 times over, but the set
// it shares with a 1,950...2,420 ft GPS altitude less than 5 times.
std::vector<std::size_t> graphGlitchSamples(const std::vector<const GraphPoint*>& points, bool lowFixed,
                                            bool highFixed);

// The left axis's range for what is shown: the points of `groups` inside
// the visible x window (all of them when the window holds none), padded as
// graphYAxisRange pads, the limits of `overrideGroup` in place of either
// end. On the full view (`fullView`), the glitches graphGlitchSamples finds
// are left outside the range and those beyond it reported, so the chart can
// mark them; a side with a user limit is never clipped.
struct GraphVisibleYRange {
    GraphAxisRange range;
    std::vector<GraphPoint> clipped;  // samples drawn beyond the range
};
GraphVisibleYRange graphVisibleYAxisRange(const std::vector<GraphPoint>& points, const std::vector<QString>& groups,
                                          const QString& overrideGroup, const ScaleGroupOverrides& overrides,
                                          double visibleXMin, double visibleXMax, bool fullView);

// A series the legend names, with its place in the drawing order (which
// picks a fallback colour).
struct GraphLegendEntry {
    QString name;
    int index = 0;
    bool operator==(const GraphLegendEntry&) const = default;
};
// The legend: the named series in `order`, then any other drawn series in
// the points' order, leaving out blank names and series without a single
// finite point (nothing of them is drawn).
std::vector<GraphLegendEntry> graphLegendEntries(const std::vector<QString>& order,
                                                 const std::vector<GraphPoint>& points);

// A series' legend text on a normalised scale: its name and the range of
// its own values in its unit ("GPS Speed 0–85 km/h"); the decimals
// follow the span so a range never reads as one value, and a range of
// whole numbers without a unit (a count: "RX1 Fades 0–3") has none.
QString graphLegendRangeText(const QString& name, const GraphSeriesRange& range);
// A series of the set the log does not have: "GPS Speed: not in this log".
QString graphAbsentSeriesText(const QString& name);

// The gap kept between two time labels, in pixels.
inline constexpr double kGraphTimeLabelGap = 12.0;
// Seconds between time ticks: the smallest 1-2-5 step of seconds, minutes
// or hours (1, 2, 5, 10, 20 s; 1, 2, 5, 10, 20 min; 1, 2, 5, 10 h…) at
// which labels `labelWidth` pixels wide, a gap apart, fit `plotWidth`
// pixels showing `visibleSpan` seconds.
double graphTimeTickStep(double visibleSpan, double plotWidth, double labelWidth);

struct GraphRightTick {
    double position = 0.0;  // on the left scale
    QString label;
};

// The right axis's ticks: every step of the right range (R0...R1, with the
// right group's limits in place) placed through the map that put the right
// group's points onto the left range (mapMin...mapMax). None for a
// degenerate or reversed right range.
// A count group's ticks are whole numbers.
std::vector<GraphRightTick> graphRightAxisTicks(double rightMin, double rightMax, double mapMin, double mapMax,
                                                bool counts = false);

// The zoom factor a finished pinch reports: 1 / max(magnification, floor),
// the floor being the visible share of the full range (0.1 when either
// span is empty), so a pinch never widens beyond the full range.
double graphZoomFactor(double magnification, double visibleMin, double visibleMax, double fullMin, double fullMax);

}  // namespace veltrana::app
