/*
 * Hands each edit of the graph sets to the page settings and then rebuilds its own rows from them,
 * so references into the rows do not survive an edit. Which sets are open and which one is being
 * renamed is kept by id beside the rows and outlasts the reload. Colour changes take a slower
 * path: one row waits in a single slot until a timer, a change to another row or the destructor
 * flushes it into the normal parameter update. The choices offered for the axes come from the
 * configuration's mapping, and those for parameters are also limited to names with data in the
 * cached session summaries.
 */
#include "model/graph/GraphSetEditor.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <locale.h>
#include <stdlib.h>
#include <cmath>
#include <cstdlib>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/support/SummaryFormatting.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

QString graphPaletteColor(std::size_t parametersBefore)
{
    // Wraps around: 0 and 6 both give the first colour, 7 the second.
    return QString::fromLatin1(kGraphParameterPalette[parametersBefore % kGraphParameterPalette.size()]);
}

QString graphParameterBadge(std::size_t count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" parameter") : QStringLiteral(" parameters"));
}

QString graphColorHex(const RgbaComponents& color)
{
    // Channels are scaled from 0-255 to fractions, so 51 is passed as 0.2.
    return hexFromComponents(color.red / 255.0, color.green / 255.0, color.blue / 255.0);
}

std::optional<double> parseGraphAxisBound(const QString& text)
{
    const std::string bytes = text.toStdString();
    // strtod_l skips leading blanks by itself, so " 5" has to be refused here. Empty text must go
    // too: nothing would be read, the end test below would hold, and the result would be 0.
    if (bytes.empty() || std::isspace(static_cast<unsigned char>(bytes.front())) ||
        std::isspace(static_cast<unsigned char>(bytes.back())))
        return std::nullopt;
    // The user's locale may use a decimal comma: read in the C locale always.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double value = strtod_l(bytes.c_str(), &end, cLocale);
    // The number must use up the whole text: "12abc" stops at the "a" and "1,5" at the comma, and
    // both are refused.
    if (end != bytes.c_str() + bytes.size()) return std::nullopt;
    // Catches "inf" and "nan" as well as overflow: "1e999" is read as infinity.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

QString graphAxisBoundText(std::optional<double> value)
{
    if (!value) return {};
    // The shortest text that reads back as the value, whole numbers with ".0".
    char buffer[64];
    // The shortest form may have an exponent: 100000 is written "1e+05", which parseGraphAxisBound
    // reads back as the same number.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, *value);
    // to_chars writes no terminating zero, so the length must come from its end pointer.
    QString text = QString::fromLatin1(buffer, static_cast<int>(written.ptr - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(*value))
        text += QStringLiteral(".0");
    return text;
}

// Loads nothing: graphSets() stays empty until loadGraphSets is called. The view model is held by
// reference and must outlive the editor, whose destructor may still save through it.
GraphSetEditor::GraphSetEditor(TelemetryViewModel& viewModel, QObject* parent) : QObject(parent), viewModel_(viewModel)
{
    colorSaveTimer_.setSingleShot(true);
    colorSaveTimer_.setInterval(250);
    connect(&colorSaveTimer_, &QTimer::timeout, this, &GraphSetEditor::flushPendingColorSave);
}

GraphSetEditor::~GraphSetEditor()
{
    // A colour still waiting is the user's last choice: keep it.
    flushPendingColorSave();
}

// Replaces every row with what the settings now resolve to, then signals.
void GraphSetEditor::loadGraphSets()
{
    graphSets_.clear();
    const AxisOverrideMap& overrides = viewModel_.pageSettings().graphAxisOverrides();
    for (const auto& set : viewModel_.pageSettings().resolvedGraphSets()) {
        GraphEditorSetRow row{QString::fromStdString(set.id), QString::fromStdString(set.name),
                              QString::fromStdString(set.xAxis), {}};
        for (const auto& parameter : set.yAxisParameters) {
            GraphEditorParameterRow p;
            p.id = QString::fromStdString(parameter.id);
            p.systemName = QString::fromStdString(parameter.systemName);
            // The argument of value_or is evaluated even when the stored colour is readable, so
            // the fallback constant must itself always parse.
            p.color = rgbaFromHex(QString::fromStdString(parameter.colorHex))
                          .value_or(*rgbaFromHex(QString::fromLatin1(kGraphFallbackColorHex)));
            p.enabled = parameter.enabled;
            p.scaleSync = parameter.scaleSync;
            // Axis limits are stored apart from the sets, keyed by parameter id; a parameter
            // without an entry keeps both limits empty.
            auto found = overrides.find(p.id);
            if (found != overrides.end()) {
                p.yMinOverride = found->second.yMin;
                p.yMaxOverride = found->second.yMax;
            }
            row.parameters.push_back(std::move(p));
        }
        graphSets_.push_back(std::move(row));
    }
    emit graphSetsChanged();
}

void GraphSetEditor::toggleExpanded(const QString& setId)
{
    // erase returns how many ids it removed; zero means the set was closed, so it is opened.
    if (!expandedSetIds_.erase(setId)) expandedSetIds_.insert(setId);
    emit graphSetsChanged();
}

void GraphSetEditor::startRenaming(const QString& setId)
{
    // Only one set is renamed at a time; starting on another replaces the first.
    editingSetId_ = setId;
    emit editingChanged();
}

void GraphSetEditor::finishRenaming(const QString& setId, const QString& name)
{
    if (!name.isEmpty()) {
        viewModel_.pageSettings().renameGraphSet(setId, name);
        // Reloaded before the rename ends, so listeners to editingChanged already find the new
        // name in the rows.
        loadGraphSets();
    }
    editingSetId_.reset();
    emit editingChanged();
}

void GraphSetEditor::addNewGraphSet()
{
    const QString id = viewModel_.pageSettings().addGraphSet(QStringLiteral("New Graph Set"), QStringLiteral("timestamp_time"));
    // Marked open before the reload, so the signal sent by loadGraphSets already finds the new set
    // expanded.
    if (!id.isEmpty()) expandedSetIds_.insert(id);
    loadGraphSets();
}

void GraphSetEditor::deleteGraphSet(const QString& setId)
{
    // A colour still waiting for this set does no harm later: updateParameter no longer finds the
    // set and saves nothing.
    viewModel_.pageSettings().deleteGraphSet(setId);
    expandedSetIds_.erase(setId);
    loadGraphSets();
}

void GraphSetEditor::updateXAxis(const QString& setId, const QString& xAxis)
{
    viewModel_.pageSettings().updateGraphSetXAxis(setId, xAxis);
    loadGraphSets();
}

void GraphSetEditor::addYAxisParameter(const QString& setId)
{
    auto set = std::find_if(graphSets_.begin(), graphSets_.end(), [&](const auto& row) { return row.id == setId; });
    if (set == graphSets_.end()) return;
    // The empty system name means none is chosen yet. The colour follows from the number of rows
    // shown: with two present, the new one takes the third palette entry.
    viewModel_.pageSettings().addYAxisParameter(setId, QString(), graphPaletteColor(set->parameters.size()));
    loadGraphSets();
}

void GraphSetEditor::deleteYAxisParameter(const QString& setId, const QString& parameterId)
{
    viewModel_.pageSettings().deleteYAxisParameter(setId, parameterId);
    loadGraphSets();
}

void GraphSetEditor::updateParameter(const QString& setId, const GraphEditorParameterRow& row)
{
    // Matched by parameter id alone; a colour waiting for another row is left to its timer.
    if (pendingColor_ && pendingColor_->second.id == row.id) {
        // A later change of the same row carries the newest colour already.
        pendingColor_.reset();
        colorSaveTimer_.stop();
    }
    // The edit is made on a fresh copy from the settings, not on the display rows, because the
    // whole list is written back and must hold the current state of the other sets.
    TelemetrySettingsPages::GraphSetList sets = viewModel_.pageSettings().resolvedGraphSets();
    const std::string wantedSet = setId.toStdString();
    const std::string wantedParameter = row.id.toStdString();
    auto set = std::find_if(sets.begin(), sets.end(), [&](const auto& s) { return s.id == wantedSet; });
    // The row is out of date, so the reload removes it from the display.
    if (set == sets.end()) return loadGraphSets();
    auto parameter = std::find_if(set->yAxisParameters.begin(), set->yAxisParameters.end(),
                                  [&](const auto& p) { return p.id == wantedParameter; });
    if (parameter == set->yAxisParameters.end()) return loadGraphSets();
    parameter->systemName = row.systemName.toStdString();
    parameter->colorHex = graphColorHex(row.color).toStdString();
    parameter->enabled = row.enabled;
    parameter->scaleSync = row.scaleSync;
    // The default set's id is saved together with the list, so the present one is passed along
    // unchanged.
    viewModel_.pageSettings().saveGraphSets(sets, viewModel_.pageSettings().resolvedDefaultGraphSetId());
    loadGraphSets();
}

void GraphSetEditor::updateParameterColorSoon(const QString& setId, const GraphEditorParameterRow& row)
{
    // There is one slot only: without this flush, a colour waiting for another row would be
    // overwritten and lost.
    if (pendingColor_ && pendingColor_->second.id != row.id) flushPendingColorSave();
    pendingColor_ = std::make_pair(setId, row);
    // Starting a running timer begins its 250 ms again, which is what holds the save back during a
    // drag.
    colorSaveTimer_.start();
}

void GraphSetEditor::flushPendingColorSave()
{
    colorSaveTimer_.stop();
    if (!pendingColor_) return;
    // The pair is moved out and the slot emptied before the update. updateParameter takes the row
    // by reference and clears the slot when the ids match, so passing the slot's own row would
    // leave it reading a destroyed object.
    auto [setId, row] = std::move(*pendingColor_);
    pendingColor_.reset();
    updateParameter(setId, row);
}

bool GraphSetEditor::commitOverrides(const QString& parameterId, const QString& minText, const QString& maxText)
{
    // Text that is no number gives no bound, just like an empty field: "abc" and "50" store no
    // minimum and a maximum of 50.
    const std::optional<double> yMin = parseGraphAxisBound(minText);
    const std::optional<double> yMax = parseGraphAxisBound(maxText);
    // Tested only when both bounds are present; equal ones, such as 5 and 5, are refused too.
    if (yMin && yMax && !(*yMax > *yMin)) return false;
    viewModel_.pageSettings().updateAxisOverride(parameterId, yMin, yMax);
    loadGraphSets();
    return true;
}

std::vector<QString> GraphSetEditor::availableXAxisOptions() const
{
    // These two are offered even without a configuration. The set drops options that several
    // parameters name.
    std::set<QString> options{QStringLiteral("timestamp_time"), QStringLiteral("gps_distance")};
    if (const auto& manager = viewModel_.configManager())
        for (const auto& [name, info] : manager->getUniversalMappingWithMetadata())
            if (info.xAxisOptions)
                for (const std::string& option : *info.xAxisOptions) options.insert(QString::fromStdString(option));
    // std::set<QString> orders by UTF-16 code units: plain character-code order.
    return {options.begin(), options.end()};
}

std::set<QString> GraphSetEditor::systemNamesWithData() const
{
    std::set<QString> names;
    // Looks through all cached sessions, not just the selected one: a single update in one of them
    // is enough.
    for (const auto& [session, summary] : viewModel_.log().cachedSessionSummaries())
        for (const auto& sensor : summary.sensors)
            for (const auto& parameter : sensor.parameters)
                if (parameter.updateCount > 0) names.insert(parameter.systemName);
    return names;
}

std::vector<GraphParameterGroup> GraphSetEditor::groupedParameters(const QString& xAxis) const
{
    std::vector<GraphParameterGroup> groups;
    const auto& manager = viewModel_.configManager();
    if (!manager) return groups;
    const std::set<QString> withData = systemNamesWithData();
    const std::string wantedAxis = xAxis.toStdString();
    for (const auto& [name, info] : manager->getUniversalMappingWithMetadata()) {
        // A missing graphable flag counts as no, and a parameter without a list of X axes fits
        // none.
        if (!info.graphable.value_or(false) || !info.xAxisOptions) continue;
        if (std::find(info.xAxisOptions->begin(), info.xAxisOptions->end(), wantedAxis) == info.xAxisOptions->end())
            continue;
        const QString systemName = QString::fromStdString(name);
        if (!withData.count(systemName)) continue;
        const QString category = QString::fromStdString(info.category);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.category == category; });
        // The iterator is taken from insert because growing the vector may invalidate the one
        // found before.
        if (group == groups.end()) group = groups.insert(groups.end(), GraphParameterGroup{category, {}});
        // The name shown here is the formatted system name; names given by the user come in
        // through displayName only.
        group->parameters.push_back({systemName, formatSystemName(systemName)});
    }
    // Sorting waits until all groups are filled. Names compare by character code, so capitals come
    // before small letters.
    for (auto& group : groups)
        std::stable_sort(group.parameters.begin(), group.parameters.end(),
                         [](const auto& a, const auto& b) { return a.displayName < b.displayName; });
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.category < b.category; });
    return groups;
}

QString GraphSetEditor::displayName(const QString& systemName) const
{
    if (systemName.isEmpty()) return {};
    const auto& names = viewModel_.pageSettings().resolvedUserNames();
    auto found = names.find(systemName);
    // A name set by the user wins over the formatted one.
    if (found != names.end()) return found->second;
    return formatSystemName(systemName);
}

}  // namespace veltrana::app
