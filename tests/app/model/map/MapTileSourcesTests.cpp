/*
 * Resolves map tile settings into a source made of style, address template, attribution and cache
 * folder, using an in-memory table in place of stored settings. The resolver asks for settings by
 * key with a fallback, so a test lists just the values that differ from the defaults. The template
 * check and the address builder are tested apart from it, on plain strings.
 */
#include <gtest/gtest.h>

#include <map>

#include "model/map/MapTileSources.hpp"

using namespace veltrana::app;

namespace {

// Keeps a missing key distinct from a stored empty value: the first yields the caller's fallback,
// the second yields the empty text itself. The empty template case below depends on this.
MapSettingReader mapTileTable(std::map<QString, QString> values)
{
    // The table is moved into the closure because the reader is called after this function has
    // returned.
    return [values = std::move(values)](const QString& key, const QString& fallback) {
        auto found = values.find(key);
        return found == values.end() ? fallback : found->second;
    };
}

}  // namespace

TEST(MapTileSources, TheChosenStyleGivesItsOwnTemplateAttributionAndCache)
{
    // Nothing stored: the street map from its default server.
    MapTileSource streets = resolvedMapTileSource(mapTileTable({}));
    EXPECT_EQ(streets.style, MapTileStyle::streets);
    EXPECT_EQ(streets.urlTemplate, mapTileStyleInfo(MapTileStyle::streets).defaultTemplate);
    EXPECT_TRUE(streets.attribution.contains("OpenStreetMap"));
    EXPECT_EQ(streets.cacheSubfolder, "map-tiles/streets");

    // Imagery chosen: its own template and attribution, a cache apart.
    MapTileSource imagery = resolvedMapTileSource(mapTileTable({{"mapTileStyle", "imagery"}}));
    EXPECT_EQ(imagery.style, MapTileStyle::imagery);
    EXPECT_TRUE(isUsableTileTemplate(imagery.urlTemplate));
    // The cache folders differ for the same reason the templates must: tiles of two styles share
    // the same z/x/y numbers and would otherwise be mixed up.
    EXPECT_NE(imagery.urlTemplate, streets.urlTemplate);
    EXPECT_FALSE(imagery.attribution.isEmpty());
    EXPECT_NE(imagery.attribution, streets.attribution);
    EXPECT_EQ(imagery.cacheSubfolder, "map-tiles/imagery");

    // An edited template is the style's own; the other style keeps its default.
    const auto edited = mapTileTable({{"mapTileStyle", "imagery"},
                                      {"mapImageryURLTemplate", " https://tiles.example/{z}/{x}/{y}.jpg "}});
    // The blanks around the stored template are trimmed before use.
    EXPECT_EQ(resolvedMapTileSource(edited).urlTemplate, "https://tiles.example/{z}/{x}/{y}.jpg");
    // The imagery template is edited here but no style is chosen, so the street map applies and
    // must ignore the edit.
    EXPECT_EQ(resolvedMapTileSource(mapTileTable({{"mapImageryURLTemplate", "https://x/{z}/{x}/{y}"}})).urlTemplate,
              streets.urlTemplate);

    // Turned off, an empty template or an unknown style.
    EXPECT_TRUE(resolvedMapTileSource(mapTileTable({{"mapTilesEnabled", "false"}})).urlTemplate.isEmpty());
    // A stored empty template switches the tiles off; it does not bring back the default.
    EXPECT_TRUE(resolvedMapTileSource(mapTileTable({{"mapTileURLTemplate", ""}})).urlTemplate.isEmpty());
    // An unknown style name falls back to streets, so an unrecognised setting still gives a map.
    EXPECT_EQ(resolvedMapTileSource(mapTileTable({{"mapTileStyle", "watercolour"}})).style, MapTileStyle::streets);
}

TEST(MapTileSources, TemplatesNeedAnAddressAndAllThreeFields)
{
    struct Case {
        const char* text;
        bool usable;
    };
    // The fields may come in either order, as the second case shows, but leaving out {y} or using
    // a scheme such as ftp makes the template unusable.
    for (const Case& k : {Case{"https://a/{z}/{x}/{y}.png", true}, Case{"http://a/{z}/{y}/{x}", true},
                          Case{"https://a/{z}/{x}.png", false}, Case{"ftp://a/{z}/{x}/{y}", false},
                          Case{"", false}})
        EXPECT_EQ(isUsableTileTemplate(k.text), k.usable) << k.text;
    // Fields are filled by name, not by position: x is 1234 and y is 567, and as the template puts
    // {y} first, the result reads 567/1234.
    EXPECT_EQ(mapTileURL("https://s/tile/{z}/{y}/{x}", 12, 1234, 567), "https://s/tile/12/567/1234");
}
