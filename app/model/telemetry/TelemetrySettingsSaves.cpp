// Writing settings back: straight into the per-log file, or through the
// level manager into the model or user file; saving the output settings at
// their level, and writing the resolved flight detection and model
// parameters into the per-log file for the detector.
#include "model/telemetry/TelemetrySettingsSaves.hpp"

#include <QFile>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionModels.hpp"
#include "model/support/LocalPath.hpp"
#include "model/telemetry/PerLogFileProblem.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

namespace veltrana::app {
namespace {

// Equal settings whatever the order of their keys (a file keeps the order it
// was written in, a page builds its own); 50 and 50.0 are one value.
bool sameSettings(const OrderedJson& a, const OrderedJson& b)
{
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

}  // namespace

TelemetrySettingsSaves::TelemetrySettingsSaves(TelemetrySettingsLevels& levels, const TelemetryLog& log,
                                               const std::shared_ptr<ConsoleLogger>& consoleLogger,
                                               const std::shared_ptr<ConfigurationManager>& configManager)
    : levels_(levels),
      log_(log),
      consoleLogger_(consoleLogger),
      configManager_(configManager)
{
}

void TelemetrySettingsSaves::logSaveTarget(const QString& operation, ConfigLevel level)
{
    consoleLogger_->log(QStringLiteral("[Hierarchy] ") + operation + QStringLiteral(" \u2192 ") + configLevelName(level),
                        LogCategory::debug);
}

bool TelemetrySettingsSaves::editTCFForSave(const QString& key, const std::function<void(OrderedJson& root)>& change)
{
    return editTCFForSave(QStringList{key}, change);
}

bool TelemetrySettingsSaves::editTCFForSave(const QStringList& keys, const std::function<void(OrderedJson& root)>& change)
{
    if (!levels_.tcfFileURL() || !log_.workingDirectory()) return false;
    const std::string path = localPath(*levels_.tcfFileURL());
    // After the edits still being written, so that this one lands last.
    levels_.perLogFileWrites().finishWrites(path);
    TCFSaveDecision decision;
    const JsonFileEditResult result = editPerLogFile(
        path, [&](JsonFileContent& content) { return decideTCFSave(content, change, decision).has_value(); });
    return reportTCFSave(keys, decision, result);
}

std::optional<std::string> TelemetrySettingsSaves::decideTCFSave(JsonFileContent& content,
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

bool TelemetrySettingsSaves::reportTCFSave(const QStringList& keys, const TCFSaveDecision& decision,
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

bool TelemetrySettingsSaves::saveSectionToTCF(const QString& key, const OrderedJson& json)
{
    return editTCFForSave(key, [&](OrderedJson& root) { root[key.toStdString()] = json; });
}

TelemetrySettingsSaves::SectionSaveOutcome TelemetrySettingsSaves::saveSectionAtLevel(ConfigSection section,
                                                                              const OrderedJson& json,
                                                                              ConfigLevel level)
{
    level = writableLevel(level);
    // What the levels already resolve to, from the level a save goes to,
    // is not written again: leaving a page unedited must not create a model
    // or user file, nor log a save. Moving settings to another level is a
    // change. (The per-log file compares its own bytes.)
    if (level != ConfigLevel::tcf) {
        const ResolvedSection current = levels_.hierarchicalConfig().resolveSection(section);
        if (current.json && writableLevel(current.level) == level && sameSettings(*current.json, json))
            return SectionSaveOutcome::saved;
    }
    if (level == ConfigLevel::tcf) {
        const bool saved = saveSectionToTCF(configSectionKey(section), json);
        noteSaveOutcome(level, saved);
        return saved ? SectionSaveOutcome::saved : SectionSaveOutcome::failed;
    }
    const bool saved = levels_.hierarchicalConfig().saveSection(section, json, level);
    noteSaveOutcome(level, saved);
    if (saved) return SectionSaveOutcome::saved;
    // The level manager logs its failures once it has the console (opening
    // a log hands it over); before that the failure is reported here.
    if (!levels_.hierarchicalConfig().consoleLogger()) {
        consoleLogger_->log(QStringLiteral("Failed to save ") + configSectionKey(section) + QStringLiteral(" to ") +
                                configLevelName(level),
                            LogCategory::error);
    }
    return SectionSaveOutcome::failed;
}

void TelemetrySettingsSaves::noteSaveOutcome(ConfigLevel level, bool saved)
{
    if (saved) {
        setSettingsSaveProblem(QString());
    } else if (level == ConfigLevel::mcf && !levels_.hasModelLevel()) {
        setSettingsSaveProblem(QStringLiteral("Not saved: this log has no model name, so there is no Current Model "
                                              "file. Choose Current File or User Preferences."));
    } else if (level == ConfigLevel::tcf && !levels_.tcfFileURL()) {
        setSettingsSaveProblem(QStringLiteral("Not saved: no log is open, so there is no Current File."));
    } else {
        setSettingsSaveProblem(QStringLiteral("Not saved to ") + configLevelName(level) +
                               QStringLiteral(": the file could not be written (the Console says why)."));
    }
}

void TelemetrySettingsSaves::saveOutputSettings()
{
    const ConfigLevel level = writableLevel(levels_.outputSettingsSourceLevel());
    const std::optional<OrderedJson> section = levels_.buildOutputSettingsJSON();
    if (!section) {
        consoleLogger_->log(QStringLiteral("[Hierarchy] saveOutputSettings: no JSON to save"), LogCategory::warning);
        return;
    }
    logSaveTarget(QStringLiteral("saveOutputSettings"), level);
    if (saveSectionAtLevel(ConfigSection::outputSettings, *section, level) == SectionSaveOutcome::saved &&
        level != ConfigLevel::tcf)
        levels_.loadHierarchicalOutputSettings();
}

namespace {

// The per-log file as an edit's worker holds it, decoded for the manager;
// nothing when it is no object or does not decode (the manager then reads
// the file itself, and keeps what it had when that fails too).
std::optional<ConfigurationManager::DecodedConfiguration> decodedPerLogContent(const JsonFileContent& content,
                                                                               const std::string& path)
{
    if (content.state != JsonFileState::object) return std::nullopt;
    try {
        return ConfigurationManager::decodeConfigurationDocument(content.root, path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void TelemetrySettingsSaves::syncFlightDetectionToConfigManager(std::function<void()> then)
{
    const ConfigLevel flightLevel = levels_.flightDetectionSourceLevel();
    const ConfigLevel modelLevel = levels_.modelParametersSourceLevel();
    // Both sections in one write, which waits for the disk on a worker.
    QStringList keys;
    std::optional<OrderedJson> flightDetection;
    if (flightLevel != ConfigLevel::tcf && levels_.resolvedFlightDetection()) {
        flightDetection = flightDetectionJSON(*levels_.resolvedFlightDetection());
        keys << QStringLiteral("flightDetection");
    }
    std::optional<OrderedJson> defaultModel;
    if (modelLevel != ConfigLevel::tcf) {
        defaultModel = defaultModelJSON(levels_.resolvedModelParameters());
        keys << QStringLiteral("modelParameters");
    }
    if (!levels_.tcfFileURL()) {
        then();
        return;
    }
    // A log flying several models gives each session its own model's
    // settings (sessionRatingInputs): written here, the shown model's would
    // become the file's own, and so every model's from then on.
    if ((flightLevel == ConfigLevel::tcf && modelLevel == ConfigLevel::tcf) || sessionsFlySeveralModels(log_.sessions())) {
        // Nothing to write, but the run still waits for the edits being
        // written: the detector reads the file.
        levels_.perLogFileWrites().edit(
            localPath(*levels_.tcfFileURL()), [](JsonFileContent&) { return std::optional<std::string>(); },
            [then = std::move(then)](const JsonFileEditResult&) { then(); });
        return;
    }
    auto decision = std::make_shared<TCFSaveDecision>();
    // The file as the edit left it, decoded for the manager on the worker:
    // read back and decoded here, a long log's file held the window still
    // as the run started.
    auto readBack = std::make_shared<std::optional<ConfigurationManager::DecodedConfiguration>>();
    const auto change = [flightDetection, defaultModel](OrderedJson& root) {
        if (flightDetection) root["flightDetection"] = *flightDetection;
        if (defaultModel) {
            // Only the default model is replaced: the per-model entries the
            // file holds beside it stay.
            auto old = root.find("modelParameters");
            root["modelParameters"] = modelParametersWithDefaultModel(old != root.end() ? &*old : nullptr, *defaultModel);
        }
    };
    const bool canSave = log_.workingDirectory().has_value() && !keys.isEmpty();
    levels_.perLogFileWrites().edit(
        localPath(*levels_.tcfFileURL()),
        [decision, change, canSave, readBack, path = localPath(*levels_.tcfFileURL())](
            JsonFileContent& content) -> std::optional<std::string> {
            std::optional<std::string> text = canSave ? decideTCFSave(content, change, *decision) : std::nullopt;
            *readBack = decodedPerLogContent(content, path);
            return text;
        },
        [this, keys, decision, canSave, readBack, then = std::move(then)](const JsonFileEditResult& result) {
            if (canSave) reportTCFSave(keys, *decision, result);
            // What the worker decoded is the file only when the edit wrote
            // it or left it as it was.
            if (*readBack && !result.failed()) {
                configManager_->loadDecodedConfiguration(**readBack);
            } else {
                levels_.reloadConfigManagerFromTCF();
            }
            then();
        });
}

}  // namespace veltrana::app
