/*
 * Turns extracted rate, expo and throttle curve data into a selectable list and into detail tables
 * ready for display. A refresh fills items_ with the axes and then the throttle curve, and settles
 * the selection by id. Each item holds a variant that its own methods visit, so code that lists
 * items need not know which kind a row is. The two detail make() functions take the data of one
 * such entry and depend on nothing else.
 */
#include "model/radio-setup/RatesExpoPageState.hpp"

#include "model/radio-setup/CurveChartGeometry.hpp"
#include "model/setup/ISPMDocument.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

// Merges the call operators of several lambdas into one overload set, from which std::visit picks
// by the type held. An alternative that no lambda accepts fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas, whose types cannot be written out.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The last % is followed by no digit, so arg() leaves it as text: 75 becomes "75%".
QString percentCell(std::int64_t value) { return QStringLiteral("%1%").arg(value); }

// The id alone decides whether there is a switch; a name given with id 0 is not shown.
QString switchLabelText(std::int64_t conditionId, const QString& conditionName)
{
    return conditionId == 0 ? QString() : QStringLiteral("Switch: ") + conditionName;
}

}  // namespace

QString RatesExpoListItem::id() const
{
    return std::visit(Overloaded{[](const DrExpoAxis& axis) { return axis.id; },
                                 [](const ThrCurveInfo& curve) { return curve.id; }},
                      entry);
}

QString RatesExpoListItem::text() const
{
    return std::visit(Overloaded{[](const DrExpoAxis& axis) { return axis.axisName; },
                                 [](const ThrCurveInfo&) { return QStringLiteral("Throttle"); }},
                      entry);
}

QString RatesExpoListItem::symbol() const
{
    return std::visit(Overloaded{[](const DrExpoAxis& axis) {
                                     switch (axis.analogId) {
                                     case 97: return QStringLiteral("arrow.left.and.right");
                                     case 98: return QStringLiteral("arrow.up.and.down");
                                     case 99: return QStringLiteral("arrow.left.arrow.right");
                                     default: return QStringLiteral("slider.horizontal.3");
                                     }
                                 },
                                 [](const ThrCurveInfo&) { return QStringLiteral("gauge.with.dots.needle.33percent"); }},
                      entry);
}

DrExpoDetailState DrExpoDetailState::make(const DrExpoAxis& axis)
{
    DrExpoDetailState state;
    state.title = axis.axisName;
    state.switchLabel = switchLabelText(axis.conditionId, axis.conditionName);
    state.positionsText =
        radio_setup::countText(static_cast<long long>(axis.positions.size()), QStringLiteral("position"),
                               QStringLiteral("positions"));
    // Decided for the whole axis, so one position with differing high and low values gives every
    // row five columns. An axis without positions counts as symmetric and gets three columns and
    // no rows.
    const bool symmetric = std::all_of(axis.positions.begin(), axis.positions.end(), [](const RatePosition& p) {
        return p.rateHigh == p.rateLow && p.expoHigh == p.expoLow;
    });
    state.rateTable.columns = symmetric ? QStringList{"Position", "Rate", "Expo"}
                                        : QStringList{"Position", "Rate Hi", "Rate Lo", "Expo Hi", "Expo Lo"};
    for (const RatePosition& p : axis.positions) {
        // The cells must follow the order of the columns chosen above. Rates 100 and 80 with expo
        // 30 on both sides give "Pos 1", "100%", "80%", "30%", "30%".
        QStringList row{positionLabel(p.id), percentCell(p.rateHigh)};
        if (!symmetric) row.push_back(percentCell(p.rateLow));
        row.push_back(percentCell(p.expoHigh));
        if (!symmetric) row.push_back(percentCell(p.expoLow));
        state.rateTable.rows.push_back(row);
        // Goes by the position's id, not the row number: id 1, shown as "Pos 2", is shaded.
        state.rateTable.shaded.push_back(p.id % 2 != 0);
        // Cards use the high values even when the low ones differ; the low ones appear only in the
        // table.
        state.expoCards.push_back({p.rateHigh, p.expoHigh,
                                   QStringLiteral("%1: Rate %2%, Expo %3%")
                                       .arg(positionLabel(p.id))
                                       .arg(p.rateHigh)
                                       .arg(p.expoHigh)});
    }
    return state;
}

