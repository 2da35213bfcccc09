#pragma once

#include <QString>

#include <optional>

namespace veltrana::app {

// The graph image export's formats.
enum class ExportFormat { pdf, png };

QString exportFormatExtension(ExportFormat format);

// "<set name>_Session<n>.<ext>" with every character outside letters A-Z,
// digits, "_" and "-" of the name replaced by "_"; "Graph" without a set.
QString exportFileName(ExportFormat format, const std::optional<QString>& setName, int session);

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
