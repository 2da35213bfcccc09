/*
 * Turns view-model state into the texts and flags the summary pages show, without touching
 * widgets. A content value carries either a table flag or a message, so a page only has to follow
 * the flag. The functions keep no state and read just their arguments.
 */
#include "model/home/SummaryPageContent.hpp"

#include <QFileInfo>

#include "Core/Support/NoSessionSentence.hpp"

namespace veltrana::app {

HomeSummaryRegionContent homeSummaryRegionContent(const std::map<int, SessionDataSummary>& cachedSummaries,
                                                  int session)
{
    HomeSummaryRegionContent content;
    // A session missing from the map leaves the default summary, whose empty sensor list selects
    // the message branch below.
    if (auto found = cachedSummaries.find(session); found != cachedSummaries.end()) content.summary = found->second;
    content.showsTable = !content.summary.sensors.empty();
    if (content.showsTable)
        content.title = QStringLiteral("Data Summary \u2014 Session %1").arg(session);
    else
        content.emptyText = QStringLiteral("No data for Session %1").arg(session);
    return content;
}

QString telemetryHomePlaceholderMessage(bool hasSelectedFile)
{
    return hasSelectedFile ? QStringLiteral("No sessions found") : QStringLiteral("No file selected");
}

QString telemetryHomePlaceholderMessage(const std::optional<QString>& selectedFile, bool isParsed, bool hasSessions)
{
    if (selectedFile && isParsed && !hasSessions) {
        // Only the last part of the path goes into the sentence.
        return QString::fromStdString(noSessionSentence(QFileInfo(*selectedFile).fileName().toStdString()));
    }
    return telemetryHomePlaceholderMessage(selectedFile.has_value());
}

std::vector<int> dataSummaryAvailableSessions(const std::vector<const TelemetrySessionProtocol*>& sessions)
{
    std::vector<int> numbers;
    numbers.reserve(sessions.size());
    for (const TelemetrySessionProtocol* session : sessions) numbers.push_back(session->sessionNumber());
    return numbers;
}

DataSummaryContent dataSummaryContent(bool isParsed, bool hasSessions, bool hasSelectedFile, int selectedSession,
                                      const SessionDataSummary* summary)
{
    // Uses the header's predicate, so a caller that fetches the summary under the same test passes
    // one exactly when it is read here. A null summary reads like one without sensors.
    if (dataSummaryNeedsSummary(isParsed, hasSessions)) {
        if (summary && !summary->sensors.empty()) return {true, {}};
        return {false, QStringLiteral("No sensor data in session ") + QString::number(selectedSession)};
    }
    // Reached without a parsed log or without sessions; the missing file is tested first because
    // it is the more basic reason.
    if (!hasSelectedFile) return {false, QStringLiteral("No file selected")};
    return {false, QStringLiteral("No data parsed yet")};
}

}  // namespace veltrana::app