QString DrExpoDetailState::positionLabel(int positionIndex) { return QStringLiteral("Pos %1").arg(positionIndex + 1); }

// Goes through the slots once, filling counts, cards and summary together. With one slot at
// curveMode 0, one custom and one not, the result is "1 custom of 2 curves", one card and two
// summary rows.
ThrottleCurveDetailState ThrottleCurveDetailState::make(const ThrCurveInfo& curve)
{
    ThrottleCurveDetailState state;
    state.switchLabel = switchLabelText(curve.conditionId, curve.conditionName);
    long long custom = 0;
    long long on = 0;
    for (const ThrCurveSlot& slot : curve.curves) {
        // Skipped before counting, so such a slot appears neither in the totals nor in the
        // summary.
        if (slot.curveMode == 0) continue;
        ++on;
        if (slot.isCustom) {
            ++custom;
            ThrottleCardState card{slot.id, QStringLiteral("Flight Mode %1").arg(slot.flightModeIndex + 1), {}, slot};
            // The loop indexes both value lists up to n, so it relies on a count no larger than
            // either size.
            const std::size_t n = curve_chart::drawnPointCount(slot.points, slot.xValues.size(), slot.yValues.size());
            for (std::size_t i = 0; i < n; ++i) {
                card.rows.push_back({QString::number(i + 1), curve_percent::text(slot.xValues[i]),
                                     curve_percent::text(slot.yValues[i])});
            }
            state.cards.push_back(card);
        }
        state.summary.push_back({slot.id, QStringLiteral("FM %1").arg(slot.flightModeIndex + 1),
                                 QString::number(slot.points),
                                 slot.isCustom ? QStringLiteral("Custom") : QStringLiteral("Linear"), slot.isCustom});
    }
    state.countText = QStringLiteral("%1 custom of %2 curves").arg(custom).arg(on);
    // Also set when no slot is on, since there are no cards then either.
    if (state.cards.empty()) state.linearText = QStringLiteral("All throttle curves are linear (default).");
    return state;
}

void RatesExpoPageState::refresh(const ISPMDocument* document)
{
    hasDocument_ = document != nullptr;
    items_.clear();
    axisCount_ = 0;
    if (document) {
        const std::vector<DrExpoAxis> axes = RatesExpoExtractor::extractActiveAxes(document->rawJSON());
        // Stored separately because items_ can hold the throttle curve too and would then count
        // one too many.
        axisCount_ = axes.size();
        for (const DrExpoAxis& axis : axes) items_.push_back({axis});
        if (auto throttle = RatesExpoExtractor::extractThrCurve(document->rawJSON())) items_.push_back({*throttle});
    }
    QStringList ids;
    for (const RatesExpoListItem& item : items_) ids.push_back(item.id());
    selectedAxisId_ = radio_setup::keepOrFirstSelection(selectedAxisId_, ids);
}

void RatesExpoPageState::select(const QString& itemId) { selectedAxisId_ = itemId; }

// A file with only a throttle curve still counts as a list, though axisCountText() is empty.
RatesExpoPageState::Content RatesExpoPageState::content() const
{
    if (!hasDocument_) return Content::noDocument;
    return items_.empty() ? Content::empty : Content::list;
}

QString RatesExpoPageState::axisCountText() const
{
    return axisCount_ == 0 ? QString() : QStringLiteral("%1 axes").arg(axisCount_);
}

radio_setup::PagePlaceholder RatesExpoPageState::placeholder() const
{
    if (!hasDocument_) {
        return {QStringLiteral("slider.horizontal.3"), QStringLiteral("No Setup File Loaded"),
                QStringLiteral("Open or select an .ispm file to view rates and expo.")};
    }
    return {{}, QStringLiteral("No rate/expo data in this file."), {}};
}

// The pointer leads into items_, which refresh() rebuilds, so it must not be kept across a
// refresh. It is null without a selection or for an id not in the list.
const RatesExpoListItem* RatesExpoPageState::selectedItem() const
{
    if (!selectedAxisId_) return nullptr;
    for (const RatesExpoListItem& item : items_) {
        if (item.id() == *selectedAxisId_) return &item;
    }
    return nullptr;
}

QString RatesExpoPageState::noSelectionText() { return QStringLiteral("Select an axis from the list"); }

}  // namespace veltrana::app
