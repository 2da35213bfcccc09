#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <optional>

#include "GraphChartView.hpp"
#include "model/graph/GraphExport.hpp"
#include "model/telemetry/ExportReport.hpp"

namespace veltrana::app {

class ApplicationServices;

// The print-style picture of the current graph: the set's title and
// session, the displayed time span and the chart at 1200 × 700 points over
// the full x range, with no cursor.
struct GraphExportPicture {
    GraphExportTexts texts;
    GraphChartInputs chart;
};

GraphExportPicture makeGraphExportPicture(const GraphPageState& state, const std::optional<QString>& setName,
                                          int session);

inline constexpr int kGraphExportWidth = 1200;
inline constexpr int kGraphExportChartHeight = 700;

// The picture's size in points (1200 wide; the height is that of the two
// text rows plus the chart).
QSizeF graphExportPictureSize();

// The picture as PNG bytes at two pixels per point.
QByteArray renderGraphExportPng(const GraphExportPicture& picture);
// The picture as a one-page PDF of its size in points, drawn as vectors.
QByteArray renderGraphExportPdf(const GraphExportPicture& picture);

// Writes the picture in the format to the path (atomically), printing the
// outcome ("[Graph Export] ...") on standard output; false on failure.
bool writeGraphExport(ExportFormat format, const GraphExportPicture& picture, const QString& path);

// The whole export: asks where to save (proposing exportFileName in
// startFolder, the one folder exports go to) and writes there. Nothing
// happens when the user cancels (no report); otherwise the report of what
// was written.
std::optional<ExportReport> exportGraph(ExportFormat format, const GraphExportPicture& picture,
                                        const std::optional<QString>& setName, int session,
                                        const std::optional<QString>& logPath, ApplicationServices& services,
                                        const QString& startFolder = {});

}  // namespace veltrana::app
