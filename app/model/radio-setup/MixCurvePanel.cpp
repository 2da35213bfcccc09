/*
 * Prepares one mix curve for display as texts, rows and a badge, and carries the user's edits back
 * to the document. MixCurvePanelState::make fills a panel from a mix and its curve, and
 * MixCurveEditor works from that panel when it starts an edit, commits a percentage or toggles
 * expo. Edits are written to the manager's document first and announced afterwards, so listeners
 * that read it on the notice find the new value. The panel passed in is const and keeps its old
 * values after an edit.
 */
#include "model/radio-setup/MixCurvePanel.hpp"

#include <nlohmann/json.hpp>

#include "model/radio-setup/CurveChartGeometry.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"

namespace veltrana::app {
namespace {

// The two curve modes that get a badge and can be toggled into each other. The chart code draws
// mode 80 as a spline when there are more than two points.
constexpr std::int64_t kExpoOffMode = 16;
constexpr std::int64_t kExpoOnMode = 80;
constexpr std::int64_t kSpeedUnset = 0xFFFE;

QString flapSystemCurveLabel(int index)
{
    switch (index) {
    case 0: return QStringLiteral("Main Curve");
    case 1: return QStringLiteral("Flap Curve");
    case 2: return QStringLiteral("Aileron Curve");
    default: return QStringLiteral("Curve %1").arg(index);
    }
}

// The edits go to the document; the pages learn of them through the
// manager's change notice, the same one its own commands send.
void announceChange(ISPMManager& manager) { emit manager.documentContentChanged(); }

}  // namespace

// Flap system curves get fixed names and are not editable, which makes the editor refuse both
// kinds of edit on them.
MixCurvePanelState MixCurvePanelState::make(const MixInfo& mix, const MixCurve& curve)
{
    MixCurvePanelState panel;
    panel.mixId = mix.id;
    panel.curveId = curve.id;
    panel.curveIndex = curve.flightModeIndex;
    const bool flapSystem = mix.category == MixInfo::MixCategory::flapSystem;
    panel.label = flapSystem ? flapSystemCurveLabel(curve.flightModeIndex) : mix.slotLabel(curve.flightModeIndex, {});
    panel.pointsText = QStringLiteral("%1 points").arg(curve.points);
    panel.modeLabel = curve.curveModeLabel();
    if (curve.curveMode == kExpoOnMode) panel.badge = ExpoBadge::on;
    if (curve.curveMode == kExpoOffMode) panel.badge = ExpoBadge::off;
    panel.editable = !flapSystem;
    // The same count rule as the chart, so a point count larger than the value lists cannot read
    // past their ends.
    const std::size_t n = curve_chart::drawnPointCount(curve.points, curve.xValues.size(), curve.yValues.size());
    for (std::size_t i = 0; i < n; ++i) {
        panel.rows.push_back({QString::number(i + 1), QString::number(curve.xValues[i]),
                              QString::number(curve.yValues[i]), curve_percent::text(curve.yValues[i])});
    }
    panel.yValues = curve.yValues;
    const auto speedIndex = static_cast<std::size_t>(curve.flightModeIndex);
    // The sign is tested as well as the size, because the index was cast to unsigned above. A
    // speed of 0 or kSpeedUnset adds no text.
    if (curve.flightModeIndex >= 0 && speedIndex < mix.speeds.size()) {
        const std::int64_t speed = mix.speeds[speedIndex];
        if (speed != 0 && speed != kSpeedUnset) panel.speedText = QStringLiteral("Speed: %1").arg(speed);
    }
    panel.curve = curve;
    return panel;
}

QString MixCurvePanelState::badgeText() const
{
    switch (badge) {
    case ExpoBadge::on: return QStringLiteral("Expo: ON");
    case ExpoBadge::off: return QStringLiteral("Expo: OFF");
    case ExpoBadge::none: break;
    }
    return {};
}

QString MixCurvePanelState::badgeTooltip() { return QStringLiteral("Click to toggle Expo ON/OFF"); }
QString MixCurvePanelState::percentCellTooltip() { return QStringLiteral("Click to edit"); }
QString MixCurvePanelState::percentFieldPlaceholder() { return QStringLiteral("Y%"); }

// A refused request leaves any edit already open as it was. The field starts with the text shown
// in the row, which lets a commit recognise an unchanged entry.
void MixCurveEditor::beginEdit(const MixCurvePanelState& panel, int pointIndex)
{
    if (!panel.editable || pointIndex < 0 || static_cast<std::size_t>(pointIndex) >= panel.rows.size()) return;
    editText_ = panel.rows[static_cast<std::size_t>(pointIndex)].yPercent;
    editingPointIndex_ = pointIndex;
}

void MixCurveEditor::cancelEdit() { editingPointIndex_.reset(); }

// The edit closes first, so a refused entry also ends it. A point at 511 shows "25.0"; committing
// that text parses to 512, which shows the same, so the point stays at 511.
bool MixCurveEditor::commitYPercentEdit(ISPMManager& manager, const MixCurvePanelState& panel, int pointIndex)
{
    editingPointIndex_.reset();
    if (!panel.editable) return false;
    const std::optional<std::int64_t> raw = curve_percent::parseEntry(editText_);
    if (!raw) return false;
    const auto index = static_cast<std::size_t>(pointIndex);
    // Checked against the y values and not the rows, because the comparison below reads yValues.
    if (pointIndex < 0 || index >= panel.yValues.size()) return false;
    if (*raw == panel.yValues[index]) return false;
    // The shown percentage stands for several raw values: committing it (or
    // another way of writing it) unchanged must not move the point to the
    // one raw value the text converts back to.
    if (index < panel.rows.size() && curve_percent::text(*raw) == panel.rows[index].yPercent) return false;
    ISPMDocument* document = manager.document();
    if (document) document->updateMixCurveYValue(panel.mixId, panel.curveIndex, pointIndex, *raw);
    announceChange(manager);
    return document != nullptr;
}

// The new mode follows from the panel's badge, not from the document, so repeating the call with
// the same panel sets the same mode again instead of switching back.
bool MixCurveEditor::toggleExpo(ISPMManager& manager, const MixCurvePanelState& panel)
{
    if (!panel.editable || panel.badge == MixCurvePanelState::ExpoBadge::none) return false;
    ISPMDocument* document = manager.document();
    if (!document) return false;
    const std::int64_t mode = panel.badge == MixCurvePanelState::ExpoBadge::on ? kExpoOffMode : kExpoOnMode;
    document->updateMixCurveCurveMode(panel.mixId, panel.curveIndex, mode);
    announceChange(manager);
    return true;
}

}  // namespace veltrana::app
