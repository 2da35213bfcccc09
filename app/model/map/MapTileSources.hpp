#pragma once

#include <QString>

#include <functional>
#include <vector>

class QSettings;

namespace veltrana::app {

// The map's background styles: a street map and aerial imagery, each an XYZ
// raster tile source ("{z}", "{x}" and "{y}" in a URL template) with its
// provider's attribution and a disk cache folder of its own, so switching
// styles never shows one style's cached tiles as the other's.
enum class MapTileStyle { streets, imagery };

struct MapTileStyleInfo {
    MapTileStyle style;
    QString id;           // the stored value of "mapTileStyle"
    QString title;        // the settings picker's text
    QString templateKey;  // QSettings key of the style's URL template
    QString attributionKey;
    QString defaultTemplate;
    QString defaultAttribution;
};

// Both styles, streets first.
const std::vector<MapTileStyleInfo>& mapTileStyles();
const MapTileStyleInfo& mapTileStyleInfo(MapTileStyle style);

// QSettings key of the chosen style; its values are the styles' ids.
inline constexpr const char* kMapTileStyleKey = "mapTileStyle";
// Tiles are drawn at all (true unless set false).
inline constexpr const char* kMapTilesEnabledKey = "mapTilesEnabled";

// What the map draws its background from.
struct MapTileSource {
    MapTileStyle style = MapTileStyle::streets;
    QString urlTemplate;
    QString attribution;
    QString cacheSubfolder;  // under the cache location
};

// Reads a stored value; the settings in the application, a table in tests.
using MapSettingReader = std::function<QString(const QString& key, const QString& fallback)>;
MapSettingReader mapSettingReader(const QSettings& settings);

// The chosen style (streets for a missing or unknown id).
MapTileStyle storedMapTileStyle(const MapSettingReader& read);
// The source the settings ask for: the chosen style's template (its default
// when none is stored; a stored empty template means no tiles), its
// attribution and cache folder. Nothing to fetch (an empty template) when
// tiles are turned off.
MapTileSource resolvedMapTileSource(const MapSettingReader& read);
// Whether a template can fetch tiles: it names "{z}", "{x}" and "{y}" and
// is an http(s) address.
bool isUsableTileTemplate(const QString& urlTemplate);
// A tile's address from the template.
QString mapTileURL(const QString& urlTemplate, int zoom, int x, int y);

}  // namespace veltrana::app
