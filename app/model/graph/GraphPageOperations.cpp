// The graph page's zoom window, time cursor, context menu and the triggers
// of its rebuilds.
#include <QSettings>

#include <cmath>
#include <cstdio>
#include <limits>

#include "model/graph/GraphController.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/time/TimeSelectionManager.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

namespace {

// The window of the given width around `center`, shifted back inside the range.
GraphXWindow graphWindowAround(const GraphXWindow& window, double lo, double hi, double width)
{
    // Starting from a copy carries the axis limits over unchanged; only the visible part is
    // replaced.
    GraphXWindow result = window;
    // On an axis of 0 to 100, a window of -5 to 15 becomes 0 to 20: it moves and keeps its width
    // instead of being cut to 15.
    if (lo < window.xAxisMin) {
        lo = window.xAxisMin;
        hi = std::min(window.xAxisMax, window.xAxisMin + width);
    }
    // The mirror case: 90 to 110 becomes 80 to 100. Both branches limit the far end as well, so a
    // width above the axis length ends as the full axis.
    if (hi > window.xAxisMax) {
        hi = window.xAxisMax;
        lo = std::max(window.xAxisMin, window.xAxisMax - width);
    }
    result.visibleXMin = lo;
    result.visibleXMax = hi;
    return result;
}

// The narrowest window is 2 axis units, unless the whole axis is shorter: a proposed 1.5 gives 2
// on an axis of 100, but 1.2 on an axis of 1.2.
double graphZoomWidth(double full, double proposed)
{
    return proposed <= 2.0 ? std::min(full, 2.0) : std::min(full, proposed);
}

}  // namespace

// A factor below 1 zooms in. With 20 to 60 visible on 0 to 100, factor 0.5 gives 30 to 50 around
// the middle, or 15 to 35 with the cursor at 25: the cursor moves to the centre of the view.
GraphXWindow graphZoomed(const GraphXWindow& window, double factor, std::optional<double> cursorX)
{
    const double full = window.xAxisMax - window.xAxisMin;
    const double width = graphZoomWidth(full, factor * (window.visibleXMax - window.visibleXMin));
    const double center = cursorX.value_or((window.visibleXMin + window.visibleXMax) * 0.5);
    return graphWindowAround(window, center - width * 0.5, center + width * 0.5, width);
}

// Unlike graphZoomed, this keeps the given point at its relative place. With 20 to 60 visible,
// factor 0.5 at 30 has an anchor of 0.25 and gives 25 to 45, where 30 is still a quarter of the
// way in.
std::optional<GraphXWindow> graphZoomedAtPoint(const GraphXWindow& window, double factor, double centerX)
{
    const double full = window.xAxisMax - window.xAxisMin;
    // Written as a negation so that a NaN length is refused along with zero and negative ones.
    if (!(full > 0)) return std::nullopt;
    const double current = window.visibleXMax - window.visibleXMin;
    const double width = graphZoomWidth(full, factor * current);
    // At either zoom limit the width no longer changes; returning nothing spares the caller a
    // pointless window update.
    if (std::abs(width - current) < 0.001) return std::nullopt;
    // A window of zero width has no relative position to keep and would divide by zero, so the
    // point is taken as its middle.
    const double anchor = current > 0 ? (centerX - window.visibleXMin) / current : 0.5;
    return graphWindowAround(window, centerX - width * anchor, centerX + width * (1 - anchor), width);
}

// Pans without changing the width. A view that already covers the axis has nowhere to go and gives
// nothing.
std::optional<GraphXWindow> graphCenteredOn(const GraphXWindow& window, double x)
{
    const double full = window.xAxisMax - window.xAxisMin;
    const double current = window.visibleXMax - window.visibleXMin;
    if (full <= 0 || current >= full) return std::nullopt;
    return graphWindowAround(window, x - current * 0.5, x + current * 0.5, current);
}

