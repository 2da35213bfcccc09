/*
 * Renders the current track off screen and saves it as PNG or PDF. exportMap drives the run: it
 * draws the picture, asks for a path, encodes by that path's extension and hands the bytes to an
 * atomic writer. Both encoders signal failure with an empty byte array, so one check covers them,
 * and exceptions from the writer end in the same kind of report.
 */
#include "MapImageExport.hpp"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "Core/Support/AtomicFileWriter.hpp"
#include "MapRenderer.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/support/NameCase.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

QImage compositeMapImage(const MapTrackController& track, const QImage* plane, MapTileLayer* tiles)
{
    QImage image(kMapExportWidth, kMapExportHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    WebMercatorProjection projection;
    projection.setViewport(QSizeF(kMapExportWidth, kMapExportHeight));
    // fit reads the viewport, so the size has to be set first. Without a region the projection
    // keeps its default, the world centred at 256 px across.
    if (const auto region = track.fitRegion()) projection.fit(*region);
    const std::vector<QPointF> world = projectTrackToWorld(track.activeTrackPoints());
    MapSceneInput input;
    input.track = &track;
    // The scene input holds only pointers, so `world` has to live until drawMapScene returns.
    input.activeWorld = &world;
    input.plane = plane && !plane->isNull() ? plane : nullptr;
    input.tiles = tiles;
    input.exportStyle = true;
    QPainter painter(&image);
    drawMapScene(painter, QRectF(0, 0, kMapExportWidth, kMapExportHeight), projection, input);
    return image;
}

QByteArray mapImagePNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Light compression: the picture is mostly flat colour, and the
    // strongest setting triples the export time for a few per cent.
    if (image.isNull() || !image.save(&buffer, "PNG", 70)) return {};
    return bytes;
}

QByteArray mapImagePDF(const QImage& image)
{
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter both end inside this block, so the document is complete in `bytes`
        // before it is returned.
        QPdfWriter writer(&buffer);
        // ExactMatch keeps the custom size instead of snapping to a nearby standard page. A 1920 ×
        // 1080 px image gets a 1920 × 1080 pt page, which the picture then fills.
        writer.setPageSize(QPageSize(QSizeF(image.size()), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);  // one device unit per point
        writer.setCreator(QStringLiteral("Veltrana"));
        QPainter painter;
        if (!painter.begin(&writer)) return {};
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(image.size())), image);
        painter.end();
    }
    return bytes;
}

void exportMap(const MapTrackController& track, const QImage* plane, MapTileLayer* tiles,
               TelemetryViewModel& viewModel, ApplicationServices& services)
{
    // Tested before the busy flag goes up, so this return has nothing to reset.
    if (track.activeTrackPoints().empty()) return;
    const int session = viewModel.log().selectedMapSession().value_or(0);
    viewModel.setIsProcessing(true);
    // Drawn before the panel opens, so the file shows the map as it was when the export began.
    const QImage image = compositeMapImage(track, plane, tiles);

    SavePanelRequest request;
    request.title = QStringLiteral("Export Map");
    request.message = QStringLiteral("Export the map image");
    request.suggestedName = viewModel.exports().mapExportFileName(session);
    request.fileTypes = {QStringLiteral("PNG (*.png)"), QStringLiteral("PDF (*.pdf)")};
    request.startFolder = viewModel.exports().exportFolder();
    const std::optional<QString> path = services.runSavePanel(request);
    if (!path) {
        viewModel.setIsProcessing(false);
        return;
    }
    // Begun only once a path is chosen, so a cancelled panel leaves no report open.
    const quint64 report = viewModel.exports().beginExport();
    // Any suffix other than pdf, or none at all, gives PNG: "a.PDF" becomes a PDF, "a" a PNG.
    const bool pdf = sameNameIgnoringCase(QFileInfo(*path).suffix(), QStringLiteral("pdf"));
    const QByteArray bytes = pdf ? mapImagePDF(image) : mapImagePNG(image);
    ConsoleLogger& console = *viewModel.consoleLogger();
    if (bytes.isEmpty()) {
        const QString reason = pdf ? QStringLiteral("Failed to create PDF context") : QStringLiteral("Failed to create PNG data");
        console.log(QStringLiteral("Map export failed: ") + reason, LogCategory::error);
        viewModel.exports().reportExport(report, ExportReport::nothingWritten(reason));
    } else {
        try {
            // The explicit length matters, since image bytes contain zeros that would end a C
            // string.
            AtomicFileWriter::write(path->toStdString(), std::string_view(bytes.constData(), bytes.size()));
            console.log(QStringLiteral("Map exported: ") + QFileInfo(*path).fileName(), LogCategory::success);
            viewModel.exports().reportExport(report, ExportReport::written(*path));
        } catch (const std::exception& error) {
            console.log(QStringLiteral("Map export failed: ") + QString::fromStdString(error.what()), LogCategory::error);
            viewModel.exports().reportExport(report, ExportReport::nothingWritten(QString::fromStdString(error.what())));
        }
    }
    viewModel.setIsProcessing(false);
}

}  // namespace veltrana::app
