// Session enable and trimmed times, edited straight in the per-log file.
#include <QFile>

#include <memory>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/PerLogFileProblem.hpp"
#include "model/telemetry/SessionTimeText.hpp"
#include "model/support/LocalPath.hpp"
#include "model/telemetry/TelemetryDetection.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

namespace veltrana::app {

// Kept whole: what the worker decides and what the window then says share
// the state of one edit, and split apart they would hide its order.
void TelemetryDetection::editSessionControls(std::vector<SessionControlEdit> edits, std::function<void()> then)
{
    // Lines due before an edit, told at once (on the main thread).
    const auto announceNow = [this](const SessionControlEdit& change) {
        if (!change.announce) return;
        ConsoleLogger::Lines lines;
        change.announce(lines);
        consoleLogger_->log(lines);
    };
    if (!levels_.tcfFileURL()) {
        for (const SessionControlEdit& change : edits) announceNow(change);
        if (then) then();
        return;
    }
    // What the edit made of the file when its turn came; filled on the
    // worker, read here once the worker is done.
    struct Decided {
        ConsoleLogger::Lines lines;
        std::optional<std::string> unusable;
        std::vector<std::size_t> applied;
        bool announced = false;
        // The file as written, decoded for the manager on the worker: read
        // back and decoded on the main thread, a long log's file held the
        // window still after every edit.
        std::optional<ConfigurationManager::DecodedConfiguration> written;
    };
    auto decided = std::make_shared<Decided>();
    auto changes = std::make_shared<const std::vector<SessionControlEdit>>(std::move(edits));
    // Runs on the worker under the file's lock: the edits of a thousand
    // sessions and the file's text took the main thread tens of milliseconds.
    const std::string path = localPath(*levels_.tcfFileURL());
    const auto decide = [decided, changes, path](JsonFileContent& content) -> std::optional<std::string> {
        *decided = {};
        if (content.state != JsonFileState::object) {
            // A document that is not an object is not ours to edit; one
            // we could not read at all is a failure the user must hear of.
            if (content.state != JsonFileState::notObject) decided->unusable = perLogFileProblem(content);
            return std::nullopt;
        }
        auto control = content.root.find("sessionControl");
        if (control == content.root.end() || !control->is_object()) return std::nullopt;
        decided->announced = true;
        // Each edit sees the entry as the edits before it left it.
        for (std::size_t i = 0; i < changes->size(); ++i) {
            const SessionControlEdit& change = (*changes)[i];
            if (change.announce) change.announce(decided->lines);
            if (!change.edit) continue;
            const std::string key = std::to_string(change.sessionNumber);
            auto existing = control->find(key);
            OrderedJson entry = existing != control->end() && existing->is_object() ? *existing : defaultSessionEntry();
            if (!change.edit(entry, decided->lines)) continue;
            (*control)[key] = std::move(entry);
            decided->applied.push_back(i);
        }
        if (decided->applied.empty()) return std::nullopt;
        try {
            decided->written = ConfigurationManager::decodeConfigurationDocument(content.root, path);
        } catch (const std::exception&) {
            // Read back from the file once written, as the manager always did.
        }
        return AtomicFileWriter::jsonText(content.root);
    };
    const std::uint64_t generation = log_.logGeneration();
    const auto done = [this, decided, changes, announceNow, generation, then = std::move(then)](
                          const JsonFileEditResult& result) {
        consoleLogger_->log(decided->lines);
        const bool sameLog = log_.isCurrentLogGeneration(generation);
        if (decided->unusable) {
            for (const SessionControlEdit& change : *changes) {
                announceNow(change);
                if (change.edit) {
                    consoleLogger_->log(change.failurePrefix + QString::fromStdString(*decided->unusable),
                                        LogCategory::error);
                }
            }
        } else {
            if (!decided->announced) {
                for (const SessionControlEdit& change : *changes) announceNow(change);
            }
            if (result.failed()) {
                for (std::size_t i : decided->applied) {
                    consoleLogger_->log((*changes)[i].failurePrefix + QString::fromStdString(result.error),
                                        LogCategory::error);
                }
            } else if (result.written() && sameLog) {
                if (decided->written) {
                    configManager_->loadDecodedConfiguration(*decided->written);
                } else {
                    levels_.reloadConfigManagerFromTCF();
                }
                // The counter moves as far as the edits made one by one would move it.
                levels_.setTcfVersion(levels_.tcfVersion() + static_cast<int>(decided->applied.size()));
            }
        }
        if (then && sameLog) then();
    };
    levels_.perLogFileWrites().edit(path, decide, done);
}

TelemetryDetection::SessionControlEdit TelemetryDetection::sessionEnableEdit(int sessionNumber, bool enabled) const
{
    return {sessionNumber, QStringLiteral("Failed to update sessionEnable in TCF: "),
            [enabled](OrderedJson& entry, ConsoleLogger::Lines&) {
                entry["sessionEnable"] = enabled;
                return true;
            },
            {}};
}

TelemetryDetection::SessionControlEdit TelemetryDetection::sessionTimeEdit(
    int sessionNumber, const QString& field, std::optional<std::uint32_t> sessionTimestamp) const
{
    const QString otherField = field == QStringLiteral("startTime") ? QStringLiteral("endTime")
                                                                     : QStringLiteral("startTime");
    return {sessionNumber, QStringLiteral("Failed to update ") + field + QStringLiteral(" in TCF: "),
            [field, otherField, sessionTimestamp](OrderedJson& entry, ConsoleLogger::Lines& lines) {
                const std::string fieldKey = field.toStdString();
                if (!sessionTimestamp) {
                    entry[fieldKey] = nullptr;  // no trim: null, never an absent member
                    return true;
                }
                const QString text = sessionTimeText(*sessionTimestamp);
                auto other = entry.find(otherField.toStdString());
                if (other != entry.end() && other->is_string() &&
                    parseSessionTimeText(QString::fromStdString(other->get<std::string>())) == sessionTimestamp) {
                    // A start equal to the end would leave an empty session.
                    lines.push_back({QStringLiteral("Cannot set ") + field + QStringLiteral(": would equal ") +
                                         otherField + QStringLiteral(" (") + text + QStringLiteral(")"),
                                     LogCategory::warning});
                    return false;
                }
                entry[fieldKey] = text.toStdString();
                return true;
            },
            {}};
}

void TelemetryDetection::updateSessionEnable(int sessionNumber, bool enabled)
{
    editSessionControls({sessionEnableEdit(sessionNumber, enabled)});
}

void TelemetryDetection::setSessionTime(int sessionNumber, const QString& field,
                                        std::optional<std::uint32_t> sessionTimestamp)
{
    editSessionControls({sessionTimeEdit(sessionNumber, field, sessionTimestamp)});
}

}  // namespace veltrana::app
