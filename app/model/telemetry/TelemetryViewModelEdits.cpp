// Session enable and trimmed times, edited straight in the per-log file.
#include <QFile>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "logging/ConsoleLogger.hpp"
#include "telemetry/PerLogFileProblem.hpp"
#include "telemetry/SessionTimeText.hpp"
#include "telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

bool TelemetryViewModel::editSessionControl(int sessionNumber, const QString& failurePrefix,
                                            const std::function<bool(OrderedJson& entry)>& edit)
{
    if (!tcfFileURL_) return false;
    const std::string path = QFile::encodeName(*tcfFileURL_).toStdString();
    std::optional<std::string> unusable;
    const JsonFileEditResult result = editPerLogFile(path, [&](JsonFileContent& content) {
        if (content.state != JsonFileState::object) {
            // A document that is not an object is not ours to edit; one we
            // could not read at all is a failure the user must hear of.
            if (content.state != JsonFileState::notObject) unusable = perLogFileProblem(content);
            return false;
        }
        auto control = content.root.find("sessionControl");
        if (control == content.root.end() || !control->is_object()) return false;
        const std::string key = std::to_string(sessionNumber);
        auto existing = control->find(key);
        OrderedJson entry = existing != control->end() && existing->is_object() ? *existing : defaultSessionEntry();
        if (!edit(entry)) return false;
        (*control)[key] = std::move(entry);
        return true;
    });
    if (unusable || result.failed()) {
        const std::string reason = unusable ? *unusable : result.error;
        consoleLogger_->log(failurePrefix + QString::fromStdString(reason), LogCategory::error);
        return false;
    }
    if (!result.written()) return false;
    reloadConfigManagerFromTCF();
    setTcfVersion(tcfVersion_ + 1);
    return true;
}

void TelemetryViewModel::updateSessionEnable(int sessionNumber, bool enabled)
{
    editSessionControl(sessionNumber, QStringLiteral("Failed to update sessionEnable in TCF: "),
                       [enabled](OrderedJson& entry) {
                           entry["sessionEnable"] = enabled;
                           return true;
                       });
}

void TelemetryViewModel::setSessionTime(int sessionNumber, const QString& field,
                                        std::optional<std::uint32_t> sessionTimestamp)
{
    const std::string fieldKey = field.toStdString();
    const QString otherField = field == QStringLiteral("startTime") ? QStringLiteral("endTime")
                                                                     : QStringLiteral("startTime");
    editSessionControl(
        sessionNumber, QStringLiteral("Failed to update ") + field + QStringLiteral(" in TCF: "),
        [&](OrderedJson& entry) {
            if (!sessionTimestamp) {
                entry[fieldKey] = nullptr;  // no trim: null, never an absent member
                return true;
            }
            const QString text = sessionTimeText(*sessionTimestamp);
            auto other = entry.find(otherField.toStdString());
            if (other != entry.end() && other->is_string() &&
                parseSessionTimeText(QString::fromStdString(other->get<std::string>())) == sessionTimestamp) {
                // A start equal to the end would leave an empty session.
                consoleLogger_->log(QStringLiteral("Cannot set ") + field + QStringLiteral(": would equal ") +
                                        otherField + QStringLiteral(" (") + text + QStringLiteral(")"),
                                    LogCategory::warning);
                return false;
            }
            entry[fieldKey] = text.toStdString();
            return true;
        });
}

}  // namespace veltrana::app
