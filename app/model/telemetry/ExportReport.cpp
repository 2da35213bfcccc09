/*
 * Puts the outcome of an export into words for the window. An ExportReport builds its sentence
 * from the written paths and the failure text, leftOutSessionsText words the sessions that were
 * skipped, and ExportReasonLogger catches a writer's last complaint while passing its log lines
 * on.
 */
#include "model/telemetry/ExportReport.hpp"

#include <QDir>
#include <QFileInfo>

#include "Core/Configuration/ConfigurationManager.hpp"

namespace veltrana::app {

QString ExportReport::text() const { return writtenText() + problemText(); }

QString ExportReport::problemText() const
{
    if (failure.isEmpty()) return {};
    // The joiner continues what writtenText() returned: "Nothing written" + ": why", but "Saved
    // a.gpx" + "; why".
    return (writtenPaths.isEmpty() ? QStringLiteral(": ") : QStringLiteral("; ")) + failure;
}

QString ExportReport::writtenText() const
{
    QString line;
    if (writtenPaths.isEmpty()) {
        line = QStringLiteral("Nothing written");
    } else if (writtenPaths.size() == 1) {
        line = QStringLiteral("Saved ") + QDir::toNativeSeparators(writtenPaths.front());
        if (!contents.isEmpty()) line += QStringLiteral(" (") + contents + QLatin1Char(')');
    } else {
        const QString first = QFileInfo(writtenPaths.front()).absolutePath();
        bool oneFolder = true;
        QStringList names;
        for (const QString& path : writtenPaths) {
            // One path outside the first file's folder is enough to make the line list full paths
            // instead of one folder and bare names.
            oneFolder = oneFolder && QFileInfo(path).absolutePath() == first;
            names << QFileInfo(path).fileName();
        }
        // The folder and the names go in through one two-argument arg() call, so a "%3" inside a
        // folder name is not taken for a placeholder.
        line = oneFolder ? QStringLiteral("Saved %1 files in %2: %3")
                               .arg(writtenPaths.size())
                               .arg(QDir::toNativeSeparators(first), names.join(QStringLiteral(", ")))
                         : QStringLiteral("Saved ") + QDir::toNativeSeparators(writtenPaths.join(QStringLiteral(", ")));
    }
    return line;
}

std::optional<QString> ExportReport::folder() const
{
    if (writtenPaths.isEmpty()) return std::nullopt;
    return QFileInfo(writtenPaths.front()).absolutePath();
}

// The list is taken by value, so rewording the reasons leaves the caller's copy alone. Without a
// configuration, or when neither check applies, a session keeps the reason it came with.
QString leftOutSessionsText(std::vector<SkippedSession> skipped, const ConfigurationManager* configuration)
{
    if (configuration) {
        for (SkippedSession& session : skipped) {
            const int number = session.sessionNumber;
            // Flight detection unticks the sessions it finds no flight in.
            if (!configuration->isSessionEnabled(number)) {
                session.reason = configuration->getFlightDetectionStatus(number) == "false" ? "no flight detected"
                                                                                           : "unticked";
            } else if (!configuration->isSessionOutputEnabled(number)) {
                session.reason = "export turned off in the log's settings";
            }
        }
    }
    return QString::fromStdString(skippedSessionsSentence(skipped));
}

void ExportReasonLogger::log(std::string_view message, LogCategory category)
{
    if (category == LogCategory::warning || category == LogCategory::error) {
        QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())).trimmed();
        // Both leads are tried in this order, so "Warning: Error: No data" loses both and ends as
        // "no data".
        for (const QLatin1String lead : {QLatin1String("Warning: "), QLatin1String("Error: ")}) {
            if (text.startsWith(lead)) text = text.mid(lead.size());
        }
        // The first letter is lowered because the reason follows a joiner in mid-sentence; an
        // empty text has no first letter to touch.
        if (!text.isEmpty()) text[0] = text[0].toLower();
        lastProblem_ = text;
    }
    forward_.log(message, category);
}

bool ExportReasonLogger::wants(LogCategory category) const
{
    // Warnings and errors are wanted even if the forward log declines them, or a caller that asks
    // first would never deliver the reason.
    return category == LogCategory::warning || category == LogCategory::error || forward_.wants(category);
}

}  // namespace veltrana::app
