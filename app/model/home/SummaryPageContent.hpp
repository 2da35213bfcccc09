#pragma once

#include <optional>

#include <QString>

#include <map>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/session/SessionDataSummary.hpp"

namespace veltrana::app {

// What the summary pages show besides the table: which content, with which
// message, decided from the view model's state without widgets.

// The telemetry Home page's summary pane for the session selected across the
// telemetry pages. A session without a cached summary counts as one without
// records or sensors.
struct HomeSummaryRegionContent {
    bool showsTable = false;
    QString title;      // "Data Summary — Session %1", with the table
    QString emptyText;  // "No data for Session %1", without it
    SessionDataSummary summary;
};
HomeSummaryRegionContent homeSummaryRegionContent(const std::map<int, SessionDataSummary>& cachedSummaries,
                                                  int session);

// The telemetry Home page's body while no parsed log with sessions is open,
// when there is no picture to show.
QString telemetryHomePlaceholderMessage(bool hasSelectedFile);
// Where the sessions would be: for a file that was read and holds none, the
// reader's sentence naming it; else the message above.
QString telemetryHomePlaceholderMessage(const std::optional<QString>& selectedFile, bool isParsed, bool hasSessions);

// The Data Summary page's sessions, in the log's order, repeats kept.
std::vector<int> dataSummaryAvailableSessions(const std::vector<const TelemetrySessionProtocol*>& sessions);

// The Data Summary page's content: the table while a parsed log with
// sessions is open and the session has sensors, else the empty state with
// its message.
struct DataSummaryContent {
    bool showsTable = false;
    QString emptyMessage;
    bool operator==(const DataSummaryContent&) const = default;
};
// `summary` is read only for a parsed log with sessions.
DataSummaryContent dataSummaryContent(bool isParsed, bool hasSessions, bool hasSelectedFile, int selectedSession,
                                      const SessionDataSummary* summary);

// Whether the page needs the summary at all (a parsed log with sessions).
inline bool dataSummaryNeedsSummary(bool isParsed, bool hasSessions) { return isParsed && hasSessions; }

}  // namespace veltrana::app
