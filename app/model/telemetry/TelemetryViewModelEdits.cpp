// Session enable and trimmed times, edited straight in the per-log file.
#include <QFile>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "logging/ConsoleLogger.hpp"
#include "telemetry/PerLogFileProblem.hpp"
#include "telemetry/SessionTimeText.hpp"
#include "telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

// Applies a batch of session edits to the sessionControl object of the per-log file through a
// single editPerLogFile call, and returns how many were applied and written, or 0 when nothing
// reached the file. An edit is plain data built by sessionEnableEdit or sessionTimeEdit: a session
// number, a failure prefix for the console and a function that changes the entry or refuses by
// returning false. updateSessionEnable and setSessionTime send batches of one. Each edit's
// announce callback runs on every path, even without a file to write. After a successful write the
// configuration is reloaded first, then the version counter moves.
std::size_t TelemetryViewModel::editSessionControls(const std::vector<SessionControlEdit>& edits)
{
    const auto announce = [](const SessionControlEdit& change) {
        if (change.announce) change.announce();
    };
    if (!tcfFileURL_) {
        for (const SessionControlEdit& change : edits) announce(change);
        return 0;
    }
    const std::string path = QFile::encodeName(*tcfFileURL_).toStdString();
    std::optional<std::string> unusable;
    // Holds pointers into edits, which outlives this call, so nothing is copied.
    std::vector<const SessionControlEdit*> applied;
    bool announced = false;
    const JsonFileEditResult result = editPerLogFile(path, [&](JsonFileContent& content) {
        // Starts the list afresh on entry, so it only ever describes the content passed to this
        // run of the callback.
        applied.clear();
        if (content.state != JsonFileState::object) {
            // A document that is not an object is not ours to edit; one we
            // could not read at all is a failure the user must hear of.
            if (content.state != JsonFileState::notObject) unusable = perLogFileProblem(content);
            return false;
        }
        // The section is never created here: without a sessionControl object the callback declines
        // the write, and the edits are announced further down instead.
        auto control = content.root.find("sessionControl");
        if (control == content.root.end() || !control->is_object()) return false;
        announced = true;
        // Each edit sees the entry as the edits before it left it.
        for (const SessionControlEdit& change : edits) {
            announce(change);
            if (!change.edit) continue;
            // Entries are keyed by the session number as decimal text, so session 3 is found under
            // "3".
            const std::string key = std::to_string(change.sessionNumber);
            auto existing = control->find(key);
            OrderedJson entry =
                existing != control->end() && existing->is_object() ? *existing : defaultSessionEntry();
            // The edit works on a copy, so a refusal leaves the document as it was. A session with
            // no entry does not gain a default one from a refused edit.
            if (!change.edit(entry)) continue;
            (*control)[key] = std::move(entry);
            applied.push_back(&change);
        }
        // False asks for no write, so a batch in which every edit was refused leaves the file
        // alone.
        return !applied.empty();
    });
    // The content could not be used, so the loop over the edits never ran. Each one is announced
    // here, and those that carry an edit log the reason behind their own prefix.
    if (unusable) {
        for (const SessionControlEdit& change : edits) {
            announce(change);
            if (change.edit) {
                consoleLogger_->log(change.failurePrefix + QString::fromStdString(*unusable), LogCategory::error);
            }
        }
        return 0;
    }
    // Covers the paths that never reached the loop, such as a missing sessionControl section. The
    // flag keeps edits already announced inside the callback from being announced twice.
    if (!announced) {
        for (const SessionControlEdit& change : edits) announce(change);
    }
    if (result.failed()) {
        // Only edits that had changed the content lost anything; a refused one gets no failure
        // line here.
        for (const SessionControlEdit* change : applied) {
            consoleLogger_->log(change->failurePrefix + QString::fromStdString(result.error), LogCategory::error);
        }
        return 0;
    }
    if (!result.written()) return 0;
    // Reached only once the file holds the edits, so the reload picks them up. With three edits of
    // which one was refused, a counter at 7 then moves to 9.
    reloadConfigManagerFromTCF();
    // The counter moves as far as the edits made one by one would move it.
    setTcfVersion(tcfVersion_ + static_cast<int>(applied.size()));
    return applied.size();
}

TelemetryViewModel::SessionControlEdit TelemetryViewModel::sessionEnableEdit(int sessionNumber, bool enabled) const
{
    return {sessionNumber, QStringLiteral("Failed to update sessionEnable in TCF: "),
            [enabled](OrderedJson& entry) {
                entry["sessionEnable"] = enabled;
                return true;
            },
            {}};
}

TelemetryViewModel::SessionControlEdit TelemetryViewModel::sessionTimeEdit(
    int sessionNumber, const QString& field, std::optional<std::uint32_t> sessionTimestamp) const
{
    // Any field name other than startTime is treated as endTime, with startTime as its
    // counterpart.
    const QString otherField = field == QStringLiteral("startTime") ? QStringLiteral("endTime")
                                                                     : QStringLiteral("startTime");
    // The closure captures the shared logger rather than this, so the edit does not depend on the
    // view model when it runs.
    return {sessionNumber, QStringLiteral("Failed to update ") + field + QStringLiteral(" in TCF: "),
            [field, otherField, sessionTimestamp, console = consoleLogger_](OrderedJson& entry) {
                const std::string fieldKey = field.toStdString();
                // Clearing skips the comparison with the other field, so both times may be null at
                // once.
                if (!sessionTimestamp) {
                    entry[fieldKey] = nullptr;  // no trim: null, never an absent member
                    return true;
                }
                const QString text = sessionTimeText(*sessionTimestamp);
                auto other = entry.find(otherField.toStdString());
                // The stored text is parsed and compared as a time, not as a string. A missing or
                // null counterpart cannot conflict.
                if (other != entry.end() && other->is_string() &&
                    parseSessionTimeText(QString::fromStdString(other->get<std::string>())) == sessionTimestamp) {
                    // A start equal to the end would leave an empty session.
                    console->log(QStringLiteral("Cannot set ") + field + QStringLiteral(": would equal ") +
                                     otherField + QStringLiteral(" (") + text + QStringLiteral(")"),
                                 LogCategory::warning);
                    return false;
                }
                entry[fieldKey] = text.toStdString();
                return true;
            },
            {}};
}

void TelemetryViewModel::updateSessionEnable(int sessionNumber, bool enabled)
{
    editSessionControls({sessionEnableEdit(sessionNumber, enabled)});
}

void TelemetryViewModel::setSessionTime(int sessionNumber, const QString& field,
                                        std::optional<std::uint32_t> sessionTimestamp)
{
    editSessionControls({sessionTimeEdit(sessionNumber, field, sessionTimestamp)});
}

}  // namespace veltrana::app
