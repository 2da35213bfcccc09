/*
 * Works out which raster tiles the map background uses and builds the address of each tile. A
 * fixed table ties every style to its setting keys and defaults; the stored id picks a row, and
 * the template and attribution are then read with that row's keys. Values come through a
 * MapSettingReader, so the choice does not depend on where they are stored.
 */
#include "model/map/MapTileSources.hpp"

#include <QSettings>

namespace veltrana::app {

const std::vector<MapTileStyleInfo>& mapTileStyles()
{
    // Built on the first call and kept for the program's life, so references to its rows stay
    // valid. Streets must stay first, as mapTileStyleInfo() falls back to the front row.
    static const std::vector<MapTileStyleInfo> styles = {
        {MapTileStyle::streets, QStringLiteral("streets"), QStringLiteral("Street Map"),
         QStringLiteral("mapTileURLTemplate"), QStringLiteral("mapTileAttribution"),
         QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"),
         QStringLiteral("\u00A9 OpenStreetMap contributors")},
        {MapTileStyle::imagery, QStringLiteral("imagery"), QStringLiteral("Satellite Imagery"),
         QStringLiteral("mapImageryURLTemplate"), QStringLiteral("mapImageryAttribution"),
         QStringLiteral("https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"),
         QStringLiteral("Imagery \u00A9 Esri, Maxar, Earthstar Geographics")},
    };
    return styles;
}

const MapTileStyleInfo& mapTileStyleInfo(MapTileStyle style)
{
    for (const MapTileStyleInfo& info : mapTileStyles())
        if (info.style == style) return info;
    return mapTileStyles().front();
}

MapSettingReader mapSettingReader(const QSettings& settings)
{
    // The reader keeps a reference, so the settings object must outlive it. Testing contains()
    // tells a stored empty text from a missing key; only the latter gets the fallback.
    return [&settings](const QString& key, const QString& fallback) {
        return settings.contains(key) ? settings.value(key).toString() : fallback;
    };
}

MapTileStyle storedMapTileStyle(const MapSettingReader& read)
{
    const QString id = read(QString::fromLatin1(kMapTileStyleKey), QString());
    for (const MapTileStyleInfo& info : mapTileStyles())
        if (info.id == id) return info.style;
    return MapTileStyle::streets;
}

MapTileSource resolvedMapTileSource(const MapSettingReader& read)
{
    MapTileSource source;
    source.style = storedMapTileStyle(read);
    const MapTileStyleInfo& info = mapTileStyleInfo(source.style);
    source.cacheSubfolder = QStringLiteral("map-tiles/") + info.id;
    source.attribution = read(info.attributionKey, info.defaultAttribution);
    const QString enabled = read(QString::fromLatin1(kMapTilesEnabledKey), QStringLiteral("true"));
    // Style, cache folder and attribution are already filled in when tiles are off; only the
    // template stays empty.
    if (enabled == QLatin1String("false") || enabled == QLatin1String("0")) return source;
    source.urlTemplate = read(info.templateKey, info.defaultTemplate).trimmed();
    return source;
}

bool isUsableTileTemplate(const QString& urlTemplate)
{
    const QString text = urlTemplate.trimmed();
    return (text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("http://"))) &&
           text.contains(QLatin1String("{z}")) && text.contains(QLatin1String("{x}")) &&
           text.contains(QLatin1String("{y}"));
}

QString mapTileURL(const QString& urlTemplate, int zoom, int x, int y)
{
    QString url = urlTemplate;
    // Placeholders are replaced by name, so a template may put {y} before {x}. With zoom 3, x 4
    // and y 2, "{z}/{y}/{x}" becomes "3/2/4".
    url.replace(QStringLiteral("{z}"), QString::number(zoom))
        .replace(QStringLiteral("{x}"), QString::number(x))
        .replace(QStringLiteral("{y}"), QString::number(y));
    return url;
}

}  // namespace veltrana::app
