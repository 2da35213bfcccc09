#pragma once

#include "model/setup/MixExtractor.hpp"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace veltrana::app {

class ISPMManager;

struct MixCurvePointRow {
    QString number;    // from 1
    QString x;
    QString y;
    QString yPercent;  // "%.1f" of y ÷ 20.47

    bool operator==(const MixCurvePointRow&) const = default;
};

// One curve panel of the Mixes page's detail, computed from the mix and the
// curve as last extracted. Panels are keyed by (mixId, curveId) so that a
// page can update them in place and keep an open editor across a refresh.
struct MixCurvePanelState {
    enum class ExpoBadge { none, on, off };

    QString mixId;
    int curveId = 0;
    std::int64_t curveIndex = 0;  // the curve's place in the mix's "Curve" list
    QString label;                // "Default", "Flight Mode 2", "Main Curve", …
    QString pointsText;           // "<points> points"
    QString modeLabel;            // "Standard", "Custom", "Mode <n>"
    ExpoBadge badge = ExpoBadge::none;
    // The flap system's curves are stored where the document's edits cannot
    // reach; their panels offer no editing (no Y% cell, no clickable badge).
    bool editable = false;
    std::vector<MixCurvePointRow> rows;
    std::vector<std::int64_t> yValues;  // as extracted, for the edits
    QString speedText;                  // "Speed: <n>", empty when not shown
    MixCurve curve;                     // for the chart, unchanged

    static MixCurvePanelState make(const MixInfo& mix, const MixCurve& curve);

    QString badgeText() const;  // "Expo: ON", "Expo: OFF" or empty
    static QString badgeTooltip();
    static QString percentCellTooltip();
    static QString percentFieldPlaceholder();

    bool operator==(const MixCurvePanelState&) const = default;
};

// The Y% field of one panel. It outlives the refreshes of its panel; the
// page keeps one per panel key.
class MixCurveEditor {
public:
    std::optional<int> editingPointIndex() const { return editingPointIndex_; }
    const QString& editText() const { return editText_; }
    void setEditText(const QString& text) { editText_ = text; }

    // A click on a Y% cell: the field opens with the shown text; an edit open
    // in another row is dropped. Nothing opens on a panel that cannot be edited.
    void beginEdit(const MixCurvePanelState& panel, int pointIndex);
    // Escape: closes the field, writes nothing.
    void cancelEdit();
    // Return (and leaving the field): closes it and writes the entered
    // percentage when it parses and differs from the stored value, then
    // announces the change on the manager. True when something was written.
    bool commitYPercentEdit(ISPMManager& manager, const MixCurvePanelState& panel, int pointIndex);

    // A click on the Expo badge: 80 becomes 16, 16 becomes 80. True when
    // the document changed.
    static bool toggleExpo(ISPMManager& manager, const MixCurvePanelState& panel);

private:
    std::optional<int> editingPointIndex_;
    QString editText_;
};

}  // namespace veltrana::app
