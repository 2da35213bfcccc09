/*
 * Keeps the rows of the grid page in step with the open log, the chosen sort and the time cursor
 * shared between pages. A snapshot of the view model goes in through setInputs, rebuildDataRows
 * turns a copy of it into rows on a worker, and finishBuild takes the result back. Finished builds
 * and sort changes both pass through storeRows, which sorts, announces the rows and then looks the
 * cursor up again. The request number and the log generation together decide whether a finished
 * build still counts.
 */
#include "model/grid/GridController.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/DecimalText.hpp"
#include "model/support/MainThreadResult.hpp"
#include "model/support/ThreadHandOff.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/time/TimeSelectionManager.hpp"

namespace veltrana::app {

namespace {

QString gridSeconds(double seconds) { return QString::fromStdString(shortestDecimal(seconds)); }

QString optionalText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QStringLiteral("nil");
}

}  // namespace

// Collects a snapshot in dependency order: the session has to be set before the motor poles,
// sensor index and home position are looked up, because all three are asked for by that session.
GridInputs gridInputsFrom(TelemetryViewModel& viewModel)
{
    GridInputs inputs;
    inputs.isParsed = viewModel.log().isParsed();
    inputs.hasSelectedFile = viewModel.log().selectedFileURL().has_value();
    inputs.isProcessing = viewModel.isProcessing();
    inputs.parser = viewModel.log().parser();
    inputs.configManager = viewModel.configManager();
    // Null entries in the session list are skipped, so the numbers may be fewer than the list is
    // long.
    for (const TelemetrySessionProtocol* session : viewModel.log().sessions())
        if (session) inputs.sessionNumbers.push_back(session->sessionNumber());
    inputs.session = viewModel.gridSelectedSession();
    inputs.bucketCS = viewModel.pageSettings().gridTimeBucketCS();
    inputs.trimEnabled = viewModel.pageSettings().gridTrimSessionTime();
    inputs.hideFlightless = viewModel.pageSettings().gridHideSessionsWithoutFlight();
    inputs.columns = viewModel.pageSettings().gridDisplayColumns();
    // An empty column list stands for every sensor here, so the configured columns must be read
    // first and are then dropped.
    if (gridShowsEverySensor(inputs.columns, viewModel.levels().gridDisplaySourceLevel())) inputs.columns.clear();
    inputs.metric = viewModel.useMetricUnits();
    inputs.motorPoles = viewModel.levels().sessionMotorPoles(inputs.session);
    if (const SessionSensorIndex* sensors = viewModel.log().indexedSensorsOf(inputs.session)) inputs.sensors = *sensors;
    if (inputs.parser && inputs.sensors) inputs.home = viewModel.log().getHomePosition(inputs.session);
    inputs.registry = ParameterRegistryManager::applicationShared();
    inputs.logGeneration = viewModel.log().logGeneration();
    return inputs;
}

GridController::GridController(QObject* parent) : QObject(parent) {}

void GridController::setInputs(GridInputs inputs)
{
    // Compared before the assignment below overwrites the old generation.
    const bool otherLog = inputs.logGeneration != inputs_.logGeneration;
    inputs_ = std::move(inputs);
    // With no rows and no span held there is nothing to drop, and no signal is sent.
    if (!otherLog || (cachedDataRows_.empty() && !shownSpan_)) return;
    cachedDataRows_.clear();
    shownSpan_.reset();
    emit rowsChanged();
}

void GridController::rebuildDataRows()
{
    // Each call takes a higher number, and finishBuild accepts the highest alone, so overlapping
    // builds may end in any order.
    const std::uint64_t request = ++newestRequest_;
    const std::uint64_t generation = inputs_.logGeneration;
    // The inputs are copied: the worker reads the records through the
    // parser it holds, never the view model's state.
    QFuture<BuiltRows> built = runHandedOff([inputs = inputs_]() {
        BuiltRows result;
        result.rows = buildGridRows(inputs);
        // The span is computed on the worker too, and stays unset when no rows were built.
        if (inputs.parser && !result.rows.empty())
            result.shownSpan = sessionShownSpan(inputs.parser->getSessionRecords(inputs.session),
                                                inputs.configManager.get(), inputs.session, inputs.trimEnabled);
        return result;
    });
    setBuilding(true);
    deliverWhenFinished(this, std::move(built), [this, request, generation](BuiltRows result) {
        finishBuild(request, generation, std::move(result));
    });
}

// If builds 1 and 2 overlap, the end of 1 returns at once and leaves the building flag set; the
// end of 2 clears it. When the log changed meanwhile, the newest build still clears the flag but
// its rows are discarded.
void GridController::finishBuild(std::uint64_t request, std::uint64_t generation, BuiltRows built)
{
    // A newer build is on its way and will be shown instead.
    if (request != newestRequest_) return;
    // Set directly, not through setBuilding, so that buildingChanged goes out after the rows are
    // stored, while rowsChanged listeners already see the build as over.
    building_ = false;
    if (generation == inputs_.logGeneration) {
        gridPrint(QStringLiteral("[Grid] Rebuilt %1 rows").arg(built.rows.size()));
        // Stored before the rows, because storeRows emits rowsChanged and a listener may then ask
        // for the duration.
        shownSpan_ = std::move(built.shownSpan);
        storeRows(std::move(built.rows));
    }
    emit buildingChanged();
}

