// The graph page's set editor: every edit works on a copy of the sets in
// force and saves the whole list at the level the graph settings came from.
#include <QUuid>

#include <algorithm>
#include <cmath>

#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetrySettingsPages.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

namespace veltrana::app {
namespace {

using GraphSet = UnifiedConfig::GraphConfig::GraphSet;
using YAxisParameter = UnifiedConfig::GraphConfig::YAxisParameter;

// Ids are compared as exact text, so the upper-case form is part of the id; Qt itself writes the
// hex digits in lower case.
std::string freshGraphId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// Returns a pointer into the caller's list, or null when no id matches. It is valid only while
// that list lives and no sets are added or removed, so callers change the set through it and then
// save the same list.
GraphSet* graphSetWithId(TelemetrySettingsPages::GraphSetList& sets, const QString& id)
{
    const std::string wanted = id.toStdString();
    auto set = std::find_if(sets.begin(), sets.end(), [&](const GraphSet& candidate) { return candidate.id == wanted; });
    return set == sets.end() ? nullptr : &*set;
}

// Turns NaN and infinities into "no bound", since an axis cannot be drawn to them and JSON has no
// number for them.
std::optional<double> drawableBound(std::optional<double> bound)
{
    if (bound && !std::isfinite(*bound)) return std::nullopt;
    return bound;
}

// The stored graph settings: the sets in order, each parameter with the
// bounds of its axis override when it has one.
OrderedJson graphConfigJSON(const TelemetrySettingsPages::GraphSetList& sets, const std::optional<QString>& defaultSetId,
                            const AxisOverrideMap& overrides)
{
    OrderedJson setsJSON = OrderedJson::array();
    for (const auto& set : sets) {
        OrderedJson parameters = OrderedJson::array();
        for (const auto& parameter : set.yAxisParameters) {
            OrderedJson parameterJSON = parameter.encode();
            // The lookup runs from parameter to override, so an override whose parameter is in
            // none of the sets is not written.
            auto bounds = overrides.find(QString::fromStdString(parameter.id));
            if (bounds != overrides.end()) {
                // Each bound is written on its own: an override with yMin 0 and no yMax adds only
                // yMinOverride, and the missing key means that side has no override.
                if (bounds->second.yMin) parameterJSON["yMinOverride"] = *bounds->second.yMin;
                if (bounds->second.yMax) parameterJSON["yMaxOverride"] = *bounds->second.yMax;
            }
            parameters.push_back(std::move(parameterJSON));
        }
        setsJSON.push_back(
            OrderedJson{{"id", set.id}, {"name", set.name}, {"xAxis", set.xAxis}, {"yAxisParameters", parameters}});
    }
    OrderedJson section{{"graphSets", std::move(setsJSON)}};
    // With no default set the key is left out altogether rather than stored as null or empty text.
    if (defaultSetId) section["defaultSetId"] = defaultSetId->toStdString();
    return section;
}

}  // namespace

TelemetrySettingsPages::SectionSaveOutcome TelemetrySettingsPages::saveGraphSetsHierarchical(
    const GraphSetList& sets, const std::optional<QString>& defaultSetId)
{
    // The bounds come from the member, not from an argument, so a caller that changes them must
    // call setGraphAxisOverrides before saving.
    const OrderedJson section = graphConfigJSON(sets, defaultSetId, graphAxisOverrides_);
    const ConfigLevel level = writableLevel(levels_.graphConfigSourceLevel());
    saves_.logSaveTarget(QStringLiteral("saveGraphSetsHierarchical (") + QString::number(sets.size()) +
                             QStringLiteral(" sets)"),
                         level);
    const SectionSaveOutcome outcome = saves_.saveSectionAtLevel(ConfigSection::graphConfig, section, level);
    // The page shows the sets it edited even when the write failed (the
    // error line says so); the next load shows what the file holds.
    setResolvedGraphSets(sets);
    // Later edits start from these resolved values, so an edit whose write failed is still
    // included in the next save unless a load replaces it first.
    setResolvedDefaultGraphSetId(defaultSetId);
    return outcome;
}

// For callers that have no edit line to log and do not need the outcome.
void TelemetrySettingsPages::saveGraphSets(const GraphSetList& sets, const std::optional<QString>& defaultSetId)
{
    saveGraphSetsReporting(sets, defaultSetId);
}

// Saves and then logs success only if the write went through. The edit line follows the count
// line, and an empty one is skipped, so a plain save logs just the count.
TelemetrySettingsPages::SectionSaveOutcome TelemetrySettingsPages::saveGraphSetsReporting(
    const GraphSetList& sets, const std::optional<QString>& defaultSetId, const QString& editLine)
{
    const SectionSaveOutcome outcome = saveGraphSetsHierarchical(sets, defaultSetId);
    switch (outcome) {
    case SectionSaveOutcome::saved:
        consoleLogger_->log(QStringLiteral("Saved ") + QString::number(sets.size()) + QStringLiteral(" graph set(s)"),
                            LogCategory::success);
        if (!editLine.isEmpty()) consoleLogger_->log(editLine, LogCategory::success);
        break;
    case SectionSaveOutcome::failed: break;  // the failed write has logged its error
    }
    return outcome;
}

QString TelemetrySettingsPages::addGraphSet(const QString& name, const QString& xAxis)
{
    GraphSetList sets = resolvedGraphSets_;
    const std::string id = freshGraphId();
    // This must be decided before the new set is appended, while an empty list still shows that it
    // is the first one. The first set becomes the default; otherwise the current default is kept,
    // even if there is none.
    const std::optional<QString> defaultSetId =
        sets.empty() ? std::optional<QString>(QString::fromStdString(id)) : resolvedDefaultGraphSetId_;
    sets.emplace_back(id, name.toStdString(), xAxis.toStdString(), std::vector<YAxisParameter>{});
    const QString line = QStringLiteral("Added graph set '") + name + QStringLiteral("'");
    saveGraphSetsReporting(sets, defaultSetId, line);
    // The id is returned whatever the save outcome, because the page shows the new set in either
    // case.
    return QString::fromStdString(id);
}

void TelemetrySettingsPages::deleteGraphSet(const QString& id)
{
    GraphSetList sets = resolvedGraphSets_;
    const std::string removed = id.toStdString();
    std::erase_if(sets, [&](const GraphSet& set) { return set.id == removed; });
    std::optional<QString> defaultSetId = resolvedDefaultGraphSetId_;
    // Deleting the default hands that role to the first set left: with A, B and C and default A,
    // deleting A makes B the default, while deleting B keeps A. When the last set goes, there is
    // no default. An unset default never equals the id, so it stays unset.
    if (defaultSetId == id) {
        defaultSetId = sets.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(sets.front().id));
    }
    saveGraphSetsReporting(sets, defaultSetId, QStringLiteral("Deleted graph set"));
}

