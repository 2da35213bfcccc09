// Writing settings back: straight into the per-log file, or through the
// level manager into the model or user file; saving the output settings at
// their level.
#include "model/telemetry/TelemetrySettingsSaves.hpp"

#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "model/logging/ConsoleLogger.hpp"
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
                                               const std::shared_ptr<ConsoleLogger>& consoleLogger)
    : levels_(levels),
      log_(log),
      consoleLogger_(consoleLogger)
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

}  // namespace veltrana::app
