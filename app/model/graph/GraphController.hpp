#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Configuration/UnifiedConfig.hpp"
#include "model/graph/GraphData.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

class TelemetryViewModel;

// The QSettings key of the graph set last picked on the page.
inline constexpr const char* kLastSelectedGraphSetIdKey = "LastSelectedGraphSetId";

// The page's zoom window over the full x range.
struct GraphXWindow {
    double xAxisMin = 0.0;
    double xAxisMax = 100.0;
    double visibleXMin = 0.0;
    double visibleXMax = 100.0;
};

// The window of the zoom buttons: `factor` times as wide (never below 2
// units unless the range is narrower), centred on the cursor when there is
// one, else on the window's centre, shifted back inside the range.
GraphXWindow graphZoomed(const GraphXWindow& window, double factor, std::optional<double> cursorX);
// A pinch: the point `centerX` keeps its place in the window; nothing when
// the range is empty or the width would change by less than 0.001.
std::optional<GraphXWindow> graphZoomedAtPoint(const GraphXWindow& window, double factor, double centerX);
// A double click: the zoomed window centred on `x`, width unchanged; nothing
// when not zoomed in.
std::optional<GraphXWindow> graphCenteredOn(const GraphXWindow& window, double x);

// The count of hundredths the context menu stores for a shown time, rounded
// to the nearest; nothing outside the unsigned 32-bit range.
std::optional<std::uint32_t> graphSessionTimeTicks(double seconds);

// What a rebuild reads of the telemetry view model, as plain values so the
// controller can be driven (and tested) without one.
struct GraphInputs {
    bool isParsed = false;
    std::shared_ptr<TelemetryParserProtocol> parser;
    std::shared_ptr<ConfigurationManager> configManager;
    int session = 1;          // gridSelectedSession
    bool trimEnabled = true;  // gridTrimSessionTime
    bool metric = true;       // useMetricUnits
    GraphUserNames userNames;
    std::vector<GraphSet> graphSets;  // resolvedGraphSets
    std::optional<QString> defaultGraphSetId;
    AxisOverrideMap axisOverrides;  // by parameter id
    std::optional<int> motorPoles;  // of the session's own model
    std::uint64_t logGeneration = 0;
    // Builds a session's column-oriented provider off the main thread; when
    // empty it is built from `parser`. Tests stand their own buckets in here.
    std::function<std::unique_ptr<TelemetryStateProvider>(int session)> makeProvider;
    GraphLinkWord linkWord = GraphLinkWord::fadeCount;  // by the kind of log shown
};

GraphInputs graphInputsFrom(const TelemetryViewModel& viewModel);

// The column-oriented provider of the last session built, kept across
// rebuilds (and, in the view model, across visits of the page).
struct GraphProviderCache {
    std::shared_ptr<TelemetryStateProvider> provider;
    std::optional<int> session;
};

// Everything the chart and the export draw, as the last applied rebuild left it.
struct GraphPageState {
    std::vector<GraphPoint> graphPoints;
    std::map<QString, GraphSeriesRange> seriesRanges;  // each drawn series' own values
    std::vector<QString> absentSeries;                 // the set's series the session lacks
    double rightAxisMin = 0.0;
    double rightAxisMax = 100.0;
    // The left range the right group was mapped into (two-axis graphs).
    std::optional<double> rightMapLeftMin;
    std::optional<double> rightMapLeftMax;
    double xAxisMin = 0.0;
    double xAxisMax = 100.0;
    double visibleXMin = 0.0;
    double visibleXMax = 100.0;
    double displayStartTime = 0.0;
    double displayEndTime = 0.0;
    double sessionDuration = 0.0;
    std::optional<double> sessionStartTimestamp;
    std::vector<GraphSample> samples;  // time and chart x of each plotted bucket
    bool xIsDistance = false;
    std::map<QString, RgbaComponents> cachedColorMap;
    std::optional<UnifiedConfig::GraphConfig> cachedGraphConfig;  // carries the active set's xAxis
    QString cachedXAxisLabel;
    QString cachedYAxisLabel;
    QString cachedLeftAxisLabel;
    QString cachedRightAxisLabel;
    std::vector<QString> cachedColorDomains;
    std::vector<RgbaComponents> cachedColorRanges;
    std::vector<QString> cachedScaleGroups;
    ScaleGroupOverrides cachedAxisOverrides;
    bool isBuilding = false;
};

// The graph page's data: chooses the active graph set, rebuilds the points
// of the page's session on a worker thread and applies only the newest
// rebuild's result. Lives on the main thread; the provider cache is read
// and written there only.
class GraphController : public QObject {
    Q_OBJECT

public:
    explicit GraphController(QObject* parent = nullptr);
    ~GraphController() override;

