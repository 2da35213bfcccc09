/*
 * Works out how a graph is scaled and labelled: which axes it gets, the range and step of each,
 * the samples to leave out of the scaling, and the legend and tick texts. The functions keep no
 * state between calls and depend only on their arguments. graphVisibleYAxisRange joins several of
 * them: it picks the samples in view, has graphGlitchSamples name the outliers and sizes the axis
 * with graphYAxisRange. The step functions all round through graphNiceStep, so left and right axes
 * share the same 1, 2, 5 pattern.
 */
#include "model/graph/GraphChartMath.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Core/Support/Format.hpp"
#include "Core/Support/ReadingExtremes.hpp"

namespace veltrana::app {

GraphChartLayout graphChartLayout(const std::vector<QString>& scaleGroups)
{
    const bool synced = std::find(scaleGroups.begin(), scaleGroups.end(), kSyncedScaleGroup) != scaleGroups.end();
    // Entries are counted, not distinct names, so each group should be listed once. The synced
    // group plus one other gives dualAxis, two others without it dualAxisIndependent, and an empty
    // list singleScale.
    const std::size_t others = scaleGroups.size() - (synced ? 1 : 0);
    if (synced && others == 1) return GraphChartLayout::dualAxis;
    if (!synced && others == 2) return GraphChartLayout::dualAxisIndependent;
    return others < 3 ? GraphChartLayout::singleScale : GraphChartLayout::multiIndependent;
}

// Values must be finite: a NaN in first place would stay as both min and max.
// graphVisibleYAxisRange filters its points before calling this.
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
    // Without a point in the group the default range is returned, even when overrides set limits
    // for it.
    if (!any) return {};
    const double span = max - min;
    double padding = span * 0.05;
    // At least one unit of padding keeps a flat series off the edges: a constant 50 gets 49 to 51.
    if (padding <= 1) padding = 1;
    const AxisOverride* limits = nullptr;
    if (auto found = overrides.find(scaleGroup); found != overrides.end()) limits = &found->second;
    GraphAxisRange range;
    // Data that starts no further above zero than its own span is shown from just below zero.
    // Values 100 to 300 have span 200 and padding 10, giving -5 to 310; values 1000 to 1200 give
    // 990 to 1210.
    if (limits && limits->yMin) range.lower = *limits->yMin;
    else range.lower = (min >= 0 && min <= span) ? -padding * 0.5 : min - padding;
    range.upper = (limits && limits->yMax) ? *limits->yMax : max + padding;
    // A fixed minimum can lie above the data: with yMin 500 and values up to 300 the upper end
    // would be 310, so it becomes 501. The negated test also catches NaN.
    if (!(range.upper > range.lower)) range.upper = range.lower + 1;
    return range;
}

// Rounds span / divisions to 1, 2, 5 or 10 times a power of ten. A span of 300 in 8 parts is 37.5,
// so the magnitude is 10, r is 3.75 and the step 50. The number of steps that fit is therefore
// only near `divisions`.
double graphNiceStep(double span, double divisions)
{
    const double raw = span / divisions;
    // Keeps log10 away from zero, negative and NaN input, and covers a division by zero as well.
    if (!(raw > 0) || !std::isfinite(raw)) return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / magnitude;
    if (r < 1.5) return magnitude;
    if (r < 3.5) return 2 * magnitude;
    if (r < 7.5) return 5 * magnitude;
    return 10 * magnitude;
}

double graphYAxisStride(const GraphAxisRange& range) { return graphNiceStep(range.upper - range.lower, 8); }

bool graphGroupCounts(const QString& scaleGroup) { return scaleGroup.isEmpty(); }

double graphGroupAxisStride(const GraphAxisRange& range, const QString& scaleGroup)
{
    const double step = graphYAxisStride(range);
    // Counts have no fractions to label: a range of 0 to 4 would get a step of 0.5, which is
    // raised to 1.
    return graphGroupCounts(scaleGroup) ? std::max(step, 1.0) : step;
}

GraphLoneSamples graphLoneSamples(std::vector<double> values, bool lowFixed, bool highFixed)
{
    // Five values or more also keep the two lowest and the two highest from overlapping.
    if (values.size() < 5) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return loneEnds(values[0], values[1], values[n - 2], values[n - 1], n, lowFixed, highFixed);
}

