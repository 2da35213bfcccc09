/*
 * Turns a session's telemetry states into points to draw, and derives the units, labels, colours
 * and limits that go with them. buildGraphPoints drives the work: it picks and thins the times,
 * samples each enabled parameter, notes every series' range in its own unit, and only then fits
 * the scale groups to the axes, which may overwrite the values. Groups follow the order in which
 * they first appear in the points, so the order of the series helps decide which group goes left.
 * Display names tie points, ranges, colours and absent series together, and the label functions
 * repeat the axis choice made for the points.
 */
#include "model/graph/GraphData.hpp"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Core/Support/DecimalText.hpp"
#include "model/graph/GraphChartMath.hpp"
#include "model/support/SummaryFormatting.hpp"

namespace veltrana::app {

namespace {

std::optional<double> finiteOrNothing(std::optional<double> value)
{
    // NaN and infinity become no value, so a broken reading drops out of its series instead of
    // spoiling the ranges and the mapping.
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<double> asDouble(const std::optional<std::int64_t>& value)
{
    // A missing count stays missing. Turned into 0 it would be drawn as a real reading.
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

void printGraphDiagnostic(const std::string& line)
{
    // Text and line end go out in one call, and the flush makes the line appear at once even when
    // the output is buffered.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Gives the smallest time or, with `largest` set, the largest. The time of a point is its chart x,
// so on a distance axis this is a distance. Without points the answers are 0 and 100, which leaves
// the axis a width.
double minimumTime(const std::vector<GraphPoint>& points, bool largest)
{
    if (points.empty()) return largest ? 100.0 : 0.0;
    auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                           [](const GraphPoint& a, const GraphPoint& b) { return a.time < b.time; });
    return largest ? high->time : low->time;
}

// The default 0 to 0 also stands for a group without points. Callers map only when max lies above
// min, so such a range is never divided by.
struct ValueRange {
    double min = 0.0;
    double max = 0.0;
};

// The values' range with the group's override bounds in place of the data's.
// A lone glitch sample is left out, as the chart's axis leaves it out, so a
// group mapped onto this range is not squashed by it either.
ValueRange groupRange(const std::vector<const GraphPoint*>& points, const ScaleGroupOverrides& overrides,
                      const QString& group)
{
    // Stays null for a group without limits, so each use below tests it first.
    const AxisOverride* limits = nullptr;
    if (auto found = overrides.find(group); found != overrides.end()) limits = &found->second;
    ValueRange range;
    if (!points.empty()) {
        // Marks the places graphGlitchSamples returns, which index `points`. It is told which ends
        // the user has fixed, because such a side has no glitches to look for.
        std::vector<bool> glitch(points.size(), false);
        for (std::size_t i : graphGlitchSamples(points, limits && limits->yMin, limits && limits->yMax))
            glitch[i] = true;
        // The first sample kept sets both ends. Starting from the zeros in `range` instead would
        // stretch a pack voltage of 11.1 to 12.6 V down to 0.
        bool any = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (glitch[i]) continue;
            range.min = any ? std::min(range.min, points[i]->value) : points[i]->value;
            range.max = any ? std::max(range.max, points[i]->value) : points[i]->value;
            any = true;
        }
    }
    // Applied last, so the user's limits win over the data and hold even for an empty group.
    // Limits the wrong way round, such as 50 and 20, give a span of -30, which callers treat like
    // an empty one.
    if (limits && limits->yMin) range.min = *limits->yMin;
    if (limits && limits->yMax) range.max = *limits->yMax;
    return range;
}

}  // namespace

std::uint64_t GraphPoint::nextId()
{
    // Atomic because points are made on worker threads, where two rebuilds may run at the same
    // time. The first id handed out is 1.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

namespace {

// The sample whose `key` lies nearest to `value` (the first of equally near
// ones); nothing for no samples or a value that is no number.
template <typename Key>
const GraphSample* nearestGraphSample(const std::vector<GraphSample>& samples, double value, Key key)
{
    // With NaN every comparison below would be false and the first sample would pass for the
    // nearest, so such a value is turned away here.
    if (samples.empty() || !std::isfinite(value)) return nullptr;
    const GraphSample* best = &samples.front();
    // Looks at every sample, because the keys need not be sorted: a distance rises and falls as
    // the plane flies. The strict comparison keeps the earlier of two equals, so for 15 among 0,
    // 10 and 20 the answer is 10.
    for (const GraphSample& sample : samples)
        if (std::abs(key(sample) - value) < std::abs(key(*best) - value)) best = &sample;
    return best;
}

}  // namespace

// Snaps to the nearest plotted sample and does not interpolate. On a time axis the x is that
// sample's own time, which can differ slightly from the time asked for.
std::optional<double> graphXForTime(const std::vector<GraphSample>& samples, double seconds)
{
    const GraphSample* best = nearestGraphSample(samples, seconds, [](const GraphSample& s) { return s.time; });
    return best ? std::optional<double>(best->x) : std::nullopt;
}

// On a distance axis the same x may be passed on the way out and on the way back. Of equally near
// samples, the one first in the list gives the time.
std::optional<double> graphTimeForX(const std::vector<GraphSample>& samples, double x)
{
    const GraphSample* best = nearestGraphSample(samples, x, [](const GraphSample& s) { return s.x; });
    return best ? std::optional<double>(best->time) : std::nullopt;
}

// The result for a session with nothing to draw: no points, and the given axis end, display end
// and duration. The other fields keep their defaults.
GraphBuildResult GraphBuildResult::empty(double xMax, double displayEnd, double duration)
{
    GraphBuildResult result;
    result.xAxisMax = xMax;
    result.displayEndTime = displayEnd;
    result.sessionDuration = duration;
    return result;
}

QString graphDisplayName(const QString& systemName, const GraphUserNames& userNames, GraphLinkWord linkWord)
{
    // The user's own name wins over every built-in title, including the special ones for the link
    // word below.
    if (auto found = userNames.find(systemName); found != userNames.end()) return found->second;
    // The receivers' positive signal byte counts fades (0, 1, ... 19 over a
    // flight): read as a percentage it would show a signal climbing to 100 %.
    // A FrSky log has its first signal there, titled as the summaries title it.
    if (systemName == QLatin1String("rssi_rx1_percent"))
        return linkWord.kind == GraphLinkWord::signalLevel ? formatSystemName(QStringLiteral("rssi_primary"))
                                                           : QStringLiteral("RX1 Fades");
    return formatSystemName(systemName);
}

std::vector<GraphParameter> enabledGraphParameters(const GraphSet* set, const GraphUserNames& userNames,
                                                   GraphLinkWord linkWord)
{
    std::vector<GraphParameter> parameters;
    // No set gives an empty list, which buildGraphPoints takes as a request for the default
    // altitude graph.
    if (!set) return parameters;
    for (const auto& parameter : set->yAxisParameters) {
        if (!parameter.enabled) continue;
        GraphParameter entry;
        entry.id = QString::fromStdString(parameter.id);
        entry.systemName = QString::fromStdString(parameter.systemName);
        // The display name becomes the series name of the points and the key of colours, ranges
        // and absent series. Two parameters with the same name therefore share one entry in each.
        entry.displayName = graphDisplayName(entry.systemName, userNames, linkWord);
        entry.scaleSync = parameter.scaleSync;
        // The group follows from the unit alone, so parameters measured in the same unit share a
        // scale. The link word must be the one used for reading the values, or the group would not
        // match them.
        entry.scaleGroup = graphScaleGroupForSystemName(entry.systemName, linkWord);
        entry.colorHex = QString::fromStdString(parameter.colorHex);
        parameters.push_back(std::move(entry));
    }
    return parameters;
}

// Finds the parameter's reader by its system name in a table that is built on the first call and
// only read afterwards. A value missing from the state, a value that is not finite and an unknown
// name all give nothing, and the caller then adds no point for that time.
std::optional<double> extractGraphValue(const TelemetryState& state, const QString& systemName, bool metric,
                                        GraphLinkWord linkWord)
{
    // A FrSky log's link word is its first signal, in the unit its column names.
    if (linkWord.kind == GraphLinkWord::signalLevel && systemName == QLatin1String("rssi_rx1_percent"))
        return asDouble(state.rxSignalA);
    using Reader = std::optional<double> (*)(const TelemetryState&, bool);
    // Lengths are metres and speeds metres per second in the state.
    static const std::map<QString, Reader> readers = {
        {"gps_altitude", [](const TelemetryState& s, bool m) -> std::optional<double> {
             if (!s.altitude) return std::nullopt;
             return m ? *s.altitude : *s.altitude * kFeetPerMetre;
         }},
        {"barometer_altitude", [](const TelemetryState& s, bool m) -> std::optional<double> {
             if (!s.altitudeBarometric) return std::nullopt;
             return m ? *s.altitudeBarometric : *s.altitudeBarometric * kFeetPerMetre;
         }},
        {"gps_distance", [](const TelemetryState& s, bool m) -> std::optional<double> {
             if (!s.gpsDistance) return std::nullopt;
             return m ? *s.gpsDistance : *s.gpsDistance * kFeetPerMetre;
         }},
        {"gps_speed", [](const TelemetryState& s, bool m) -> std::optional<double> {
             if (!s.groundSpeed) return std::nullopt;
             // The state's 10 m/s reads as 36 km/h or about 22.4 mph.
             return *s.groundSpeed * (m ? 3.6 : 2.23694);
         }},
        {"gps_heading_to_model", [](const TelemetryState& s, bool) { return s.gpsHeadingToModel; }},
        {"gps_course", [](const TelemetryState& s, bool) { return s.course; }},
        {"gps_num_satellites", [](const TelemetryState& s, bool) { return asDouble(s.gpsNumSatellites); }},
        {"vertical_speed", [](const TelemetryState& s, bool) { return s.verticalSpeed; }},
        {"esc_current", [](const TelemetryState& s, bool) { return s.escCurrent; }},
        {"esc_voltage", [](const TelemetryState& s, bool) { return s.escVoltage; }},
        {"battery_voltage", [](const TelemetryState& s, bool) { return s.batteryVoltage; }},
        {"flight_pack_voltage", [](const TelemetryState& s, bool) { return s.flightPackVoltage; }},
        {"esc_rpm", [](const TelemetryState& s, bool) { return asDouble(s.escRPM); }},
        {"esc_temperature", [](const TelemetryState& s, bool) { return s.escTempFET; }},
        {"esc_throttle", [](const TelemetryState& s, bool) { return s.escThrottle; }},
        {"accel_x", [](const TelemetryState& s, bool) { return s.accelX; }},
        {"accel_y", [](const TelemetryState& s, bool) { return s.accelY; }},
        {"accel_z", [](const TelemetryState& s, bool) { return s.accelZ; }},
        {"gyro_x", [](const TelemetryState& s, bool) { return s.gyroX; }},
        {"gyro_y", [](const TelemetryState& s, bool) { return s.gyroY; }},
        {"gyro_z", [](const TelemetryState& s, bool) { return s.gyroZ; }},
        {"rx_voltage", [](const TelemetryState& s, bool) { return s.rxVoltage; }},
        {"rx_holds", [](const TelemetryState& s, bool) { return asDouble(s.rxHolds); }},
        {"rssi_rx1_percent", [](const TelemetryState& s, bool) { return asDouble(s.rxQualityA); }},
        {"rssi_rx2_percent", [](const TelemetryState& s, bool) { return asDouble(s.rxQualityB); }},
        {"rssi_rx1_dbm", [](const TelemetryState& s, bool) { return asDouble(s.rxSignalA); }},
        {"rx_combined_frameloss", [](const TelemetryState& s, bool) { return asDouble(s.rxFades); }},
        {"rx1_frameloss", [](const TelemetryState& s, bool) { return asDouble(s.rx1Frameloss); }},
        {"rx2_frameloss", [](const TelemetryState& s, bool) { return asDouble(s.rx2Frameloss); }},
        {"rx3_frameloss", [](const TelemetryState& s, bool) { return asDouble(s.rx3Frameloss); }},
        {"rx4_frameloss", [](const TelemetryState& s, bool) { return asDouble(s.rx4Frameloss); }},
        {"temperature_primary", [](const TelemetryState& s, bool) { return s.flightPackTemp; }},
        {"vfr_primary", [](const TelemetryState& s, bool) { return asDouble(s.rxRSSI); }},
    };
    auto found = readers.find(systemName);
    // A parameter without a reader never gets a point, so collectSeriesRanges lists it among the
    // absent series.
    if (found == readers.end()) return std::nullopt;
    return finiteOrNothing(found->second(state, metric));
}

// Gives the unit text that matches the values of extractGraphValue, so a conversion changed there
// must be changed here too. The text also serves as the scale group key, so giving a parameter
// another unit moves it to another axis.
QString graphUnitForSystemName(const QString& systemName, bool metric, GraphLinkWord linkWord)
{
    // A FrSky log's signals in the units their columns name.
    const auto signalUnit = [](std::optional<SignalUnit> unit) {
        // A unit that the log's statuses did not settle is read as dBm.
        return QString::fromUtf8(signalUnitText(unit.value_or(SignalUnit::dBm)));
    };
    // As a fade count this parameter has no unit, which places it in the group of counts although
    // its system name speaks of a percentage.
    if (systemName == QLatin1String("rssi_rx1_percent"))
        return linkWord.kind == GraphLinkWord::signalLevel ? signalUnit(linkWord.unitA) : QString();
    // Must stand before the general percent test further down, which would otherwise claim the
    // same parameter for a signal-level log as well.
    if (systemName == QLatin1String("vfr_primary") && linkWord.kind == GraphLinkWord::signalLevel)
        return signalUnit(linkWord.unitB);
    if (systemName == "gps_altitude" || systemName == "barometer_altitude" || systemName == "gps_distance")
        return metric ? QStringLiteral("m") : QStringLiteral("ft");
    if (systemName == "gps_speed") return metric ? QStringLiteral("km/h") : QStringLiteral("mph");
    if (systemName == "esc_current") return QStringLiteral("A");
    if (systemName == "esc_voltage" || systemName == "battery_voltage" || systemName == "rx_voltage" ||
        systemName == "flight_pack_voltage")
        return QStringLiteral("V");
    if (systemName == "esc_rpm") return QStringLiteral("RPM");
    if (systemName == "rssi_rx2_percent" || systemName == "esc_throttle" || systemName == "vfr_primary")
        return QStringLiteral("%");
    if (systemName == "gps_heading_to_model" || systemName == "gps_course") return QStringLiteral("\u00B0");
    // Stays metric whatever the setting, because extractGraphValue passes the vertical speed on
    // unconverted.
    if (systemName == "vertical_speed") return QStringLiteral("m/s");
    if (systemName == "esc_temperature" || systemName == "temperature_primary") return QStringLiteral("\u00B0C");
    if (systemName == "rssi_rx1_dbm") return QStringLiteral("dBm");
    if (systemName.startsWith(QLatin1String("accel_"))) return QStringLiteral("g");
    if (systemName.startsWith(QLatin1String("gyro_"))) return QStringLiteral("\u00B0/s");
    // An empty unit marks a count, such as satellites, holds or lost frames, and also covers names
    // not known here.
    return QString();
}

QString graphScaleGroupForSystemName(const QString& systemName, GraphLinkWord linkWord)
{
    // Always asks for the metric unit, so the group's key stays the same when the user changes
    // units: a barometer altitude shown in feet is still in group "m". The unit shown in labels is
    // looked up separately.
    return graphUnitForSystemName(systemName, true, linkWord);
}

std::vector<double> thinGraphTimestamps(std::vector<double> kept)
{
    // Returning short lists here also keeps the step below from becoming 0, which would make the
    // loop endless.
    if (kept.size() <= kGraphSampleTarget) return kept;
    // Whole-number division, so the target is approximate: a list just under twice the target has
    // step 1 and stays whole, while one 2.5 times as long has step 2 and keeps 1.25 times the
    // target. The first time is always kept, the last only when the step lands on it.
    const std::size_t step = kept.size() / kGraphSampleTarget;
    std::vector<double> thinned;
    thinned.reserve(kept.size() / step + 1);
    for (std::size_t i = 0; i < kept.size(); i += step) thinned.push_back(kept[i]);
    return thinned;
}

// Lists each group once, in the order of first appearance. Points come in long runs of the same
// group, so comparing with the last group found settles most of them before the full search.
std::vector<QString> graphScaleGroups(const std::vector<GraphPoint>& points)
{
    std::vector<QString> groups;
    for (const GraphPoint& point : points)
        if (groups.empty() || groups.back() != point.scaleGroup)
            if (std::find(groups.begin(), groups.end(), point.scaleGroup) == groups.end())
                groups.push_back(point.scaleGroup);
    return groups;
}

// Puts two scale groups on one chart by stretching the right group's values into the left group's
// range. It acts only on the synced group plus one other, or on exactly two others;
// graphSideAxisLabels repeats this choice and must change with it.
GraphNormalization normalizePointsWithRange(std::vector<GraphPoint> points, const ScaleGroupOverrides& overrides)
{
    GraphNormalization result;
    const std::vector<QString> groups = graphScaleGroups(points);
    std::vector<QString> others;
    for (const QString& group : groups)
        if (group != kSyncedScaleGroup) others.push_back(group);
    // One group fewer in `others` means that the synced group was among them.
    const bool hasSynced = others.size() != groups.size();
    QString left, right;
    // The synced group goes left even when its points come second. Without it, the group that
    // appears first goes left.
    if (hasSynced && others.size() == 1) {
        left = kSyncedScaleGroup;
        right = others[0];
    } else if (!hasSynced && others.size() == 2) {
        left = others[0];
        right = others[1];
    } else {
        // No pair of axes to form, so the points go back as they came and the axis fields keep
        // their defaults.
        result.points = std::move(points);
        return result;
    }

    // These pointers refer into `points`, so that vector must not be changed or moved from until
    // the mapped copies have been made.
    std::vector<const GraphPoint*> leftPoints, rightPoints;
    for (const GraphPoint& point : points) {
        if (point.scaleGroup == left) leftPoints.push_back(&point);
        else if (point.scaleGroup == right) rightPoints.push_back(&point);
    }
    const ValueRange leftRange = groupRange(leftPoints, overrides, left);
    const ValueRange rightRange = groupRange(rightPoints, overrides, right);
    const double leftSpan = leftRange.max - leftRange.min;
    const double rightSpan = rightRange.max - rightRange.min;
    // Both spans must be positive: the right one is a divisor, and a left span of 0 would press
    // the whole right group into a flat line.
    if (leftSpan > 0 && rightSpan > 0) {
        std::vector<GraphPoint> mapped;
        mapped.reserve(leftPoints.size() + rightPoints.size());
        // Left points go first, so graphScaleGroups finds the same left and right order in the
        // mapped points and the side labels fit their axes.
        for (const GraphPoint* point : leftPoints) mapped.push_back(*point);
        for (const GraphPoint* point : rightPoints) {
            GraphPoint copy = *point;
            copy.id = GraphPoint::nextId();
            // Keeps each value's relative place in its range: with 0 to 20 on the right and 100 to
            // 300 on the left, a 5 lies a quarter of the way up and becomes 150. A glitch left out
            // of the range lands outside the left range in the same proportion.
            copy.value = leftRange.min + leftSpan * (point->value - rightRange.min) / rightSpan;
            mapped.push_back(std::move(copy));
        }
        result.points = std::move(mapped);
        // The right range in its own units and the left range it was mapped into. Together they
        // let the chart place the right axis's ticks where the mapped points lie.
        result.rightAxisMin = rightRange.min;
        result.rightAxisMax = rightRange.max;
        result.leftMin = leftRange.min;
        result.leftMax = leftRange.max;
        return result;
    }
    printGraphDiagnostic("[Graph] WARNING: Zero range detected (leftRange=" + shortestDecimal(leftSpan) +
                         ", rightRange=" + shortestDecimal(rightSpan) + ") - skipping normalization");
    result.points = std::move(points);
    result.rightAxisMin = rightRange.min;
    // Gives the right axis a width of at least 1: a series that stays at 5 gets an axis from 5 to
    // 6. The points keep their own values here, and no left mapping is reported.
    result.rightAxisMax = std::max(rightRange.max, rightRange.min + 1);
    return result;
}

void normalizeGroupsToPercent(std::vector<GraphPoint>& points, const ScaleGroupOverrides& overrides)
{
    // Every range is worked out before any value is changed. The map holds pointers to the same
    // points that the last loop overwrites, so measuring a group later would mix raw values with
    // percentages.
    std::map<QString, std::vector<const GraphPoint*>> byGroup;
    for (const GraphPoint& point : points) byGroup[point.scaleGroup].push_back(&point);
    std::map<QString, ValueRange> ranges;
    for (const auto& [group, members] : byGroup) ranges[group] = groupRange(members, overrides, group);
    for (GraphPoint& point : points) {
        const ValueRange& range = ranges[point.scaleGroup];
        const double span = range.max - range.min;
        // In a group from 20 to 120, a 45 becomes 25. A value beyond a user limit goes outside 0
        // to 100, as 75 does with limits 0 and 50, which gives 150. A group without a span is
        // drawn at mid-height.
        point.value = span > 0 ? (point.value - range.min) / span * 100.0 : 50.0;
    }
}

// The graph for a request without parameters: GPS and barometric altitude over time, both in the
// synced group and so on one scale. Its axis and display times come from the points, so without
// any altitude value they are 0 and 100.
GraphBuildResult buildDefaultAltitudePoints(const std::vector<double>& timestamps,
                                            const TelemetryStateProvider& provider, bool metric)
{
    const double factor = metric ? 1.0 : kFeetPerMetre;
    GraphBuildResult result;
    result.points.reserve(timestamps.size() * 2);
    for (double t : timestamps) {
        const TelemetryState state = provider.getState(t);
        const double x = t;
        if (!std::isfinite(x)) continue;
        // The time is recorded even when neither altitude has a value, so the cursor can still
        // snap to it.
        result.samples.push_back({t, x});
        auto add = [&](std::optional<double> value, const char* series) {
            // Tests the converted value, since that is the one drawn and used for the ranges.
            if (!value || !std::isfinite(*value * factor)) return;
            result.points.push_back({GraphPoint::nextId(), x, *value * factor, QString::fromLatin1(series),
                                     kSyncedScaleGroup});
        };
        add(state.altitude, "GPS Alt");
        add(state.altitudeBarometric, "Baro Alt");
    }
    result.xAxisMin = minimumTime(result.points, false);
    result.xAxisMax = minimumTime(result.points, true);
    result.displayStartTime = result.xAxisMin;
    result.displayEndTime = result.xAxisMax;
    result.sessionDuration = result.xAxisMax - result.xAxisMin;
    return result;
}

namespace {

// The times the graph samples: within the session's stored time range when
// trimming is on, then thinned to what a chart can show.
std::vector<double> graphSampleTimes(const std::vector<double>& all, const GraphBuildRequest& request)
{
    std::vector<double> kept;
    // Without a configuration manager there are no stored bounds to ask for, so trimming has no
    // effect and all times are kept.
    if (request.trimEnabled && request.configManager) {
        kept.reserve(all.size());
        for (double t : all) {
            // Stored bounds are compared in whole hundredths of a second, rounded down: 12.349 s
            // is tick 1234. The range test that follows comes before the cast, because converting
            // a double that does not fit the integer type is undefined; written in the negative,
            // it also drops NaN.
            const double ticks = std::floor(t * 100.0);
            // A time the tick clock cannot hold is never inside a stored range.
            if (!(ticks >= 0.0 && ticks <= 4294967295.0)) continue;
            if (request.configManager->isTimestampInRange(request.session, static_cast<std::uint32_t>(ticks)))
                kept.push_back(t);
        }
    } else {
        kept = all;
    }
    if (kept.empty()) return kept;
    // Thinned after trimming, so a short flight within a long recording keeps as much detail as
    // the target allows.
    return thinGraphTimestamps(std::move(kept));
}

// The points of every series at the kept times, and the x of each time.
void sampleGraphSeries(GraphBuildResult& result, const std::vector<double>& kept,
                       const TelemetryStateProvider& provider, const GraphBuildRequest& request)
{
    // Series by series, in the set's order: the first series' unit is the
    // first scale group and so takes the left axis.
    std::vector<std::vector<GraphPoint>> bySeries(request.parameters.size());
    // Each state is fetched once and read for all series, while the points are collected per
    // series and joined only at the end.
    for (double t : kept) {
        const TelemetryState state = provider.getState(t);
        double x = t;
        if (request.xIsDistance) {
            // A state without a distance is placed at 0, so its values are still drawn, at the
            // start of the axis.
            const double distance = state.gpsDistance.value_or(0.0);
            x = request.metric ? distance : distance * kFeetPerMetre;
        }
        if (!std::isfinite(x)) continue;
        // One entry per plotted time, whether or not a series has a value there. graphXForTime and
        // graphTimeForX search this list.
        result.samples.push_back({t, x});
        for (std::size_t i = 0; i < request.parameters.size(); ++i) {
            const GraphParameter& parameter = request.parameters[i];
            // Missing values leave a gap in the list and are not filled in, so series may differ
            // in length.
            const std::optional<double> value =
                extractGraphValue(state, parameter.systemName, request.metric, request.linkWord);
            if (value)
                bySeries[i].push_back({GraphPoint::nextId(), x, *value, parameter.displayName, parameter.scaleGroup});
        }
    }
    std::vector<GraphPoint>& points = result.points;
    // Room for every series having a value at every time, the most there can be.
    points.reserve(kept.size() * request.parameters.size());
    for (std::vector<GraphPoint>& series : bySeries)
        points.insert(points.end(), std::make_move_iterator(series.begin()), std::make_move_iterator(series.end()));
}

// Each drawn series' range and unit; the set's series with no value at all
// are named as absent.
void collectSeriesRanges(GraphBuildResult& result, const GraphBuildRequest& request)
{
    // Reads the values while they are still in their own units. After fitScaleGroupsToAxes a
    // right-hand or normalised series would show the range of its drawn heights instead.
    for (const GraphPoint& point : result.points) {
        auto [entry, inserted] = result.seriesRanges.try_emplace(point.series);
        if (inserted) {
            // The first point sets both ends, so the zero defaults never enter the range.
            entry->second.min = entry->second.max = point.value;
            continue;
        }
        entry->second.min = std::min(entry->second.min, point.value);
        entry->second.max = std::max(entry->second.max, point.value);
    }
    // Goes through the requested parameters rather than the points, since a series without a
    // single value can be noticed only here. A name shared by two parameters is listed as absent
    // once.
    for (const GraphParameter& parameter : request.parameters) {
        auto found = result.seriesRanges.find(parameter.displayName);
        if (found != result.seriesRanges.end())
            found->second.unit = graphUnitForSystemName(parameter.systemName, request.metric, request.linkWord);
        else if (std::find(result.absentSeries.begin(), result.absentSeries.end(), parameter.displayName) ==
                 result.absentSeries.end())
            result.absentSeries.push_back(parameter.displayName);
    }
}

// Two scale groups share the left axis (the right one mapped into it);
// three or more independent ones are each normalised to 0-100.
void fitScaleGroupsToAxes(GraphBuildResult& result, const GraphBuildRequest& request)
{
    const std::vector<QString> groups = graphScaleGroups(result.points);
    const auto independent = std::count_if(groups.begin(), groups.end(),
                                           [](const QString& group) { return group != kSyncedScaleGroup; });
    // A single group is drawn on its own scale and needs no mapping.
    if (groups.size() < 2) return;
    if (independent >= 3) {
        normalizeGroupsToPercent(result.points, request.overrides);
        return;
    }
    // The points are moved out and then put back from the result, so nothing may read
    // result.points between these two statements.
    GraphNormalization normalized = normalizePointsWithRange(std::move(result.points), request.overrides);
    result.points = std::move(normalized.points);
    result.rightAxisMin = normalized.rightAxisMin;
    result.rightAxisMax = normalized.rightAxisMax;
    result.rightMapLeftMin = normalized.leftMin;
    result.rightMapLeftMax = normalized.leftMax;
}

}  // namespace

// Runs the steps in a fixed order: choose the times, deal with sessions that cannot be drawn,
// sample, measure, and fit to the axes last. The provider is only read, so the same one can serve
// later rebuilds.
GraphBuildResult buildGraphPoints(const TelemetryStateProvider& provider, const GraphBuildRequest& request)
{
    const std::vector<double> all = provider.getStateTimestamps();
    if (all.empty()) return GraphBuildResult::empty();
    const std::vector<double> kept = graphSampleTimes(all, request);
    // Trimming can remove every time, for example when the stored range lies outside the
    // recording. The result is then the same as for a session without states.
    if (kept.empty()) return GraphBuildResult::empty();

    // Every time of the graph is on the record clock, the clock of the grid,
    // the map, the shared cursor and the stored session bounds.
    const double start = all.front();
    // The length of the whole session, also when trimming shows only a part: trimmed to 100 to 400
    // s, a session from 0 to 600 s still has a duration of 600.
    const double duration = all.back() - start;
    // The first and last times that survived trimming and thinning, so the end may lie slightly
    // before the last time within the stored range.
    const double displayStart = request.trimEnabled ? kept.front() : start;
    const double displayEnd = request.trimEnabled ? kept.back() : all.back();

    // A session with a single timestamp has duration 0 and ends here, with an axis from 0 to 1.
    // Written in the negative, the test also catches NaN.
    if (!(duration > 0)) {
        printGraphDiagnostic("[Graph] ERROR: sessionDuration is zero or negative (" + shortestDecimal(duration) +
                             "s) - cannot render graph");
        GraphBuildResult result = GraphBuildResult::empty(1.0, 1.0, 1.0);
        result.sessionStartTimestamp = start;
        return result;
    }
    if (request.parameters.empty()) {
        GraphBuildResult result = buildDefaultAltitudePoints(kept, provider, request.metric);
        result.sessionStartTimestamp = start;
        return result;
    }

    GraphBuildResult result;
    result.sessionStartTimestamp = start;
    result.xIsDistance = request.xIsDistance;
    result.displayStartTime = displayStart;
    result.displayEndTime = displayEnd;
    result.sessionDuration = duration;
    sampleGraphSeries(result, kept, provider, request);
    result.xAxisMin = minimumTime(result.points, false);
    result.xAxisMax = minimumTime(result.points, true);
    // Has to run before the next step, which may replace the values by positions on another scale.
    collectSeriesRanges(result, request);
    fitScaleGroupsToAxes(result, request);
    return result;
}

std::map<QString, RgbaComponents> buildGraphColorMap(const GraphSet* set, const GraphUserNames& userNames,
                                                     GraphLinkWord linkWord)
{
    std::map<QString, RgbaComponents> colors;
    // A colour text that cannot be read leaves the series out of the map. For parameters with the
    // same display name, the last readable colour stays.
    for (const GraphParameter& parameter : enabledGraphParameters(set, userNames, linkWord))
        if (auto color = rgbaFromHex(parameter.colorHex)) colors[parameter.displayName] = *color;
    return colors;
}

// Turns limits stored per parameter into limits per scale group, since parameters with the same
// unit share one axis.
ScaleGroupOverrides resolvedGraphOverrides(const GraphSet* set, const GraphUserNames& userNames,
                                           const AxisOverrideMap& byParameterId, GraphLinkWord linkWord)
{
    ScaleGroupOverrides overrides;
    for (const GraphParameter& parameter : enabledGraphParameters(set, userNames, linkWord)) {
        auto found = byParameterId.find(parameter.id);
        if (found == byParameterId.end()) continue;
        // The first parameter with limits gives the group both ends; later ones replace only the
        // ends they set. Limits of 0 with no maximum, then no minimum with 50, give 0 to 50, and a
        // later minimum of 10 makes it 10 to 50.
        auto [entry, inserted] = overrides.try_emplace(parameter.scaleGroup, found->second);
        if (inserted) continue;
        if (found->second.yMin) entry->second.yMin = found->second.yMin;
        if (found->second.yMax) entry->second.yMax = found->second.yMax;
    }
    return overrides;
}

QString graphNoDataText(const std::optional<QString>& setName, const std::vector<QString>& absentSeries)
{
    // Absent series are the sign that the set's parameters were looked for and not found. Without
    // them only the general text can be given.
    if (absentSeries.empty()) return QStringLiteral("No data available for this session.");
    const QString set = setName ? QStringLiteral("\u201C") + *setName + QStringLiteral("\u201D") : QStringLiteral("this graph set");
    return QStringLiteral("This log has none of the parameters of ") + set + QStringLiteral(" (") +
           QStringList(absentSeries.begin(), absentSeries.end()).join(QStringLiteral(", ")) + QStringLiteral(").");
}

QString graphXAxisLabel(const std::optional<QString>& xAxis, bool metric)
{
    // No set counts as a time axis, in keeping with the default altitude graph.
    if (!xAxis || *xAxis == "timestamp_time") return QStringLiteral("Time");
    if (*xAxis == "gps_distance") return metric ? QStringLiteral("Distance (m)") : QStringLiteral("Distance (ft)");
    return formatSystemName(*xAxis);
}

namespace {

// The one unit shared by every parameter that has one; empty when there is
// none or several differ.
QString singleUnit(const std::vector<GraphParameter>& parameters, bool metric, GraphLinkWord linkWord)
{
    std::set<QString> units;
    for (const GraphParameter& parameter : parameters) {
        const QString unit = graphUnitForSystemName(parameter.systemName, metric, linkWord);
        // Parameters without a unit are passed over, so one of them does not keep the others'
        // common unit from being shown.
        if (!unit.isEmpty()) units.insert(unit);
    }
    // Volts twice gives "V", while volts with amperes gives nothing, because one unit behind
    // several names would be wrong for some of them.
    return units.size() == 1 ? *units.begin() : QString();
}

}  // namespace

QString graphAxisLabel(const QString& scaleGroup, const GraphSet* set, const GraphUserNames& userNames, bool metric,
                       const std::vector<QString>& absent, GraphLinkWord linkWord)
{
    // The synced group has a fixed title, so neither its members nor the absent series are looked
    // at.
    if (scaleGroup == kSyncedScaleGroup)
        return metric ? QStringLiteral("Altitude (m)") : QStringLiteral("Altitude (ft)");
    std::vector<GraphParameter> members;
    QStringList names;
    for (GraphParameter& parameter : enabledGraphParameters(set, userNames, linkWord)) {
        if (parameter.scaleGroup != scaleGroup) continue;
        // A series the session lacks is not drawn, so the axis does not name it either.
        if (std::find(absent.begin(), absent.end(), parameter.displayName) != absent.end()) continue;
        if (!names.contains(parameter.displayName)) names << parameter.displayName;
        // Moves the parameter away, so it must come after the last reading of its name and group.
        members.push_back(std::move(parameter));
    }
    // Reached when no enabled, present parameter belongs to the group, or when there is no set.
    if (members.empty()) return QStringLiteral("Value");
    QString label = names.join(", ");
    const QString unit = singleUnit(members, metric, linkWord);
    if (!unit.isEmpty()) label += " (" + unit + ")";
    return label;
}

std::pair<QString, QString> graphSideAxisLabels(const std::vector<QString>& scaleGroups, const GraphSet* set,
                                                const GraphUserNames& userNames, bool metric,
                                                const std::vector<QString>& absent, GraphLinkWord linkWord)
{
    std::vector<QString> others;
    for (const QString& group : scaleGroups)
        if (group != kSyncedScaleGroup) others.push_back(group);
    // The same test and the same two cases as in normalizePointsWithRange. If they differed, a
    // title could stand at the axis of the other group.
    const bool hasSynced = others.size() != scaleGroups.size();
    if (hasSynced && others.size() == 1)
        return {graphAxisLabel(kSyncedScaleGroup, set, userNames, metric, absent, linkWord),
                graphAxisLabel(others[0], set, userNames, metric, absent, linkWord)};
    if (!hasSynced && others.size() == 2)
        return {graphAxisLabel(others[0], set, userNames, metric, absent, linkWord),
                graphAxisLabel(others[1], set, userNames, metric, absent, linkWord)};
    // Both titles stay empty when the groups do not form a pair of axes.
    return {};
}

QString graphSingleAxisLabel(const std::vector<QString>& scaleGroups, const GraphSet* set,
                             const GraphUserNames& userNames, bool metric, const std::vector<QString>& absent,
                             GraphLinkWord linkWord)
{
    // With no groups or with several, one title cannot describe the axis, so it is left empty.
    if (scaleGroups.size() != 1) return {};
    return graphAxisLabel(scaleGroups.front(), set, userNames, metric, absent, linkWord);
}

}  // namespace veltrana::app
