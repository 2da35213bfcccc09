/*
 * Turns the state of the graph page into a print-style picture and saves it as PNG or PDF. The
 * picture is assembled once from the state, and one shared routine paints it in point units; the
 * two renderers differ only in the device and scale they hand to that routine. Each gives back the
 * encoded bytes, and an empty array means failure. The writer puts those bytes on disk and prints
 * the outcome, and the outermost step adds the save panel and the report. Painting builds a chart
 * widget, so it needs a running QApplication and its GUI thread.
 */
#include "GraphImageExport.hpp"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>

#include <cstdio>

#include "Core/Support/AtomicFileWriter.hpp"
#include "model/services/ApplicationServices.hpp"

namespace veltrana::app {

namespace {

const QColor kGraphExportSecondary(0x6e, 0x6e, 0x73);

// Sizes are in pixels so that they follow the painter's scale: a 22 pixel title covers 44 image
// pixels in the PNG and 22 points in the PDF.
QFont graphExportFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Row heights: 12 + title + 4, then caption + 4.
int graphExportTitleRowHeight() { return 12 + QFontMetrics(graphExportFont(22, true)).height() + 4; }
// The two row heights set both the picture's height and the chart's offset below the texts, so the
// two stay in step.
int graphExportTimeRowHeight() { return QFontMetrics(graphExportFont(11)).height() + 4; }

// The flush makes the line appear at once even when standard output is a buffered pipe or file.
void printGraphExportLine(const QString& line)
{
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Paints the whole picture in point units through the plot's own painter,
// so the PDF keeps text and lines as vectors.
void paintGraphExportPicture(QCPPainter& painter, const GraphExportPicture& picture)
{
    const QSizeF size = graphExportPictureSize();
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);

    const QFont titleFont = graphExportFont(22, true);
    const QFont sessionFont = graphExportFont(20);
    const int titleHeight = graphExportTitleRowHeight();
    const QFontMetricsF titleMetrics(titleFont);
    // drawText() takes the baseline, not the top edge, so the ascent is added to the top margin of
    // 12. Title and session share this baseline despite their different sizes.
    const double titleBaseline = 12 + titleMetrics.ascent();
    double x = 16;
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x, titleBaseline), picture.texts.title);
    x += titleMetrics.horizontalAdvance(picture.texts.title) + 8;
    painter.setFont(sessionFont);
    painter.setPen(kGraphExportSecondary);
    painter.drawText(QPointF(x, titleBaseline), picture.texts.session);

    const QFont captionFont = graphExportFont(11);
    const QFontMetricsF captionMetrics(captionFont);
    painter.setFont(captionFont);
    x = 16;
    // The title row's height already ends with its gap of 4, so the captions start right at its
    // lower edge.
    const double timeBaseline = titleHeight + captionMetrics.ascent();
    for (const QString& text : {picture.texts.start, picture.texts.end, picture.texts.duration}) {
        painter.drawText(QPointF(x, timeBaseline), text);
        x += captionMetrics.horizontalAdvance(text) + 20;
    }

    // A temporary chart, never shown, draws the plot. It is resized before it gets its inputs, so
    // its widget size matches the size passed to toPainter().
    GraphChartView chart;
    chart.resize(kGraphExportWidth, kGraphExportChartHeight);
    chart.setInputs(picture.chart);
    painter.save();
    painter.translate(0, titleHeight + graphExportTimeRowHeight());
    chart.toPainter(&painter, kGraphExportWidth, kGraphExportChartHeight);
    painter.restore();
}

}  // namespace

GraphExportPicture makeGraphExportPicture(const GraphPageState& state, const std::optional<QString>& setName,
                                          int session)
{
    GraphExportPicture picture;
    picture.texts = graphExportTexts(setName, session, state.displayStartTime, state.displayEndTime);
    picture.chart = graphChartInputs(state);
    // The visible window is widened to the axis limits, which drops any zoom: an axis of 0 to 600
    // viewed from 100 to 200 is exported as 0 to 600.
    picture.chart.visibleXMin = state.xAxisMin;
    picture.chart.visibleXMax = state.xAxisMax;
    // A new chart has no dragged position, so without a selected time it has no cursor to draw.
    picture.chart.selectedTimestamp.reset();
    return picture;
}

QSizeF graphExportPictureSize()
{
    return QSizeF(kGraphExportWidth,
                  graphExportTitleRowHeight() + graphExportTimeRowHeight() + kGraphExportChartHeight);
}

QByteArray renderGraphExportPng(const GraphExportPicture& picture)
{
    const QSizeF size = graphExportPictureSize();
    // Two pixels per point: the width of 1200 becomes 2400, and the chart takes 1400 pixels of the
    // height. The painter's scale must match this factor.
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved.
        QCPPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(2, 2);
        paintGraphExportPicture(painter, picture);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

QByteArray renderGraphExportPdf(const GraphExportPicture& picture)
{
    const QSizeF size = graphExportPictureSize();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // ExactMatch keeps Qt from replacing the size with a standard page size close to it.
        writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);  // one device unit per point
        writer.setCreator(QStringLiteral("Veltrana"));
        QCPPainter painter;
        // Calling begin() explicitly lets a failure be seen here and returned as empty bytes.
        if (!painter.begin(&writer)) return {};
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        paintGraphExportPicture(painter, picture);
        // Ending the painter completes the PDF in the buffer, so this must come before the bytes
        // are returned.
        painter.end();
    }
    return bytes;
}

bool writeGraphExport(ExportFormat format, const GraphExportPicture& picture, const QString& path)
{
    const bool pdf = format == ExportFormat::pdf;
    const QByteArray bytes = pdf ? renderGraphExportPdf(picture) : renderGraphExportPng(picture);
    // Rendering comes first, so a failure here leaves the target path untouched.
    if (bytes.isEmpty()) {
        printGraphExportLine(pdf ? QStringLiteral("[Graph Export] Failed to create PDF context")
                                 : QStringLiteral("[Graph Export] Failed to convert to PNG"));
        return false;
    }
    try {
        // The view only borrows the bytes, which stay alive until the write returns.
        AtomicFileWriter::write(path.toStdString(), std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception& error) {
        printGraphExportLine((pdf ? QStringLiteral("[Graph Export] Failed to write PDF: ")
                                  : QStringLiteral("[Graph Export] Failed to write PNG: ")) +
                             QString::fromStdString(error.what()));
        return false;
    }
    printGraphExportLine((pdf ? QStringLiteral("[Graph Export] PDF saved to ") : QStringLiteral("[Graph Export] PNG saved to ")) +
                         path);
    return true;
}

std::optional<ExportReport> exportGraph(ExportFormat format, const GraphExportPicture& picture,
                                        const std::optional<QString>& setName, int session,
                                        const std::optional<QString>& logPath, ApplicationServices& services,
                                        const QString& startFolder)
{
    SavePanelRequest request;
    request.title = QStringLiteral("Export Graph");
    request.suggestedName = exportFileName(format, setName, session, logPath);
    request.allowedExtensions = {exportFormatExtension(format)};
    request.startFolder = startFolder;
    // The panel comes before any rendering, so a cancel costs nothing and yields no report, while
    // a failed write yields one that says so.
    const std::optional<QString> path = services.runSavePanel(request);
    if (!path) return std::nullopt;
    if (writeGraphExport(format, picture, *path)) return ExportReport::written(*path);
    return ExportReport::nothingWritten(QStringLiteral("the graph image could not be written to ") + *path);
}

}  // namespace veltrana::app
