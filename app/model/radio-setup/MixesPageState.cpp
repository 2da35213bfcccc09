/*
 * Turns the mixes extracted from a setup document into the list, texts and detail panels of a
 * page. A refresh extracts everything into allMixes_, and updateDisplayed() derives from that the
 * filtered displayed_ list and a selection that fits it. Changing the toggle ends in the same
 * step, so filter and selection stay in agreement. The sections and the selected detail read
 * displayed_, while the active count reads allMixes_ and so does not depend on the toggle.
 */
#include "model/radio-setup/MixesPageState.hpp"

#include "model/setup/ISPMDocument.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

// Compared with the whole mask before single bits are read, so 0x03FF is listed as ten positions
// and not as "All".
constexpr std::int64_t kAllPositions = 0xFFFF;
constexpr std::int64_t kFlightModeCondition = 149;
// Only bits 0 to 9 are turned into position names; higher bits are ignored.
constexpr int kPositionBits = 10;

// Decides which curves get a panel: at least two points and a curveMode other than 0.
bool isActiveCurve(const MixCurve& curve) { return curve.points >= 2 && curve.curveMode != 0; }

}  // namespace

// A null document empties both lists and thereby clears the selection, so the next document starts
// at its first displayed mix.
void MixesPageState::refresh(const ISPMDocument* document)
{
    // Kept apart from the list because an open file can yield no mixes, and content() must tell
    // the two cases apart.
    hasDocument_ = document != nullptr;
    allMixes_ = document ? MixExtractor::extractMixes(document->rawJSON()) : std::vector<MixInfo>{};
    updateDisplayed();
}

// Filters the mixes already held, without a new extraction. Switching off can hide the selected
// mix; the selection then moves and does not come back when the toggle is switched on again.
void MixesPageState::setShowInactiveMixes(bool show)
{
    showInactive_ = show;
    updateDisplayed();
}

// The id is not checked here: an unknown one gives no detail until the next updateDisplayed()
// replaces it.
void MixesPageState::select(const QString& mixId) { selectedMixId_ = mixId; }

void MixesPageState::updateDisplayed()
{
    displayed_.clear();
    for (const MixInfo& mix : allMixes_) {
        if (showInactive_ || mix.isActive) displayed_.push_back(mix);
    }
    // Collected after filtering, so a hidden mix cannot stay selected. With A inactive, B and C
    // active and A selected, switching the toggle off leaves {B, C} and selects B.
    QStringList ids;
    for (const MixInfo& mix : displayed_) ids.push_back(mix.id);
    selectedMixId_ = radio_setup::keepOrFirstSelection(selectedMixId_, ids);
}

MixesPageState::Content MixesPageState::content() const
{
    if (!hasDocument_) return Content::noDocument;
    return displayed_.empty() ? Content::empty : Content::list;
}

QString MixesPageState::activeCountText() const
{
    if (allMixes_.empty()) return {};
    const auto active = std::count_if(allMixes_.begin(), allMixes_.end(), [](const MixInfo& m) { return m.isActive; });
    return radio_setup::countText(active, QStringLiteral("active mix"), QStringLiteral("active mixes"));
}

// Does not look at displayed_, so the text fits only while content() is not list.
radio_setup::PagePlaceholder MixesPageState::placeholder() const
{
    if (!hasDocument_) {
        return {QStringLiteral("arrow.triangle.branch"), QStringLiteral("No Setup File Loaded"),
                QStringLiteral("Open or select an .ispm file to view mixes.")};
    }
    if (showInactive_) return {{}, QStringLiteral("No mix data in this file."), {}};
    return {{}, QStringLiteral("No active mixes found."),
            QStringLiteral("Enable \"Show Inactive\" to see empty mix slots.")};
}

// Every category other than programmable goes under the built-in title; within a section the
// extraction order is kept.
std::vector<MixListSection> MixesPageState::sections() const
{
    MixListSection programmable{listSectionTitle(MixInfo::MixCategory::programmable), {}};
    MixListSection builtIn{listSectionTitle(MixInfo::MixCategory::flapSystem), {}};
    for (const MixInfo& mix : displayed_) {
        MixListRowState row{mix.id, mix.name, mixCategoryRawValue(mix.category), mix.isActive};
        (mix.category == MixInfo::MixCategory::programmable ? programmable : builtIn).rows.push_back(row);
    }
    std::vector<MixListSection> result;
    if (!programmable.rows.empty()) result.push_back(programmable);
    if (!builtIn.rows.empty()) result.push_back(builtIn);
    return result;
}

