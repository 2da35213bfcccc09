// Writing settings back: straight into the per-log file, or through the
// level manager into the model or user file; keeping the per-log file in
// step with what the engine's configuration manager reads.
#include <QFile>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/PerLogFileProblem.hpp"
#include "model/support/LocalPath.hpp"
#include "model/telemetry/TelemetrySettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

const QString kHierarchyArrow = QStringLiteral(" \u2192 ");

// Equal settings whatever the order of their keys (a file keeps the order it
// was written in, a page builds its own); 50 and 50.0 are one value.
bool sameSettings(const OrderedJson& a, const OrderedJson& b)
{
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// The stored graph settings: the sets in order, each parameter with the
// bounds of its axis override when it has one.
OrderedJson graphConfigJSON(const TelemetrySettings::GraphSetList& sets, const std::optional<QString>& defaultSetId,
                            const AxisOverrideMap& overrides)
{
    OrderedJson setsJSON = OrderedJson::array();
    for (const auto& set : sets) {
        OrderedJson parameters = OrderedJson::array();
        for (const auto& parameter : set.yAxisParameters) {
            OrderedJson parameterJSON = parameter.encode();
            auto bounds = overrides.find(QString::fromStdString(parameter.id));
            if (bounds != overrides.end()) {
                if (bounds->second.yMin) parameterJSON["yMinOverride"] = *bounds->second.yMin;
                if (bounds->second.yMax) parameterJSON["yMaxOverride"] = *bounds->second.yMax;
            }
            parameters.push_back(std::move(parameterJSON));
        }
        setsJSON.push_back(
            OrderedJson{{"id", set.id}, {"name", set.name}, {"xAxis", set.xAxis}, {"yAxisParameters", parameters}});
    }
    OrderedJson section{{"graphSets", std::move(setsJSON)}};
    if (defaultSetId) section["defaultSetId"] = defaultSetId->toStdString();
    return section;
}

}  // namespace

bool TelemetrySettings::editTCFForSave(const QString& key, const std::function<void(OrderedJson& root)>& change)
{
    return editTCFForSave(QStringList{key}, change);
}

bool TelemetrySettings::editTCFForSave(const QStringList& keys, const std::function<void(OrderedJson& root)>& change)
{
    if (!tcfFileURL_ || !model_.log().workingDirectory()) return false;
    const std::string path = localPath(*tcfFileURL_);
    // After the edits still being written, so that this one lands last.
    perLogFileWrites_->finishWrites(path);
    TCFSaveDecision decision;
    const JsonFileEditResult result = editPerLogFile(
        path, [&](JsonFileContent& content) { return decideTCFSave(content, change, decision).has_value(); });
    return reportTCFSave(keys, decision, result);
}

std::optional<std::string> TelemetrySettings::decideTCFSave(JsonFileContent& content,
                                                             const std::function<void(OrderedJson& root)>& change,
                                                             TCFSaveDecision& decision)
{
    decision = {};
    if (content.state == JsonFileState::notObject) return std::nullopt;  // not a per-log file we may edit
    if (content.state != JsonFileState::object) {
        decision.unusable = perLogFileProblem(content);
        return std::nullopt;
    }
    // A file that already holds what is saved is not written again: each
    // write waits for the disk (tens of milliseconds on a busy one), and
    // flight detection saves its settings before every run.
    // Compared as the file would be written (its keys in the writer's
    // order), which the edit's own key order does not change.
    const std::string before = AtomicFileWriter::jsonText(content.root);
    change(content.root);
    std::string after = AtomicFileWriter::jsonText(content.root);
    decision.unchanged = after == before;
    if (decision.unchanged) return std::nullopt;
    return after;
}

bool TelemetrySettings::reportTCFSave(const QStringList& keys, const TCFSaveDecision& decision,
                                       const JsonFileEditResult& result)
{
    if (decision.unusable || result.failed()) {
        for (const QString& key : keys) {
            consoleLogger_->log(QStringLiteral("Failed to save ") + key + QStringLiteral(" to TCF: ") +
                                    QString::fromStdString(decision.unusable ? *decision.unusable : result.error),
                                LogCategory::error);
        }
    }
    return result.written() || decision.unchanged;
}

bool TelemetrySettings::saveSectionToTCF(const QString& key, const OrderedJson& json)
{
    return editTCFForSave(key, [&](OrderedJson& root) { root[key.toStdString()] = json; });
}

void TelemetrySettings::reloadConfigManagerFromTCF()
{
    if (!tcfFileURL_) return;
    try {
        configManager_->loadConfiguration(localPath(*tcfFileURL_));
    } catch (const std::exception&) {
        // The manager keeps the configuration it had; the next load retries.
    }
}

