#pragma once

#include <QString>

#include <optional>

namespace veltrana::app {

// The graph image export's formats.
enum class ExportFormat { pdf, png };

QString exportFormatExtension(ExportFormat format);

// "<log name>_session<n>_<set name>.<ext>", the log's name being its file
// name without the last extension, so that images of several logs and sets
// keep apart; "<set name>_Session<n>.<ext>" without a log. Every character
// of the set's name outside letters A-Z, digits, "_" and "-" becomes "_";
// "Graph" without a set.
QString exportFileName(ExportFormat format, const std::optional<QString>& setName, int session,
                       const std::optional<QString>& logPath = std::nullopt);

// The two text rows above the exported chart.
struct GraphExportTexts {
    QString title;    // the set's name, or "Graph"
    QString session;  // "— Session <n>"
    QString start;    // "Start: m:ss.t", as the page writes a session bound
    QString end;      // "End: m:ss.t"
    QString duration; // "Duration: m:ss"
};
GraphExportTexts graphExportTexts(const std::optional<QString>& setName, int session, double displayStart,
                                  double displayEnd);

}  // namespace veltrana::app
