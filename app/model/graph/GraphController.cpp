/*
 * Keeps the graph page's state and rebuilds it in the background. The main thread chooses the set
 * and packs a request, a worker reuses or makes the session's provider and computes the points,
 * and the result comes back to be applied as a whole. Each rebuild takes a new request number, and
 * a result is applied only while that number is the newest and the log generation is unchanged.
 * The provider cache is reached through a pair of functions, so it can live in the controller or
 * the view model. Names, colours and labels are worked out on applying, from the inputs held at
 * that moment.
 */
#include "model/graph/GraphController.hpp"

#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "Parsers/LogFormat.hpp"
#include "model/support/LocalPath.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/telemetry/SessionSpan.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/support/ThreadHandOff.hpp"

namespace veltrana::app {

namespace {

double graphMonotonicSeconds()
{
    // A steady clock, so setting the system time during a build cannot distort the measured
    // duration. Only the difference between two readings means anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace {

// The session's model's poles turn the ESC's electrical RPM into the motor's.
std::optional<ModelParameters> graphModelParameters(std::optional<int> motorPoles)
{
    // Without a pole count the provider is made with no model parameters at all, not with an empty
    // set of them.
    if (!motorPoles) return std::nullopt;
    ModelParameters parameters;
    parameters.motorPoles = motorPoles;
    return parameters;
}

// The statuses looked at for a FrSky session's signal units: every row
// with a signal gives them (a title names one unit for the whole log), so
// only a signal that stays 0 for so long leaves its unit to the default.
constexpr std::size_t kStatusesForSignalUnits = 2000;

// A FrSky log's link word: its signals in the units the session's first
// statuses that carry them are in.
GraphLinkWord signalLinkWord(const TelemetryParserProtocol& parser, int session)
{
    // Both units start unset. One that no status supplies stays unset, and graphUnitForSystemName
    // then reads it as dBm.
    GraphLinkWord word(GraphLinkWord::signalLevel);
    const veltrana::SessionRecords records = parser.getSessionRecords(session);
    SensorPayload payload;
    std::size_t statuses = 0;
    // The bound counts statuses, not records: rows of other sensors do not use it up, so the scan
    // may run well past the 2000th record.
    for (std::size_t i = 0; i < records.size() && statuses < kStatusesForSignalUnits; ++i) {
        const RecordView record = records[i];
        if (record.sensorType() != SensorType::standardTelemetry) continue;
        ++statuses;
        // The payload object is reused from record to record, so it is read only after a
        // successful parse; otherwise an earlier record's units could be taken for this one's. A
        // status that fails to parse still counts towards the bound.
        if (!parser.parseSensorDataInto(record, payload)) continue;
        const auto* status = std::get_if<StandardTelemetryData>(&payload);
        if (!status) continue;
        // The first unit found for each signal stays, and the two may come from different
        // statuses.
        if (!word.unitA) word.unitA = status->signalAUnit();
        if (!word.unitB) word.unitB = status->signalBUnit();
        if (word.unitA && word.unitB) break;
    }
    return word;
}

}  // namespace

GraphInputs graphInputsFrom(const TelemetryViewModel& viewModel)
{
    // The order matters: the pole count needs the session, and the link word needs both the parser
    // and the session. makeProvider stays empty here, so the worker builds its provider from the
    // parser.
    GraphInputs inputs;
    inputs.isParsed = viewModel.log().isParsed();
    inputs.parser = viewModel.log().parser();
    inputs.configManager = viewModel.configManager();
    inputs.session = viewModel.gridSelectedSession();
    inputs.trimEnabled = viewModel.pageSettings().gridTrimSessionTime();
    inputs.metric = viewModel.useMetricUnits();
    inputs.userNames = viewModel.pageSettings().resolvedUserNames();
    inputs.graphSets = viewModel.pageSettings().resolvedGraphSets();
    inputs.defaultGraphSetId = viewModel.pageSettings().resolvedDefaultGraphSetId();
    inputs.axisOverrides = viewModel.pageSettings().graphAxisOverrides();
    inputs.motorPoles = viewModel.levels().sessionMotorPoles(inputs.session);
    inputs.logGeneration = viewModel.log().logGeneration();
    // Only a selected file recognised as FrSky, with a parser at hand, gets the signal-level link
    // word; otherwise the fadeCount default stays.
    if (const std::optional<QString> file = viewModel.log().selectedFileURL();
        file && logFormatForPath(localPath(*file)) == LogFormat::frsky && inputs.parser)
        inputs.linkWord = signalLinkWord(*inputs.parser, inputs.session);
    return inputs;
}

GraphController::GraphController(QObject* parent) : QObject(parent)
{
    // Both functions work on the controller's own cache until setProviderCacheAccess replaces
    // them. What ownCache_ holds by then is not carried over.
    readCache_ = [this] { return ownCache_; };
    writeCache_ = [this](GraphProviderCache cache) { ownCache_ = std::move(cache); };
}

GraphController::~GraphController() = default;

std::vector<GraphSet> GraphController::availableGraphSets() const
{
    std::vector<GraphSet> sets;
    for (const GraphSet& set : inputs_.graphSets) {
        // One enabled parameter is enough. rebuildGraph builds nothing when no set passes this
        // test.
        const bool usable = std::any_of(set.yAxisParameters.begin(), set.yAxisParameters.end(),
                                        [](const auto& parameter) { return parameter.enabled; });
        if (usable) sets.push_back(set);
    }
    return sets;
}

// Looks through all resolved sets, including those without an enabled parameter, which
// availableGraphSets leaves out. Nothing is returned for no id or for an id that no longer names a
// set.
std::optional<GraphSet> GraphController::findSet(const std::optional<QString>& id) const
{
    if (!id) return std::nullopt;
    const std::string wanted = id->toStdString();
    for (const GraphSet& set : inputs_.graphSets)
        if (set.id == wanted) return set;
    return std::nullopt;
}

std::optional<GraphSet> GraphController::activeGraphSet() const
{
    // A picked id that names no set falls through to the default instead of leaving the page
    // without a graph. Only the last resort is limited to sets with an enabled parameter.
    if (auto picked = findSet(selectedGraphSetId_)) return picked;
    if (auto preferred = findSet(inputs_.defaultGraphSetId)) return preferred;
    std::vector<GraphSet> available = availableGraphSets();
    if (available.empty()) return std::nullopt;
    return available.front();
}

bool GraphController::sessionHasTimeRange() const
{
    if (!inputs_.configManager) return false;
    const auto range = inputs_.configManager->getSessionTimeRange(inputs_.session);
    // One stored end is enough: a session with a start but no end still counts as having a range.
    return range && (range->start || range->end);
}

// Both functions must be callable, because they are later called without a check. Set them as a
// pair over the same storage, or a rebuild would not find the provider that finish() stored.
void GraphController::setProviderCacheAccess(std::function<GraphProviderCache()> read,
                                             std::function<void(GraphProviderCache)> write)
{
    readCache_ = std::move(read);
    writeCache_ = std::move(write);
}

void GraphController::bindProviderCache(TelemetryViewModel* viewModel)
{
    // The guarded pointer turns null when the view model is destroyed. From then on a read gives
    // an empty cache and a write is dropped.
    QPointer<TelemetryViewModel> model(viewModel);
    setProviderCacheAccess(
        [model]() -> GraphProviderCache {
            if (!model) return {};
            return {model->cachedGraphStateProvider(), model->cachedGraphSession()};
        },
        [model](GraphProviderCache cache) {
            if (!model) return;
            model->setCachedGraphStateProvider(std::move(cache.provider));
            model->setCachedGraphSession(cache.session);
        });
}

GraphProviderCache GraphController::providerCache() const { return readCache_(); }

void GraphController::clearProviderCache() { writeCache_({}); }

// The window is taken as given, without fitting it into the x axis. The next applied rebuild sets
// it back to the full range.
void GraphController::setVisibleXRange(double min, double max)
{
    state_.visibleXMin = min;
    state_.visibleXMax = max;
    emit stateChanged();
}

void GraphController::rebuildGraph()
{
    // With a view model bound, its current values replace whatever setInputs stored before.
    if (viewModel_) inputs_ = graphInputsFrom(*viewModel_);
    if (!inputs_.isParsed || !inputs_.parser) {
        // Whatever is still being built belongs to a log no longer shown.
        ++newestRequest_;
        state_.graphPoints.clear();
        state_.absentSeries.clear();
        state_.seriesRanges.clear();
        state_.isBuilding = false;
        emit stateChanged();
        return;
    }
    if (availableGraphSets().empty()) {
        ++newestRequest_;
        state_.graphPoints.clear();
        state_.absentSeries.clear();
        state_.seriesRanges.clear();
        state_.isBuilding = false;
        emit stateChanged();
        return;
    }

    const std::optional<GraphSet> active = activeGraphSet();
    // Points into the local copy, which lives to the end of this method. The request keeps only
    // what is derived from the set, never this pointer, since the worker may outlast the call.
    const GraphSet* set = active ? &*active : nullptr;
    GraphBuildRequest request;
    request.session = inputs_.session;
    request.trimEnabled = inputs_.trimEnabled;
    request.metric = inputs_.metric;
    request.configManager = inputs_.configManager;
    request.parameters = enabledGraphParameters(set, inputs_.userNames, inputs_.linkWord);
    request.xIsDistance = set && set->xAxis == "gps_distance";
    request.overrides = resolvedGraphOverrides(set, inputs_.userNames, inputs_.axisOverrides, inputs_.linkWord);
    request.linkWord = inputs_.linkWord;

    state_.isBuilding = true;
    // The number and the generation travel with the build, so that finish() can tell whether its
    // result is still wanted.
    const std::uint64_t requestId = ++newestRequest_;
    const std::uint64_t generation = inputs_.logGeneration;
    const int session = inputs_.session;
    const double startedAt = graphMonotonicSeconds();

    GraphProviderCache cache = readCache_();
    // A cached provider serves only its own session: with session 2 cached and session 3 asked
    // for, this is null and the worker makes a new one.
    std::shared_ptr<TelemetryStateProvider> cached =
        (cache.provider && cache.session == session) ? cache.provider : nullptr;

    // The worker gets its own copies and shared pointers, so inputs_ may change meanwhile and the
    // parser stays alive until the build ends. Only the delivery step touches the controller.
    runThenDeliver(
        this,
        [parser = inputs_.parser, make = inputs_.makeProvider, cached = std::move(cached),
         request = std::move(request), session, motorPoles = inputs_.motorPoles]() {
            BuildOutput output;
            output.provider = cached;
            if (!output.provider) {
                output.provider = std::shared_ptr<TelemetryStateProvider>(
                    make ? make(session)
                         : makeColumnOrientedStateProvider(*parser, session, kGraphBucketSeconds,
                                                           graphModelParameters(motorPoles)));
                // Marks a provider made here, so that finish() stores only new ones and leaves a
                // reused one as it is in the cache.
                output.providerCreated = true;
            }
            if (output.provider) output.result = buildGraphPoints(*output.provider, request);
            // The buckets start and end up to a bucket away from the records;
            // the page states the span every other page states.
            if (!output.result.samples.empty())
                if (const auto span = sessionShownSpan(parser->getSessionRecords(session), request.configManager.get(),
                                                       session, request.trimEnabled)) {
                    // Without a shown span, the start and end that buildGraphPoints worked out
                    // stay in place.
                    output.result.displayStartTime = span->start;
                    output.result.displayEndTime = span->end;
                }
            return output;
        },
        [this, requestId, generation, session, startedAt](BuildOutput output) {
            finish(requestId, generation, session, std::move(output), startedAt);
        });
    // Announces the building state while the previous graph's points are still in place.
    emit stateChanged();
}

void GraphController::finish(std::uint64_t request, std::uint64_t generation, int session, BuildOutput output,
                             double startedAt)
{
    // A provider made for the log still open is worth keeping even when a
    // newer rebuild overtook this one.
    if (output.providerCreated && output.provider && generation == inputs_.logGeneration)
        writeCache_({output.provider, session});
    // If build 4 ends after build 5 was requested, its points are dropped here although its
    // provider was kept above. The generation test also covers inputs replaced without a new
    // rebuild.
    if (request != newestRequest_ || generation != inputs_.logGeneration) return;
    apply(output.result);
    // Taken after apply(), so it includes the time of slots that stateChanged() runs directly.
    lastBuildSeconds_ = graphMonotonicSeconds() - startedAt;
}

void GraphController::apply(const GraphBuildResult& result)
{
    state_.graphPoints = result.points;
    state_.seriesRanges = result.seriesRanges;
    state_.absentSeries = result.absentSeries;
    state_.rightAxisMin = result.rightAxisMin;
    state_.rightAxisMax = result.rightAxisMax;
    state_.rightMapLeftMin = result.rightMapLeftMin;
    state_.rightMapLeftMax = result.rightMapLeftMax;
    state_.xAxisMin = result.xAxisMin;
    state_.xAxisMax = result.xAxisMax;
    // Each applied rebuild shows the full x range again, which ends any zoom.
    state_.visibleXMin = result.xAxisMin;
    state_.visibleXMax = result.xAxisMax;
    state_.displayStartTime = result.displayStartTime;
    state_.displayEndTime = result.displayEndTime;
    state_.sessionDuration = result.sessionDuration;
    // A session without buckets leaves the previous start in place.
    if (result.sessionStartTimestamp) state_.sessionStartTimestamp = result.sessionStartTimestamp;
    state_.samples = result.samples;
    state_.xIsDistance = result.xIsDistance;

    // Names, colours and titles follow the set and names current now.
    const std::optional<GraphSet> active = activeGraphSet();
    const GraphSet* set = active ? &*active : nullptr;
    const bool metric = inputs_.metric;
    state_.cachedColorMap = buildGraphColorMap(set, inputs_.userNames, inputs_.linkWord);
    // Emptied first, so that without an active set no earlier configuration remains.
    state_.cachedGraphConfig.reset();
    if (set) {
        UnifiedConfig::GraphConfig config;
        config.xAxis = set->xAxis;
        state_.cachedGraphConfig = std::move(config);
    }

    state_.cachedXAxisLabel =
        graphXAxisLabel(set ? std::optional<QString>(QString::fromStdString(set->xAxis)) : std::nullopt, metric);
    // Must come before the axis labels below, which are chosen from these groups.
    state_.cachedScaleGroups = graphScaleGroups(state_.graphPoints);
    // Filled only for a single scale group, while the two side labels further down are filled only
    // for a two-axis graph. At most one of the two kinds therefore has text.
    state_.cachedYAxisLabel =
        graphSingleAxisLabel(state_.cachedScaleGroups, set, inputs_.userNames, metric,
                             state_.absentSeries, inputs_.linkWord);
    // Two parallel lists in the map's key order: entry i of one belongs to entry i of the other,
    // so they must be filled together.
    state_.cachedColorDomains.clear();
    state_.cachedColorRanges.clear();
    for (const auto& [name, color] : state_.cachedColorMap) {
        state_.cachedColorDomains.push_back(name);
        state_.cachedColorRanges.push_back(color);
    }
    state_.cachedAxisOverrides =
        resolvedGraphOverrides(set, inputs_.userNames, inputs_.axisOverrides, inputs_.linkWord);
    std::tie(state_.cachedLeftAxisLabel, state_.cachedRightAxisLabel) =
        graphSideAxisLabels(state_.cachedScaleGroups, set, inputs_.userNames, metric, state_.absentSeries,
                            inputs_.linkWord);
    // Cleared before the signal, so listeners already see the finished state.
    state_.isBuilding = false;
    emit stateChanged();
}

}  // namespace veltrana::app
