// The pages' settings as the levels resolve them, and the saves of the grid
// and map settings pages at the level each section came from.
#include "model/telemetry/TelemetrySettingsPages.hpp"

#include "model/logging/ConsoleLogger.hpp"
#include "model/support/JsonReads.hpp"
#include "model/telemetry/SettingsSectionDecoding.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

namespace veltrana::app {
namespace {

// The field's old text aggregation where the old grid section had one for
// this sensor; later matching columns win.
void keepOldAggregations(OrderedJson& grid, const OrderedJson* oldSection)
{
    auto columns = grid.find("columns");
    if (columns == grid.end() || !columns->is_array()) return;
    for (const OrderedJson& group : *columns) {
        if (!group.is_object()) return;  // only a list of objects is merged
    }
    if (!oldSection) return;
    auto oldColumns = oldSection->find("columns");
    if (oldColumns == oldSection->end() || !oldColumns->is_array()) return;
    for (OrderedJson& group : *columns) {
        auto sensorMember = group.find("sensor");
        const std::string sensor =
            sensorMember != group.end() && sensorMember->is_string() ? sensorMember->get<std::string>() : std::string();
        auto fields = group.find("fields");
        if (fields == group.end() || !fields->is_object()) continue;
        for (const OrderedJson& oldColumn : *oldColumns) {
            if (!oldColumn.is_object()) continue;
            auto oldSensor = oldColumn.find("sensor");
            if (oldSensor == oldColumn.end() || !oldSensor->is_string() || oldSensor->get<std::string>() != sensor) {
                continue;
            }
            auto oldFields = oldColumn.find("fields");
            if (oldFields == oldColumn.end() || !oldFields->is_object()) continue;
            for (auto field = fields->begin(); field != fields->end(); ++field) {
                auto oldValue = oldFields->find(field.key());
                if (oldValue != oldFields->end() && oldValue->is_string()) field.value() = *oldValue;
            }
        }
    }
}

}  // namespace

TelemetrySettingsPages::TelemetrySettingsPages(TelemetrySettingsLevels& levels, TelemetrySettingsSaves& saves,
                                               const TelemetryLog& log,
                                               const std::shared_ptr<ConsoleLogger>& consoleLogger,
                                               const std::shared_ptr<ConfigurationManager>& configManager)
    : levels_(levels), saves_(saves), log_(log), consoleLogger_(consoleLogger), configManager_(configManager)
{
    // What the grid and the graph read from the per-log file itself follows
    // it at once, before the load is reported.
    connect(&levels_, &TelemetrySettingsLevels::perLogFileLoaded, this, [this] {
        refreshGridDisplayColumns();
        loadGraphAxisOverrides();
    });
}

void TelemetrySettingsPages::loadHierarchicalGraphConfig()
{
    const std::optional<OrderedJson> userNames = usableSection(levels_.hierarchicalConfig().resolveSection(ConfigSection::userNames));
    setResolvedUserNames(textUserNames(userNames));

    const ResolvedSection graph = levels_.hierarchicalConfig().resolveSection(ConfigSection::graphConfig);
    const std::optional<OrderedJson> section = usableSection(graph);
    if (!section) {
        consoleLogger_->log(QStringLiteral("[Hierarchy] loadGraphConfig: no resolved data"), LogCategory::debug);
        setResolvedGraphSets({});
        setResolvedDefaultGraphSetId(std::nullopt);
        return;
    }
    consoleLogger_->log(resolvedFromLine("loadGraphConfig", graph.level), LogCategory::debug);
    levels_.setGraphConfigSourceLevel(graph.level);

    std::optional<UnifiedConfig::GraphConfig> decoded;
    try {
        decoded = GraphConfigDecodingWrapper::decode(OrderedJson{{"graphConfig", *section}}).graphConfig;
    } catch (const std::exception&) {
        // A section that does not decode gives no sets; its overrides are still read below.
    }
    if (decoded) {
        setResolvedGraphSets(decoded->graphSets);
        setResolvedDefaultGraphSetId(decoded->defaultSetId ? std::optional<QString>(QString::fromStdString(*decoded->defaultSetId))
                                                           : std::nullopt);
    } else {
        setResolvedGraphSets({});
        setResolvedDefaultGraphSetId(std::nullopt);
    }
    loadGraphAxisOverrides(*section);
}

void TelemetrySettingsPages::loadHierarchicalMapSettings()
{
    const ResolvedSection map = levels_.hierarchicalConfig().resolveSection(ConfigSection::mapSettings);
    const std::optional<OrderedJson> section = usableSection(map);
    if (!section) {
        consoleLogger_->log(QStringLiteral("[Hierarchy] loadMapSettings: no resolved data"), LogCategory::debug);
        mapSettingsAsLoaded_ = buildMapSettingsJSON();
        mapLevelAsLoaded_ = levels_.mapSettingsSourceLevel();
        return;
    }
    consoleLogger_->log(resolvedFromLine("loadMapSettings", map.level), LogCategory::debug);
    levels_.setMapSettingsSourceLevel(map.level);

    if (auto text = json_reads::stringMember(*section, "pointDensity")) {
        if (auto density = mapPointDensityFromText(*text)) setMapPointDensity(*density);
    }
    if (auto text = json_reads::stringMember(*section, "altitudePalette")) {
        if (auto palette = altitudeColorPaletteFromText(*text)) setMapAltitudePalette(*palette);
    }
    if (auto hue = json_reads::numberMember(*section, "customLowHue")) setMapAltitudeCustomLowHue(*hue);
    if (auto hue = json_reads::numberMember(*section, "customHighHue")) setMapAltitudeCustomHighHue(*hue);
    mapSettingsAsLoaded_ = buildMapSettingsJSON();
    mapLevelAsLoaded_ = levels_.mapSettingsSourceLevel();
}

OrderedJson TelemetrySettingsPages::buildMapSettingsJSON() const
{
    return OrderedJson{{"pointDensity", mapPointDensityText(mapPointDensity_).toStdString()},
                       {"altitudePalette", altitudeColorPaletteText(mapAltitudePalette_).toStdString()},
                       {"customLowHue", mapAltitudeCustomLowHue_},
                       {"customHighHue", mapAltitudeCustomHighHue_}};
}

void TelemetrySettingsPages::saveMapSettings()
{
    // Leaving the page without an edit writes nothing, also where no level
    // holds the section yet.
    const OrderedJson section = buildMapSettingsJSON();
    if (mapSettingsAsLoaded_ && section == *mapSettingsAsLoaded_ && levels_.mapSettingsSourceLevel() == mapLevelAsLoaded_) return;
    const ConfigLevel level = writableLevel(levels_.mapSettingsSourceLevel());
    saves_.logSaveTarget(QStringLiteral("saveMapSettings"), level);
    // Reloading after a failed write would replace the user's edit by what
    // the files still hold.
    if (saves_.saveSectionAtLevel(ConfigSection::mapSettings, section, level) != SectionSaveOutcome::saved) return;
    mapSettingsAsLoaded_ = section;
    mapLevelAsLoaded_ = levels_.mapSettingsSourceLevel();
    if (level != ConfigLevel::tcf) loadHierarchicalMapSettings();
}

void TelemetrySettingsPages::saveGridSettings()
{
    // Leaving the page without an edit writes nothing.
    if (gridDisplayColumns_.empty()) return;
    if (gridDisplayColumns_ == gridColumnsAsLoaded_ && levels_.gridDisplaySourceLevel() == gridLevelAsLoaded_) return;
    if (!gridColumnsChosen()) {
        // No column chosen over the defaults: nothing to store but the
        // names, for the columns the user may choose later.
        saves_.logSaveTarget(QStringLiteral("saveGridDisplay: no column chosen; names"), ConfigLevel::ucf);
        if (saves_.saveSectionAtLevel(ConfigSection::userNames, buildUserNamesJSON(), ConfigLevel::ucf) ==
            SectionSaveOutcome::saved) {
            gridColumnsAsLoaded_ = gridDisplayColumns_;
            gridLevelAsLoaded_ = levels_.gridDisplaySourceLevel();
        }
        return;
    }
    saveGridDisplay(writableLevel(levels_.gridDisplaySourceLevel()));
}

void TelemetrySettingsPages::saveGridDisplay(ConfigLevel level)
{
    level = writableLevel(level);
    const GridColumnChoice choice = gridColumnChoice();
    const OrderedJson grid = gridDisplayJSON(choice);
    const OrderedJson names = buildUserNamesJSON();
    saves_.logSaveTarget(QStringLiteral("saveGridDisplay"), level);
    if (level == ConfigLevel::tcf) {
        const bool saved = saveTCFGridDisplayDirect(grid, names);
        saves_.noteSaveOutcome(level, saved);
        if (saved) {
            gridColumnsAsLoaded_ = gridDisplayColumns_;
            gridChoiceAsLoaded_ = choice;
            gridLevelAsLoaded_ = level;
        }
    } else {
        // Both halves are attempted; each failure logs its error.
        const bool saved = saves_.saveSectionAtLevel(ConfigSection::gridDisplay, grid, level) == SectionSaveOutcome::saved;
        const bool namesSaved = saves_.saveSectionAtLevel(ConfigSection::userNames, names, level) == SectionSaveOutcome::saved;
        if (saved && namesSaved) loadHierarchicalGridConfig();
        else saves_.noteSaveOutcome(level, false);
    }
    levels_.setGridDisplaySourceLevel(level);
}

bool TelemetrySettingsPages::saveTCFGridDisplayDirect(const OrderedJson& gridJSON, const OrderedJson& userNamesJSON)
{
    // Unlike the other sections, a failure here is reported: the grid
    // settings page is left believing its columns were kept.
    return saves_.editTCFForSave(QStringLiteral("gridDisplay"), [&](OrderedJson& root) {
        const OrderedJson* oldSection = nullptr;
        if (auto old = root.find("gridDisplay"); old != root.end() && old->is_object()) {
            oldSection = &*old;
        } else if (auto summary = root.find("csvSummary"); summary != root.end() && summary->is_object()) {
            oldSection = &*summary;
        }
        OrderedJson grid = gridJSON;
        keepOldAggregations(grid, oldSection);

        auto oldNames = root.find("userNames");
        OrderedJson names = oldNames != root.end() && oldNames->is_object() ? *oldNames : OrderedJson::object();
        // The names are the user's own from now on: a marker kept from the
        // file's creation would have them passed over at the next load.
        names.erase("_inherit");
        for (auto name = userNamesJSON.begin(); name != userNamesJSON.end(); ++name) names[name.key()] = name.value();

        root["gridDisplay"] = std::move(grid);
        root["userNames"] = std::move(names);
        root.erase("columnNames");
    });
}

}  // namespace veltrana::app
