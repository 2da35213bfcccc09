/*
 * Checks the flight map from projection and tile loading up to the page's controls and the PNG and
 * PDF export. The results are judged by what comes out: pixels of drawn scenes, exported files,
 * console lines and the panels asked for. Tile tests talk to a small local server and draw
 * repeatedly, because the first drawing asks for the tiles and a later one shows them. Page tests
 * switch the tiles off before they build the page, so they need no network, and tests on real logs
 * skip themselves when the log is not there.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QBuffer>
#include <QRegularExpression>
#include <QTimer>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolButton>
#include <QMouseEvent>

#include <memory>

#include "Core/Configuration/OutputLogger.hpp"
#include "MapCanvas.hpp"
#include "MapImageExport.hpp"
#include "MapPageView.hpp"
#include "MapRenderer.hpp"
#include "MapTileLayer.hpp"
#include "WidgetApplicationServices.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/time/TimeSelectionManager.hpp"
#include "support/AppTestEnvironment.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "support/ModalAnswer.hpp"

using namespace veltrana;
using namespace veltrana::app;
using veltrana::apptest::RecordingApplicationServices;

namespace {

// A tiny tile server on 127.0.0.1: every tile is a solid colour picked from
// its x and y; tiles listed in `missing` answer 404. It counts requests and
// the most that were open at once (answers are held back a few ms so the
// client's limit shows).
class MapTestTileServer : public QObject {
public:
    MapTestTileServer()
    {
        // No port is given, so the system picks a free one and test runs side by side do not
        // collide.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Takes connections until none is left, as more than one may be waiting when the
            // signal is handled.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequest(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Fills in the port the system chose, so it is of use only once the server listens. The braces
    // stay in the text for the tile layer to replace.
    QString urlTemplate() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server_.serverPort());
    }
    // Neighbouring tiles get different colours, so a tile drawn in the wrong place is noticed. At
    // zoom 1, tile (0, 0) is (40, 60, 200), (1, 0) is (77, 60, 200), (0, 1) is (40, 113, 200) and
    // (1, 1) is (77, 113, 200).
    static QColor colorOf(int x, int y) { return QColor(40 + (x * 37) % 180, 60 + (y * 53) % 160, 200); }

    // Entries have the form zoom/x/y.png without a leading slash, as in "1/1/1.png".
    QStringList missing;
    // Counts each complete request, those answered with 404 included.
    int requests = 0;
    // Requests read in full whose answer has not been sent yet; `maxOpen` keeps the highest value
    // this reaches.
    int open = 0;
    int maxOpen = 0;
    QByteArray lastUserAgent;

private:
    void onRequest(QTcpSocket* socket)
    {
        // A request may arrive in several pieces. They are collected per socket until the blank
        // line that ends an HTTP header, and until then nothing is counted.
        buffer_[socket] += socket->readAll();
        if (!buffer_[socket].contains("\r\n\r\n")) return;
        // take() also removes the entry, so no bytes stay behind under a socket that is about to
        // be deleted.
        const QByteArray request = buffer_.take(socket);
        ++requests;
        ++open;
        maxOpen = std::max(maxOpen, open);
        // Header names may come in any case, so the line is lowered for the comparison, while the
        // value is cut from the original. The 11 skipped characters are "user-agent:" with its
        // colon.
        for (const QByteArray& line : request.split('\n'))
            if (line.toLower().startsWith("user-agent:")) lastUserAgent = line.mid(11).trimmed();
        // For "GET /1/0/1.png HTTP/1.1" the second word is "/1/0/1.png", which gives zoom "1", x
        // "0" and "1.png". value() yields an empty entry where one is missing, so a malformed
        // request does not read out of bounds.
        const QList<QByteArray> parts = request.split(' ').value(1).split('/');  // "", z, x, "y.png"
        const QString key = QString::fromLatin1(parts.value(1) + "/" + parts.value(2) + "/" + parts.value(3));
        // The socket is the timer's context, so the answer is dropped if the socket has been
        // destroyed in the meantime.
        QTimer::singleShot(15, socket, [this, socket, parts, key] {
            --open;
            QByteArray body;
            QByteArray status = "200 OK";
            if (missing.contains(key)) {
                status = "404 Not Found";
                body = "no tile";
            } else {
                QImage tile(256, 256, QImage::Format_RGB32);
                tile.fill(colorOf(parts.value(2).toInt(), parts.value(3).split('.').value(0).toInt()));
                QBuffer out(&body);
                out.open(QIODevice::WriteOnly);
                tile.save(&out, "PNG");
            }
            // The cache header allows a tile to be kept for a day, which the disk cache test
            // builds on. The connection closes after each answer, so a socket carries one request.
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nCache-Control: max-age=86400\r\n"
                          "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // Closes only after the bytes written above have gone out, so the answer is not cut
            // short.
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    // Bytes of requests that are not complete yet, by socket.
    QHash<QTcpSocket*, QByteArray> buffer_;
};

// Runs the event loop until the condition holds or the time is up, and returns as soon as it
// holds, so the generous limit costs nothing when things go well. The condition is asked once more
// at the end, which counts a change made by the last round of events.
template <typename Done>
bool mapPageWaitFor(Done done, int milliseconds = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Builds a fix from ticks of a hundredth of a second. The record clock runs 500 ticks ahead of the
// session clock, so a test can tell which one was used: 1000 ticks are 10 s in the session and 15
// s on the record clock.
GPSTrackPoint mapPagePoint(std::uint32_t ticks, double lat, double lon, std::optional<double> altitude)
{
    GPSTrackPoint p;
    p.id = QUuid::createUuid();
    p.coordinate = {lat, lon};
    p.sessionTimestamp = ticks;
    p.recordTimestamp = ticks + 500;
    p.timestamp = ticks / 100.0;
    p.course = 90;
    p.altitude = altitude;
    return p;
}

// Renders a 512 × 512 view of the world at zoom 1 (2 × 2 tiles).
QImage mapPageRenderWorld(MapTileLayer* tiles, const MapTrackController& track, std::vector<QRectF> keepClear = {})
{
    WebMercatorProjection projection;
    projection.setViewport(QSizeF(512, 512));
    // Zooming about the middle of the view keeps the world centred, so each of the four tiles
    // fills one quarter. Tile (0, 0) covers pixels 0 to 255 both ways and tile (1, 1) starts at
    // pixel 256.
    projection.zoomAt(QPointF(256, 256), 2.0);
    const std::vector<QPointF> world;
    // Holds plain pointers to the track, the path and the tiles, which therefore have to live
    // until the scene is drawn. A null tile layer gives the offline drawing of background and
    // graticule.
    MapSceneInput input;
    input.track = &track;
    input.activeWorld = &world;
    input.tiles = tiles;
    input.keepClear = std::move(keepClear);
    QImage image(512, 512, QImage::Format_RGB32);
    QPainter painter(&image);
    drawMapScene(painter, QRectF(0, 0, 512, 512), projection, input);
    return image;
}

// Creates the folder as well as naming the file, since saving an image does not create missing
// folders.
QString mapPageScreenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    return QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name;
}

// Yields an empty string when the program cannot be started or takes longer than 20 seconds, so
// the caller's comparison fails instead of hanging. The exit code is not looked at.
QString mapPageToolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// `session` and `points` belong together. If no session has a fix, the points stay empty and the
// session stays 0, which is why callers check the number of points first.
struct MapPageRealTrack {
    std::shared_ptr<TLMParserWrapper> parser;
    int session = 0;
    std::vector<GPSTrackPoint> points;
};

// The session of a real log with the most fixes, read as the view model does.
std::optional<MapPageRealTrack> mapPageReadTrack(const QString& file)
{
    // The environment variable wins over the folder compiled in, so the same binary can be pointed
    // at another copy of the logs.
    const QString shared = qEnvironmentVariableIsSet("VELTRANA_SHARED_DIR")
                               ? qEnvironmentVariable("VELTRANA_SHARED_DIR")
                               : QStringLiteral(VELTRANA_SHARED_DIR);
    const QString path = shared + QStringLiteral("/realdata/tlm/") + file;
    // An absent log is no failure: callers turn the empty result into a skipped test.
    if (!QFile::exists(path)) return std::nullopt;
    auto tlm = std::make_shared<TLMParser>(std::make_shared<OutputLogger>());
    tlm->parseFile(path.toStdString());
    MapPageRealTrack best;
    best.parser = std::make_shared<TLMParserWrapper>(tlm);
    for (const auto* session : best.parser->sessions()) {
        app::SessionRecords locations, statuses;
        for (RecordView record : best.parser->getSessionRecords(session->sessionNumber())) {
            // Position and status come in separate records, told apart by their sensor byte. They
            // are gathered in two lists, in record order, for buildMapTrack() to join.
            if (record->sensorID() == kGPSLocationSensorByte) locations.push_back(record);
            if (record->sensorID() == kGPSStatusSensorByte) statuses.push_back(record);
        }
        auto points = buildMapTrack(best.parser.get(), locations, statuses);
        // Strictly more is needed to replace the best so far, so the earlier session wins a tie.
        if (points.size() > best.points.size()) {
            best.points = std::move(points);
            best.session = session->sessionNumber();
        }
    }
    return best;
}

}  // namespace

TEST(MapTiles, FetchesAtMostTwoAtOnceAndServesRepeatsFromTheDiskCache) {
    MapTestTileServer server;
    QTemporaryDir cache;
    MapTrackController empty;
    {
        // The layer lives in this block and the cache folder outside it, so what the layer holds
        // in memory goes at the closing brace while the files remain.
        MapTileLayer layer(server.urlTemplate(), QStringLiteral("© Test Tiles"), cache.path());
        mapPageRenderWorld(&layer, empty);
        // Both halves are needed: the server counts a request on arrival, and the layer may still
        // be waiting for the answer then.
        ASSERT_TRUE(mapPageWaitFor([&] { return server.requests == 4 && layer.requestsInFlight() == 0; }));
        EXPECT_LE(server.maxOpen, MapTileLayer::kMaxRequests);
        EXPECT_TRUE(server.lastUserAgent.startsWith("Veltrana/")) << server.lastUserAgent.constData();
        const QImage image = mapPageRenderWorld(&layer, empty);
        // Pixel (100, 100) lies in the top left tile and (400, 300) in the bottom right one, so
        // two opposite corners show that x and y are not swapped or shifted.
        EXPECT_EQ(image.pixelColor(100, 100), MapTestTileServer::colorOf(0, 0));
        EXPECT_EQ(image.pixelColor(400, 300), MapTestTileServer::colorOf(1, 1));
    }
    // A new layer (nothing in memory) on the same cache folder asks the
    // server nothing.
    MapTileLayer again(server.urlTemplate(), QString(), cache.path());
    // Sets off the loading; the tiles are then waited for and looked at in a further drawing
    // below.
    mapPageRenderWorld(&again, empty);
    ASSERT_TRUE(mapPageWaitFor([&] { return again.requestsInFlight() == 0; }));
    EXPECT_EQ(server.requests, 4);
    // Unchanged request numbers alone would also fit a layer that draws nothing. The colour of
    // tile (1, 0) shows that the tiles did come from the cache.
    EXPECT_EQ(mapPageRenderWorld(&again, empty).pixelColor(400, 100), MapTestTileServer::colorOf(1, 0));
}

TEST(MapTiles, AFailedTileLetsTheGraticuleShowAndIsNotAskedAgain) {
    MapTestTileServer server;
    server.missing << QStringLiteral("1/1/1.png");
    QTemporaryDir cache;
    MapTrackController empty;
    MapTileLayer layer(server.urlTemplate(), QStringLiteral("© Test Tiles"), cache.path());
    // Drawn without a tile layer, as the reference for what must show where a tile is missing.
    const QImage offline = mapPageRenderWorld(nullptr, empty);
    mapPageRenderWorld(&layer, empty);
    ASSERT_TRUE(mapPageWaitFor([&] { return server.requests == 4 && layer.requestsInFlight() == 0; }));
    // Draws again after the failure. A layer that forgot it would ask a fifth time, which the
    // count below would show.
    const QImage image = mapPageRenderWorld(&layer, empty);
    ASSERT_TRUE(mapPageWaitFor([&] { return layer.requestsInFlight() == 0; }));
    EXPECT_EQ(server.requests, 4);
    // The failed quarter is exactly the offline drawing (background and
    // graticule); a loaded one is the tile.
    bool same = true;
    // Samples points inside the failed quarter, which begins at pixel 256. The rows end before 480
    // to stay clear of the attribution, which is sampled separately at (510, 500).
    for (int y = 260; y < 480; y += 7)
        for (int x = 260; x < 500; x += 7) same = same && image.pixel(x, y) == offline.pixel(x, y);
    EXPECT_TRUE(same);
    EXPECT_EQ(image.pixelColor(100, 100), MapTestTileServer::colorOf(0, 0));
    // The attribution sits on a light box at the bottom right, over the tiles.
    EXPECT_EQ(layer.attribution(), "© Test Tiles");
    const QColor corner = image.pixelColor(510, 500);
    EXPECT_GT(corner.lightness(), 200);
    EXPECT_NE(offline.pixelColor(510, 500), corner);
}

// The step buttons float over the map's top left corner, where the first
// latitude label is drawn: labels move out from under whatever covers them.
TEST(MapTiles, GraticuleLabelsStayOutOfCoveredAreas) {
    const MapTrackController track;
    const QRectF strip(0, 0, 150, 512);
    const QImage plain = mapPageRenderWorld(nullptr, track);
    // Same scene with the left 150 pixels declared covered, which is where labels appear in the
    // plain drawing.
    const QImage cleared = mapPageRenderWorld(nullptr, track, {strip});
    // Every label pushed out of the view: lines only.
    const QImage unlabelled = mapPageRenderWorld(nullptr, track, {QRectF(0, 0, 512, 512)});
    // True as soon as one pixel differs. A QRect's bottom() and right() are its last row and
    // column, so the loops include them.
    auto differs = [](const QImage& a, const QImage& b, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return true;
        return false;
    };
    const QRect inStrip(0, 0, 150, 500);
    const QRect pastStrip(150, 0, 362, 500);
    // Read together, the four checks say that labels normally stand in the strip, that none is
    // left there once it is covered, that they appear beyond it, and that this differs from the
    // plain drawing, so they have moved and not just vanished.
    EXPECT_TRUE(differs(plain, unlabelled, inStrip));
    EXPECT_FALSE(differs(cleared, unlabelled, inStrip));
    EXPECT_TRUE(differs(cleared, unlabelled, pastStrip));
    EXPECT_TRUE(differs(cleared, plain, pastStrip));
}

TEST(MapExport, WritesA1920x1080PngOrAOnePagePdfAndReports) {
    TelemetryViewModel model;
    // The suggested file name is built from this name and the selected session: "flight" and 2
    // give "flight_map_session2.png".
    model.log().setSelectedFileURL(apptest::testHome() + QStringLiteral("/flight.TLM"));
    model.log().setSelectedMapSession(2);
    MapTrackController track;
    track.setTrack({mapPagePoint(0, 47.0, 8.0, 100), mapPagePoint(100, 47.001, 8.002, 120),
                    mapPagePoint(200, 47.002, 8.001, 110)});
    track.applyTrim();
    RecordingApplicationServices services;
    QStringList lines;
    QObject::connect(model.consoleLogger().get(), &ConsoleLogger::lineAppended,
                     [&](const QString& line) { lines << line.trimmed(); });
    std::vector<bool> busy;
    // Notes the value at each change, so the list shows whether the busy state goes up and comes
    // down again for each export.
    QObject::connect(&model, &TelemetryViewModel::isProcessingChanged, [&] { busy.push_back(model.isProcessing()); });

    const QString png = apptest::testHome() + QStringLiteral("/out.png");
    const QString pdf = apptest::testHome() + QStringLiteral("/out.pdf");
    // One answer for each of the four exports below, used in order: a PNG, a PDF, a cancelled
    // panel, and a folder that cannot exist because /proc takes no new files.
    services.savePanelAnswers = {png, pdf, std::nullopt, QStringLiteral("/proc/no-such-folder/x.png")};
    exportMap(track, nullptr, nullptr, model, services);
    ASSERT_EQ(services.callsOf(RecordingApplicationServices::CallKind::savePanel).size(), 1u);
    EXPECT_EQ(services.callsOf(RecordingApplicationServices::CallKind::savePanel)[0].savePanel.suggestedName,
              "flight_map_session2.png");
    EXPECT_EQ(services.callsOf(RecordingApplicationServices::CallKind::savePanel)[0].savePanel.fileTypes,
              (QStringList{"PNG (*.png)", "PDF (*.pdf)"}));
    // Measured by a separate program, so the size is that of the file as written and not what the
    // exporter believes.
    EXPECT_EQ(mapPageToolOutput("identify", {"-format", "%wx%h", png}), "1920x1080");
    exportMap(track, nullptr, nullptr, model, services);
    const QString info = mapPageToolOutput("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    // One point for each pixel of the PNG, so both formats share the same 1920 by 1080 layout.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+1920 x 1080 pts"))) << info.toStdString();
    exportMap(track, nullptr, nullptr, model, services);  // cancelled
    exportMap(track, nullptr, nullptr, model, services);  // unwritable
    EXPECT_FALSE(QFile::exists("/proc/no-such-folder/x.png"));
    // Four exports but three lines: the cancelled one leaves nothing in the console.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], ConsoleLogger::consolePrefix(LogCategory::success).trimmed() + " Map exported: out.png");
    EXPECT_EQ(lines[1], ConsoleLogger::consolePrefix(LogCategory::success).trimmed() + " Map exported: out.pdf");
    EXPECT_TRUE(lines[2].contains("Map export failed: ")) << lines[2].toStdString();
    EXPECT_FALSE(model.isProcessing());
    // Four pairs, so the cancelled and the failed export end the busy state just as the successful
    // ones do.
    EXPECT_EQ(busy, (std::vector<bool>{true, false, true, false, true, false, true, false}));

    // No fix: nothing happens at all.
    MapTrackController none;
    none.applyTrim();
    exportMap(none, nullptr, nullptr, model, services);
    // Still four, so a track without fixes returns before the user is asked for a file.
    EXPECT_EQ(services.callsOf(RecordingApplicationServices::CallKind::savePanel).size(), 4u);
}

TEST(MapPage, ShowsARealTrackWithAltitudeColoursAndExportsItNorthUp) {
    const auto real = mapPageReadTrack(QStringLiteral("GPS-Sample.TLM"));
    if (!real) GTEST_SKIP() << "real logs not available";
    ASSERT_GT(real->points.size(), 10u);
    // Set before the page is built, so that the page starts without tiles.
    QSettings().setValue(MapTileLayer::kTilesEnabledKey, false);

    TelemetryViewModel model;
    NavigationState navigation;
    RecordingApplicationServices services;
    model.log().setSelectedMapSession(real->session);
    model.log().setSessionGPSValidity({{real->session, true}});
    model.log().setMapTrackPoints(real->points);
    MapPageView page(model, navigation, services);
    page.resize(1280, 800);
    page.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(page.controller().activeTrackPoints().empty());
    ASSERT_TRUE(page.controller().hasAltitudeData());
    QCheckBox* altitude = nullptr;
    for (auto* box : page.statusBar()->findChildren<QCheckBox*>())
        if (box->text() == "Altitude") altitude = box;
    ASSERT_TRUE(altitude);
    EXPECT_TRUE(altitude->isEnabled());
    altitude->click();
    // The click goes through the real check box, and the controller is then given time to take the
    // change over.
    ASSERT_TRUE(mapPageWaitFor([&] { return page.controller().colorByAltitude; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.navigationOverlay());
    EXPECT_FALSE(page.controller().altitudePolylines().empty());
    const QImage shot = page.grab().toImage();
    shot.save(mapPageScreenshot(QStringLiteral("map-gps-sample.png")));

    // The export: the track's box keeps the aspect of the fixes' Mercator
    // box (north up, east right), measured on the orange line's pixels
    // less its 3 px width.
    MapTrackController plain;
    // A separate controller without altitude colours, so that the line has a single hue to
    // measure. Point markers are off, as they would widen the measured box.
    plain.setTrack(real->points);
    plain.showPoints = false;
    plain.applyTrim();
    const QImage exported = compositeMapImage(plain, nullptr, nullptr);
    exported.save(mapPageScreenshot(QStringLiteral("map-gps-sample-export.png")));
    ASSERT_EQ(exported.size(), QSize(1920, 1080));
    // Starts with the box turned inside out, so the first matching pixel sets all four sides.
    int left = 1920, right = -1, top = 1080, bottom = -1;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const QColor c = exported.pixelColor(x, y);
            // Picks strongly coloured orange pixels. The hue range shuts out the Start marker's
            // green, at about 135, and the End marker's red, at about 3.
            if (c.hsvSaturation() > 200 && c.hsvHue() >= 25 && c.hsvHue() <= 45) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    // World coordinates run from 0 to 1 across the whole map, so these starting values give way to
    // the first fix.
    double minX = 1, maxX = 0, minY = 1, maxY = 0;
    for (const auto& p : real->points) {
        const QPointF w = WebMercatorProjection::worldPoint(p.coordinate);
        minX = std::min(minX, w.x()), maxX = std::max(maxX, w.x()), minY = std::min(minY, w.y()), maxY = std::max(maxY, w.y());
    }
    ASSERT_GT(right - left, 50);
    // Both ends of the box count, hence the 1, and the 3 is the line width. With left 100 and
    // right 402 the box is 303 pixels wide and the path itself 300.
    const double drawn = double(right - left + 1 - 3) / double(bottom - top + 1 - 3);
    const double fixes = (maxX - minX) / (maxY - minY);
    // Compares shapes, not sizes: a picture stretched by more than 2 percent in one direction
    // fails, whatever its scale.
    EXPECT_NEAR(drawn / fixes, 1.0, 0.02) << drawn << " vs " << fixes;
    // Southern and western fixes stay where they belong: the Start marker
    // is drawn on the first fix's pixel and the End marker on the last's,
    // each at its share of the box from the left and the top. A marker
    // covers the line's end by its radius and border (8 px), so the box can
    // fall short of a fix at its edge by that much.
    const auto markerNear = [&](const GPSTrackPoint& fix, const QColor& fill) {
        const QPointF w = WebMercatorProjection::worldPoint(fix.coordinate);
        // Maps a fix to its share of the box, starting half a line width inside. The westernmost
        // fix lands on left + 1.5 and the easternmost on right + 1 - 1.5. Rows work the same way
        // from the top.
        const int x = int(left + 1.5 + (w.x() - minX) / (maxX - minX) * (right + 1 - left - 3));
        const int y = int(top + 1.5 + (w.y() - minY) / (maxY - minY) * (bottom + 1 - top - 3));
        // Ten pixels each way exceed the 8 that the box can fall short, so the marker's fill is
        // found if the marker is where it belongs.
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = -10; dx <= 10; ++dx)
                if (exported.valid(x + dx, y + dy) && exported.pixelColor(x + dx, y + dy) == fill) return true;
        return false;
    };
    EXPECT_TRUE(markerNear(real->points.front(), QColor(0x34, 0xC7, 0x59)));  // Start
    EXPECT_TRUE(markerNear(real->points.back(), QColor(0xFF, 0x3B, 0x30)));   // End
}

TEST(MapPage, StepsClicksAndOpensTheCardOnASyntheticFlight) {
    QSettings().setValue(MapTileLayer::kTilesEnabledKey, false);
    TelemetryViewModel model;
    NavigationState navigation;
    RecordingApplicationServices services;
    std::vector<GPSTrackPoint> flight;
    // Forty fixes one second apart on a small loop south of the equator and west of Greenwich,
    // where both coordinates are negative. The altitude rises by one with each fix.
    for (int i = 0; i < 40; ++i)
        flight.push_back(mapPagePoint(i * 100, -34.60 + 0.0004 * std::sin(i / 6.0), -58.38 + 0.0006 * std::cos(i / 6.0),
                                      100 + i));
    model.log().setSelectedMapSession(1);
    model.log().setSessionGPSValidity({{1, true}});
    model.pageSettings().setMapPointDensity(MapPointDensity::s2);
    model.log().setMapTrackPoints(flight);
    MapPageView page(model, navigation, services);
    page.resize(1000, 700);
    page.show();
    QCoreApplication::processEvents();
    // At one point every two seconds 20 of the 40 fixes remain, so displayed point n is
    // flight[2n].
    ASSERT_EQ(page.controller().displayedPoints().size(), 20u);
    EXPECT_EQ(page.controller().currentPointIndex(), 0u);
    EXPECT_FALSE(page.controller().timeSelectedCoordinate());  // no cursor yet: no plane

    // A click on a marker's hit area (shifted up-left) makes it current and
    // publishes its record time; the plane follows the published time.
    const QPointF marker = page.canvas()->projection().latLonToXY(page.controller().displayedPoints()[5].coordinate);
    const QPointF hit = marker + QPointF(-8, -8);
    QMouseEvent press(QEvent::MouseButtonPress, hit, page.canvas()->mapToGlobal(hit), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Released where it was pressed, so the canvas sees a click and not a drag.
    QMouseEvent release(QEvent::MouseButtonRelease, hit, page.canvas()->mapToGlobal(hit), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page.canvas(), &press);
    QApplication::sendEvent(page.canvas(), &release);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.controller().currentPointIndex(), 5u);
    // Displayed point 5 is flight[10] at 1000 ticks; its record time is 1500 ticks, or 15 s. The
    // selection manager is shared by the whole process, so this value outlives the page.
    EXPECT_EQ(TimeSelectionManager::shared().selectedTimestamp(), 15.0);  // record clock: 10 s + 5 s
    ASSERT_TRUE(page.controller().timeSelectedCoordinate());
    EXPECT_EQ(*page.controller().timeSelectedCoordinate(), page.controller().displayedPoints()[5].coordinate);

    // Displayed point 7 is flight[14] at 1400 ticks. The card is expected to show the record
    // clock, 1900 ticks or "0:19.0", and not the session's 14 seconds.
    emit page.canvas()->markerInfoRequested(7);
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.infoCard());
    EXPECT_TRUE(page.infoCard()->texts().contains("0:19.0"));
    EXPECT_TRUE(page.infoCard()->texts().contains(QString::asprintf("%.5f°, %.5f°", flight[14].coordinate.latitude,
                                                                   flight[14].coordinate.longitude)));
    page.grab().save(mapPageScreenshot(QStringLiteral("map-synthetic-card.png")));
    emit page.canvas()->mapClicked();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.infoCard());
    // Asking for the card made its marker current, and closing the card leaves it so.
    EXPECT_EQ(page.controller().currentPointIndex(), 7u);
}

TEST(MapPage, ASessionWithoutFixesShowsNoTrackAndCannotExport) {
    QSettings().setValue(MapTileLayer::kTilesEnabledKey, false);
    TelemetryViewModel model;
    NavigationState navigation;
    RecordingApplicationServices services;
    model.log().setSelectedMapSession(1);
    MapPageView page(model, navigation, services);
    page.resize(900, 600);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.navigationOverlay());
    QToolButton* exportButton = nullptr;
    for (auto* button : page.statusBar()->findChildren<QToolButton*>())
        if (button->toolTip() == "Export map as PNG or PDF") exportButton = button;
    ASSERT_TRUE(exportButton);
    EXPECT_FALSE(exportButton->isEnabled());
    // Calls the page directly, past the disabled button, to show that the page itself refuses to
    // open a save panel without fixes.
    page.exportMap();
    EXPECT_TRUE(services.callsOf(RecordingApplicationServices::CallKind::savePanel).empty());
}

TEST(MapProjection, RoundTripsNorthUpEastRightAndZoomsAboutTheAnchor) {
    WebMercatorProjection projection;
    projection.setViewport(QSizeF(800, 600));
    // A region 0.01° high and 0.02° wide, given by its centre.
    projection.fit({{-34.6, -58.38}, 0.01, 0.02});
    struct Case {
        double lat, lon;
    };
    for (const Case c : {Case{-34.6, -58.38}, Case{-34.603, -58.37}, Case{-34.597, -58.389}}) {
        // Goes to pixels and back, which has to return the starting point to within a billionth of
        // a degree.
        const GeoCoordinate back = projection.xyToLatLon(projection.latLonToXY({c.lat, c.lon}));
        EXPECT_NEAR(back.latitude, c.lat, 1e-9);
        EXPECT_NEAR(back.longitude, c.lon, 1e-9);
    }
    const QPointF centre = projection.latLonToXY({-34.6, -58.38});
    EXPECT_NEAR(centre.x(), 400, 1e-6);
    EXPECT_NEAR(centre.y(), 300, 1e-6);
    // Pixel rows count downwards, so a point further north needs the smaller y.
    EXPECT_LT(projection.latLonToXY({-34.59, -58.38}).y(), centre.y());  // north is up
    EXPECT_GT(projection.latLonToXY({-34.6, -58.37}).x(), centre.x());   // east is right
    // The region fills the viewport along its tighter side.
    const double width = projection.latLonToXY({-34.6, -58.37}).x() - projection.latLonToXY({-34.6, -58.39}).x();
    // The 0.02° of longitude take up the 800 pixels, or 40000 pixels a degree. Mercator stretches
    // 0.01° of latitude here by 1 / cos 34.6° to about 486 pixels, which fits into 600, so the
    // width is the tighter side.
    EXPECT_NEAR(width, 800, 1.0);

    const QPointF anchor(123, 456);
    // The place under the anchor is noted before zooming and must be found at the same pixel
    // afterwards.
    const GeoCoordinate under = projection.xyToLatLon(anchor);
    projection.zoomAt(anchor, 2.0);
    const QPointF after = projection.latLonToXY(under);
    EXPECT_NEAR(after.x(), anchor.x(), 1e-6);
    EXPECT_NEAR(after.y(), anchor.y(), 1e-6);
    projection.pan(QPointF(10, -20));
    // The map moves with the offset, 10 pixels right and 20 up, measured from where the zoom left
    // it.
    EXPECT_NEAR(projection.latLonToXY(under).x(), anchor.x() + 10, 1e-6);
    EXPECT_NEAR(projection.latLonToXY(under).y(), anchor.y() - 20, 1e-6);
}

TEST(MapExport, ChoosingPdfInTheSavePanelSwapsTheExtensionAndDecides) {
    WidgetApplicationServices services;
    SavePanelRequest request;
    request.suggestedName = QStringLiteral("flight_map_session2.png");
    request.startFolder = apptest::testHome();
    request.fileTypes = {QStringLiteral("PNG (*.png)"), QStringLiteral("PDF (*.pdf)")};
    QString shownAfterSwap;
    QObject answering;
    // Arranged before the panel opens, because runSavePanel() does not return until the dialog is
    // closed. The outcome is carried out through `shownAfterSwap`.
    apptest::answerModalWhenShown(&answering, [&](QWidget* shown) {
        auto* dialog = qobject_cast<QFileDialog*>(shown);
        ASSERT_TRUE(dialog);
        // These object names belong to the widgets of Qt's own file dialog, so the test depends on
        // that dialog being used and not the platform's.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(types && name);
        types->setCurrentIndex(1);
        // Qt sends activated() when a user picks an entry and not when code sets the index, so the
        // test sends it after the change.
        emit types->activated(1);
        shownAfterSwap = name->text();
        // Queued, so that the dialog closes after this callback has returned. Calling the slot by
        // name is needed because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    const std::optional<QString> path = services.runSavePanel(request);
    EXPECT_EQ(shownAfterSwap, "flight_map_session2.pdf");
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith("/flight_map_session2.pdf")) << path->toStdString();
}

TEST(MapPage, AnotherRealLogDrawsItsTrack) {
    const auto real = mapPageReadTrack(QStringLiteral("POST_474_2.TLM"));
    if (!real) GTEST_SKIP() << "real logs not available";
    // A line needs at least two fixes.
    ASSERT_GT(real->points.size(), 1u);
    MapTrackController track;
    track.setTrack(real->points);
    track.applyTrim();
    const QImage exported = compositeMapImage(track, nullptr, nullptr);
    // Looks at every second pixel both ways, one in four, so more than 100 hits stand for roughly
    // 400 orange pixels. Stray pixels would not reach that number, while a drawn track does.
    int orange = 0;
    for (int y = 0; y < exported.height(); y += 2)
        for (int x = 0; x < exported.width(); x += 2)
            if (exported.pixelColor(x, y).hsvSaturation() > 200 && std::abs(exported.pixelColor(x, y).hsvHue() - 35) < 10)
                ++orange;
    EXPECT_GT(orange, 100);
}
