#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <optional>

#include "model/map/MapTileSources.hpp"

class QNetworkAccessManager;
class QNetworkReply;

namespace veltrana::app {

// Standard XYZ raster tiles ("{z}/{x}/{y}" in a URL template) read through a
// disk cache in the cache folder. Only tiles asked for by the frame being
// drawn are fetched, at most two at a time, and a tile that failed is not
// asked for again; the map draws its own background where a tile is missing.
// Offline, a tile the cache holds is drawn even when it has expired.
// Main thread only.
class MapTileLayer : public QObject {
    Q_OBJECT

public:
    // Off with false (QSettings); the style and its template are read
    // through resolvedMapTileSource.
    static constexpr const char* kTilesEnabledKey = kMapTilesEnabledKey;
    static QString userAgent();

    // The layer of the chosen map style; none when tiles are turned off or
    // the style's template is empty.
    static MapTileLayer* fromSettings(QObject* parent = nullptr);

    MapTileLayer(const QString& urlTemplate, const QString& attribution, const QString& cacheFolder,
                 QObject* parent = nullptr);
    ~MapTileLayer() override;

    // Starts a frame: requests still waiting from the last one are dropped
    // (no prefetch of tiles that scrolled away).
    void beginFrame();
    // The tile when it is in memory; otherwise nothing, and it is queued
    // unless it failed before.
    std::optional<QImage> tile(int zoom, int x, int y);
    QString attribution() const { return attribution_; }
    // A tile the frame being drawn asked for could not be loaded (offline,
    // or the server refused it): the map should say so.
    bool frameMissesImagery() const { return frameMissesImagery_; }
    int requestsInFlight() const { return inFlight_; }

    static constexpr int kMaxRequests = 2;

signals:
    // A tile arrived or failed: the map should draw again.
    void tilesChanged();

private:
    struct TileKey {
        int zoom, x, y;
        bool operator==(const TileKey&) const = default;
    };
    static QString keyText(const TileKey& key);
    void startRequests();
    void finished(QNetworkReply* reply, const TileKey& key);

    QString urlTemplate_;
    QString attribution_;
    QNetworkAccessManager* network_;
    QCache<QString, QImage> memory_;
    QSet<QString> failed_;
    QSet<QString> requested_;  // in flight
    std::deque<TileKey> queue_;
    int inFlight_ = 0;
    bool frameMissesImagery_ = false;
};

}  // namespace veltrana::app
