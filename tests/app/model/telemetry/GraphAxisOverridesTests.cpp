/*
 * Checks how loosely and how strictly graph settings are read from JSON. Axis overrides go through
 * a forgiving reader: unusable entries are passed over, and a section without a usable list of
 * sets gives no value instead of an empty map, so callers can tell "leave alone" from "no
 * overrides". Wrapped sections go through decoders that accept an absent section but throw
 * DecodingError when one is present with the wrong type. Decoded values are also encoded and
 * decoded again to show that nothing compared is lost.
 */
#include <gtest/gtest.h>

#include "model/telemetry/GraphAxisOverrides.hpp"
#include "model/telemetry/SettingsSectionDecoding.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

OrderedJson axisJson(const char* text) { return OrderedJson::parse(text); }

}  // namespace

TEST(GraphAxisOverrides, ReadFromParameterObjectsOfEverySet)
{
    // Only "a" and "b" survive. "c" has no bounds, the bounds of "d" are a string and a boolean,
    // the id 7 is not a string, and "e" has no id. In "s3" the stray 5 spoils the whole parameter
    // list, so even the well-formed "x" is dropped, while "s4" has no list and does no harm.
    const auto overrides = readGraphAxisOverrides(axisJson(R"({"graphSets": [
        {"id": "s1", "yAxisParameters": [
            {"id": "a", "yMinOverride": -10, "yMaxOverride": 250.5},
            {"id": "b", "yMaxOverride": 80},
            {"id": "c"},
            {"id": "d", "yMinOverride": "5", "yMaxOverride": true},
            {"id": 7, "yMinOverride": 1},
            {"systemName": "e", "yMinOverride": 1}]},
        {"id": "s2", "yAxisParameters": [{"id": "b", "yMinOverride": 3}]},
        {"id": "s3", "yAxisParameters": [{"id": "x", "yMinOverride": 1}, 5]},
        {"id": "s4"}]})"));
    ASSERT_TRUE(overrides);
    // The later "b" replaces the whole entry instead of merging with it: 80 from "s1" is gone, and
    // only the minimum 3 from "s2" remains.
    const AxisOverrideMap expected{
        {"a", {-10.0, 250.5}},
        {"b", {3.0, std::nullopt}},  // a later parameter with the same id replaces the earlier
    };
    EXPECT_EQ(*overrides, expected);
}

TEST(GraphAxisOverrides, SectionsWithoutUsableSetsLeaveTheOverridesAlone)
{
    // One element that is not an object, like "x" in the third text, makes the whole list of sets
    // unusable.
    const char* unchanged[] = {
        R"({})",
        R"({"graphSets": 3})",
        R"({"graphSets": [{"id": "s"}, "x"]})",
        R"({"defaultSetId": "s"})",
        R"([])",
    };
    for (const char* text : unchanged) EXPECT_FALSE(readGraphAxisOverrides(axisJson(text))) << text;
    // An empty list of sets is a valid answer: no overrides at all.
    auto none = readGraphAxisOverrides(axisJson(R"({"graphSets": []})"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(SettingsSectionDecoding, WrappedSectionsDecodeWhenPresentAndFailWhenFaulty)
{
    // An absent section and an explicit null both decode to no value, without an exception.
    EXPECT_FALSE(GridDisplayDecodingWrapper::decode(axisJson(R"({})")).gridDisplay);
    EXPECT_FALSE(GridDisplayDecodingWrapper::decode(axisJson(R"({"gridDisplay": null})")).gridDisplay);
    const auto grid = GridDisplayDecodingWrapper::decode(axisJson(
        R"({"gridDisplay": {"columns": [{"sensor": "ESC", "fields": {"voltage": "Volts"}}], "_inherit": false}})"));
    ASSERT_TRUE(grid.gridDisplay);
    ASSERT_EQ(grid.gridDisplay->columns.size(), 1u);
    EXPECT_EQ(grid.gridDisplay->columns[0].sensor, "ESC");
    EXPECT_EQ(grid.gridDisplay->_inherit, false);
    EXPECT_EQ(GridDisplayDecodingWrapper::decode(grid.encode()).gridDisplay, grid.gridDisplay);

    const auto graph = GraphConfigDecodingWrapper::decode(axisJson(R"({"graphConfig": {"defaultSetId": "g",
        "graphSets": [{"id": "g", "name": "Power", "xAxis": "timestamp_time", "yAxisParameters": [
            {"id": "p", "systemName": "esc_current", "colorHex": "#FF0000", "enabled": true, "scaleSync": false,
             "yMaxOverride": 90}]}]}})"));
    ASSERT_TRUE(graph.graphConfig);
    EXPECT_EQ(graph.graphConfig->defaultSetId, "g");
    ASSERT_EQ(graph.graphConfig->graphSets.size(), 1u);
    EXPECT_EQ(graph.graphConfig->graphSets[0].yAxisParameters[0].systemName, "esc_current");
    EXPECT_EQ(GraphConfigDecodingWrapper::decode(graph.encode()).graphConfig, graph.graphConfig);
    EXPECT_FALSE(GraphConfigDecodingWrapper::decode(axisJson(R"({"other": 1})")).graphConfig);

    const char* faulty[] = {
        R"({"gridDisplay": 5})",
        R"({"gridDisplay": {"columns": [], "_inherit": "yes"}})",
        R"({"graphConfig": [1]})",
        R"({"graphConfig": {"defaultSetId": 3, "graphSets": []}})",
    };
    // Both decoders share one statement because each text is faulty for just one of them. The
    // first two throw in the grid decoder; the last two have no gridDisplay key, so they pass it
    // and throw in the graph decoder.
    for (const char* text : faulty) {
        EXPECT_THROW(
            {
                GridDisplayDecodingWrapper::decode(axisJson(text));
                GraphConfigDecodingWrapper::decode(axisJson(text));
            },
            DecodingError)
            << text;
    }
}
