// Saving the grid, map and output settings at their levels, and writing the
// resolved flight detection and model parameters into the per-log file for
// the detector.
#include <QFile>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "model/session/SessionModels.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/LocalPath.hpp"
#include "model/telemetry/PerLogFileProblem.hpp"
#include "model/telemetry/TelemetrySettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

const QString kSaveArrow = QStringLiteral(" \u2192 ");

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

void TelemetrySettings::saveGridSettings()
{
    // Leaving the page without an edit writes nothing.
    if (gridDisplayColumns_.empty()) return;
    if (gridDisplayColumns_ == gridColumnsAsLoaded_ && gridDisplaySourceLevel_ == gridLevelAsLoaded_) return;
    if (!gridColumnsChosen()) {
        // No column chosen over the defaults: storing the open log's own
        // columns would impose them on every other log (and an empty choice
        // would leave the time alone). Only the names are kept, for the
        // columns the user may choose later.
        consoleLogger_->log(QStringLiteral("[Hierarchy] saveGridDisplay: no column chosen; names") + kSaveArrow +
                                configLevelName(ConfigLevel::ucf),
                            LogCategory::debug);
        if (saveSectionAtLevel(ConfigSection::userNames, buildUserNamesJSON(), ConfigLevel::ucf) ==
            SectionSaveOutcome::saved) {
            gridColumnsAsLoaded_ = gridDisplayColumns_;
            gridLevelAsLoaded_ = gridDisplaySourceLevel_;
        }
        return;
    }
    saveGridDisplay(writableLevel(gridDisplaySourceLevel_));
}

void TelemetrySettings::saveGridDisplay(ConfigLevel level)
{
    level = writableLevel(level);
    const OrderedJson grid = buildGridDisplayJSON();
    const OrderedJson names = buildUserNamesJSON();
    consoleLogger_->log(QStringLiteral("[Hierarchy] saveGridDisplay") + kSaveArrow + configLevelName(level),
                        LogCategory::debug);
    if (level == ConfigLevel::tcf) {
        const bool saved = saveTCFGridDisplayDirect(grid, names);
        noteSaveOutcome(level, saved);
        if (saved) {
            gridColumnsAsLoaded_ = gridDisplayColumns_;
            gridLevelAsLoaded_ = level;
        }
    } else {
        // Both halves are attempted; each failure logs its error.
        const bool saved = saveSectionAtLevel(ConfigSection::gridDisplay, grid, level) == SectionSaveOutcome::saved;
        const bool namesSaved = saveSectionAtLevel(ConfigSection::userNames, names, level) == SectionSaveOutcome::saved;
        if (saved && namesSaved) loadHierarchicalGridConfig();
        else noteSaveOutcome(level, false);
    }
    setGridDisplaySourceLevel(level);
}

