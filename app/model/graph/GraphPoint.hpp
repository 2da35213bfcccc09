#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/telemetry/GraphAxisOverrides.hpp"

namespace veltrana::app {

// One plotted value of a graph series.
struct GraphPoint {
    // Unique within the process: every point made (rescaled copies included)
    // takes the next number, which identifies it as well as a random UUID
    // would at a fraction of the cost.
    std::uint64_t id = 0;
    double time = 0.0;   // chart x: seconds on the record clock, or a GPS distance
    double value = 0.0;  // y in display units (mapped for a right-hand or normalised group)
    QString series;      // display name of the parameter
    QString scaleGroup;  // the unit the series is read in (series of one unit share a scale);
                         // "synced" for the altitudes drawn without a set

    static std::uint64_t nextId();
};

// The scale group every scale-synced parameter belongs to.
inline const QString kSyncedScaleGroup = QStringLiteral("synced");

// User Y limits keyed by scale group (yMin/yMax of AxisOverride; a missing
// bound means the data's own bound).
using ScaleGroupOverrides = std::map<QString, AxisOverride>;

// One bucket of a build: its instant on the record clock and where the
// chart draws it.
struct GraphSample {
    double time = 0.0;
    double x = 0.0;
    bool operator==(const GraphSample&) const = default;
};

// A drawn series' own values, before any mapping onto a shared scale, in
// the unit its axis or legend names.
struct GraphSeriesRange {
    double min = 0.0;
    double max = 0.0;
    QString unit;
    bool operator==(const GraphSeriesRange&) const = default;
};

// What one build hands to the page.
struct GraphBuildResult {
    std::vector<GraphPoint> points;
    // By series name, for every series drawn.
    std::map<QString, GraphSeriesRange> seriesRanges;
    // The set's series of which the session has not one value, in set order:
    // not drawn (a flat line would claim a reading), listed by the legend.
    std::vector<QString> absentSeries;
    double rightAxisMin = 0.0;
    double rightAxisMax = 100.0;
    double xAxisMin = 0.0;
    double xAxisMax = 100.0;
    double displayStartTime = 0.0;
    double displayEndTime = 0.0;
    double sessionDuration = 0.0;
    // The left range the right-hand group was mapped into; the chart places
    // the right axis's ticks through the same map so labels match the lines.
    std::optional<double> rightMapLeftMin;
    std::optional<double> rightMapLeftMax;
    // The session's first bucket time (absolute seconds on the record clock);
    // nothing when the session had no buckets.
    std::optional<double> sessionStartTimestamp;
    // Each plotted bucket's record-clock time and its chart x, in bucket
    // order: what turns a time into a place on a distance axis and back.
    std::vector<GraphSample> samples;
    bool xIsDistance = false;  // the samples' x is a GPS distance

    static GraphBuildResult empty(double xMax = 100.0, double displayEnd = 0.0, double duration = 0.0);
};

}  // namespace veltrana::app
