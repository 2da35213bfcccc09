#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Configuration/UnifiedConfig.hpp"
#include "Core/Payloads/StandardTelemetryData.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/graph/GraphPoint.hpp"
#include "model/support/HexColor.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

// The computations of the graph's data: from a session's column-oriented
// state provider and the active graph set to the points, ranges, colours and
// titles the chart draws. Pure functions; safe on any thread.

using GraphSet = UnifiedConfig::GraphConfig::GraphSet;
using GraphUserNames = std::map<QString, QString>;

// The bucket size the graph samples a session at, in seconds.
inline constexpr double kGraphBucketSeconds = 2.0;
// Above this many buckets the graph samples every n-th one.
inline constexpr std::size_t kGraphSampleTarget = 1000;

// An enabled parameter of a set with its derived names.
struct GraphParameter {
    QString id;
    QString systemName;
    QString displayName;  // the user's name, else formatSystemName
    QString scaleGroup;   // graphScaleGroupForSystemName: series of one unit share an axis
    bool scaleSync = false;
    QString colorHex;
};

// What the receivers' link words ("rssi_rx1_percent", "vfr_primary") stand
// for in the log shown: TLM receivers count fades in the first, while a
// FrSky log's are its two signals (Signal A, Signal B), each in the unit its
// column's title names (dBm on long-range links, dB for a FrSky receiver's
// RSSI), as the summaries give them.
struct GraphLinkWord {
    enum Kind : std::uint8_t { fadeCount, signalLevel };
    Kind kind = fadeCount;
    // The signals' units, for signalLevel; a signal without one is taken
    // to be a level in dBm.
    std::optional<SignalUnit> unitA;
    std::optional<SignalUnit> unitB;

    GraphLinkWord(Kind k = fadeCount, std::optional<SignalUnit> a = std::nullopt,  // NOLINT: a kind reads as a word
                  std::optional<SignalUnit> b = std::nullopt)
        : kind(k), unitA(a), unitB(b) {}
    bool operator==(const GraphLinkWord&) const = default;
};

QString graphDisplayName(const QString& systemName, const GraphUserNames& userNames,
                         GraphLinkWord linkWord = GraphLinkWord::fadeCount);
// The set's enabled parameters in order; none without a set.
std::vector<GraphParameter> enabledGraphParameters(const GraphSet* set, const GraphUserNames& userNames,
                                                   GraphLinkWord linkWord = GraphLinkWord::fadeCount);

// A state's value for a system name in display units (metres or feet,
// km/h or mph); nothing for unknown names, absent fields and values that
// are not finite.
std::optional<double> extractGraphValue(const TelemetryState& state, const QString& systemName, bool metric,
                                        GraphLinkWord linkWord = GraphLinkWord::fadeCount);
QString graphUnitForSystemName(const QString& systemName, bool metric,
                               GraphLinkWord linkWord = GraphLinkWord::fadeCount);
// The scale a parameter is drawn on: its unit, the same whichever unit
// system is shown, so a set's grouping never depends on the Metric box;
// every parameter without a unit (counts) shares the empty group.
QString graphScaleGroupForSystemName(const QString& systemName, GraphLinkWord linkWord = GraphLinkWord::fadeCount);

// The chart x of the bucket nearest in time to `seconds` (the earlier of two
// equally near); nothing without samples.
std::optional<double> graphXForTime(const std::vector<GraphSample>& samples, double seconds);
// The instant of the bucket drawn nearest to `x` (the earliest of equally
// near ones); nothing without samples.
std::optional<double> graphTimeForX(const std::vector<GraphSample>& samples, double x);

// The buckets a build samples: all up to 1000, else every (count / 1000)-th.
std::vector<double> thinGraphTimestamps(std::vector<double> kept);

// The distinct scale groups of the points in the order they first appear
// (a build emits series in the set's order, so its first unit is first).
std::vector<QString> graphScaleGroups(const std::vector<GraphPoint>& points);