std::optional<MixDetailState> MixesPageState::selectedDetail() const
{
    if (!selectedMixId_) return std::nullopt;
    for (const MixInfo& mix : displayed_) {
        if (mix.id == *selectedMixId_) return detail(mix);
    }
    return std::nullopt;
}

QString MixesPageState::listSectionTitle(MixInfo::MixCategory category)
{
    return category == MixInfo::MixCategory::programmable ? QStringLiteral("Programmable Mixes")
                                                          : QStringLiteral("Built-in Mixes");
}

QString MixesPageState::categorySymbol(MixInfo::MixCategory category)
{
    switch (category) {
    case MixInfo::MixCategory::programmable: return QStringLiteral("arrow.triangle.branch");
    case MixInfo::MixCategory::flapSystem: return QStringLiteral("airplane");
    case MixInfo::MixCategory::ailRudMix: return QStringLiteral("arrow.left.arrow.right");
    case MixInfo::MixCategory::eleFlpMix: return QStringLiteral("arrow.up.arrow.down");
    case MixInfo::MixCategory::raeMix: return QStringLiteral("arrow.triangle.2.circlepath");
    }
    return {};
}

MixDetailState MixesPageState::detail(const MixInfo& mix)
{
    MixDetailState state;
    state.id = mix.id;
    state.name = mix.name;
    state.categoryLabel = mixCategoryRawValue(mix.category);
    state.categorySymbol = categorySymbol(mix.category);
    state.statusText = mix.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive");
    state.statusSymbol = mix.isActive ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("minus.circle");
    state.properties = {{QStringLiteral("Input Source"), mix.inputSource},
                        {QStringLiteral("Output Channel"), mix.outputChannel},
                        {QStringLiteral("Switch / Condition"), mix.conditionSwitch}};
    if (mix.activePositions != 0) state.properties.emplace_back(activePositionsLabel(mix), activePositionsDescription(mix));
    state.additionalProperties = mix.properties;
    // Tests all curves, not just the active ones: a mix whose curves all have curveMode 0 keeps
    // the section but gets no panels, the case noActiveCurvesText() is for.
    state.hasCurvesSection = !mix.curves.empty();
    for (const MixCurve& curve : mix.curves) {
        if (isActiveCurve(curve)) state.curvePanels.push_back(MixCurvePanelState::make(mix, curve));
    }
    return state;
}

// Bit n stands for position n + 1. A mask of 0x0005 gives "FM1, FM3" under the flight mode
// condition and "Pos 1, Pos 3" under another.
QString MixesPageState::activePositionsDescription(const MixInfo& mix)
{
    if (mix.activePositions == kAllPositions) return QStringLiteral("All");
    QStringList items;
    const QString prefix = mix.conditionId == kFlightModeCondition ? QStringLiteral("FM") : QStringLiteral("Pos ");
    for (int bit = 0; bit < kPositionBits; ++bit) {
        if ((mix.activePositions >> bit) & 1) items.push_back(prefix + QString::number(bit + 1));
    }
    // Reached with no items when bits 0 to 9 are all clear, as for 0x0400. detail() leaves the row
    // out for a mask of 0.
    return items.isEmpty() ? QStringLiteral("None") : items.join(QStringLiteral(", "));
}

QString MixesPageState::activePositionsLabel(const MixInfo& mix)
{
    if (mix.conditionId == 0) return QStringLiteral("Default");
    if (mix.conditionId == kFlightModeCondition) return QStringLiteral("Flight Modes");
    return QStringLiteral("Switch Positions");
}

QString MixesPageState::noSelectionText() { return QStringLiteral("Select a mix from the list"); }
QString MixesPageState::noActiveCurvesText() { return QStringLiteral("No active curves"); }
QString MixesPageState::inactiveToggleLabel() { return QStringLiteral("Show Inactive"); }
QString MixesPageState::inactiveToggleTooltip() { return QStringLiteral("Show empty/inactive mix slots"); }

}  // namespace veltrana::app
