#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Configuration/UnifiedConfig.hpp"
#include "graph/GraphData.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

class TelemetryViewModel;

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
    std::uint64_t logGeneration = 0;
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