// Ticks are hundredths of a second: 12.34 gives 1234. The range is tested after rounding and
// before the cast, because converting a double that does not fit the integer type is undefined;
// -0.004 rounds to zero and still passes.
std::optional<std::uint32_t> graphSessionTimeTicks(double seconds)
{
    const double ticks = std::round(seconds * 100.0);
    if (!std::isfinite(ticks) || ticks < 0 || ticks > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(ticks);
}

// Needs a non-null model. Each call adds connections, so binding the same model twice would run
// every handler twice per change.
void GraphController::bindViewModel(TelemetryViewModel* viewModel)
{
    viewModel_ = viewModel;
    inputs_ = graphInputsFrom(*viewModel);
    bindProviderCache(viewModel);
    auto rebuild = [this] { rebuildGraph(); };
    // The cursor is settled first, because the locked time may belong to the session just left or
    // to the one just entered.
    connect(viewModel, &TelemetryViewModel::gridSelectedSessionChanged, this, [this] {
        refreshSelectedTimestamp();
        rebuildGraph();
    });
    connect(&viewModel->pageSettings(), &TelemetrySettingsPages::gridTrimSessionTimeChanged, this, rebuild);
    connect(viewModel, &TelemetryViewModel::useMetricUnitsChanged, this, rebuild);
    // The cache is emptied before the rebuild so that the rebuild does not start from entries made
    // before the change.
    connect(&viewModel->levels(), &TelemetrySettingsLevels::tcfVersionChanged, this, [this] {
        clearProviderCache();
        rebuildGraph();
    });
    TimeSelectionManager& selection = TimeSelectionManager::shared();
    // The session is stored after the time: follow both so a selection of
    // another session never shows for a moment as this one's.
    connect(&selection, &TimeSelectionManager::selectedTimestampChanged, this,
            &GraphController::refreshSelectedTimestamp);
    connect(&selection, &TimeSelectionManager::selectedSessionNumberChanged, this,
            &GraphController::refreshSelectedTimestamp);
    // Picks up a selection made before binding, for which no signal will come.
    refreshSelectedTimestamp();
}

void GraphController::refreshSelectedTimestamp()
{
    const TimeSelectionManager& selection = TimeSelectionManager::shared();
    const int session = viewModel_ ? viewModel_->gridSelectedSession() : inputs_.session;
    // Without a selected session this is false too, and the cursor is cleared.
    const bool ours = selection.selectedSessionNumber() && *selection.selectedSessionNumber() == session;
    setSelectedTimestampForDisplay(ours ? selection.selectedTimestamp() : std::nullopt);
}

void GraphController::restoreSelectionAndRebuild()
{
    // The inputs are refreshed first, since the stored id is looked up in their list of sets.
    if (viewModel_) inputs_ = graphInputsFrom(*viewModel_);
    const QVariant stored = QSettings().value(QString::fromLatin1(kLastSelectedGraphSetIdKey));
    // A stored id that matches no present set leaves the current choice as it was; the graph is
    // rebuilt either way.
    if (stored.typeId() == QMetaType::QString) {
        const std::string id = stored.toString().toStdString();
        for (const GraphSet& set : inputs_.graphSets)
            if (set.id == id) selectedGraphSetId_ = stored.toString();
    }
    rebuildGraph();
}

void GraphController::chooseGraphSet(const QString& id)
{
    // An empty id means no set. It is stored like any other, replacing the earlier choice.
    selectedGraphSetId_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    QSettings().setValue(QString::fromLatin1(kLastSelectedGraphSetIdKey), id);
    rebuildGraph();
}

void GraphController::setSelectedTimestampForDisplay(std::optional<double> seconds)
{
    // One selection can trigger two refreshes, for time and for session; this stops the second
    // from signalling an unchanged value. Two empty values count as equal.
    if (selectedTimestampForDisplay_ == seconds) return;
    selectedTimestampForDisplay_ = seconds;
    emit stateChanged();
}

std::optional<double> GraphController::cursorChartX() const
{
    if (!selectedTimestampForDisplay_) return std::nullopt;
    // The selection is a time, so on a distance axis it is translated through the samples of the
    // current build.
    if (state_.xIsDistance) return graphXForTime(state_.samples, *selectedTimestampForDisplay_);
    return selectedTimestampForDisplay_;
}

std::optional<double> GraphController::timeAtChartX(double x) const
{
    if (!std::isfinite(x)) return std::nullopt;
    if (state_.xIsDistance) return graphTimeForX(state_.samples, x);
    return x;
}

GraphXWindow GraphController::window() const
{
    // A snapshot for the free zoom functions above, which work on values; setWindow writes their
    // result back.
    return {state_.xAxisMin, state_.xAxisMax, state_.visibleXMin, state_.visibleXMax};
}

void GraphController::setWindow(const GraphXWindow& window) { setVisibleXRange(window.visibleXMin, window.visibleXMax); }

bool GraphController::zoomOutDisabled() const
{
    return state_.graphPoints.empty() || (state_.visibleXMin <= state_.xAxisMin && state_.visibleXMax >= state_.xAxisMax);
}

bool GraphController::zoomInDisabled() const
{
    // The same minimum width as in graphZoomWidth; change both together.
    return state_.graphPoints.empty() || state_.visibleXMax - state_.visibleXMin <= 2.0;
}

void GraphController::applyZoom(double factor) { setWindow(graphZoomed(window(), factor, cursorChartX())); }

void GraphController::applyZoomAtPoint(double factor, double centerX)
{
    if (auto zoomed = graphZoomedAtPoint(window(), factor, centerX)) setWindow(*zoomed);
}

void GraphController::centerOnTime(double x)
{
    if (auto centered = graphCenteredOn(window(), x)) setWindow(*centered);
}

void GraphController::resetZoom() { setVisibleXRange(state_.xAxisMin, state_.xAxisMax); }

// The cursor is not moved directly: the shared manager takes the selection, and its change signals
// lead back to refreshSelectedTimestamp. That compares against the session chosen by the same rule
// as here, so the time is recognised as this graph's own.
void GraphController::selectChartTime(double x)
{
    const std::optional<double> time = timeAtChartX(x);
    if (!time) return;
    const int session = viewModel_ ? viewModel_->gridSelectedSession() : inputs_.session;
    TimeSelectionManager::shared().selectTime(*time, session, TimeSelectionManager::SelectionSource::graph);
    std::printf("[Graph] Locked time: %s\n", TimeFormat::mmss(*time).toUtf8().constData());
    std::fflush(stdout);
}

void GraphController::clearSelection() { TimeSelectionManager::shared().clearSelection(); }

std::optional<std::uint32_t> GraphController::contextMenuTicks() const
{
    if (!selectedTimestampForDisplay_) return std::nullopt;
    return graphSessionTimeTicks(*selectedTimestampForDisplay_);
}

// An empty tick value is passed on as it is. The rebuild follows even when no view model is bound.
void GraphController::setSessionTime(const QString& field, std::optional<std::uint32_t> ticks)
{
    if (viewModel_) viewModel_->detection().setSessionTime(viewModel_->gridSelectedSession(), field, ticks);
    rebuildGraph();
}

}  // namespace veltrana::app
