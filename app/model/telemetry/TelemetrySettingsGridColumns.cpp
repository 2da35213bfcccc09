#include "model/telemetry/TelemetrySettingsPages.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

#include <algorithm>
#include <set>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "model/gridrows/GridRows.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/SettingsSectionDecoding.hpp"

namespace veltrana::app {

namespace {

// The grid display of the bundled defaults; none when they are missing,
// unreadable or hold none.
std::optional<UnifiedConfig::GridDisplay> defaultGridDisplay()
{
    const std::optional<std::string> path = ResourceLocator::find("DefaultConfig.json");
    if (!path) return std::nullopt;
    try {
        return UnifiedConfig::decodeText(readFileBytes(*path, kConfigurationFileSizeLimit)).gridDisplay;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void TelemetrySettingsPages::loadHierarchicalGridConfig()
{
    const ResolvedSection grid = levels_.hierarchicalConfig().resolveSection(ConfigSection::gridDisplay);
    const ResolvedSection userNames = levels_.hierarchicalConfig().resolveSection(ConfigSection::userNames);
    // Logged and recorded also when no level holds the section (then "Defaults").
    consoleLogger_->log(QStringLiteral("[Hierarchy] loadGridConfig: resolved from %1").arg(configLevelName(grid.level)),
                        LogCategory::debug);
    levels_.setGridDisplaySourceLevel(grid.level);

    std::optional<UnifiedConfig::GridDisplay> section;
    bool decoded = false;
    if (grid.json) {
        try {
            section = GridDisplayDecodingWrapper::decode(OrderedJson{{"gridDisplay", *grid.json}}).gridDisplay;
            decoded = true;
        } catch (const std::exception&) {
            // Falls back to the bundled default below.
        }
    }
    if (!decoded) section = defaultGridDisplay();
    refreshGridDisplayColumns(section, textUserNames(userNames.json));
}

void TelemetrySettingsPages::refreshGridDisplayColumns()
{
    std::optional<UnifiedConfig::GridDisplay> section = configManager_->getGridDisplayConfig();
    if (!section) section = defaultGridDisplay();
    refreshGridDisplayColumns(section, resolvedUserNames_);
}

void TelemetrySettingsPages::refreshGridDisplayColumns(const std::optional<UnifiedConfig::GridDisplay>& gridConfig,
                                                   const UserNameMap& userNames)
{
    const auto systemName = configManager_->internalNameToSystemNameLookup();
    GridColumnList columns = buildGridColumns(gridConfig, userNames, [&systemName](const QString& internalName) {
        std::optional<std::string> name = systemName(internalName.toStdString());
        return name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt;
    });
    // A log shows the columns it has values for, as enabled ones (so the
    // grid, its CSV and the settings page all show the same list), and the
    // pilot's choice is applied over them: one made on another log never
    // takes away a column this one has values for.
    logGridColumnsWithValues_.clear();
    if (log_.parser() && !log_.sessionDataIndex().empty()) {
        // Every catalogue column is among `columns`, under the same id, so
        // the ids the index's worker found are the ones sampling them gives.
        logGridColumnsWithValues_ = log_.gridColumnIdsWithValues()
                                        ? *log_.gridColumnIdsWithValues()
                                        : gridColumnIdsWithValues(gridColumnsInCatalogueOrder(columns), *log_.parser(),
                                                                  log_.sessionDataIndex(),
                                                                  ParameterRegistryManager::applicationShared());
    }
    gridChoiceAsLoaded_ = gridColumnChoiceOf(gridConfig);
    columns = applyGridColumnChoice(columns, gridChoiceAsLoaded_, logGridColumnsWithValues_);
    gridColumnsAsLoaded_ = columns;
    gridLevelAsLoaded_ = levels_.gridDisplaySourceLevel();
    setGridDisplayColumns(columns);
}

bool TelemetrySettingsPages::gridColumnsChosen() const
{
    if (levels_.gridDisplaySourceLevel() != ConfigLevel::defaultConfig) return true;
    auto enabledIds = [](const GridColumnList& columns) {
        std::vector<QString> ids;
        for (const GridColumnSpec& column : columns)
            if (column.enabled) ids.push_back(column.id);
        return ids;
    };
    return enabledIds(gridDisplayColumns_) != enabledIds(gridColumnsAsLoaded_);
}

GridColumnChoice TelemetrySettingsPages::gridColumnChoice() const
{
    return gridColumnChoiceAfterEdits(gridChoiceAsLoaded_, gridColumnsAsLoaded_, gridDisplayColumns_,
                                      logGridColumnsWithValues_);
}

GridColumnList::size_type TelemetrySettingsPages::enabledGridColumnCount() const
{
    // Enabled columns always come first.
    return static_cast<GridColumnList::size_type>(
        std::find_if(gridDisplayColumns_.begin(), gridDisplayColumns_.end(),
                     [](const GridColumnSpec& column) { return !column.enabled; }) -
        gridDisplayColumns_.begin());
}

void TelemetrySettingsPages::setGridColumnEnabled(const QString& id, bool enabled)
{
    auto found = std::find_if(gridDisplayColumns_.begin(), gridDisplayColumns_.end(),
                              [&id](const GridColumnSpec& column) { return column.id == id; });
    if (found == gridDisplayColumns_.end() || found->enabled == enabled) return;

    GridColumnSpec column = *found;
    column.enabled = enabled;
    GridColumnList columns = gridDisplayColumns_;
    columns.erase(columns.begin() + (found - gridDisplayColumns_.begin()));
    // The removal and the insertion are two changes, each seen by the pages.
    setGridDisplayColumns(columns);

    auto firstDisabled = std::find_if(columns.begin(), columns.end(), [](const GridColumnSpec& c) { return !c.enabled; });
    if (enabled) {
        // Becomes the last shown column.
        columns.insert(firstDisabled, column);
    } else {
        // Keeps the disabled block sorted.
        auto after = std::find_if(firstDisabled, columns.end(),
                                  [&column](const GridColumnSpec& c) { return gridColumnSortsBefore(column, c); });
        columns.insert(after, column);
    }
    setGridDisplayColumns(columns);
}

void TelemetrySettingsPages::setGridColumnDisplayName(const QString& id, const QString& displayName)
{
    GridColumnList columns = gridDisplayColumns_;
    auto found = std::find_if(columns.begin(), columns.end(), [&id](const GridColumnSpec& c) { return c.id == id; });
    if (found == columns.end()) return;
    found->displayName = displayName;
    setGridDisplayColumns(columns);
}

void TelemetrySettingsPages::moveGridColumn(const std::vector<int>& fromEnabled, int toEnabled)
{
    const auto count = static_cast<int>(enabledGridColumnCount());
    if (count == 0) return;
    const std::set<int> moving(fromEnabled.begin(), fromEnabled.end());

    // Those moved keep their order and land before the column that stood at
    // `toEnabled`; the others keep theirs around them.
    GridColumnList before;
    GridColumnList moved;
    GridColumnList after;
    for (int offset = 0; offset < count; ++offset) {
        const GridColumnSpec& column = gridDisplayColumns_[static_cast<std::size_t>(offset)];
        if (moving.count(offset)) {
            moved.push_back(column);
        } else if (offset < toEnabled) {
            before.push_back(column);
        } else {
            after.push_back(column);
        }
    }
    GridColumnList reordered = before;
    reordered.insert(reordered.end(), moved.begin(), moved.end());
    reordered.insert(reordered.end(), after.begin(), after.end());

    // Written back one position after another, as a list edit in place does.
    for (int offset = 0; offset < count; ++offset) {
        GridColumnList columns = gridDisplayColumns_;
        columns[static_cast<std::size_t>(offset)] = reordered[static_cast<std::size_t>(offset)];
        setGridDisplayColumns(columns);
    }
}

OrderedJson TelemetrySettingsPages::buildGridDisplayJSON() const { return gridDisplayJSON(gridColumnChoice()); }

OrderedJson TelemetrySettingsPages::buildUserNamesJSON() const { return userNamesJSON(gridDisplayColumns_); }

}  // namespace veltrana::app
