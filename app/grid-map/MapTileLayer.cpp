/*
 * Fetches map tiles on demand and keeps them in a memory cache in front of a disk cache. A draw
 * calls beginFrame() and then tile() for its tiles; a miss is queued, startRequests() sends it
 * when a slot is free, and finished() stores the image or marks the tile failed, starts the next
 * request and emits tilesChanged(). The image reaches the map on a later draw, when tile() finds
 * it in memory.
 */
#include "MapTileLayer.hpp"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace veltrana::app {

QString MapTileLayer::userAgent()
{
    // The public tile servers ask every client to name itself.
    return QStringLiteral("Veltrana/1.0 (desktop RC telemetry log viewer; map page)");
}

MapTileLayer* MapTileLayer::fromSettings(QObject* parent)
{
    QSettings settings;
    const MapTileSource source = resolvedMapTileSource(mapSettingReader(settings));
    if (source.urlTemplate.isEmpty()) return nullptr;
    const QString cache =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') + source.cacheSubfolder;
    return new MapTileLayer(source.urlTemplate, source.attribution, cache, parent);
}

// The memory cache holds up to 256 tiles, as each is inserted at the default cost of 1; an evicted
// tile is requested again when next drawn.
MapTileLayer::MapTileLayer(const QString& urlTemplate, const QString& attribution, const QString& cacheFolder,
                           QObject* parent)
    : QObject(parent), urlTemplate_(urlTemplate), attribution_(attribution),
      network_(new QNetworkAccessManager(this)), memory_(256)
{
    QDir().mkpath(cacheFolder);
    auto* cache = new QNetworkDiskCache(network_);
    cache->setCacheDirectory(cacheFolder);
    cache->setMaximumCacheSize(200LL * 1024 * 1024);
    network_->setCache(cache);
}

MapTileLayer::~MapTileLayer() = default;

QString MapTileLayer::keyText(const TileKey& key)
{
    return QStringLiteral("%1/%2/%3").arg(key.zoom).arg(key.x).arg(key.y);
}

void MapTileLayer::beginFrame()
{
    queue_.clear();
    frameMissesImagery_ = false;
}

std::optional<QImage> MapTileLayer::tile(int zoom, int x, int y)
{
    const TileKey key{zoom, x, y};
    const QString text = keyText(key);
    if (const QImage* image = memory_.object(text)) return *image;
    // The flag is raised when a failed tile is asked for, not when its request fails, so it
    // describes the frame being drawn.
    if (failed_.contains(text)) {
        frameMissesImagery_ = true;
        return std::nullopt;
    }
    if (requested_.contains(text)) return std::nullopt;
    if (std::find(queue_.begin(), queue_.end(), key) == queue_.end()) queue_.push_back(key);
    startRequests();
    return std::nullopt;
}

void MapTileLayer::startRequests()
{
    while (inFlight_ < kMaxRequests && !queue_.empty()) {
        const TileKey key = queue_.front();
        queue_.pop_front();
        QNetworkRequest request{QUrl(mapTileURL(urlTemplate_, key.zoom, key.x, key.y))};
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        // A stalled request is aborted after 15 seconds and still reaches finished(); without this
        // it could go on holding one of the two slots.
        request.setTransferTimeout(15000);
        QNetworkReply* reply = network_->get(request);
        ++inFlight_;
        requested_.insert(keyText(key));
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finished(reply, key); });
    }
}

void MapTileLayer::finished(QNetworkReply* reply, const TileKey& key)
{
    // Deleted later, because this runs inside the reply's own signal and its data is still read
    // below.
    reply->deleteLater();
    --inFlight_;
    const QString text = keyText(key);
    requested_.remove(text);
    QImage image;
    if (reply->error() == QNetworkReply::NoError) image.loadFromData(reply->readAll());
    // Offline (or the server failing), a tile the disk cache still holds is
    // better than the bare graticule, however old it is.
    if (image.isNull() && network_->cache()) {
        // data() hands over ownership of the device, hence the delete; it returns null when the
        // URL is not in the cache.
        if (QIODevice* cached = network_->cache()->data(reply->request().url())) {
            image.loadFromData(cached->readAll());
            delete cached;
        }
    }
    if (image.isNull())
        failed_.insert(text);
    else
        memory_.insert(text, new QImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    startRequests();
    emit tilesChanged();
}

}  // namespace veltrana::app