    // The inputs the next rebuild (and the apply step) reads.
    void setInputs(GraphInputs inputs) { inputs_ = std::move(inputs); }
    const GraphInputs& inputs() const { return inputs_; }

    // The set the user picked on the page; nothing for the default.
    void setSelectedGraphSetId(std::optional<QString> id) { selectedGraphSetId_ = std::move(id); }
    const std::optional<QString>& selectedGraphSetId() const { return selectedGraphSetId_; }

    // Resolved sets with at least one enabled parameter, in order.
    std::vector<GraphSet> availableGraphSets() const;
    // The picked set, else the default set, else the first available one.
    std::optional<GraphSet> activeGraphSet() const;
    // The session has a stored start or end time.
    bool sessionHasTimeRange() const;

    // Where the provider cache lives; the controller keeps its own until
    // bound. Binding to the view model uses its cachedGraphStateProvider
    // and cachedGraphSession.
    void setProviderCacheAccess(std::function<GraphProviderCache()> read,
                                std::function<void(GraphProviderCache)> write);
    void bindProviderCache(TelemetryViewModel* viewModel);
    GraphProviderCache providerCache() const;
    void clearProviderCache();

    // Starts a rebuild; returns at once. stateChanged() follows when its
    // result is applied (at once when there is nothing to build).
    void rebuildGraph();

    const GraphPageState& state() const { return state_; }
    // The page's zoom window.
    void setVisibleXRange(double min, double max);

    // ---- The page's operations.

    // Follows the view model: reads its inputs before every rebuild, keeps
    // the provider in its cache and rebuilds when the session, trimming,
    // units or the per-log configuration change (the last also drops the
    // cached provider). Also follows the shared time selection.
    void bindViewModel(TelemetryViewModel* viewModel);

    // Restores the set stored under "LastSelectedGraphSetId" when it names a
    // resolved set, then rebuilds.
    void restoreSelectionAndRebuild();
    // The picker's choice: an empty id is the default set. Stored for the
    // next visit, then rebuilt.
    void chooseGraphSet(const QString& id);

    // The shared selected time (absolute seconds) while it belongs to the
    // page's session, else nothing.
    std::optional<double> selectedTimestampForDisplay() const { return selectedTimestampForDisplay_; }
    void setSelectedTimestampForDisplay(std::optional<double> seconds);
    // Where the selected time is drawn, in chart x units: the time itself
    // on a time axis, the distance flown by then on a distance axis.
    std::optional<double> cursorChartX() const;
    // The instant a chart x stands for: a time axis's x is the time, a
    // distance axis's x the moment the plane was drawn at that distance.
    std::optional<double> timeAtChartX(double x) const;

    GraphXWindow window() const;
    bool zoomOutDisabled() const;
    bool zoomInDisabled() const;
    void applyZoom(double factor);
    void applyZoomAtPoint(double factor, double centerX);
    void centerOnTime(double x);
    void resetZoom();

    // A time picked on the chart (chart x): shared with the other pages.
    void selectChartTime(double x);
    void clearSelection();

    // The context menu's "Set" items' count of hundredths; nothing while no
    // time is shown or the time does not fit.
    std::optional<std::uint32_t> contextMenuTicks() const;
    // Stores (or with no ticks clears) the session's "startTime" or
    // "endTime" in the per-log configuration, then rebuilds.
    void setSessionTime(const QString& field, std::optional<std::uint32_t> ticks);

    // Seconds the newest applied build took from request to apply.
    std::optional<double> lastBuildSeconds() const { return lastBuildSeconds_; }

signals:
    void stateChanged();

private:
    struct BuildOutput {
        GraphBuildResult result;
        std::shared_ptr<TelemetryStateProvider> provider;
        bool providerCreated = false;
    };

    void finish(std::uint64_t request, std::uint64_t generation, int session, BuildOutput output,
                double startedAt);
    void apply(const GraphBuildResult& result);
    std::optional<GraphSet> findSet(const std::optional<QString>& id) const;

    void refreshSelectedTimestamp();
    void setWindow(const GraphXWindow& window);

    TelemetryViewModel* viewModel_ = nullptr;
    std::optional<double> selectedTimestampForDisplay_;
    GraphInputs inputs_;
    std::optional<QString> selectedGraphSetId_;
    GraphPageState state_;
    std::function<GraphProviderCache()> readCache_;
    std::function<void(GraphProviderCache)> writeCache_;
    GraphProviderCache ownCache_;
    std::uint64_t newestRequest_ = 0;
    std::optional<double> lastBuildSeconds_;
};

}  // namespace veltrana::app