// Two groups ("synced" and one other, or two independent ones): the right
// group's values mapped into the left group's range after overrides.
struct GraphNormalization {
    std::vector<GraphPoint> points;
    double rightAxisMin = 0.0;
    double rightAxisMax = 100.0;
    std::optional<double> leftMin;  // the range mapped into, when a mapping was made
    std::optional<double> leftMax;
};
GraphNormalization normalizePointsWithRange(std::vector<GraphPoint> points, const ScaleGroupOverrides& overrides);

// Three or more independent groups: every group ("synced" included) mapped
// onto 0...100 by its own minimum and maximum after overrides; a group
// whose range is zero lands at 50.
void normalizeGroupsToPercent(std::vector<GraphPoint>& points, const ScaleGroupOverrides& overrides);

// "GPS Alt" and "Baro Alt" in group "synced", for a set without enabled parameters.
GraphBuildResult buildDefaultAltitudePoints(const std::vector<double>& timestamps,
                                            const TelemetryStateProvider& provider, bool metric);

struct GraphBuildRequest {
    int session = 1;
    bool trimEnabled = true;
    bool metric = true;
    std::shared_ptr<const ConfigurationManager> configManager;  // stored start and end times
    std::vector<GraphParameter> parameters;                    // the active set's enabled ones
    bool xIsDistance = false;
    ScaleGroupOverrides overrides;
    GraphLinkWord linkWord = GraphLinkWord::fadeCount;
};

// Samples the provider's buckets (trimmed to the session's stored times when
// asked, thinned to at most 1999) into points and ranges.
GraphBuildResult buildGraphPoints(const TelemetryStateProvider& provider, const GraphBuildRequest& request);

// Display name → colour of the set's enabled parameters with a readable colour text.
std::map<QString, RgbaComponents> buildGraphColorMap(const GraphSet* set, const GraphUserNames& userNames,
                                                     GraphLinkWord linkWord = GraphLinkWord::fadeCount);
// The overrides of the set's enabled parameters (keyed by parameter id)
// gathered by scale group; later present bounds win.
ScaleGroupOverrides resolvedGraphOverrides(const GraphSet* set, const GraphUserNames& userNames,
                                           const AxisOverrideMap& byParameterId,
                                           GraphLinkWord linkWord = GraphLinkWord::fadeCount);

// What the page says when a build drew nothing: that the log has none of
// the set's parameters when none of them has a value (nothing is
// misconfigured then), else that the session has no data to draw.
QString graphNoDataText(const std::optional<QString>& setName, const std::vector<QString>& absentSeries);

QString graphXAxisLabel(const std::optional<QString>& xAxis, bool metric);
// The title of a scale group's axis: the names of its drawn series and, in
// brackets, their unit ("GPS Altitude, Barometer Altitude (ft)"); series in
// `absent` are left out. "Altitude (m)" for the altitudes drawn without a
// set; "Value" for a group without a drawn member.
QString graphAxisLabel(const QString& scaleGroup, const GraphSet* set, const GraphUserNames& userNames, bool metric,
                       const std::vector<QString>& absent = {}, GraphLinkWord linkWord = GraphLinkWord::fadeCount);
// Titles of the left and right axes of a two-axis graph, else two empty texts.
std::pair<QString, QString> graphSideAxisLabels(const std::vector<QString>& scaleGroups, const GraphSet* set,
                                                const GraphUserNames& userNames, bool metric,
                                                const std::vector<QString>& absent = {},
                                                GraphLinkWord linkWord = GraphLinkWord::fadeCount);
// The single scale's title, as graphAxisLabel; empty unless there is
// exactly one group.
QString graphSingleAxisLabel(const std::vector<QString>& scaleGroups, const GraphSet* set,
                             const GraphUserNames& userNames, bool metric, const std::vector<QString>& absent,
                             GraphLinkWord linkWord = GraphLinkWord::fadeCount);

}  // namespace veltrana::app