// Looks for outliers twice: within each series, where another series' scale can't hide them, then
// among all remaining samples together, which also reaches series too short for the first pass.
// Each pass over a set marks at most its lowest and highest out of five or more, so some samples
// are always left to size an axis. Returned places are in ascending order.
std::vector<std::size_t> graphGlitchSamples(const std::vector<const GraphPoint*>& points, bool lowFixed,
                                            bool highFixed)
{
    std::vector<bool> glitch(points.size(), false);
    // Marks the lone ends among `members` (places in `points`).
    const auto markLoneEnds = [&](std::vector<std::size_t> members) {
        if (members.size() < 5) return;
        std::sort(members.begin(), members.end(),
                  [&](std::size_t a, std::size_t b) { return points[a]->value < points[b]->value; });
        std::vector<double> values;
        values.reserve(members.size());
        for (std::size_t member : members) values.push_back(points[member]->value);
        // The values are in the same order as `members`, so a lone low or high belongs to the
        // front or back member.
        const GraphLoneSamples lone = graphLoneSamples(std::move(values), lowFixed, highFixed);
        if (lone.low) glitch[members.front()] = true;
        if (lone.high) glitch[members.back()] = true;
    };
    std::map<QString, std::vector<std::size_t>> bySeries;
    for (std::size_t i = 0; i < points.size(); ++i) bySeries[points[i]->series].push_back(i);
    for (auto& [series, members] : bySeries) markLoneEnds(std::move(members));
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!glitch[i]) rest.push_back(i);
    markLoneEnds(std::move(rest));

    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (glitch[i]) found.push_back(i);
    return found;
}

GraphVisibleYRange graphVisibleYAxisRange(const std::vector<GraphPoint>& points, const std::vector<QString>& groups,
                                          const QString& overrideGroup, const ScaleGroupOverrides& overrides,
                                          double visibleXMin, double visibleXMax, bool fullView)
{
    auto member = [&](const GraphPoint& point) {
        return std::find(groups.begin(), groups.end(), point.scaleGroup) != groups.end() &&
               std::isfinite(point.value);
    };
    std::vector<GraphPoint> shown;
    for (const GraphPoint& point : points)
        if (member(point) && point.time >= visibleXMin && point.time <= visibleXMax) shown.push_back(point);
    // A window that falls between two samples would leave nothing to scale by, so all samples of
    // the groups are used.
    if (shown.empty())
        for (const GraphPoint& point : points)
            if (member(point)) shown.push_back(point);
    // Under one shared name the groups are scaled together, and graphYAxisRange finds the limits
    // of overrideGroup. Only these copies change.
    for (GraphPoint& point : shown) point.scaleGroup = overrideGroup;

    GraphVisibleYRange result;
    const AxisOverride* limits = nullptr;
    if (auto found = overrides.find(overrideGroup); found != overrides.end()) limits = &found->second;
    // A glitch sample (a vario reading of -10,000 ft in a 300 ft flight)
    // would otherwise squash the whole flight into a line.
    if (fullView) {
        std::vector<const GraphPoint*> candidates;
        candidates.reserve(shown.size());
        for (const GraphPoint& point : shown) candidates.push_back(&point);
        std::vector<bool> left(shown.size(), false);
        for (std::size_t glitch : graphGlitchSamples(candidates, limits && limits->yMin, limits && limits->yMax))
            left[glitch] = true;
        std::vector<GraphPoint> kept, glitches;
        for (std::size_t i = 0; i < shown.size(); ++i) (left[i] ? glitches : kept).push_back(shown[i]);
        shown = std::move(kept);
        // This range, made without the glitches, decides which of them count as clipped.
        result.range = graphYAxisRange(shown, overrideGroup, overrides);
        // A glitch of one series that lies within the others' range is drawn.
        for (const GraphPoint& point : glitches)
            if (point.value < result.range.lower || point.value > result.range.upper) result.clipped.push_back(point);
    }
    result.range = graphYAxisRange(shown, overrideGroup, overrides);
    // Clipped points still carry the shared name, so their own group is looked up again by id.
    for (GraphPoint& point : result.clipped) {
        for (const GraphPoint& original : points)
            if (original.id == point.id) point.scaleGroup = original.scaleGroup;
    }
    return result;
}

std::vector<GraphLegendEntry> graphLegendEntries(const std::vector<QString>& order,
                                                 const std::vector<GraphPoint>& points)
{
    std::vector<QString> names = order;
    std::set<QString> drawn;
    for (const GraphPoint& point : points) {
        if (!std::isfinite(point.time) || !std::isfinite(point.value)) continue;
        // Series missing from `order` follow it, in the order of their first finite point.
        if (drawn.insert(point.series).second && std::find(names.begin(), names.end(), point.series) == names.end())
            names.push_back(point.series);
    }
    std::vector<GraphLegendEntry> entries;
    int index = 0;
    for (const QString& name : names) {
        if (!drawn.count(name)) continue;
        // The chart counts colours over drawn series only.
        if (!name.trimmed().isEmpty()) entries.push_back({name, index});
        // A drawn series with a blank name gets no entry but still uses up a colour: if the second
        // of three is blank, the others have indexes 0 and 2.
        ++index;
    }
    return entries;
}