void TelemetrySettingsPages::renameGraphSet(const QString& id, const QString& newName)
{
    GraphSetList sets = resolvedGraphSets_;
    GraphSet* set = graphSetWithId(sets, id);
    // An unknown id ends the edit here, with nothing saved or logged; the other edits that look up
    // a set do the same.
    if (!set) return;
    set->name = newName.toStdString();
    saveGraphSetsReporting(sets, resolvedDefaultGraphSetId_, QStringLiteral("Renamed graph set to '") + newName + QStringLiteral("'"));
}

void TelemetrySettingsPages::updateGraphSetXAxis(const QString& setId, const QString& xAxis)
{
    GraphSetList sets = resolvedGraphSets_;
    GraphSet* set = graphSetWithId(sets, setId);
    if (!set) return;
    set->xAxis = xAxis.toStdString();
    saveGraphSetsReporting(sets, resolvedDefaultGraphSetId_, QStringLiteral("Updated X-axis to '") + xAxis + QStringLiteral("'"));
}

void TelemetrySettingsPages::addYAxisParameter(const QString& setId, const QString& systemName, const QString& colorHex)
{
    GraphSetList sets = resolvedGraphSets_;
    GraphSet* set = graphSetWithId(sets, setId);
    if (!set) return;
    // Every parameter gets its own id, and axis overrides are keyed by it, so the same systemName
    // added twice yields two parameters with separate bounds.
    set->yAxisParameters.emplace_back(freshGraphId(), systemName.toStdString(), colorHex.toStdString(), true, false);
    saveGraphSetsReporting(sets, resolvedDefaultGraphSetId_, QStringLiteral("Added parameter '") + systemName + QStringLiteral("'"));
}

void TelemetrySettingsPages::deleteYAxisParameter(const QString& setId, const QString& parameterId)
{
    GraphSetList sets = resolvedGraphSets_;
    GraphSet* set = graphSetWithId(sets, setId);
    if (!set) return;
    const std::string removed = parameterId.toStdString();
    std::erase_if(set->yAxisParameters, [&](const YAxisParameter& parameter) { return parameter.id == removed; });
    AxisOverrideMap overrides = graphAxisOverrides_;
    // Bounds are held apart from the sets, so removing the parameter from its set does not remove
    // them; this keeps the map from holding an entry for a parameter that is gone.
    overrides.erase(parameterId);
    setGraphAxisOverrides(overrides);
    saveGraphSetsReporting(sets, resolvedDefaultGraphSetId_, QStringLiteral("Deleted parameter"));
}

// Replaces both bounds of one parameter at once, so a caller changing one side must pass the other
// again or lose it. For example, yMin 0 with yMax NaN is stored as yMin 0 and no yMax, while two
// absent or non-finite bounds remove the override.
void TelemetrySettingsPages::updateAxisOverride(const QString& parameterId, std::optional<double> yMin,
                                            std::optional<double> yMax)
{
    yMin = drawableBound(yMin);
    yMax = drawableBound(yMax);
    AxisOverrideMap overrides = graphAxisOverrides_;
    if (!yMin && !yMax) {
        overrides.erase(parameterId);
    } else {
        overrides[parameterId] = AxisOverride{yMin, yMax};
    }
    // Must come before the save, which reads the bounds from this member; the other way round, the
    // file would get the previous ones.
    setGraphAxisOverrides(overrides);
    saveGraphSets(resolvedGraphSets_, resolvedDefaultGraphSetId_);
    // The sets themselves are unchanged here, so the version is raised to mark that the bounds
    // differ. This happens whether or not the write succeeded.
    levels_.setTcfVersion(levels_.tcfVersion() + 1);
}

}  // namespace veltrana::app
