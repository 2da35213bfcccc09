/*
 * Pins down how the graphConfig section is read, defaulted and encoded. Small helpers paste JSON
 * fragments into a minimal configuration, so a test can vary one piece at a time. Reading tries
 * graphSets first, then the older form made of xAxis and yAxisParameters, and ends with no sets
 * when neither is usable. Ids that have to be made up differ from one reading to the next, so the
 * round trip supplies its own.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ConfigTestSupport.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "Core/Support/UUID.hpp"

namespace veltrana {
namespace {

using test::expectOutcome;
using test::keysOf;
using test::Outcome;
using GraphConfig = UnifiedConfig::GraphConfig;

// The value is pasted in as raw JSON, so it must be a complete JSON value. The result is empty
// when the section was dropped, which is why callers assert on it before dereferencing.
std::optional<GraphConfig> graphOf(const std::string& value) {
    return UnifiedConfig::decodeText(R"({"version": "1.0", "graphConfig": )" + value + "}").graphConfig;
}

constexpr const char* goodParameter =
    R"({"id": "P1", "systemName": "gps_altitude", "colorHex": "#FF0000", "enabled": true, "scaleSync": true})";

// The name argument is a whole fragment with its trailing comma, so passing an empty string
// removes the field and still leaves valid JSON. Several parameters would need their own commas
// between them.
std::string setWith(const std::string& parameters, const char* name = R"("name": "Alt", )") {
    return std::string(R"({"id": "S1", )") + name + R"("xAxis": "timestamp_time", "yAxisParameters": [)" + parameters +
           "]}";
}

TEST(GraphConfigSection, OnlyABadDefaultSetIdDropsTheSection) {
    struct Case {
        std::string value;
        Outcome outcome;
    };
    // Damage to the sets does not cost the section: graphSets may be 5, or hold a set with nothing
    // but an id, and the section still decodes. A null defaultSetId is accepted, while a number or
    // a list is not. A section that is a plain string is dropped as well.
    const std::vector<Case> cases{
        {R"({})", Outcome::decodes},
        {R"({"graphSets": 5})", Outcome::decodes},
        {R"({"graphSets": [{"id": "S1"}], "xAxis": 3})", Outcome::decodes},
        {R"({"defaultSetId": null, "graphSets": []})", Outcome::decodes},
        {R"({"defaultSetId": 7, "graphSets": []})", Outcome::dropsSection},
        {R"({"defaultSetId": ["S1"]})", Outcome::dropsSection},
        {R"("sets")", Outcome::dropsSection},
    };
    for (const auto& c : cases) {
        expectOutcome("graphConfig", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.graphConfig.has_value(); });
    }
}

TEST(GraphConfigSection, InheritanceMarkerAloneReadsAsNoSets) {
    auto graph = graphOf(R"({"_inherit": true})");
    ASSERT_TRUE(graph);
    // The result equals a default-built section, so the marker cannot be read back from it. The
    // gridDisplay section differs here, as it keeps _inherit as a field.
    EXPECT_EQ(*graph, GraphConfig{});
}

TEST(GraphConfigSection, OlderFormBecomesADefaultGraphSetWithAFreshIdEachReading) {
    const std::string text = R"({"defaultSetId": "X", "xAxis": "timestamp_time", "yAxisParameters": []})";
    // The same text is read twice to show that the generated id belongs to a reading and not to
    // the file. An id taken from one reading therefore cannot be used to find the set in another.
    auto first = graphOf(text);
    auto second = graphOf(text);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->graphSets.size(), 1u);
    const auto& set = first->graphSets[0];
    EXPECT_EQ(set.name, "Default Graph");
    EXPECT_EQ(set.xAxis, "timestamp_time");
    EXPECT_TRUE(set.yAxisParameters.empty());
    EXPECT_TRUE(isCanonicalUUIDString(set.id)) << set.id;
    EXPECT_NE(set.id, second->graphSets.at(0).id);
    // The older fields are kept; the default id is not pointed at the new set.
    EXPECT_EQ(first->xAxis, "timestamp_time");
    ASSERT_TRUE(first->yAxisParameters);
    EXPECT_TRUE(first->yAxisParameters->empty());
    // "X" matches no set here, since the only set has a generated id. Code that looks up the
    // default set has to cope with an id that finds nothing.
    EXPECT_EQ(first->defaultSetId, "X");
}

TEST(GraphConfigSection, OlderFormCarriesItsParameters) {
    auto graph = graphOf(std::string(R"({"xAxis": "gps_distance", "yAxisParameters": [)") + goodParameter + "]}");
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->graphSets.size(), 1u);
    ASSERT_EQ(graph->graphSets[0].yAxisParameters.size(), 1u);
    EXPECT_EQ(graph->graphSets[0].yAxisParameters[0].systemName, "gps_altitude");
    // The parameters end up in two places, the new set and the kept older field, and both must
    // hold the same values.
    EXPECT_EQ(graph->yAxisParameters, graph->graphSets[0].yAxisParameters);
}

TEST(GraphConfigSection, IncompleteOlderFormReadsAsNoSets) {
    // The older form needs both keys, each readable. In the third text the parameter has no
    // colorHex and no enabled, so the form as a whole is refused instead of giving a graph with
    // fewer parameters.
    for (const char* value : {R"({"xAxis": "timestamp_time"})", R"({"yAxisParameters": []})",
                              R"({"xAxis": "timestamp_time", "yAxisParameters": [{"systemName": "x"}]})",
                              R"({"xAxis": null, "yAxisParameters": []})"}) {
        SCOPED_TRACE(value);
        auto graph = graphOf(value);
        ASSERT_TRUE(graph);
        EXPECT_EQ(*graph, GraphConfig{});
    }
}

TEST(GraphConfigSection, GraphSetsWinOverOlderKeys) {
    auto graph = graphOf(std::string(R"({"graphSets": [)") + setWith(goodParameter) +
                         R"(], "xAxis": "timestamp_time", "yAxisParameters": []})");
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->graphSets.size(), 1u);
    EXPECT_EQ(graph->graphSets[0].id, "S1");
    // The older keys in this text are well formed, yet they are not even stored once graphSets has
    // been read. Encoding the result therefore writes graphSets alone, and the older keys are gone
    // from the output.
    EXPECT_FALSE(graph->xAxis);
    EXPECT_FALSE(graph->yAxisParameters);
    EXPECT_EQ(keysOf(graph->encode()), (std::vector<std::string>{"graphSets"}));
}

// One unreadable set or parameter discards every set; the older form is
// tried next.
TEST(GraphConfigSection, OneBadSetOrParameterDiscardsAllSets) {
    // Each entry breaks one rule. Types are not converted: "true" is no boolean and 0 is no
    // scaleSync value. An id of 5 is refused, although a missing or null id is replaced by a
    // generated one. A set must also have a name and a yAxisParameters list, and must be an
    // object.
    const std::vector<std::string> badSets{
        setWith(goodParameter, ""),                                                     // no name
        setWith(R"({"systemName": "esc_current", "colorHex": "#00FF00"})"),             // no enabled
        setWith(R"({"systemName": "esc_current", "colorHex": "#00FF00", "enabled": "true"})"),
        setWith(R"({"id": 5, "systemName": "esc_current", "colorHex": "#00FF00", "enabled": true})"),
        setWith(R"({"systemName": "esc_current", "colorHex": "#00FF00", "enabled": true, "scaleSync": 0})"),
        setWith(R"({"systemName": null, "colorHex": "#00FF00", "enabled": true})"),
        R"({"id": "S2", "name": "x", "xAxis": "timestamp_time"})",
        R"(7)",
    };
    for (const auto& bad : badSets) {
        SCOPED_TRACE(bad);
        // The bad set follows a good one, so an empty list proves that S1 was discarded too.
        // defaultSetId is read independently and survives, even though the set it names is gone.
        auto alone = graphOf(std::string(R"({"defaultSetId": "S1", "graphSets": [)") + setWith(goodParameter) + ", " +
                             bad + "]}");
        ASSERT_TRUE(alone);
        EXPECT_TRUE(alone->graphSets.empty());
        EXPECT_EQ(alone->defaultSetId, "S1");

        // With a complete older form beside the bad set, the fallback builds one set from it,
        // recognisable by the name "Default Graph" and the gps_distance axis.
        auto withOlder = graphOf(std::string(R"({"graphSets": [)") + bad +
                                 R"(], "xAxis": "gps_distance", "yAxisParameters": []})");
        ASSERT_TRUE(withOlder);
        ASSERT_EQ(withOlder->graphSets.size(), 1u);
        EXPECT_EQ(withOlder->graphSets[0].name, "Default Graph");
        EXPECT_EQ(withOlder->graphSets[0].xAxis, "gps_distance");
    }
}

TEST(GraphConfigSection, ParameterDefaults) {
    // The parameter leaves out id and scaleSync, the two fields that have a default. enabled has
    // none, so it is given here, as false, to show that the stored value is used.
    const std::string text = std::string(R"({"graphSets": [)") +
                             setWith(R"({"systemName": "esc_current", "colorHex": "#00FF00", "enabled": false,
                                         "yMinOverride": 0, "yMaxOverride": 40})") +
                             "]}";
    auto first = graphOf(text);
    auto second = graphOf(text);
    ASSERT_TRUE(first && second);
    const auto& parameter = first->graphSets.at(0).yAxisParameters.at(0);
    EXPECT_TRUE(isCanonicalUUIDString(parameter.id)) << parameter.id;
    EXPECT_NE(parameter.id, second->graphSets.at(0).yAxisParameters.at(0).id);
    EXPECT_FALSE(parameter.enabled);
    EXPECT_FALSE(parameter.scaleSync);
    // A defaulted scaleSync is written out explicitly, so the encoded record has the full set of
    // keys even when the file it came from did not.
    EXPECT_EQ(parameter.encode()["scaleSync"], false);
    // The overrides belong to the view model, not to this record.
    EXPECT_EQ(keysOf(parameter.encode()),
              (std::vector<std::string>{"id", "systemName", "colorHex", "enabled", "scaleSync"}));

    auto nullId = graphOf(std::string(R"({"graphSets": [)") +
                          setWith(R"({"id": null, "systemName": "x", "colorHex": "#000000", "enabled": true})") + "]}");
    ASSERT_TRUE(nullId);
    EXPECT_TRUE(isCanonicalUUIDString(nullId->graphSets.at(0).yAxisParameters.at(0).id));
}

TEST(GraphConfigSection, EncoderKeysAndRoundTrip) {
    GraphConfig graph;
    graph.defaultSetId = "S1";
    // The ids are fixed by hand, because equality after decoding depends on each id being read
    // back and not generated. The second parameter has both flags false, so a flag lost on the way
    // would not go unnoticed behind a matching true.
    graph.graphSets.emplace_back("S1", "Power", "timestamp_time",
                                 std::vector<GraphConfig::YAxisParameter>{
                                     {"P1", "esc_current", "#FF0000", true, true},
                                     {"P2", "esc_voltage", "#0000FF", false, false}});
    const OrderedJson encoded = graph.encode();
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{"defaultSetId", "graphSets"}));
    EXPECT_EQ(keysOf(encoded["graphSets"][0]), (std::vector<std::string>{"id", "name", "xAxis", "yAxisParameters"}));
    EXPECT_EQ(GraphConfig::decode(JsonNode(encoded)), graph);

    // The older fields are written back when present.
    graph.xAxis = "timestamp_time";
    graph.yAxisParameters = graph.graphSets[0].yAxisParameters;
    EXPECT_EQ(keysOf(graph.encode()),
              (std::vector<std::string>{"defaultSetId", "graphSets", "xAxis", "yAxisParameters"}));
    // graphSets is written even when empty, while the optional fields are left out when absent.
    EXPECT_EQ(GraphConfig{}.encode().dump(), R"({"graphSets":[]})");
}

}  // namespace
}  // namespace veltrana