bool TelemetrySettings::saveTCFGridDisplayDirect(const OrderedJson& gridJSON, const OrderedJson& userNamesJSON)
{
    // Unlike the other sections, a failure here is reported: the grid
    // settings page is left believing its columns were kept.
    return editTCFForSave(QStringLiteral("gridDisplay"), [&](OrderedJson& root) {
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

void TelemetrySettings::saveMapSettings()
{
    // Leaving the page without an edit writes nothing, also where no level
    // holds the section yet.
    const OrderedJson section = buildMapSettingsJSON();
    if (mapSettingsAsLoaded_ && section == *mapSettingsAsLoaded_ && mapSettingsSourceLevel_ == mapLevelAsLoaded_) return;
    const ConfigLevel level = writableLevel(mapSettingsSourceLevel_);
    consoleLogger_->log(QStringLiteral("[Hierarchy] saveMapSettings") + kSaveArrow + configLevelName(level),
                        LogCategory::debug);
    // Reloading after a failed write would replace the user's edit by what
    // the files still hold.
    if (saveSectionAtLevel(ConfigSection::mapSettings, section, level) != SectionSaveOutcome::saved) return;
    mapSettingsAsLoaded_ = section;
    mapLevelAsLoaded_ = mapSettingsSourceLevel_;
    if (level != ConfigLevel::tcf) loadHierarchicalMapSettings();
}

std::optional<OrderedJson> TelemetrySettings::buildOutputSettingsJSON() const
{
    if (!resolvedOutputSettings_) return std::nullopt;
    OrderedJson messageTypes = OrderedJson::object();
    for (const auto& [name, config] : resolvedOutputSettings_->messageTypes) {
        messageTypes[name.toStdString()] = OrderedJson{{"enabled", config.enabled},
                                                       {"destination", config.destination.toStdString()}};
    }
    OrderedJson section{{"messageTypes", std::move(messageTypes)},
                        {"format", resolvedOutputSettings_->format.toStdString()}};
    if (resolvedOutputSettings_->logFile) section["logFile"] = resolvedOutputSettings_->logFile->toStdString();
    return section;
}

void TelemetrySettings::saveOutputSettings()
{
    const ConfigLevel level = writableLevel(outputSettingsSourceLevel_);
    const std::optional<OrderedJson> section = buildOutputSettingsJSON();
    if (!section) {
        consoleLogger_->log(QStringLiteral("[Hierarchy] saveOutputSettings: no JSON to save"), LogCategory::warning);
        return;
    }
    consoleLogger_->log(QStringLiteral("[Hierarchy] saveOutputSettings") + kSaveArrow + configLevelName(level),
                        LogCategory::debug);
    if (saveSectionAtLevel(ConfigSection::outputSettings, *section, level) == SectionSaveOutcome::saved &&
        level != ConfigLevel::tcf)
        loadHierarchicalOutputSettings();
}

void TelemetrySettings::syncFlightDetectionToConfigManager(std::function<void()> then)
{
    const ConfigLevel flightLevel = flightDetectionSourceLevel_;
    const ConfigLevel modelLevel = modelParametersSourceLevel_;
    // Both sections in one write, which waits for the disk on a worker.
    QStringList keys;
    std::optional<OrderedJson> flightDetection;
    if (flightLevel != ConfigLevel::tcf && resolvedFlightDetection_) {
        flightDetection = flightDetectionJSON(*resolvedFlightDetection_);
        keys << QStringLiteral("flightDetection");
    }
    std::optional<OrderedJson> defaultModel;
    if (modelLevel != ConfigLevel::tcf) {
        defaultModel = defaultModelJSON(resolvedModelParameters_);
        keys << QStringLiteral("modelParameters");
    }
    if (!tcfFileURL_) {
        then();
        return;
    }
    // A log flying several models gives each session its own model's
    // settings (sessionRatingInputs): written here, the shown model's would
    // become the file's own, and so every model's from then on.
    if ((flightLevel == ConfigLevel::tcf && modelLevel == ConfigLevel::tcf) || sessionsFlySeveralModels(model_.log().sessions())) {
        // Nothing to write, but the run still waits for the edits being
        // written: the detector reads the file.
        perLogFileWrites_->edit(
            localPath(*tcfFileURL_), [](JsonFileContent&) { return std::optional<std::string>(); },
            [then = std::move(then)](const JsonFileEditResult&) { then(); });
        return;
    }
    auto decision = std::make_shared<TCFSaveDecision>();
    const auto change = [flightDetection, defaultModel](OrderedJson& root) {
        if (flightDetection) root["flightDetection"] = *flightDetection;
        if (defaultModel) {
            // Only the default model is replaced: the per-model entries the
            // file holds beside it stay.
            auto old = root.find("modelParameters");
            root["modelParameters"] = modelParametersWithDefaultModel(old != root.end() ? &*old : nullptr, *defaultModel);
        }
    };
    const bool canSave = model_.log().workingDirectory().has_value() && !keys.isEmpty();
    perLogFileWrites_->edit(
        localPath(*tcfFileURL_),
        [decision, change, canSave](JsonFileContent& content) -> std::optional<std::string> {
            if (!canSave) return std::nullopt;
            return decideTCFSave(content, change, *decision);
        },
        [this, keys, decision, canSave, then = std::move(then)](const JsonFileEditResult& result) {
            if (canSave) reportTCFSave(keys, *decision, result);
            reloadConfigManagerFromTCF();
            then();
        });
}

}  // namespace veltrana::app