// Expects the rows in build order, since without a sort column they are kept as they come.
void GridController::storeRows(std::vector<DataRow> rows)
{
    if (sortColumnId_) sortGridRows(rows, *sortColumnId_, sortAscending_);
    cachedDataRows_ = std::move(rows);
    emit rowsChanged();
    if (const auto selected = TimeSelectionManager::shared().selectedTimestamp()) {
        gridPrint(QStringLiteral("[Grid] Re-evaluating timestamp selection after row rebuild"));
        handleTimeSelection(selected);
    }
}

void GridController::setBuilding(bool building)
{
    if (building_ == building) return;
    building_ = building;
    emit buildingChanged();
}

void GridController::toggleSort(const QString& columnId)
{
    // An unset sort column differs from any id, so the first click on a column starts ascending,
    // as does a click on another column.
    if (sortColumnId_ != columnId) {
        sortColumnId_ = columnId;
        sortAscending_ = true;
    } else if (sortAscending_) {
        sortAscending_ = false;
    } else {
        sortColumnId_.reset();
        sortAscending_ = true;
    }
    // Build order first, so that equal values keep it under the new order.
    std::vector<DataRow> rows = std::move(cachedDataRows_);
    std::sort(rows.begin(), rows.end(), [](const DataRow& a, const DataRow& b) { return a.id < b.id; });
    // The member was emptied by the move above; this puts the rows back, sorted if a column is
    // set.
    storeRows(std::move(rows));
}

// Takes only the time from its argument; session and source are read from the shared manager,
// which must already hold those of the same selection.
void GridController::handleTimeSelection(std::optional<double> seconds)
{
    const TimeSelectionManager& cursor = TimeSelectionManager::shared();
    gridPrint(QStringLiteral("[Grid] handleTimeSelection called with timestamp: ") +
              (seconds ? gridSeconds(*seconds) : QStringLiteral("nil")));
    // Signals a change of row only, so cursor steps within one row stay silent.
    const auto setHighlight = [this](std::optional<int> id) {
        if (highlightedRowId_ == id) return;
        highlightedRowId_ = id;
        emit highlightChanged();
    };
    if (!seconds) {
        gridPrint(QStringLiteral("[Grid] Clearing highlight (nil timestamp)"));
        setHighlight(std::nullopt);
        return;
    }
    const std::optional<int> session = cursor.selectedSessionNumber();
    if (!session) {
        gridPrint(QStringLiteral("[Grid] No session number in selection"));
        setHighlight(std::nullopt);
        return;
    }
    gridPrint(QStringLiteral("[Grid] Selection session: %1, current session: %2").arg(*session).arg(inputs_.session));
    if (*session != inputs_.session) {
        gridPrint(QStringLiteral("[Grid] Session mismatch - ignoring selection"));
        setHighlight(std::nullopt);
        return;
    }
    // Rounded, not truncated: 0.29 s is 29 ticks although 0.29 × 100 is 28.999….
    const double scaled = std::clamp(std::round(*seconds * 100.0), 0.0, double(UINT32_MAX));
    const auto target = static_cast<std::uint32_t>(scaled);
    gridPrint(QStringLiteral("[Grid] Target timestamp: %1cs, cached rows count: %2")
                  .arg(target)
                  .arg(cachedDataRows_.size()));
    const auto nearest = nearestGridRow(cachedDataRows_, target);
    if (!nearest) {
        gridPrint(QStringLiteral("[Grid] No cached rows available"));
        return;
    }
    const DataRow& row = cachedDataRows_[*nearest];
    // Widened to signed 64 bits before subtracting, as unsigned ticks 100 and 103 would wrap
    // instead of giving 3.
    const std::int64_t difference = std::llabs(std::int64_t(row.recordTicks()) - std::int64_t(target));
    gridPrint(QStringLiteral("[Grid] ✅ Found row id=%1, time=%2, timestamp=%3cs (diff: %4cs)")
                  .arg(row.id)
                  .arg(row.time)
                  .arg(row.recordTicks())
                  .arg(difference));
    gridPrint(QStringLiteral("[Grid] Setting highlightedRowId from %1 to %2").arg(optionalText(highlightedRowId_)).arg(row.id));
    setHighlight(row.id);
    if (cursor.selectionSource() == TimeSelectionManager::SelectionSource::grid) {
        gridPrint(QStringLiteral("[Grid] Skipping scroll - selection came from grid itself"));
        return;
    }
    gridPrint(QStringLiteral("[Grid] Set pendingScrollRowId to %1 (source: %2)")
                  .arg(row.id)
                  .arg(TimeSelectionManager::sourceName(cursor.selectionSource())));
    emit scrollRequested(row.id);
}

std::optional<QString> GridController::durationText() const
{
    // Written as a negated comparison so that a NaN length gives no text either.
    if (!shownSpan_ || !(shownSpan_->seconds() > 0)) return std::nullopt;
    return TimeFormat::mmss(shownSpan_->seconds());
}

std::optional<QString> GridController::selectedTimeText() const
{
    const TimeSelectionManager& cursor = TimeSelectionManager::shared();
    const auto selected = cursor.selectedTimestamp();
    // A cursor without a session also compares unequal, so it yields no text.
    if (!selected || cursor.selectedSessionNumber() != inputs_.session) return std::nullopt;
    return TimeFormat::mmss(*selected);
}

bool GridController::sessionHasTimeRange() const
{
    if (!inputs_.configManager) return false;
    const auto range = inputs_.configManager->getSessionTimeRange(inputs_.session);
    // One bound is enough; a range with neither start nor end counts as none.
    return range && (range->start || range->end);
}

}  // namespace veltrana::app