TelemetrySettings::SectionSaveOutcome TelemetrySettings::saveSectionAtLevel(ConfigSection section,
                                                                              const OrderedJson& json,
                                                                              ConfigLevel level)
{
    level = writableLevel(level);
    // What the levels already resolve to, from the level a save goes to,
    // is not written again: leaving a page unedited must not create a model
    // or user file, nor log a save. Moving settings to another level is a
    // change. (The per-log file compares its own bytes.)
    if (level != ConfigLevel::tcf) {
        const ResolvedSection current = hierarchicalConfig_.resolveSection(section);
        if (current.json && writableLevel(current.level) == level && sameSettings(*current.json, json))
            return SectionSaveOutcome::saved;
    }
    if (level == ConfigLevel::tcf) {
        const bool saved = saveSectionToTCF(configSectionKey(section), json);
        noteSaveOutcome(level, saved);
        return saved ? SectionSaveOutcome::saved : SectionSaveOutcome::failed;
    }
    const bool saved = hierarchicalConfig_.saveSection(section, json, level);
    noteSaveOutcome(level, saved);
    if (saved) return SectionSaveOutcome::saved;
    // The level manager logs its failures once it has the console (opening
    // a log hands it over); before that the failure is reported here.
    if (!hierarchicalConfig_.consoleLogger()) {
        consoleLogger_->log(QStringLiteral("Failed to save ") + configSectionKey(section) + QStringLiteral(" to ") +
                                configLevelName(level),
                            LogCategory::error);
    }
    return SectionSaveOutcome::failed;
}

void TelemetrySettings::noteSaveOutcome(ConfigLevel level, bool saved)
{
    if (saved) {
        setSettingsSaveProblem(QString());
    } else if (level == ConfigLevel::mcf && !hasModelLevel()) {
        setSettingsSaveProblem(QStringLiteral("Not saved: this log has no model name, so there is no Current Model "
                                              "file. Choose Current File or User Preferences."));
    } else if (level == ConfigLevel::tcf && !tcfFileURL_) {
        setSettingsSaveProblem(QStringLiteral("Not saved: no log is open, so there is no Current File."));
    } else {
        setSettingsSaveProblem(QStringLiteral("Not saved to ") + configLevelName(level) +
                               QStringLiteral(": the file could not be written (the Console says why)."));
    }
}

TelemetrySettings::SectionSaveOutcome TelemetrySettings::saveGraphSetsHierarchical(
    const GraphSetList& sets, const std::optional<QString>& defaultSetId)
{
    const OrderedJson section = graphConfigJSON(sets, defaultSetId, graphAxisOverrides_);
    const ConfigLevel level = writableLevel(graphConfigSourceLevel_);
    consoleLogger_->log(QStringLiteral("[Hierarchy] saveGraphSetsHierarchical (") + QString::number(sets.size()) +
                            QStringLiteral(" sets)") + kHierarchyArrow + configLevelName(level),
                        LogCategory::debug);
    const SectionSaveOutcome outcome = saveSectionAtLevel(ConfigSection::graphConfig, section, level);
    // The page shows the sets it edited even when the write failed (the
    // error line says so); the next load shows what the file holds.
    setResolvedGraphSets(sets);
    setResolvedDefaultGraphSetId(defaultSetId);
    return outcome;
}

void TelemetrySettings::migrateTCFIfNeeded()
{
    if (!tcfFileURL_ || !model_.log().workingDirectory()) return;
    const std::string path = localPath(*tcfFileURL_);
    const JsonFileEditResult result = editPerLogFile(path, [&](JsonFileContent& content) {
        if (content.state != JsonFileState::object) return false;
        if (!content.root.contains("columnNames") || content.root.contains("userNames")) return false;
        const auto names = configManager_->getUserNames();
        if (!names) return false;
        OrderedJson userNames = OrderedJson::object();
        for (const auto& [systemName, displayName] : *names) userNames[systemName] = displayName;
        content.root["userNames"] = std::move(userNames);
        content.root.erase("columnNames");
        return true;
    });
    if (!result.written()) return;
    reloadConfigManagerFromTCF();
    consoleLogger_->log(QStringLiteral("Migrated TCF to new userNames format"), LogCategory::info);
}

OrderedJson TelemetrySettings::buildMapSettingsJSON() const
{
    return OrderedJson{{"pointDensity", mapPointDensityText(mapPointDensity_).toStdString()},
                       {"altitudePalette", altitudeColorPaletteText(mapAltitudePalette_).toStdString()},
                       {"customLowHue", mapAltitudeCustomLowHue_},
                       {"customHighHue", mapAltitudeCustomHighHue_}};
}

}  // namespace veltrana::app