QString graphLegendRangeText(const QString& name, const GraphSeriesRange& range)
{
    const double span = std::abs(range.max - range.min);
    const double magnitude = std::max(std::abs(range.min), std::abs(range.max));
    // Whole numbers without a unit are taken as counts and get no decimals, however small the
    // span.
    const bool count = range.unit.isEmpty() && range.min == std::floor(range.min) && range.max == std::floor(range.max);
    int decimals = 0;
    // Decimals show a narrow range without crowding large numbers: -0.3 to 0.2 gets two, 120.2 to
    // 120.6 one, and 1200.5 to 1205.5 none.
    if (!count && span < 1 && magnitude < 100) decimals = 2;
    else if (!count && span < 10 && magnitude < 1000) decimals = 1;
    auto number = [decimals](double value) {
        QString text = QString::number(value, 'f', decimals);
        // "-0" is a rounding of a tiny negative value, not a reading.
        if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0.0) text.remove(0, 1);
        return text;
    };
    QString text = name + QLatin1Char(' ') + number(range.min) + QStringLiteral("\u2013") + number(range.max);
    if (!range.unit.isEmpty()) {
        // Degrees sit on their number; every other unit after a space.
        if (!range.unit.startsWith(QStringLiteral("\u00B0")) || range.unit.size() > 1) text += QLatin1Char(' ');
        text += range.unit;
    }
    return text;
}

QString graphAbsentSeriesText(const QString& name) { return name + QStringLiteral(": not in this log"); }

double graphTimeTickStep(double visibleSpan, double plotWidth, double labelWidth)
{
    static constexpr double steps[] = {1,   2,    5,    10,   20,    60,    120,   300,   600,
                                       1200, 3600, 7200, 18000, 36000, 72000, 180000, 360000};
    if (!(visibleSpan > 0) || !std::isfinite(visibleSpan)) return steps[0];
    const double room = std::max(plotWidth, 1.0);
    const double needed = std::max(labelWidth, 1.0) + kGraphTimeLabelGap;
    // Takes the smallest step whose labels fit side by side. If label and gap need 50 and the plot
    // is 500 wide, a span of 600 fails at 20 (30 labels, 1500 wide) and passes at 60 (10 labels,
    // 500 wide).
    for (double step : steps)
        if (visibleSpan / step * needed <= room) return step;
    // Beyond the table: whole multiples of the largest step.
    return steps[std::size(steps) - 1] * std::ceil(visibleSpan * needed / room / steps[std::size(steps) - 1]);
}

// Places round values of the right axis in the coordinates of the mapped one. With 0 to 50 drawn
// over 0 to 100 the step is 10, and the tick for 20 sits at 40.
std::vector<GraphRightTick> graphRightAxisTicks(double rightMin, double rightMax, double mapMin, double mapMax,
                                                bool counts)
{
    std::vector<GraphRightTick> ticks;
    if (!(rightMax > rightMin) || !std::isfinite(rightMin) || !std::isfinite(rightMax) || !std::isfinite(mapMin) ||
        !std::isfinite(mapMax))
        return ticks;
    const double step = counts ? std::max(graphNiceStep(rightMax - rightMin, 5), 1.0)
                               : graphNiceStep(rightMax - rightMin, 5);
    const char* format = counts ? "%.0f" : step < 1 ? "%.2f" : step < 10 ? "%.1f" : "%.0f";
    // Counting steps keeps the values exact multiples and the loop bounded.
    const double first = std::ceil(rightMin / step);
    for (double n = first;; n += 1) {
        const double value = n * step;
        // The small tolerance saves the top tick from rounding: on 0 to 0.3 the step is 0.05, and
        // six steps come out slightly above 0.3.
        if (value > rightMax + step * 1e-9) break;
        const double position = mapMin + (mapMax - mapMin) * (value - rightMin) / (rightMax - rightMin);
        // ceil turns a small negative quotient into negative zero, which would be printed as "-0".
        ticks.push_back({position, QString::fromStdString(cformat(format, value == 0 ? 0.0 : value))});
        // For enormous values adding 1 may leave n unchanged, and only this limit then ends the
        // loop.
        if (ticks.size() > 1000) break;
    }
    return ticks;
}

double graphZoomFactor(double magnification, double visibleMin, double visibleMax, double fullMin, double fullMax)
{
    const double visible = visibleMax - visibleMin;
    const double full = fullMax - fullMin;
    // Bounds zooming out: with 25 of 100 visible the ratio is 0.25, so the factor is at most 4 and
    // 25 times it just reaches the full span. Without usable spans the factor is at most 10.
    const double floorRatio = (visible > 0 && full > 0) ? visible / full : 0.1;
    return 1.0 / std::max(magnification, floorRatio);
}

}  // namespace veltrana::app
